// The serial port on pseudo-terminal pairs: the library opens the slave side
// by path (the entry x_ComOpen uses after naming the device), the test plays
// the far end on the master side and reads the line settings back with
// tcgetattr on a slave descriptor of its own.
#include "platform/serial.h"
#include "serial_internal.h"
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

using tw::serial::open_device;

constexpr intptr_t kNoPort = -1;

// Linux's code for a rate given by number; <termios.h> does not name it.
constexpr tcflag_t kRateByNumber = 0010000;

// A pseudo-terminal pair whose slave starts in a known state unlike anything
// the tests ask for: 4800 baud, the odd parity kind, two stop bits, RTS/CTS,
// and the usual line editing, echo, CR/LF translation and XON/XOFF of a
// terminal. (A pseudo-terminal holds 8 data bits and no parity enable
// whatever it is told.)
class Pty : public testing::Test {
protected:
    void SetUp() override
    {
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
        if (handle_ != kNoPort)
            x_ComClose(handle_);
        close(slave_);
        close(master_);
    }

    intptr_t open_port(const char *settings)
    {
        handle_ = open_device(path_.c_str(), settings, 0, 0);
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
};

// ---- settings --------------------------------------------------------------

using tw::platform::FlowControl;
using tw::platform::LineSettings;
using tw::platform::Parity;
using tw::platform::StopBits;

struct ParseCase {
    const char *name;
    const char *settings;
    LineSettings line;
};

constexpr auto kOne = StopBits::one;
constexpr auto kOtherFlow = FlowControl::other;

const std::string kLongSettings = "9600,N,8,1,X," + std::string(5000, 'z');

const ParseCase kParseCases[] = {
    {"plain", "9600,N,8,1", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"blanks_around_fields", "9600, n, 8, 1", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"even_seven_two_xon", "300,e,7,2,x", {300, Parity::even, 7, StopBits::two, FlowControl::xon_xoff}},
    {"odd_half_hardware_blanks", "600, O , 8 , 1.5 , P", {600, Parity::odd, 8, StopBits::one_and_half, FlowControl::hardware}},
    {"mark", "1200,M,5,1,X", {1200, Parity::mark, 5, kOne, FlowControl::xon_xoff}},
    {"space_lower_case_flow", "2400,s,6,2,p", {2400, Parity::space, 6, StopBits::two, FlowControl::hardware}},
    {"parity_word_first_letter", "19200,Even,8", {19200, Parity::even, 8, kOne, kOtherFlow}},
    {"unknown_parity_is_none", "19200,q,8", {19200, Parity::none, 8, kOne, kOtherFlow}},
    {"empty_baud_is_9600", ",N,8,1", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"zero_baud_is_9600", "0,N,8,1", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"word_baud_is_9600", "abc,N,8,1", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"negative_baud_is_9600", "-300,N,8,1", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"signed_baud", "+2400,N,8", {2400, Parity::none, 8, kOne, kOtherFlow}},
    {"baud_digits_then_text", "2400bps,N,8", {2400, Parity::none, 8, kOne, kOtherFlow}},
    {"odd_rate", "31250,N,8", {31250, Parity::none, 8, kOne, kOtherFlow}},
    {"huge_rate_saturates", "99999999999999", {INT_MAX, Parity::none, 0, kOne, kOtherFlow}},
    {"stop_one_point_zero_is_one", "9600,N,8,1.0", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"stop_word_is_one", "9600,N,8,two", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"stop_two_with_blanks", "9600,N,8, 2 ", {9600, Parity::none, 8, StopBits::two, kOtherFlow}},
    {"stop_two_and_more_is_one", "9600,N,8,2.0", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"flow_word_first_letter", "9600,N,8,1,Xon/Xoff", {9600, Parity::none, 8, kOne, FlowControl::xon_xoff}},
    {"unknown_flow_is_other", "9600,N,8,1,none", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"fields_after_the_fifth_ignored", "115200,E,7,2,X,P,1", {115200, Parity::even, 7, StopBits::two, FlowControl::xon_xoff}},
    // A field keeps 15 characters: the last '1' of this baud is cut off.
    {"long_field_cut_to_15", "0000000000001201,N,8", {120, Parity::none, 8, kOne, kOtherFlow}},
    {"long_settings_text", kLongSettings.c_str(), {9600, Parity::none, 8, kOne, FlowControl::xon_xoff}},
    // Data bits have no default; 0 (and 264, which a byte would wrap to 8)
    // reach the platform as asked, which refuses them.
    {"missing_data_bits", "9600,N", {9600, Parity::none, 0, kOne, kOtherFlow}},
    {"empty_data_bits", "9600,N,,1", {9600, Parity::none, 0, kOne, kOtherFlow}},
    {"data_bits_264", "9600,N,264,1", {9600, Parity::none, 264, kOne, kOtherFlow}},
    {"empty_text", "", {9600, Parity::none, 0, kOne, kOtherFlow}},
    {"semicolons_are_one_field", "4800;E;8;1", {4800, Parity::none, 0, kOne, kOtherFlow}},
};

class ParseSettings : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettings, GivesTheLineSettings)
{
    const ParseCase &c = GetParam();
    const LineSettings got = tw::serial::parse_settings(c.settings);
    EXPECT_EQ(got.baud, c.line.baud);
    EXPECT_EQ(got.parity, c.line.parity);
    EXPECT_EQ(got.data_bits, c.line.data_bits);
    EXPECT_EQ(got.stop_bits, c.line.stop_bits);
    EXPECT_EQ(got.flow, c.line.flow);
}

