// SPDX-License-Identifier: MIT
// The serial-port calls of the x_Com* family: a communications device opened
// exclusively, its line settings, and reads and writes that never wait for
// data to arrive. One implementation per platform (serial_posix.cpp on Linux
// termios, serial_win32.cpp on the Win32 communications calls).
//
// A port is the platform's own handle as an integer, the same value the
// caller of x_ComOpen holds: a file descriptor on Linux, a HANDLE on Windows.
// kNoSerialPort (-1, INVALID_HANDLE_VALUE on Windows) stands for no port;
// every call below except the opens requires an open port.
#pragma once

#include <cstdint>

namespace tw::platform {

using SerialPort = std::intptr_t;
inline constexpr SerialPort kNoSerialPort = -1;

// The values are those of the Win32 device-control record (DCB Parity).
enum class Parity : std::uint8_t { none = 0, odd = 1, even = 2, mark = 3, space = 4 };

// The values are those of DCB StopBits.
enum class StopBits : std::uint8_t { one = 0, one_and_half = 1, two = 2 };

enum class FlowControl : std::uint8_t {
    // Applied: XON/XOFF off, the hardware handshake stays as it is. Read
    // back: the port uses neither mode below exactly (none at all, or a mix).
    other,
    // RTS/CTS handshake (and DTR/DSR where the platform has it); no XON/XOFF.
    hardware,
    // XON/XOFF in both directions; no hardware handshake, DTR and RTS on.
    xon_xoff,
};

struct LineSettings {
    std::uint32_t baud; // bits per second, any positive rate
    Parity parity;
    int data_bits;      // 5 to 8 on every driver we know; others are refused
    StopBits stop_bits;
    FlowControl flow;
};

// Opens port number port (1 = the first) for reading and writing, for this
// opener alone: while it is open, a further open of the same device, from this
// process or another, fails. The device names tried are the platform's
// (Linux: /dev/ttyS<port-1>, then /dev/ttyUSB<port-1>; Windows: "COM<port>",
// then "\\.\COM<port>"). Where the names are different devices, as on Linux,
// only a first one that is missing or no port leads to the second: a busy port
// never yields another device. The port is ready for binary transfers: no
// echo, no line editing, no character translation, no XON/XOFF (until line
// settings ask for it), no time-outs of our own.
// Returns kNoSerialPort when no name opens.
SerialPort serial_open_port(int port) noexcept;

// serial_open_port for one device path, e.g. a pseudo-terminal in tests.
SerialPort serial_open_path(const char *device) noexcept;

// Asks the driver for input and output queues of these sizes in bytes. Only a
// hint: a driver may keep its own sizes (Linux always does). Returns false
// when the driver refuses.
bool serial_set_queues(SerialPort port, std::uint32_t input, std::uint32_t output) noexcept;

// Reads the port's current line settings. Returns false on failure.
bool serial_get_line(SerialPort port, LineSettings &line) noexcept;

// Applies all of line in one step and leaves everything else of the port as it
// was. When the platform or driver refuses the record (data bits it lacks,
// one and a half stop bits where there are none), the port keeps its previous
// settings, all of them, and the result is false. A driver that takes the
// record but adjusts part of it to what its hardware can do (a nearby rate;
// a pseudo-terminal keeps 8 data bits and no parity) keeps what it took.
bool serial_set_line(SerialPort port, const LineSettings &line) noexcept;

// The number of received bytes waiting to be read, 0 on failure. Clears any
// pending line error (framing, overrun, parity, break) without reporting it.
std::uint32_t serial_waiting(SerialPort port) noexcept;

// Reads at most n bytes that are already waiting; never waits for more.
// Returns the number read, 0 when none was waiting or on failure.
std::uint32_t serial_read(SerialPort port, void *buf, std::uint32_t n) noexcept;

// Hands all n bytes to the driver, waiting while its output queue is full
// (as the driver's own flow control and time-outs allow). A failure ends the
// write unreported.
void serial_write(SerialPort port, const void *buf, std::uint32_t n) noexcept;

// Discards what is buffered in both directions: received bytes not yet read
// and written bytes not yet sent.
void serial_purge(SerialPort port) noexcept;

// Closes the port and releases it for the next opener.
void serial_close(SerialPort port) noexcept;

} // namespace tw::platform
