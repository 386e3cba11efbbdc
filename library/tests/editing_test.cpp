// SPDX-License-Identifier: MIT
// Padding, trimming and editing.
#include "toolwell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Double-byte characters (both bytes above 0xA0).
#define D1 "\xB0\xA1"
#define D2 "\xB0\xA2"
#define E1 "\xC4\xE3"
#define E2 "\xBA\xC3"
#define E3 "\xC2\xF0"

// Makes n blanks; used to build expected fields piece by piece.
std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// name becomes the test name and the PrintTo text. expected is a std::string so it can be joined
// from spaces() and the byte macros.
struct FormatCase {
    const char *name;
    const char *source;
    int width;
    std::string expected;
    friend void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }
};

class StrFormat : public testing::TestWithParam<FormatCase> {};

// out is prefilled with '#', so the string check also shows that x_StrFormat writes the
// terminating zero. The return value must be the output pointer.
TEST_P(StrFormat, SpreadsUnitsOverTheField)
{
    const FormatCase &c = GetParam();
    char out[64];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(x_StrFormat(out, c.width, c.source), out);
    EXPECT_EQ(std::string(out), c.expected);
}

// Source and destination are one buffer; the result must equal the separate-buffer case.
TEST_P(StrFormat, WorksInPlace)
{
    const FormatCase &c = GetParam();
    char buf[64] = {};
    std::strcpy(buf, c.source);
    x_StrFormat(buf, c.width, buf);
    EXPECT_EQ(std::string(buf), c.expected);
}

