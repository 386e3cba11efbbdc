// SPDX-License-Identifier: MIT
// The serial port through the exports, on pseudo-terminal pairs: x_ComOpen
// opens the slave side through a device name linked to it in /dev (which
// needs root), the test plays the far end on the master side and reads the
// line settings back with tcgetattr on a slave descriptor of its own. The
// settings parser and opening by path: serial_internal_test.cpp.
#include "toolwell.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr intptr_t kNoPort = -1;

// A pseudo-terminal pair whose slave starts in a known state unlike anything
// the tests ask for: 4800 baud, the odd parity kind, two stop bits, RTS/CTS,
// and the usual line editing, echo, CR/LF translation and XON/XOFF of a
// terminal. (A pseudo-terminal holds 8 data bits and no parity enable
// whatever it is told.)
//
// x_ComOpen reaches it through /dev/ttyS<n> or /dev/ttyUSB<n> under a device
// number no machine has; linking into /dev needs root. Whatever a test finds,
// its links go again.
class Pty : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "linking device names into /dev needs root";
        number_ = 90000 + static_cast<int>(getpid() % 9000);
        struct stat taken {};
        for (const char *family : {"ttyS", "ttyUSB"})
            if (lstat(device(family).c_str(), &taken) == 0)
                GTEST_SKIP() << device(family) << " exists";
        char name[128];
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0) << std::strerror(errno);
        path_ = name;
        termios tio{};
        ASSERT_EQ(tcgetattr(slave_, &tio), 0);
        tio.c_lflag |= ICANON | ECHO | ISIG;
        tio.c_iflag |= ICRNL | IXON | IXOFF | IXANY;
        tio.c_oflag |= OPOST | ONLCR;
        tio.c_cflag &= ~CMSPAR;
        tio.c_cflag |= PARODD | CSTOPB | CRTSCTS;
        cfsetspeed(&tio, B4800);
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &tio), 0);
        ASSERT_EQ(tcgetattr(slave_, &initial_), 0);
    }

    void TearDown() override
    {
        for (const auto &link : links_)
            unlink(link.c_str());
        if (handle_ != kNoPort)
            x_ComClose(handle_);
        if (slave_ >= 0)
            close(slave_);
        if (master_ >= 0)
            close(master_);
    }

    std::string device(const char *family) const
    {
        return "/dev/" + std::string(family) + std::to_string(number_);
    }

    void link_device(const char *family, const std::string &target)
    {
        ASSERT_EQ(symlink(target.c_str(), device(family).c_str()), 0) << std::strerror(errno);
        links_.push_back(device(family));
    }

    int port() const { return number_ + 1; }

    // Opens this pair's slave as the port through /dev/ttyUSB<n>.
    intptr_t open_port(const char *settings, int in_queue = 0, int out_queue = 0)
    {
        if (links_.empty())
            link_device("ttyUSB", path_);
        handle_ = x_ComOpen(port(), settings, in_queue, out_queue);
        return handle_;
    }

    termios line() const
    {
        termios tio{};
        EXPECT_EQ(tcgetattr(slave_, &tio), 0);
        return tio;
    }

    speed_t output_speed() const
    {
        const termios tio = line();
        return cfgetospeed(&tio);
    }

    // The bytes that reach the far end, waiting up to patience for n.
    std::string read_far_end(std::size_t n, std::chrono::milliseconds patience = std::chrono::seconds(2)) const
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
            pollfd readable{master_, POLLIN, 0};
            if (poll(&readable, 1, 50) <= 0)
                continue;
            char buf[512];
            const ssize_t r = read(master_, buf, sizeof buf);
            if (r > 0)
                got.append(buf, static_cast<std::size_t>(r));
        }
        return got;
    }

    void write_far_end(const std::string &bytes) const
    {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Waits up to two seconds until at least n bytes wait at the port.
    void await_waiting(int n) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int waiting = 0;
        while ((ioctl(slave_, FIONREAD, &waiting) != 0 || waiting < n) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(waiting, n);
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    termios initial_{};
    intptr_t handle_ = kNoPort;
    int number_ = 0;
    std::vector<std::string> links_;
};

// ---- settings --------------------------------------------------------------

// What the device holds after x_ComOpen's settings. XON/XOFF is on only when
// the flow field asks for it and the settings are taken, whatever the port had. A pseudo-terminal always
// keeps 8 data bits and no parity enable, so those two are not observable
// here; the parity kind (odd, mark, space) and everything else is.
enum class Flow { no_xon_xoff, rts_cts, xon_xoff };

struct DeviceCase {
    const char *name;
    const char *settings;
    bool refused;           // the port keeps every previous setting but XON/XOFF
    speed_t speed;
    tcflag_t parity_kind;   // PARODD, CMSPAR
    bool two_stop_bits;
    Flow flow;
};

const DeviceCase kDeviceCases[] = {
    {"plain", "9600,N,8,1", false, B9600, 0, false, Flow::no_xon_xoff},
    {"flow_n", "9600,N,8,1,N", false, B9600, 0, false, Flow::no_xon_xoff},
    {"even_seven_two_xon", "300,e,7,2,x", false, B300, 0, true, Flow::xon_xoff},
    {"odd_hardware", " 600, O , 8 , 1 , P ", false, B600, PARODD, false, Flow::rts_cts},
    {"mark", "1200,M,5,1,X", false, B1200, PARODD | CMSPAR, false, Flow::xon_xoff},
    {"space", "115200,s,6,2", false, B115200, CMSPAR, true, Flow::no_xon_xoff},
    {"default_rate", "abc,N,8", false, B9600, 0, false, Flow::no_xon_xoff},
    // Linux lacks one and a half stop bits and data bits outside 5..8.
    {"one_and_half_stop_refused", "600,O,8,1.5,P", true, 0, 0, false, Flow::no_xon_xoff},
    {"missing_data_bits_refused", "9600,N", true, 0, 0, false, Flow::no_xon_xoff},
    {"nine_data_bits_refused", "9600,N,9,1", true, 0, 0, false, Flow::no_xon_xoff},
    {"nine_data_bits_flow_n_refused", "9600,N,9,1,N", true, 0, 0, false, Flow::no_xon_xoff},
    {"nine_data_bits_xon_refused", "9600,N,9,1,X", true, 0, 0, false, Flow::no_xon_xoff},
    {"rate_only_refused", "9600", true, 0, 0, false, Flow::no_xon_xoff},
    {"empty_data_bits_flow_n_refused", "9600,N,,1,N", true, 0, 0, false, Flow::no_xon_xoff},
    {"null_settings_refused", nullptr, true, 0, 0, false, Flow::no_xon_xoff},
    {"data_bits_264_refused", "9600,N,264,1", true, 0, 0, false, Flow::no_xon_xoff},
};

class DeviceSettings : public Pty, public testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceSettings, ReadBackFromTheDevice)
{
    const DeviceCase &c = GetParam();
    ASSERT_NE(open_port(c.settings), kNoPort) << "a refused setting still opens the port";
    const termios now = line();

