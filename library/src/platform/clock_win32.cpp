// SPDX-License-Identifier: MIT
// The local wall-clock time on Windows.
#include "platform/clock.h"

#include <windows.h>

namespace tw::platform {

LocalTime local_time() noexcept
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

} // namespace tw::platform
