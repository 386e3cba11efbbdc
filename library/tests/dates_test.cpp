// SPDX-License-Identifier: MIT
// Day numbers and date strings, checked against std::chrono's civil calendar.
#include "toolwell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>

namespace {

namespace chr = std::chrono;

// The day number of 1970-01-01, where std::chrono's sys_days count from.
constexpr int kUnixEpoch = 719163;

struct Ymd {
    int year, month, day;
};

// Day numbers count from 1 on 0001-01-01, so subtracting the epoch's number gives chrono's count:
// 719163 becomes 0, which is 1970-01-01.
chr::sys_days to_sys_days(int n) { return chr::sys_days{chr::days{n - kUnixEpoch}}; }
int from_sys_days(chr::sys_days d) { return d.time_since_epoch().count() + kUnixEpoch; }

// A date whose month and day may lie outside their ranges, the way std::chrono
// folds them: the month into the year, then the day onwards from the first.
int chrono_folded(int year, int month, int day)
{
    const chr::year_month_day first = chr::year{year} / chr::January / 1;
    // chrono adds months by carrying into the year: month 13 of 2002 lands on 2003-01-01 and month
    // 0 on 2001-12-01.
    const chr::year_month_day month_start = first + chr::months{month - 1};
    // Days are added to the serial day count, so they run past the month's end or back before its
    // start: day 0 of March 2002 is 28 February.
    return from_sys_days(chr::sys_days{month_start} + chr::days{day - 1});
}

::testing::AssertionResult matches_chrono(int n)
{
    const chr::year_month_day expected{to_sys_days(n)};
    // c_encoding numbers weekdays 0 for Sunday to 6 for Saturday, the scale x_DaysToDate's weekday
    // is checked against.
    const unsigned expected_weekday = chr::weekday{to_sys_days(n)}.c_encoding();
    // Outputs start at -1, outside the month, day and weekday ranges, so any of those left
    // unwritten fails the comparison.
    int year = -1, month = -1, day = -1, weekday = -1;
    x_DaysToDate(n, &year, &month, &day, &weekday);
    if (year != static_cast<int>(expected.year()) || month != static_cast<int>(unsigned(expected.month())) ||
        day != static_cast<int>(unsigned(expected.day())) || weekday != static_cast<int>(expected_weekday))
        return ::testing::AssertionFailure()
               << "day " << n << ": got " << year << "-" << month << "-" << day << " weekday " << weekday
               << ", std::chrono has " << static_cast<int>(expected.year()) << "-"
               << unsigned(expected.month()) << "-" << unsigned(expected.day()) << " weekday "
               << expected_weekday;
    // The date must convert back to the same day number, so each check covers both directions.
    const int back = x_DateToDays(year, month, day);
    if (back != n)
        return ::testing::AssertionFailure() << "day " << n << " comes back as " << back;
    return ::testing::AssertionSuccess();
}

TEST(DayNumbers, EveryDayOfTheYears1To9999MatchesChrono)
{
    const int first = from_sys_days(chr::sys_days{chr::year{1} / 1 / 1});
    const int last = from_sys_days(chr::sys_days{chr::year{9999} / 12 / 31});
    // These two anchors tie kUnixEpoch to the numbering: year 1 starts at day 1 and 9999-12-31 is
    // day 3652059.
    ASSERT_EQ(first, 1);
    ASSERT_EQ(last, 3652059);
    for (int n = first; n <= last; ++n)
        ASSERT_TRUE(matches_chrono(n));
}

TEST(DayNumbers, YearsBeforeOneAndAfter9999FollowTheSameCalendar)
{
    // std::chrono reaches the years -32767 to 32767; the prime step visits
    // every month and every day of the month many times over.
    const int first = from_sys_days(chr::sys_days{chr::year{-32767} / 1 / 1});
    const int last = from_sys_days(chr::sys_days{chr::year{32767} / 12 / 31});
    for (int n = first; n <= last; n += 97) {
        // Day 0 is skipped: it stands for no date, while chrono gives it 0000-12-31.
        if (n != 0) {
            ASSERT_TRUE(matches_chrono(n));
        }
    }
    EXPECT_EQ(x_DateToDays(0, 12, 31), 0); // the day before 1 January 1: "no date"
    // Days before 1 are negative and continue the calendar: 0-12-30 is -1, the day before the date
    // that shares 0 with no date.
    EXPECT_EQ(x_DateToDays(0, 12, 30), -1);
}

TEST(DayNumbers, RandomDaysMatchChrono)
{
    std::mt19937 gen(20020313);
    // The range stays inside what chrono's years -32767 to 32767 can express, roughly twelve
    // million days either way.
    std::uniform_int_distribution<int> pick(-11'000'000, 11'000'000);
    for (int i = 0; i < 200'000; ++i) {
        const int n = pick(gen);
        if (n != 0) {
            ASSERT_TRUE(matches_chrono(n));
        }
    }
}

TEST(DayNumbers, OutOfRangeMonthsAndDaysFoldLikeChrono)
{
    std::mt19937 gen(730922);
    std::uniform_int_distribution<int> year(1, 9999), month(-200, 200), day(-2000, 2000);
    for (int i = 0; i < 200'000; ++i) {
        const int y = year(gen), m = month(gen), d = day(gen);
        // Years stay in 1 to 9999 while months and days reach far outside their bounds, so folding
        // is exercised both forwards and backwards.
        ASSERT_EQ(x_DateToDays(y, m, d), chrono_folded(y, m, d)) << y << "-" << m << "-" << d;
    }
}

struct DateCase {
    const char *name;
    Ymd date;
    int days;
    // PrintTo shows only the case name, so gtest's failure messages name the case instead of
    // dumping the struct's bytes.
    friend void PrintTo(const DateCase &c, std::ostream *os) { *os << c.name; }
};

class DateToDays : public testing::TestWithParam<DateCase> {};

TEST_P(DateToDays, KnownDays)
{
    const DateCase &c = GetParam();
    EXPECT_EQ(x_DateToDays(c.date.year, c.date.month, c.date.day), c.days);
}

// Worked folds: 2002-02-30 is two days past 28 February (730909), giving 730911, 2 March; month 13
// and day 366 of 2002 both reach 2003-01-01, 731216; month 0 is 2001-12-01, 730820.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateToDays,
    testing::Values(DateCase{"first_day", {1, 1, 1}, 1}, DateCase{"no_date", {0, 0, 0}, 0},
                    DateCase{"unix_epoch", {1970, 1, 1}, 719163}, DateCase{"y2k", {2000, 1, 1}, 730120},
                    DateCase{"leap_day_2000", {2000, 2, 29}, 730179},
                    DateCase{"after_leap_day_2000", {2000, 3, 1}, 730180},
                    DateCase{"march_1900", {1900, 3, 1}, 693655},
                    DateCase{"february_28_1900", {1900, 2, 28}, 693654},
                    DateCase{"last_day", {9999, 12, 31}, 3652059},
                    DateCase{"february_30_runs_on", {2002, 2, 30}, 730911},
                    DateCase{"day_0_is_last_of_previous_month", {2002, 3, 0}, 730909},
                    DateCase{"month_13", {2002, 13, 1}, 731216},
                    DateCase{"month_0", {2002, 0, 1}, 730820},
                    DateCase{"month_minus_11", {2002, -11, 1}, 730486},
                    DateCase{"year_of_days", {2002, 1, 366}, 731216}),
    [](const testing::TestParamInfo<DateCase> &info) { return std::string(info.param.name); });