    const tcflag_t kind = PARODD | CMSPAR;
    if (c.refused) {
        EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&initial_));
        EXPECT_EQ(now.c_cflag & (kind | CSTOPB), initial_.c_cflag & (kind | CSTOPB));
    } else {
        EXPECT_EQ(cfgetospeed(&now), c.speed);
        EXPECT_EQ(cfgetispeed(&now), c.speed);
        EXPECT_EQ(now.c_cflag & kind, c.parity_kind);
        EXPECT_EQ((now.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    }

    const bool rts_cts = (now.c_cflag & CRTSCTS) != 0;
    const tcflag_t software = IXON | IXOFF | IXANY;
    const tcflag_t xon_xoff = now.c_iflag & software;
    switch (c.flow) {
    case Flow::no_xon_xoff:
        EXPECT_EQ(rts_cts, (initial_.c_cflag & CRTSCTS) != 0) << "the handshake stays as it was";
        EXPECT_EQ(xon_xoff, 0u);
        break;
    case Flow::rts_cts:
        EXPECT_TRUE(rts_cts);
        EXPECT_EQ(xon_xoff, 0u);
        break;
    case Flow::xon_xoff:
        EXPECT_FALSE(rts_cts);
        EXPECT_EQ(xon_xoff, IXON | IXOFF);
        break;
    }

    // Binary transfers whatever the settings did.
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(now.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(now.c_oflag & OPOST, 0u);
    EXPECT_EQ(now.c_cflag & (CREAD | CLOCAL), CREAD | CLOCAL);
}

INSTANTIATE_TEST_SUITE_P(
    Serial, DeviceSettings, testing::ValuesIn(kDeviceCases),
    [](const testing::TestParamInfo<DeviceCase> &info) { return std::string(info.param.name); });

TEST_F(Pty, QueueSizesAreAHint)
{
    for (const int size : {0, -5, 1, 1 << 30}) {
        ASSERT_NE(open_port("9600,N,8,1", size, size), kNoPort) << size;
        x_ComClose(handle_);
        handle_ = kNoPort;
    }
}

// ---- transfers --------------------------------------------------------------

std::string all_byte_values()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

// No flow control: the port the tests start from has XON/XOFF on, as
// terminals do, and "N" turns it off.
constexpr char kNoFlow[] = "9600,N,8,1,N";

TEST_F(Pty, SendsEveryByteUnchanged)
{
    ASSERT_NE(open_port(kNoFlow), kNoPort);
    const std::string bytes = all_byte_values();
    x_ComSend(handle_, bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(read_far_end(bytes.size()), bytes);
}

TEST_F(Pty, SendsMoreThanTheDriverBuffers)
{
    ASSERT_NE(open_port("9600,N,8,1"), kNoPort);
    std::string big(64 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    std::string got;
    std::thread far_end([&] { got = read_far_end(big.size()); });
    x_ComSend(handle_, big.data(), static_cast<int>(big.size()));
    far_end.join();
    EXPECT_EQ(got, big);
}

TEST_F(Pty, SendsNothingForNoBytes)
{
    ASSERT_NE(open_port("9600,N,8,1"), kNoPort);
    x_ComSend(handle_, "abc", 0);
    x_ComSend(handle_, "abc", -3);
    x_ComSend(handle_, "z", 1);
    EXPECT_EQ(read_far_end(1), "z");
}

TEST_F(Pty, ReceivesEveryByteUnchanged)
{
    ASSERT_NE(open_port(kNoFlow), kNoPort);
    const std::string bytes = all_byte_values();
    write_far_end(bytes);
    await_waiting(256);
    std::string got(300, '\0');
    ASSERT_EQ(x_ComRecv(handle_, got.data(), static_cast<unsigned>(got.size())), 256);
    got.resize(256);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(read_far_end(1, std::chrono::milliseconds(100)), "") << "no echo";
}

// A received XOFF is a byte like any other: it waits to be read, and sending
// goes on, also when the driver refused the settings. Should the port stop on
// it after all, the far end's XON lets the sender go, so that the test fails
// instead of hanging.
struct XoffCase {
    const char *name;
    const char *settings;
};

class ReceivedXoff : public Pty, public testing::WithParamInterface<XoffCase> {};

TEST_P(ReceivedXoff, DoesNotStopSending)
{
    ASSERT_NE(open_port(GetParam().settings), kNoPort);
    write_far_end("\x13");
    await_waiting(1);
    EXPECT_EQ(x_ComGetch(handle_), 0x13);

    std::thread sender([this] { x_ComSend(handle_, "go", 2); });
    const std::string got = read_far_end(2);
    if (got.size() < 2)
        write_far_end("\x11");
    sender.join();
    EXPECT_EQ(got, "go");
}

INSTANTIATE_TEST_SUITE_P(
    Serial, ReceivedXoff, testing::Values(XoffCase{"flow_n", kNoFlow}, XoffCase{"settings_refused", "9600"}),
    [](const testing::TestParamInfo<XoffCase> &info) { return std::string(info.param.name); });

TEST_F(Pty, ReceivesOnlyWhatWaits)
{
    ASSERT_NE(open_port("9600,N,8,1"), kNoPort);
    char buf[10] = {};
    EXPECT_EQ(x_ComRecv(handle_, buf, sizeof buf), 0) << "nothing waiting returns at once";
    EXPECT_EQ(x_ComGetch(handle_), -1);

    write_far_end("abc");
    await_waiting(3);
    EXPECT_EQ(x_ComRecv(handle_, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");

    write_far_end("xyz");
    await_waiting(3);
    EXPECT_EQ(x_ComRecv(handle_, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "xy");
    EXPECT_EQ(x_ComRecv(handle_, buf, 0), 0);
    EXPECT_EQ(x_ComGetch(handle_), 'z');
    EXPECT_EQ(x_ComGetch(handle_), -1);
}

TEST_F(Pty, GetchTellsByte255FromNothing)
{
    ASSERT_NE(open_port("9600,N,8,1"), kNoPort);
    write_far_end(std::string("\xFF\x00\xFF", 3));
    await_waiting(3);
    EXPECT_EQ(x_ComGetch(handle_), 255);
    EXPECT_EQ(x_ComGetch(handle_), 0);
    EXPECT_EQ(x_ComGetch(handle_), 255);
    EXPECT_EQ(x_ComGetch(handle_), -1);
}

// Only the receiving side can be watched: a pseudo-terminal hands written
// bytes to the far end at once, so nothing waits on the way out.
TEST_F(Pty, FlushDiscardsWhatWaits)
{
    ASSERT_NE(open_port("9600,N,8,1"), kNoPort);
    write_far_end("hello");
    await_waiting(5);
    x_ComFlush(handle_);
    char buf[8];
    EXPECT_EQ(x_ComRecv(handle_, buf, sizeof buf), 0);

    write_far_end("!");
    await_waiting(1);
    EXPECT_EQ(x_ComGetch(handle_), '!') << "the port works on after a flush";
}

// ---- exclusive use -----------------------------------------------------------

TEST_F(Pty, SecondOpenFailsUntilClose)
{
    ASSERT_NE(open_port("9600,N,8,1"), kNoPort);
    int exclusive = 0;
    ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    EXPECT_EQ(x_ComOpen(port(), "9600,N,8,1", 0, 0), kNoPort);

    x_ComClose(handle_);
    handle_ = kNoPort;
    ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "close gives up the exclusive claim";
    EXPECT_NE(open_port("9600,N,8,1"), kNoPort);
}

TEST_F(Pty, AnotherProcessCannotOpen)
{
    ASSERT_NE(open_port("9600,N,8,1"), kNoPort);
    const auto child_can_open = [this] {
        const pid_t pid = fork();
        if (pid == 0) {
            const intptr_t h = x_ComOpen(port(), "9600,N,8,1", 0, 0);
            _exit(h == kNoPort ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    };
    EXPECT_FALSE(child_can_open());
    x_ComClose(handle_);
    handle_ = kNoPort;
    EXPECT_TRUE(child_can_open());
}

// ---- no port ------------------------------------------------------------------

TEST(Serial, NoPortHandleDoesNothing)
{
    char buf[4] = {'q', 'q', 'q', 'q'};
    x_ComSend(kNoPort, "abc", 3);
    EXPECT_EQ(x_ComRecv(kNoPort, buf, sizeof buf), 0);
    EXPECT_EQ(buf[0], 'q');
    EXPECT_EQ(x_ComGetch(kNoPort), -1);
    x_ComFlush(kNoPort);
    x_ComClose(kNoPort);
}

TEST(Serial, PortsThatNameNoDeviceFail)
{
    for (const int port : {0, -1, INT_MIN, 99999, INT_MAX})
        EXPECT_EQ(x_ComOpen(port, "9600,N,8,1", 0, 0), kNoPort) << port;
}

// ---- port numbers -----------------------------------------------------------

TEST_F(Pty, UsbWhenThereIsNoTtyS)
{
    link_device("ttyUSB", path_);
    handle_ = x_ComOpen(port(), "300,e,7,2,x", 0, 0);
    ASSERT_NE(handle_, kNoPort);
    EXPECT_EQ(output_speed(), B300);
    x_ComSend(handle_, "ok", 2);
    EXPECT_EQ(read_far_end(2), "ok");
}

TEST_F(Pty, UsbWhenTtySIsNoPort)
{
    link_device("ttyS", "/dev/null");
    link_device("ttyUSB", path_);
    handle_ = x_ComOpen(port(), "9600,N,8,1", 0, 0);
    ASSERT_NE(handle_, kNoPort);
    x_ComSend(handle_, "ok", 2);
    EXPECT_EQ(read_far_end(2), "ok");
}

TEST_F(Pty, TtySFirstAndABusyOneEndsTheSearch)
{
    int usb_master = -1;
    int usb_slave = -1;
    char usb_path[128];
    ASSERT_EQ(openpty(&usb_master, &usb_slave, usb_path, nullptr, nullptr), 0);
    link_device("ttyS", path_);
    link_device("ttyUSB", usb_path);

    handle_ = x_ComOpen(port(), "9600,N,8,1", 0, 0);
    ASSERT_NE(handle_, kNoPort);
    x_ComSend(handle_, "S", 1);
    EXPECT_EQ(read_far_end(1), "S");
    EXPECT_EQ(x_ComOpen(port(), "9600,N,8,1", 0, 0), kNoPort) << "not the USB device instead";

    close(usb_slave);
    close(usb_master);
}

} // namespace
