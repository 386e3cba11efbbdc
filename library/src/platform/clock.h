// SPDX-License-Identifier: MIT
// The local wall-clock time. One implementation per platform (clock_posix.cpp,
// clock_win32.cpp).
#pragma once

namespace tw::platform {

struct LocalTime {
    int year;   // e.g. 2026
    int month;  // 1..12
    int day;    // 1..31
    int hour;   // 0..23
    int minute; // 0..59
    int second; // 0..59 (a leap second reads as 59)
};

// The current local date and time of the machine.
LocalTime local_time() noexcept;

} // namespace tw::platform