TEST(DaysToDate, SpecialAndKnownDays)
{
    struct Known {
        int days;
        int year, month, day, weekday;
    };
    // Weekday is the day number modulo 7, floored: 730922 % 7 is 3 (Wednesday), 719163 gives 4,
    // and day -1 gives 6 rather than a negative weekday; day 0 yields all zeros.
    for (const Known &k : {Known{730922, 2002, 3, 13, 3}, Known{719163, 1970, 1, 1, 4}, Known{1, 1, 1, 1, 1},
                           Known{0, 0, 0, 0, 0}, Known{-1, 0, 12, 30, 6}}) {
        int year = -1, month = -1, day = -1, weekday = -1;
        x_DaysToDate(k.days, &year, &month, &day, &weekday);
        EXPECT_EQ(year, k.year) << k.days;
        EXPECT_EQ(month, k.month) << k.days;
        EXPECT_EQ(day, k.day) << k.days;
        EXPECT_EQ(weekday, k.weekday) << k.days;
    }
}

TEST(DayNumbers, WholeThirtyTwoBitRangeIsDefinedAndRoundTrips)
{
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> pick(INT_MIN, INT_MAX);
    for (int i = 0; i < 200'000; ++i) {
        const int n = pick(gen);
        // Day 0 is left out because it means no date and decodes to zeros, outside the ranges
        // checked below.
        if (n == 0)
            continue;
        int year, month, day, weekday;
        x_DaysToDate(n, &year, &month, &day, &weekday);
        ASSERT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && weekday >= 0 && weekday <= 6) << n;
        ASSERT_EQ(x_DateToDays(year, month, day), n);
        // From day -1 the next day is 0-12-31, which converts to 0, the no-date value, rather than
        // to a real day.
        ASSERT_EQ(x_DateToDays(year, month, day + 1), n + 1 == 0 ? 0 : n + 1); // the following day
    }
}

