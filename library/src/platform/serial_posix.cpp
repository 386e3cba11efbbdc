// SPDX-License-Identifier: MIT
// Serial ports on Linux: a tty device opened non-blocking, so that reads take
// only what is waiting, and held exclusively with an advisory flock (which
// binds every opener, root included) plus TIOCEXCL (which turns away plain
// open() calls of other programs that do not flock).
//
// Line settings go through the termios2 ioctls, the only interface that takes
// any bit rate: standard rates keep their B-codes, so every termios reader
// sees them as usual, and other rates use BOTHER with the rate itself.
// <asm/termbits.h> declares termios2 and clashes with <termios.h>, which is
// why this file speaks ioctl() only.
#include "platform/serial.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tw::platform {

namespace {

int fd_of(SerialPort port) noexcept
{
    return static_cast<int>(port);
}

struct RateCode {
    std::uint32_t rate;
    tcflag_t code;
};

constexpr RateCode kStandardRates[] = {
    {50, B50},         {75, B75},           {110, B110},         {134, B134},
    {150, B150},       {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

tcflag_t rate_code(std::uint32_t rate) noexcept
{
    for (const auto &standard : kStandardRates)
        if (standard.rate == rate)
            return standard.code;
    return BOTHER;
}

bool get_termios(int fd, termios2 &tio) noexcept
{
    return ioctl(fd, TCGETS2, &tio) == 0;
}

bool set_termios(int fd, const termios2 &tio) noexcept
{
    return ioctl(fd, TCSETS2, &tio) == 0;
}

// Everything that makes the driver act on XON and XOFF bytes instead of
// passing them: received ones pause and resume output and vanish.
constexpr tcflag_t kSoftwareFlow = IXON | IXOFF | IXANY;

// Binary transfers: no echo, no line editing, no signals from received bytes,
// no translation of CR, LF or high bits in either direction, no parity marks
// (which would double every received 0xFF), and no XON/XOFF, which would
// swallow received 0x11 and 0x13 bytes and let a 0x13 from the peer stop
// output for good; only line settings that ask for it turn it on (encode),
// so settings the driver refuses leave it off. The receiver is on and modem
// status lines do not gate the port (CLOCAL), as on Windows. Parity checking
// and break handling stay as they are; the hardware handshake comes with the
// line settings.
void make_raw(termios2 &tio) noexcept
{
    tio.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | kSoftwareFlow);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    tio.c_cflag |= CREAD | CLOCAL;
}

bool size_flag(int data_bits, tcflag_t &flag) noexcept
{
    switch (data_bits) {
    case 5: flag = CS5; return true;
    case 6: flag = CS6; return true;
    case 7: flag = CS7; return true;
    case 8: flag = CS8; return true;
    default: return false;
    }
}

tcflag_t parity_flags(Parity parity) noexcept
{
    switch (parity) {
    case Parity::none: return 0;
    case Parity::odd: return PARENB | PARODD;
    case Parity::even: return PARENB;
    case Parity::mark: return PARENB | CMSPAR | PARODD;
    case Parity::space: return PARENB | CMSPAR;
    }
    return 0;
}

constexpr tcflag_t kParityMask = PARENB | PARODD | CMSPAR;
constexpr tcflag_t kXonXoff = IXON | IXOFF;

// The line fields that line asks for, written over tio. False when the
// termios flags cannot express them.
bool encode(const LineSettings &line, termios2 &tio) noexcept
{
    tcflag_t size = 0;
    if (!size_flag(line.data_bits, size) || line.baud == 0 || line.stop_bits == StopBits::one_and_half)
        return false;

    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | kParityMask | CSTOPB | CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= size | parity_flags(line.parity) | rate_code(line.baud);
    if (line.stop_bits == StopBits::two)
        tio.c_cflag |= CSTOPB;
    // With the input rate field left 0, input runs at the output rate.
    tio.c_ispeed = tio.c_ospeed = line.baud;

    // Software flow control only when asked for (see make_raw). The hardware
    // handshake stays as the port has it unless a mode is asked for.
    tio.c_iflag &= ~kSoftwareFlow;
    switch (line.flow) {
    case FlowControl::other:
        break;
    case FlowControl::hardware:
        tio.c_cflag |= CRTSCTS;
        break;
    case FlowControl::xon_xoff:
        tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        tio.c_iflag |= kXonXoff;
        break;
    }
    return true;
}

LineSettings decode(const termios2 &tio) noexcept
{
    LineSettings line{};
    line.baud = tio.c_ospeed;
    switch (tio.c_cflag & CSIZE) {
    case CS5: line.data_bits = 5; break;
    case CS6: line.data_bits = 6; break;
    case CS7: line.data_bits = 7; break;
    default: line.data_bits = 8; break;
    }
    switch (tio.c_cflag & kParityMask) {
    case PARENB | PARODD: line.parity = Parity::odd; break;
    case PARENB: line.parity = Parity::even; break;
    case PARENB | CMSPAR | PARODD: line.parity = Parity::mark; break;
    case PARENB | CMSPAR: line.parity = Parity::space; break;
    default: line.parity = Parity::none; break;
    }
    line.stop_bits = (tio.c_cflag & CSTOPB) ? StopBits::two : StopBits::one;
    const bool rts_cts = (tio.c_cflag & CRTSCTS) != 0;
    const tcflag_t xon_xoff = tio.c_iflag & kXonXoff;
    if (rts_cts && xon_xoff == 0)
        line.flow = FlowControl::hardware;
    else if (!rts_cts && xon_xoff == kXonXoff)
        line.flow = FlowControl::xon_xoff;
    else
        line.flow = FlowControl::other;
    return line;
}

// Opens device as a port; busy tells a device held by another opener from one
// that is missing or no serial port at all.
SerialPort open_tty(const char *device, bool &busy) noexcept
{
    // Non-blocking also keeps open() from waiting for a carrier.
    const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        busy = errno == EBUSY; // TIOCEXCL of another opener
        return kNoSerialPort;
    }
    termios2 tio{};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
    } else if (get_termios(fd, tio) && ioctl(fd, TIOCEXCL) == 0) {
        make_raw(tio);
        if (set_termios(fd, tio))
            return fd;
        ioctl(fd, TIOCNXCL);
    }
    close(fd);
    return kNoSerialPort;
}

} // namespace

