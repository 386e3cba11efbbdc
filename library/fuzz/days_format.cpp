// SPDX-License-Identifier: MIT
// x_DaysFmt on arbitrary day numbers and patterns: it writes at most 186
// characters and a NUL (the output is a heap block of exactly 187 bytes), and
// the eight-digit form of a day of the years 1 to 9999 reads back as that day.
#include "toolwell.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    // Bytes 0-3: the day number (little-endian), then the pattern.
    const std::int32_t days = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
        static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24);
    const char *rest = reinterpret_cast<const char *>(data + 4);
    const std::size_t length = strnlen(rest, size - 4);
    const auto pattern = std::make_unique<char[]>(length + 1);
    std::memcpy(pattern.get(), rest, length);
    pattern[length] = '\0';

    const auto out = std::make_unique<char[]>(187);
    x_DaysFmt(days, pattern.get(), out.get());

    const auto eight = std::make_unique<char[]>(9);
    x_DaysToStr(days, eight.get());
    if (std::strlen(eight.get()) != 8)
        std::abort();
    int year, month, day, weekday;
    x_DaysToDate(days, &year, &month, &day, &weekday);
    if (year >= 1 && year <= 9999 && x_StrToDays(eight.get()) != days)
        std::abort();
    return 0;
}