TEST(DayNumbers, StayConsecutiveWhereTheArithmeticChangesWidth)
{
    // The conversions switch from 32-bit to 64-bit arithmetic beyond 500,000,000
    // days either way and beyond the years -1,400,000 and 1,400,000.
    const int year_edge = x_DateToDays(1'400'000, 12, 31);
    for (const int centre : {500'000'000, -500'000'000, year_edge, -year_edge}) {
        int year, month, day, weekday;
        x_DaysToDate(centre - 1001, &year, &month, &day, &weekday);
        for (int n = centre - 1000; n <= centre + 1000; ++n) {
            // The bumped day is checked through x_DateToDays's folding, then replaced by n's own
            // date so the next bump starts from an in-range day.
            ++day; // the following day, folded by x_DateToDays
            ASSERT_EQ(x_DateToDays(year, month, day), n);
            x_DaysToDate(n, &year, &month, &day, &weekday);
            ASSERT_EQ(x_DateToDays(year, month, day), n);
        }
    }
    // The year boundary at the edge must meet without a gap: the last day of 1,400,000 and the
    // first of 1,400,001 are consecutive, and likewise on the negative side.
    EXPECT_EQ(x_DateToDays(1'400'001, 1, 1), year_edge + 1);
    EXPECT_EQ(x_DateToDays(-1'400'000, 1, 1), x_DateToDays(-1'400'001, 12, 31) + 1);
}

TEST(DayNumbers, ResultsBeyondThirtyTwoBitsAreZero)
{
    int year, month, day, weekday;
    x_DaysToDate(INT_MAX, &year, &month, &day, &weekday);
    EXPECT_EQ(x_DateToDays(year, month, day), INT_MAX);
    // INT_MAX and INT_MIN both have dates, but one day past either end yields 0 instead of
    // wrapping.
    EXPECT_EQ(x_DateToDays(year, month, day + 1), 0);
    // Weekday at the top end is still n % 7: INT_MAX % 7 is 1.
    EXPECT_EQ(weekday, INT_MAX % 7);

    x_DaysToDate(INT_MIN, &year, &month, &day, &weekday);
    EXPECT_EQ(x_DateToDays(year, month, day), INT_MIN);
    EXPECT_EQ(x_DateToDays(year, month, day - 1), 0);

    EXPECT_EQ(x_DateToDays(INT_MAX, INT_MAX, INT_MAX), 0);
    EXPECT_EQ(x_DateToDays(INT_MIN, INT_MIN, INT_MIN), 0);
    EXPECT_EQ(x_DateToDays(2000, INT_MIN, 1), 0);
    // Day INT_MAX of January of year 1 is day 1 plus INT_MAX - 1, exactly INT_MAX; February starts
    // 31 days later, so the next line's result does not fit and gives 0.
    EXPECT_EQ(x_DateToDays(1, 1, INT_MAX), INT_MAX);
    EXPECT_EQ(x_DateToDays(1, 2, INT_MAX), 0); // 31 days further
    // A month start beyond 32 bits that the day brings back into range.
    const long long y = 6'000'000 - 1;
    // For year 6,000,000, y = 5,999,999: 365y + y/4 - y/100 + y/400 is 2,191,454,634, so January 1
    // is 2,191,454,635, above INT_MAX (2,147,483,647); going back 100,000,001 days from it gives
    // 2,091,454,634, which fits. The expectation is computed in long long.
    EXPECT_EQ(x_DateToDays(6'000'000, 1, -100'000'000),
              365 * y + y / 4 - y / 100 + y / 400 - 100'000'000);
}

// ---- text forms -----------------------------------------------------------

struct ParseCase {
    const char *name;
    const char *text;
    int days;
    friend void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }
};

class StrToDays : public testing::TestWithParam<ParseCase> {};

TEST_P(StrToDays, ReadsThreeNumbers)
{
    EXPECT_EQ(x_StrToDays(GetParam().text), GetParam().days);
}