SerialPort serial_open_path(const char *device) noexcept
{
    bool busy = false;
    return open_tty(device, busy);
}

// The USB name is a different device, not another name of the same one: a
// busy /dev/ttyS<n> ends the search rather than open someone else's port.
SerialPort serial_open_port(int port) noexcept
{
    if (port < 1)
        return kNoSerialPort;
    for (const char *family : {"/dev/ttyS", "/dev/ttyUSB"}) {
        char device[32];
        std::snprintf(device, sizeof device, "%s%d", family, port - 1);
        bool busy = false;
        const SerialPort opened = open_tty(device, busy);
        if (opened != kNoSerialPort || busy)
            return opened;
    }
    return kNoSerialPort;
}

bool serial_set_queues(SerialPort, std::uint32_t, std::uint32_t) noexcept
{
    // The tty layer keeps fixed buffers; there is nothing to ask for.
    return true;
}

bool serial_get_line(SerialPort port, LineSettings &line) noexcept
{
    termios2 tio{};
    if (!get_termios(fd_of(port), tio))
        return false;
    line = decode(tio);
    return true;
}

bool serial_set_line(SerialPort port, const LineSettings &line) noexcept
{
    const int fd = fd_of(port);
    termios2 tio{};
    return get_termios(fd, tio) && encode(line, tio) && set_termios(fd, tio);
}

std::uint32_t serial_waiting(SerialPort port) noexcept
{
    // Linux keeps no pending line-error state to clear: errored bytes are
    // dropped, marked or passed on as the port's termios flags say.
    int waiting = 0;
    if (ioctl(fd_of(port), FIONREAD, &waiting) != 0 || waiting < 0)
        return 0;
    return static_cast<std::uint32_t>(waiting);
}

std::uint32_t serial_read(SerialPort port, void *buf, std::uint32_t n) noexcept
{
    for (;;) {
        const ssize_t got = read(fd_of(port), buf, n);
        if (got >= 0)
            return static_cast<std::uint32_t>(got);
        if (errno != EINTR)
            return 0; // EAGAIN: nothing waiting
    }
}

void serial_write(SerialPort port, const void *buf, std::uint32_t n) noexcept
{
    const int fd = fd_of(port);
    const auto *bytes = static_cast<const unsigned char *>(buf);
    while (n > 0) {
        const ssize_t put = write(fd, bytes, n);
        if (put > 0) {
            bytes += put;
            n -= static_cast<std::uint32_t>(put);
        } else if (put < 0 && errno == EAGAIN) {
            // The output queue is full: wait until the line drains it.
            pollfd writable{fd, POLLOUT, 0};
            if (poll(&writable, 1, -1) < 0 && errno != EINTR)
                return;
            if (writable.revents & (POLLERR | POLLHUP | POLLNVAL))
                return;
        } else if (put == 0 || errno != EINTR) {
            return;
        }
    }
}

void serial_purge(SerialPort port) noexcept
{
    ioctl(fd_of(port), TCFLSH, TCIOFLUSH);
}

void serial_close(SerialPort port) noexcept
{
    const int fd = fd_of(port);
    // A pseudo-terminal outlives its slave's last close, and its exclusive
    // flag with it; clear the flag so the next opener is not turned away.
    ioctl(fd, TIOCNXCL);
    close(fd);
}

} // namespace tw::platform