INSTANTIATE_TEST_SUITE_P(
    Serial, ParseSettings, testing::ValuesIn(kParseCases),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(Serial, NullSettingsAreEmptySettings)
{
    const LineSettings got = tw::serial::parse_settings(nullptr);
    EXPECT_EQ(got.baud, 9600u);
    EXPECT_EQ(got.data_bits, 0);
}

// What the device holds after x_ComOpen's settings. XON/XOFF is on only when
// the flow field asks for it, whatever the port had. A pseudo-terminal always
// keeps 8 data bits and no parity enable, so those two are not observable
// here; the parity kind (odd, mark, space) and everything else is.
enum class Flow { no_xon_xoff, rts_cts, xon_xoff };

struct DeviceCase {
    const char *name;
    const char *settings;
    bool refused;           // the port keeps every previous setting, flow too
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
    if (c.refused) {
        EXPECT_EQ(rts_cts, (initial_.c_cflag & CRTSCTS) != 0);
        EXPECT_EQ(xon_xoff, initial_.c_iflag & software);
    } else {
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

// Rates without a termios code are set by number and read back through the
// termios2 interface, as the platform layer reports them.
TEST_F(Pty, AnyPositiveRate)
{
    for (const unsigned rate : {31250u, 250000u, 12345u, 4000000u}) {
        const std::string settings = std::to_string(rate) + ",N,8,1";
        ASSERT_NE(open_port(settings.c_str()), kNoPort);
        tw::platform::LineSettings got{};
        ASSERT_TRUE(tw::platform::serial_get_line(handle_, got));
        EXPECT_EQ(got.baud, rate);
        EXPECT_EQ(got.data_bits, 8);
        EXPECT_EQ(line().c_cflag & CBAUD, rate == 4000000u ? B4000000 : kRateByNumber) << rate;
        x_ComClose(handle_);
        handle_ = kNoPort;
    }
}

TEST_F(Pty, QueueSizesAreAHint)
{
    for (const int size : {0, -5, 1, 1 << 30}) {
        handle_ = open_device(path_.c_str(), "9600,N,8,1", size, size);
        ASSERT_NE(handle_, kNoPort) << size;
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
// goes on. Should the port stop on it after all, the far end's XON lets the
// sender go, so that the test fails instead of hanging.
TEST_F(Pty, ReceivedXoffDoesNotStopSending)
{
    ASSERT_NE(open_port(kNoFlow), kNoPort);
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
    EXPECT_EQ(open_device(path_.c_str(), "9600,N,8,1", 0, 0), kNoPort);

    x_ComClose(handle_);
    handle_ = kNoPort;
    ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "close gives up the exclusive claim";
    handle_ = open_device(path_.c_str(), "9600,N,8,1", 0, 0);
    EXPECT_NE(handle_, kNoPort);
}

TEST_F(Pty, AnotherProcessCannotOpen)
{
    ASSERT_NE(open_port("9600,N,8,1"), kNoPort);
    const auto child_can_open = [this] {
        const pid_t pid = fork();
        if (pid == 0) {
            const intptr_t h = open_device(path_.c_str(), "9600,N,8,1", 0, 0);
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

TEST(Serial, DevicesThatAreNoPortFail)
{
    EXPECT_EQ(open_device("/nonexistent/tty", "9600,N,8,1", 0, 0), kNoPort);
    EXPECT_EQ(open_device("/dev/null", "9600,N,8,1", 0, 0), kNoPort);
}

// ---- port numbers -----------------------------------------------------------

// x_ComOpen's device names, tried on links to pseudo-terminals under a device
// number no machine has. Linking into /dev needs root; whatever a test finds,
// its links go again.
class DeviceNames : public Pty {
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
        Pty::SetUp();
    }

    void TearDown() override
    {
        for (const auto &link : links_)
            unlink(link.c_str());
        Pty::TearDown();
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

    int number_ = 0;
    std::vector<std::string> links_;
};

TEST_F(DeviceNames, UsbWhenThereIsNoTtyS)
{
    link_device("ttyUSB", path_);
    handle_ = x_ComOpen(port(), "300,e,7,2,x", 0, 0);
    ASSERT_NE(handle_, kNoPort);
    EXPECT_EQ(output_speed(), B300);
    x_ComSend(handle_, "ok", 2);
    EXPECT_EQ(read_far_end(2), "ok");
}

TEST_F(DeviceNames, UsbWhenTtySIsNoPort)
{
    link_device("ttyS", "/dev/null");
    link_device("ttyUSB", path_);
    handle_ = x_ComOpen(port(), "9600,N,8,1", 0, 0);
    ASSERT_NE(handle_, kNoPort);
    x_ComSend(handle_, "ok", 2);
    EXPECT_EQ(read_far_end(2), "ok");
}

TEST_F(DeviceNames, TtySFirstAndABusyOneEndsTheSearch)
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
