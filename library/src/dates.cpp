// SPDX-License-Identifier: MIT
// Day numbers and their text forms. Day 1 is Monday, 1 January of the year 1
// in the proleptic Gregorian calendar; day 0 means "no date". The calendar
// runs on both ways over the whole 32-bit range (year 0 is the year before 1).
#include "internal.h"
#include "platform/clock.h"

#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

struct Civil {
    int year, month, day;
};

constexpr i64 kDaysPerEra = 146'097; // days in 400 years
// The day number of 1 March of the year 0 (the year 1 starts 306 days later).
constexpr i64 kMarchOfYear0 = -305;

// The calendar arithmetic of Neri and Schneider, "Euclidean affine functions
// and their application to calendar algorithms" (2022). It counts in unsigned
// numbers from 1 March of a year Eras 400-year cycles before the year 0, which
// must come before every date it is given; starting the year in March puts
// the leap day last, so the month lengths follow a fixed rule. Narrow, in 32
// bits, is the faster and serves the years -1,400,000 to 1,400,000; Wide, in
// 64 bits, serves the rest of the 32-bit range.
template <class U, i64 Eras>
struct Calendar {
    static constexpr i64 kBaseYear = -400 * Eras;
    static constexpr i64 kBaseDay = kMarchOfYear0 - Eras * kDaysPerEra;
    static constexpr U kEraDays = kDaysPerEra;

    // The day number of the day before the first of month m (1..12) of year y.
    static i64 day_before_month(i64 y, u32 m) noexcept
    {
        const u32 january_or_february = m < 3;
        const U years = static_cast<U>(y - kBaseYear) - january_or_february;
        const u32 month = m + 12 * january_or_february; // 3..14 from March
        const U centuries = years / 100;
        const U year_days = static_cast<U>(1461 * static_cast<u64>(years) / 4) - centuries + centuries / 4;
        const u32 month_days = (979 * month - 2919) / 32;
        return static_cast<i64>(year_days + month_days) + kBaseDay - 1;
    }

    // The calendar date of day number n.
    static Civil from_days(i64 n) noexcept
    {
        const U n1 = 4 * static_cast<U>(n - kBaseDay) + 3;
        const U centuries = n1 / kEraDays;
        const u32 day_of_century = static_cast<u32>(n1 % kEraDays / 4);

        const u64 u2 = 2'939'745 * (4 * static_cast<u64>(day_of_century) + 3);
        const u32 year_of_century = static_cast<u32>(u2 >> 32);
        const u32 day_of_year = static_cast<u32>(u2) / 2'939'745 / 4; // 0 is 1 March

        const u32 n3 = 2141 * day_of_year + 197'913;
        const u32 month = n3 >> 16; // 3..14 from March
        const u32 day = (n3 & 0xFFFF) / 2141 + 1;

        const u32 next_year = day_of_year >= 306; // January or February
        const i64 year = static_cast<i64>(100 * centuries + year_of_century + next_year) + kBaseYear;
        return {static_cast<int>(year), static_cast<int>(month - 12 * next_year), static_cast<int>(day)};
    }
};

using Narrow = Calendar<u32, 3'670>;
// Far enough back for a 32-bit year with a 32-bit month folded into it.
using Wide = Calendar<u64, 5'900'000>;

constexpr i64 kNarrowYears = 1'400'000;
constexpr i64 kNarrowDays = 500'000'000; // about 1,369,000 years

i64 day_before_month(i64 y, u32 m) noexcept
{
    return y >= -kNarrowYears && y <= kNarrowYears ? Narrow::day_before_month(y, m)
                                                   : Wide::day_before_month(y, m);
}

Civil civil_from_days(int n) noexcept
{
    return n >= -kNarrowDays && n <= kNarrowDays ? Narrow::from_days(n) : Wide::from_days(n);
}

// Division that rounds towards minus infinity, for d > 0.
constexpr i64 floor_div(i64 a, i64 d) noexcept { return a >= 0 ? a / d : (a - d + 1) / d; }

constexpr int weekday_of(int n) noexcept
{
    const int r = n % 7;
    return r < 0 ? r + 7 : r;
}

// Reads one field of the scan format "%<width>d": white space is skipped,
// then an optional sign and digits count against the width. False when no
// digit was read.
bool scan_field(const unsigned char *&p, int width, int &value) noexcept
{
    while (tw::is_blank(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
        --width;
    }
    int magnitude = 0;
    int digits = 0;
    for (; digits < width && *p >= '0' && *p <= '9'; ++digits, ++p)
        magnitude = magnitude * 10 + (*p - '0');
    value = negative ? -magnitude : magnitude;
    return digits > 0;
}

// The most items a pattern can print, and the longest run of one letter.
constexpr int kMaxItems = 31;
constexpr int kMaxRun = 6;

// Appends the last k characters of value printed as "%06d" (k <= 6).
char *put_field(char *out, int value, int k) noexcept
{
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%06d", value);
    for (int i = length - k; i < length; ++i)
        *out++ = digits[i];
    return out;
}

} // namespace

extern "C" {

TW_API int TW_CALL x_DateToDays(int year, int month, int day)
{
    if (year == 0 && month == 0 && day == 0)
        return 0;
    i64 y = year;
    u32 m = static_cast<u32>(month);
    if (month < 1 || month > 12) {
        const i64 carry = floor_div(static_cast<i64>(month) - 1, 12);
        y += carry;
        m = static_cast<u32>(month - carry * 12);
    }
    const i64 n = day_before_month(y, m) + day;
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(n);
}

TW_API int TW_CALL x_DaysToDate(int days, int *year, int *month, int *day, int *weekday)
{
    if (days == 0) {
        *year = *month = *day = *weekday = 0;
        return 0;
    }
    const Civil date = civil_from_days(days);
    *year = date.year;
    *month = date.month;
    *day = date.day;
    *weekday = weekday_of(days);
    return 0;
}

TW_API char *TW_CALL x_DaysFmt(int days, const char *pattern, char *out)
{
    int year = 0, month = 0, day = 0, weekday = 0;
    x_DaysToDate(days, &year, &month, &day, &weekday);

    const auto *p = reinterpret_cast<const unsigned char *>(pattern);
    char *put = out;
    for (int items = 0; items < kMaxItems && *p; ++items) {
        const unsigned char letter = *p;
        if (letter != 'Y' && letter != 'M' && letter != 'D') {
            *put++ = static_cast<char>(*p++);
            continue;
        }
        const int value = letter == 'Y' ? year : letter == 'M' ? month : day;
        int k = 0;
        while (k < kMaxRun && p[k] == letter)
            ++k;
        p += k;
        if (days == 0) {
            for (int i = 0; i < k; ++i)
                *put++ = ' ';
        } else {
            put = put_field(put, value, k);
        }
    }
    *put = '\0';
    return out;
}

TW_API char *TW_CALL x_DaysToStr(int days, char *out)
{
    return x_DaysFmt(days, "YYYYMMDD", out);
}

TW_API int TW_CALL x_StrToDays(const char *text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    int year = 0, month = 0, day = 0;
    if (!scan_field(p, 4, year) || !scan_field(p, 2, month) || !scan_field(p, 2, day))
        return 0;
    return x_DateToDays(year, month, day);
}

TW_API char *TW_CALL x_StrNow(char *out)
{
    char *text = out != nullptr ? out : tw::thread_block().timestamp;
    const tw::platform::LocalTime now = tw::platform::local_time();
    // 15 bytes are all the caller provides; a clock past the year 9999 is cut.
    std::snprintf(text, 15, "%04d%02d%02d%02d%02d%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    return text;
}

} // extern "C"
