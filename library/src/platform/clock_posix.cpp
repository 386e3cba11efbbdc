// SPDX-License-Identifier: MIT
// The local time on POSIX systems: time() broken down by localtime_r(), which
// follows the process's time zone (TZ) like the rest of the C library.
#include "platform/clock.h"

#include <ctime>

namespace tw::platform {

LocalTime local_time() noexcept
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (localtime_r(&now, &parts) == nullptr)
        return LocalTime{}; // a clock that cannot be broken down reads as all zeros
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour, parts.tm_min, parts.tm_sec > 59 ? 59 : parts.tm_sec};
}

} // namespace tw::platform
