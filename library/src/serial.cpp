// SPDX-License-Identifier: MIT
// The serial port: x_ComOpen reads its settings string into a line-settings
// record and hands it to the platform layer; the other five exports pass
// straight through. The library holds nothing between calls: the handle is
// the platform's own.
#include "internal.h"
#include "platform/serial.h"
#include "serial_internal.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

using tw::platform::FlowControl;
using tw::platform::LineSettings;
using tw::platform::Parity;
using tw::platform::SerialPort;
using tw::platform::StopBits;
using tw::platform::kNoSerialPort;

constexpr std::uint32_t kDefaultRate = 9600;
constexpr int kDefaultQueue = 1024;

// One comma-separated field of the settings string, trimmed, at most 15 bytes.
struct Field {
    char text[16];
};

Field field(const char *settings, int n)
{
    Field f;
    x_StrNParam(settings, ',', n, f.text, sizeof f.text);
    return f;
}

// The decimal number the text begins with (blanks and a sign allowed), 0 when
// there is none; numbers beyond int saturate instead of wrapping.
int leading_number(const char *text)
{
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

Parity parity_of(char c)
{
    switch (c) {
    case 'E': case 'e': return Parity::even;
    case 'O': case 'o': return Parity::odd;
    case 'M': case 'm': return Parity::mark;
    case 'S': case 's': return Parity::space;
    default: return Parity::none;
    }
}

StopBits stop_bits_of(const char *text)
{
    if (std::strcmp(text, "2") == 0)
        return StopBits::two;
    if (std::strcmp(text, "1.5") == 0)
        return StopBits::one_and_half;
    return StopBits::one;
}

FlowControl flow_of(char c)
{
    switch (c) {
    case 'P': case 'p': return FlowControl::hardware;
    case 'X': case 'x': return FlowControl::xon_xoff;
    default: return FlowControl::other; // the port keeps its flow control
    }
}

std::uint32_t queue_size(int asked)
{
    return static_cast<std::uint32_t>(asked > 0 ? asked : kDefaultQueue);
}

// The steps after a successful open. Refused queue sizes or line settings do
// not fail the open: the port keeps what its driver accepted or had.
std::intptr_t set_up(SerialPort port, const char *settings, int in_queue, int out_queue)
{
    if (port == kNoSerialPort)
        return -1;
    tw::platform::serial_set_queues(port, queue_size(in_queue), queue_size(out_queue));
    tw::platform::serial_set_line(port, tw::serial::parse_settings(settings));
    return port;
}

} // namespace

namespace tw::serial {

// Data bits have no default: an empty field gives 0, which the platform
// refuses, and the port then keeps all of its previous settings. A number
// that does not fit a byte is refused the same way rather than cut to one.
// A null string reads as an empty one.
platform::LineSettings parse_settings(const char *settings) noexcept
{
    if (settings == nullptr)
        settings = "";
    platform::LineSettings line{};
    const int rate = leading_number(field(settings, 1).text);
    line.baud = rate > 0 ? static_cast<std::uint32_t>(rate) : kDefaultRate;
    line.parity = parity_of(field(settings, 2).text[0]);
    line.data_bits = leading_number(field(settings, 3).text);
    line.stop_bits = stop_bits_of(field(settings, 4).text);
    line.flow = flow_of(field(settings, 5).text[0]);
    return line;
}

std::intptr_t open_device(const char *device, const char *settings, int in_queue, int out_queue) noexcept
{
    return tw::guarded(std::intptr_t{-1}, [&] {
        return set_up(tw::platform::serial_open_path(device), settings, in_queue, out_queue);
    });
}

} // namespace tw::serial

extern "C" TW_API intptr_t TW_CALL x_ComOpen(int port, const char *settings, int in_queue, int out_queue)
{
    return tw::guarded(std::intptr_t{-1}, [&] {
        return set_up(tw::platform::serial_open_port(port), settings, in_queue, out_queue);
    });
}

extern "C" TW_API void TW_CALL x_ComSend(intptr_t h, const void *buf, int n)
{
    if (h == kNoSerialPort || n <= 0)
        return;
    tw::platform::serial_write(h, buf, static_cast<std::uint32_t>(n));
}

extern "C" TW_API int TW_CALL x_ComRecv(intptr_t h, void *buf, unsigned size)
{
    if (h == kNoSerialPort)
        return 0;
    const std::uint32_t waiting = tw::platform::serial_waiting(h);
    const std::uint32_t n = waiting < size ? waiting : size;
    if (n == 0)
        return 0;
    return static_cast<int>(tw::platform::serial_read(h, buf, n));
}

extern "C" TW_API int TW_CALL x_ComGetch(intptr_t h)
{
    unsigned char byte = 0;
    return x_ComRecv(h, &byte, 1) == 1 ? byte : -1;
}

extern "C" TW_API void TW_CALL x_ComFlush(intptr_t h)
{
    if (h != kNoSerialPort)
        tw::platform::serial_purge(h);
}

extern "C" TW_API void TW_CALL x_ComClose(intptr_t h)
{
    if (h != kNoSerialPort)
        tw::platform::serial_close(h);
}