// Fields are read like sscanf's %4d%2d%2d: "2002031" gives 2002, 03 and 1; twenty nines give 9999,
// 99, 99, then folded; in "2002+ 13" the sign uses the month's two-character width and finds no
// digit, so 0. Fewer than three numbers yields 0, as does an all-zero date.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToDays,
    testing::Values(ParseCase{"eight_digits", "20020313", 730922},
                    ParseCase{"spaced_numbers", "2002 3 13", 730922},
                    ParseCase{"blanks_before_each", " \t2002\n03\r 13", 730922},
                    ParseCase{"seven_digits_day_1", "2002031", x_DateToDays(2002, 3, 1)},
                    ParseCase{"trailing_text_ignored", "20020313235959xyz", 730922},
                    ParseCase{"folded_month_and_day", "20021399", x_DateToDays(2002, 13, 99)},
                    ParseCase{"signed_fields", "-001-1+1", x_DateToDays(-1, -1, 1)},
                    ParseCase{"long_digit_run_cut_into_fields", "99999999999999999999", x_DateToDays(9999, 99, 99)},
                    ParseCase{"all_zero", "00000000", 0},
                    ParseCase{"two_numbers_only", "200203", 0},
                    ParseCase{"eight_spaces", "        ", 0},
                    ParseCase{"empty", "", 0},
                    ParseCase{"no_digits", "yyyymmdd", 0},
                    ParseCase{"letter_inside", "2002x313", 0},
                    ParseCase{"lone_sign", "2002-", 0},
                    ParseCase{"sign_needs_a_digit_within_the_width", "2002+ 13", 0}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(StrToDays, AgreesWithSscanf)
{
    std::mt19937 gen(42);
    const char alphabet[] = "0123456789 +-\tx";
    // sizeof alphabet - 2 is the index of the last real character, leaving out the terminator.
    std::uniform_int_distribution<int> length(0, 12), letter(0, sizeof alphabet - 2);
    for (int i = 0; i < 100'000; ++i) {
        std::string text;
        for (int k = length(gen); k > 0; --k)
            text += alphabet[letter(gen)];
        int year, month, day;
        // sscanf with widths 4, 2 and 2 is the reference; anything short of three conversions must
        // give 0.
        const int expected = std::sscanf(text.c_str(), "%4d%2d%2d", &year, &month, &day) == 3
                                 ? x_DateToDays(year, month, day)
                                 : 0;
        ASSERT_EQ(x_StrToDays(text.c_str()), expected) << '"' << text << '"';
    }
}

TEST(DaysToStr, EightDigitsOrEightSpaces)
{
    // Eight digits and a terminator fill nine bytes; day 0 prints eight spaces instead.
    char out[9];
    EXPECT_STREQ(x_DaysToStr(730922, out), "20020313");
    EXPECT_EQ(x_DaysToStr(1, out), out);
    EXPECT_STREQ(out, "00010101");
    EXPECT_STREQ(x_DaysToStr(0, out), "        ");
}

TEST(DaysToStr, RoundTripsThroughTextOnRandomDays)
{
    std::mt19937 gen(1999);
    // Days 1 to 3652059 cover years 1 to 9999, whose four-digit years match %04d and fit the
    // eight-digit form, so the text must parse back to the same day.
    std::uniform_int_distribution<int> pick(1, 3652059);
    for (int i = 0; i < 100'000; ++i) {
        const int n = pick(gen);
        const chr::year_month_day date{to_sys_days(n)};
        char expected[16];
        std::snprintf(expected, sizeof expected, "%04d%02u%02u", static_cast<int>(date.year()),
                      unsigned(date.month()), unsigned(date.day()));
        char out[9];
        ASSERT_STREQ(x_DaysToStr(n, out), expected);
        ASSERT_EQ(x_StrToDays(out), n) << out;
    }
}

struct FormatCase {
    const char *name;
    int days;
    const char *pattern;
    std::string expected;
    friend void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }
};

class DaysFmt : public testing::TestWithParam<FormatCase> {};

TEST_P(DaysFmt, PrintsThePattern)
{
    const FormatCase &c = GetParam();
    char out[187];
    // 187 bytes is the most x_DaysFmt writes; prefilling with '#' makes any byte the call leaves
    // alone visible.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(x_DaysFmt(c.days, c.pattern, out), out);
    EXPECT_EQ(std::string(out), c.expected);
}

// A year before 1 prints with its minus sign inside the run width: six Y give "-00005".
const int kYearMinus5 = x_DateToDays(-5, 6, 7);
const int kLastDayNumber = INT_MAX; // in the year 5879611

