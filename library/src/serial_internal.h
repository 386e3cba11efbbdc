// SPDX-License-Identifier: MIT
// The serial family's entries below x_ComOpen. Nothing here is exported.
#pragma once

#include "platform/serial.h"

#include <cstdint>

namespace tw::serial {

// The line settings a settings string such as "9600,E,7,1,X" asks for:
// baud rate, parity, data bits, stop bits and flow control, comma-separated,
// each field trimmed and at most 15 characters; missing fields are empty.
platform::LineSettings parse_settings(const char *settings) noexcept;

// x_ComOpen for a device path instead of a port number: the same exclusive
// open, queue sizes and settings string. Tests open pseudo-terminals with it.
std::intptr_t open_device(const char *device, const char *settings, int in_queue, int out_queue) noexcept;

} // namespace tw::serial