// Worked rows: two 2-byte units at width 10 leave 6 blanks, spread as 2 before, 2 between and 2
// after; at width 11 the 7 blanks become 3, 1, 3. Blanks inside a run of single bytes vanish, so
// "X Y Z" at width 10 is "XYZ" with 3 blanks before and 4 after. Control bytes are dropped, and a
// source longer than the width is copied unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrFormat,
    testing::Values(
        FormatCase{"two_dbcs_width_10", D1 D2, 10, spaces(2) + D1 + spaces(2) + D2 + spaces(2)},
        FormatCase{"two_dbcs_width_11", D1 D2, 11, spaces(3) + D1 + spaces(1) + D2 + spaces(3)},
        FormatCase{"two_dbcs_width_6", D1 D2, 6, std::string(D1) + spaces(2) + D2},
        FormatCase{"two_dbcs_width_5", D1 D2, 5, std::string(D1) + spaces(1) + D2},
        FormatCase{"two_dbcs_width_4", D1 D2, 4, D1 D2},
        FormatCase{"three_dbcs_width_20", E1 E2 E3, 20,
                   spaces(5) + E1 + spaces(2) + E2 + spaces(2) + E3 + spaces(5)},
        FormatCase{"three_dbcs_width_10", E1 E2 E3, 10, spaces(2) + E1 E2 E3 + spaces(2)},
        FormatCase{"one_run_odd_margin_right", "X Y Z", 10, "   XYZ    "},
        FormatCase{"one_run_even", "AB CD", 12, "    ABCD    "},
        FormatCase{"longer_than_width", "ABCD", 3, "ABCD"},
        FormatCase{"blanks_only", " \t \t", 8, spaces(8)},
        FormatCase{"blanks_only_width_0", " \t", 0, ""},
        FormatCase{"control_bytes_dropped", "\x01" "A\x1f" "B", 6, "  AB  "},
        FormatCase{"run_meets_dbcs", "ab" D1, 10, spaces(2) + "ab" + spaces(2) + D1 + spaces(2)},
        FormatCase{"empty_source", "", 3, spaces(3)}),
    [](const testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

// A count of zero or below gives the empty string, and so does an empty pattern.
TEST(Replicate, RepeatsThePattern)
{
    char out[32];
    EXPECT_STREQ(x_Replicate(out, "-=", 3), "-=-=-=");
    EXPECT_STREQ(x_Replicate(out, "-=", 0), "");
    EXPECT_STREQ(x_Replicate(out, "-=", -2), "");
    EXPECT_STREQ(x_Replicate(out, "", 5), "");
}

TEST(Space, WritesCountSpaces)
{
    // The '#' fill shows that the terminator is written even for a count of 0.
    char out[8];
    std::memset(out, '#', sizeof out);
    EXPECT_STREQ(x_Space(out, 3), "   ");
    EXPECT_STREQ(x_Space(out, 0), "");
    EXPECT_STREQ(x_Space(out, -4), "");
}

// x_SpaceExt cuts a longer string at the length and pads a shorter one with spaces. The '#' bytes
// past b's terminator must be overwritten by the padding, not kept.
TEST(SpaceExt, CutsOrPadsToTheLength)
{
    char a[16] = "abcdefg";
    EXPECT_STREQ(x_SpaceExt(a, 5), "abcde");
    char b[16] = "ab";
    std::memset(b + 3, '#', sizeof b - 3); // bytes past the old end are garbage
    EXPECT_STREQ(x_SpaceExt(b, 5), "ab   ");
    char c[16] = "abc";
    EXPECT_STREQ(x_SpaceExt(c, 0), "");
}

// The empty string counts as blank; the byte 0xA0 does not.
TEST(IsSpaceStr, BlanksOnly)
{
    EXPECT_EQ(x_IsSpaceStr(""), 1);
    EXPECT_EQ(x_IsSpaceStr(" \t\r\n\v\f "), 1);
    EXPECT_EQ(x_IsSpaceStr(" x "), 0);
    EXPECT_EQ(x_IsSpaceStr("\xA0"), 0);
}

// Each function gets a fresh copy. Row one shows x_Trim drops only trailing blanks, x_LTrim only
// leading ones, and x_TrimAll both; 0xA0 is never trimmed.
TEST(Trim, RemovesBlanksAtEitherEnd)
{
    struct Case {
        const char *in, *trim, *ltrim, *all;
    };
    const Case cases[] = {
        {"  ab c \t\n", "  ab c", "ab c \t\n", "ab c"},
        {" \t\r\n ", "", "", ""},
        {"", "", "", ""},
        {"x", "x", "x", "x"},
        {"\xA0 x \xA0", "\xA0 x \xA0", "\xA0 x \xA0", "\xA0 x \xA0"},
    };
    for (const Case &c : cases) {
        char buf[32];
        std::strcpy(buf, c.in);
        EXPECT_STREQ(x_Trim(buf), c.trim) << c.in;
        std::strcpy(buf, c.in);
        EXPECT_STREQ(x_LTrim(buf), c.ltrim) << c.in;
        std::strcpy(buf, c.in);
        EXPECT_STREQ(x_TrimAll(buf), c.all) << c.in;
    }
}

// Positions are 1-based: pos 2 with count 3 on "abcdef" removes "bcd" and leaves "aef". Pos 0, a
// negative pos or pos 7 (past the 6 characters) changes nothing. A count running past the end,
// even 0x7fffffff, cuts the rest.
TEST(StrDelete, DeletesAtPosition)
{
    struct Case {
        int pos, count;
        const char *expected;
    };
    const Case cases[] = {
        {2, 3, "aef"}, {2, 10, "a"}, {7, 1, "abcdef"}, {0, 1, "abcdef"},
        {1, 0, "abcdef"}, {6, 1, "abcde"}, {1, 6, ""}, {-3, 2, "abcdef"},
        {3, 0x7fffffff, "ab"},
    };
    for (const Case &c : cases) {
        char buf[16] = "abcdef";
        x_StrDelete(buf, c.pos, c.count);
        EXPECT_STREQ(buf, c.expected) << "pos " << c.pos << " count " << c.count;
    }
}

// Inserts before the 1-based position: pos 4 on a 3-character string appends, while 5 or 0 change
// nothing. Position 1 of an empty string is valid.
TEST(StrInsert, InsertsAtPosition)
{
    struct Case {
        int pos;
        const char *expected;
    };
    const Case cases[] = {{1, "XYabc"}, {2, "aXYbc"}, {4, "abcXY"}, {5, "abc"}, {0, "abc"}};
    for (const Case &c : cases) {
        char buf[16] = "abc";
        x_StrInsert(buf, "XY", c.pos);
        EXPECT_STREQ(buf, c.expected) << "pos " << c.pos;
    }
    char empty[4] = "";
    x_StrInsert(empty, "ab", 1);
    EXPECT_STREQ(empty, "ab");
}

} // namespace