// A run of letters prints that many last digits, zero-padded: D of 13 gives 3, YY of 2002 gives
// 02; a run stops at six letters, so seven Y print as a run of six and a run of one. Output stops
// after 31 items, each literal or run counting once.
INSTANTIATE_TEST_SUITE_P(
    Cases, DaysFmt,
    testing::Values(
        FormatCase{"dotted", 730922, "DD.MM.YYYY", "13.03.2002"},
        FormatCase{"short", 730922, "D/M/YY", "3/3/02"},
        FormatCase{"lower_case_is_literal", 730922, "Ymd", "2md"},
        FormatCase{"six_letters", 730922, "YYYYYY MMMMMM DDDDDD", "002002 000003 000013"},
        FormatCase{"seven_letters_are_two_runs", 730922, "YYYYYYY", "0020022"},
        FormatCase{"no_date_prints_blanks", 0, "DD.MM.YYYY", "  .  .    "},
        FormatCase{"no_date_keeps_literals", 0, "[Y]", "[ ]"},
        FormatCase{"empty_pattern", 730922, "", ""},
        FormatCase{"forty_literals_print_31", 730922, "abcdefghijklmnopqrstuvwxyz0123456789ABCD",
                   "abcdefghijklmnopqrstuvwxyz01234"},
        FormatCase{"runs_count_as_one_item", 730922, "YYYY-MM-DD-YYYY-MM-DD-YYYY-MM-DD-YYYY-MM-DD-YYYY-MM-DD-YYYY-MM-DD",
                   "2002-03-13-2002-03-13-2002-03-13-2002-03-13-2002-03-13-2002"},
        FormatCase{"year_before_1", kYearMinus5, "YYYYYY/MM/DD", "-00005/06/07"},
        FormatCase{"seven_digit_year_keeps_its_last_digits", kLastDayNumber, "YYYYYY YYYY Y", "879611 9611 1"},
        FormatCase{"high_bytes_copied", 730922, "\xB0\xA1YY", "\xB0\xA1" "02"}),
    [](const testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

TEST(DaysFmt, NeverWritesMoreThan187Bytes)
{
    std::string longest;
    // Forty copies of three six-letter runs give 120 runs; capped at 31 items of six characters,
    // the output is 186 characters plus a terminator, 187 bytes, for every day including no date
    // and both int extremes.
    for (int i = 0; i < 40; ++i)
        longest += "YYYYYYMMMMMMDDDDDD";
    for (const int n : {730922, 0, INT_MIN, INT_MAX, kYearMinus5}) {
        char out[200];
        std::memset(out, '#', sizeof out);
        x_DaysFmt(n, longest.c_str(), out);
        EXPECT_EQ(std::strlen(out), 186u) << n;
        // The byte after the terminator must still hold '#', showing nothing was written beyond
        // it.
        EXPECT_EQ(out[187], '#') << n;
    }
}

// ---- current time -----------------------------------------------------------

std::string local_stamp()
{
    const std::time_t now = std::time(nullptr);
    char text[32];
    // %Y%m%d%H%M%S of the local time gives the fourteen-digit form x_StrNow is expected to
    // produce.
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", std::localtime(&now));
    return text;
}

TEST(StrNow, IsTheLocalTimeAsFourteenDigits)
{
    // Retried when the clock ticks over a second between the readings.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string before = local_stamp();
        char out[15];
        EXPECT_EQ(x_StrNow(out), out);
        // Equal stamps on both sides of the call mean the second did not change, so out must match
        // them.
        if (before == local_stamp()) {
            EXPECT_EQ(std::string(out), before);
            return;
        }
    }
    FAIL() << "the clock never held still for a second";
}

TEST(StrNow, WithoutBufferUsesTheThreadsOwnArea)
{
    // A null buffer returns an area belonging to the calling thread: the same pointer on each
    // call, rewritten each time.
    char *mine = x_StrNow(nullptr);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(std::strlen(mine), 14u);
    EXPECT_EQ(std::strspn(mine, "0123456789"), 14u);
    EXPECT_EQ(x_StrNow(nullptr), mine); // the same area, rewritten

    // Overwriting the area with a marker shows whether another thread's call, or a call given its
    // own buffer, writes into it.
    std::strcpy(mine, "untouched here");
    char *theirs = nullptr;
    std::thread([&theirs] { theirs = x_StrNow(nullptr); }).join();
    EXPECT_NE(theirs, mine);
    EXPECT_STREQ(mine, "untouched here");

    char buffer[15];
    x_StrNow(buffer);
    EXPECT_STREQ(mine, "untouched here"); // a caller's buffer leaves the area alone
}

} // namespace
