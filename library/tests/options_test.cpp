// SPDX-License-Identifier: MIT
// Option, parameter and argument strings.
#include "canary_buffer.h"
#include "toolwell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives gtest the case's name as a std::string test-name suffix.
std::string case_name(const char *name) { return name; }

// One x_StrParamCount case: the source, the separator passed as int, and the count expected.
struct CountCase {
    const char *name;
    const char *source;
    int sep;
    int expected;
    friend void PrintTo(const CountCase &c, std::ostream *os) { *os << c.name; }
};

class ParamCount : public testing::TestWithParam<CountCase> {};

TEST_P(ParamCount, CountsItems)
{
    const CountCase &c = GetParam();
    EXPECT_EQ(x_StrParamCount(c.source, c.sep), c.expected);
}

// A separator at the very end adds no item, but any byte after it, even a blank, adds one; an
// empty source has zero items, blanks alone one; only the separator's low byte counts, so 0x100 +
// ';' splits at ';', and a zero separator gives one item.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamCount,
    testing::Values(CountCase{"empty", "", ',', 0}, CountCase{"one", "a", ',', 1},
                    CountCase{"two", "a,b", ',', 2},
                    CountCase{"trailing_separator_adds_none", "a,", ',', 1},
                    CountCase{"separator_then_blank_adds_one", "a, ", ',', 2},
                    CountCase{"leading_separator", ",a", ',', 2},
                    CountCase{"two_separators", ",,", ',', 2},
                    CountCase{"empty_middle", "a,,b", ',', 3},
                    CountCase{"blanks_only", "  ", ',', 1},
                    CountCase{"only_low_byte_of_separator", "a;b;c", 0x100 + ';', 3},
                    CountCase{"nul_separator_never_splits", "a,b", 0, 1}),
    [](const auto &info) { return case_name(info.param.name); });

// One x_StrNParam case: item number counted from 1, destination size including the terminator, and
// the expected text.
struct ItemCase {
    const char *name;
    const char *source;
    int number;
    int size;
    const char *expected;
    friend void PrintTo(const ItemCase &c, std::ostream *os) { *os << c.name; }
};

class NParam : public testing::TestWithParam<ItemCase> {};

TEST_P(NParam, FetchesTheItemWithinTheSize)
{
    const ItemCase &c = GetParam();
    CanaryBuffer out(static_cast<std::size_t>(c.size));
    // The return is the destination pointer itself, for a found item and an empty result alike.
    EXPECT_EQ(x_StrNParam(c.source, ',', c.number, out.data(), out.size()), out.data());
    EXPECT_STREQ(out.data(), c.expected);
    EXPECT_TRUE(out.canary_intact());
}

// Out-of-range numbers give an empty string. Cutting comes before trimming: in "x, ab cd" item 2
// is " ab cd", size 4 keeps " ab", trimmed to "ab".
INSTANTIATE_TEST_SUITE_P(
    Cases, NParam,
    testing::Values(ItemCase{"first_trimmed", " a , b ", 1, 16, "a"},
                    ItemCase{"second_trimmed", " a , b ", 2, 16, "b"},
                    ItemCase{"empty_middle", "a,,b", 2, 16, ""},
                    ItemCase{"after_empty_middle", "a,,b", 3, 16, "b"},
                    ItemCase{"inner_blanks_stay", "x, a  b ,y", 2, 16, "a  b"},
                    ItemCase{"blank_last_item", "a, ", 2, 16, ""},
                    ItemCase{"number_zero", "a,b", 0, 16, ""},
                    ItemCase{"number_negative", "a,b", -1, 16, ""},
                    ItemCase{"past_the_count", "a,b", 3, 16, ""},
                    ItemCase{"cut_to_size_minus_one", "abcdef,g", 1, 4, "abc"},
                    ItemCase{"cut_before_trimming", "x, ab cd", 2, 4, "ab"},
                    ItemCase{"size_one", "abc", 1, 1, ""},
                    ItemCase{"serial_settings", "9600,n,8,1", 3, 8, "8"}),
    [](const auto &info) { return case_name(info.param.name); });

TEST(NParam, SizeZeroWritesNothing)
{
    CanaryBuffer out(0);
    // With size 0 the destination is returned with nothing written, not even a terminator.
    EXPECT_EQ(x_StrNParam("abc", ',', 1, out.data(), 0), out.data());
    EXPECT_TRUE(out.canary_intact());
}

// One x_StrGetOption case against kSettings: the name sought, the destination size and the value
// expected.
struct OptionCase {
    const char *name;
    const char *option;
    int size;
    const char *expected;
    friend void PrintTo(const OptionCase &c, std::ostream *os) { *os << c.name; }
};

// Blanks around names and values, a name without '=', a name that begins a longer one, and a blank
// value.
const char kSettings[] = " BAUD = 9600 ; PARITY=N;FLAG;BAUDRATE=1;X=a b ;Y= ";

class GetOption : public testing::TestWithParam<OptionCase> {};

TEST_P(GetOption, ReadsTheValue)
{
    const OptionCase &c = GetParam();
    CanaryBuffer out(static_cast<std::size_t>(c.size));
    EXPECT_EQ(x_StrGetOption(kSettings, ';', c.option, out.data(), out.size()), out.data());
    EXPECT_STREQ(out.data(), c.expected);
    EXPECT_TRUE(out.canary_intact());
}

// A name must match whole and in case, so BAUDR and baud find nothing. The value " 9600 " cut to
// size 3 keeps " 9", trimmed to "9".
INSTANTIATE_TEST_SUITE_P(
    Cases, GetOption,
    testing::Values(OptionCase{"blanks_around_equals", "BAUD", 16, "9600"},
                    OptionCase{"plain", "PARITY", 16, "N"},
                    OptionCase{"without_value", "FLAG", 16, ""},
                    OptionCase{"name_only_begins_item", "BAUDR", 16, ""},
                    OptionCase{"longer_name", "BAUDRATE", 16, "1"},
                    OptionCase{"inner_blank_stays", "X", 16, "a b"},
                    OptionCase{"blank_value", "Y", 16, ""},
                    OptionCase{"absent", "STOP", 16, ""},
                    OptionCase{"case_sensitive", "baud", 16, ""},
                    OptionCase{"cut_before_trimming", "BAUD", 3, "9"},
                    OptionCase{"size_one", "PARITY", 1, ""}),
    [](const auto &info) { return case_name(info.param.name); });

TEST(GetOption, ItemsAfterLeadingSeparatorsAndBlanks)
{
    char out[16];
    // Empty and blank items before the wanted one are passed over.
    EXPECT_STREQ(x_StrGetOption(";; ;A=1;;B=2", ';', "B", out, sizeof out), "2");
    EXPECT_STREQ(x_StrGetOption(";; ;A=1;;B=2", ';', "A", out, sizeof out), "1");
}

TEST(GetOption, FirstMatchWins)
{
    char out[16];
    // The first item with the name decides, even when it carries no value.
    EXPECT_STREQ(x_StrGetOption("A=1,A=2", ',', "A", out, sizeof out), "1");
    EXPECT_STREQ(x_StrGetOption("A,A=2", ',', "A", out, sizeof out), "");
}

TEST(GetOption, EmptyNameMatchesAnItemThatBeginsWithEquals)
{
    char out[16];
    EXPECT_STREQ(x_StrGetOption("A=1,=v", ',', "", out, sizeof out), "v");
}

TEST(GetOption, NameThatEndsTheSource)
{
    char out[16];
    // A name that runs to the end of the source, with or without trailing blanks, gives an empty
    // value.
    EXPECT_STREQ(x_StrGetOption("A=1,KEY", ',', "KEY", out, sizeof out), "");
    EXPECT_STREQ(x_StrGetOption("A=1,KEY  ", ',', "KEY", out, sizeof out), "");
}

TEST(GetOption, NameHoldingTheSeparatorMatchesAcrossItems)
{
    char out[16];
    // x_StrGetOption finds the name across a separator, while x_ExistParam compares item by item
    // and finds none.
    EXPECT_STREQ(x_StrGetOption("A;B=1", ';', "A;B", out, sizeof out), "1");
    EXPECT_EQ(x_ExistParam("A;B=1", ';', "A;B", 1), 0);
}

TEST(GetOption, SizeZeroWritesNothing)
{
    CanaryBuffer out(0);
    EXPECT_EQ(x_StrGetOption("A=1", ',', "A", out.data(), 0), out.data());
    EXPECT_TRUE(out.canary_intact());
}

// One x_ExistParam case: a nonzero cut_at_equals compares only the part of each item before '=';
// expected is 1 if found, else 0.
struct MemberCase {
    const char *name;
    const char *source;
    const char *wanted;
    int cut_at_equals;
    int expected;
    friend void PrintTo(const MemberCase &c, std::ostream *os) { *os << c.name; }
};

class ExistParam : public testing::TestWithParam<MemberCase> {};

TEST_P(ExistParam, TellsMembership)
{
    const MemberCase &c = GetParam();
    EXPECT_EQ(x_ExistParam(c.source, ',', c.wanted, c.cut_at_equals), c.expected);
}

// Longer than the bytes the comparison looks at.
const std::string kLongItem(200, 'L');

// Blanks before '=' stay in the cut part, so "K " differs from "K", while the wanted name is
// trimmed; an empty or blank name finds nothing, even beside an empty or blank item.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExistParam,
    testing::Values(MemberCase{"cut_matches_name", "A=1,B,K =2", "A", 1, 1},
                    MemberCase{"uncut_item_differs", "A=1,B,K =2", "A", 0, 0},
                    MemberCase{"name_is_trimmed", "A=1,B,K =2", " B ", 0, 1},
                    MemberCase{"blank_before_equals_stays", "A=1,B,K =2", "K", 1, 0},
                    MemberCase{"whole_item", "A=1,B,K =2", "K =2", 0, 1},
                    MemberCase{"empty_name", "A,,B", "", 0, 0},
                    MemberCase{"blank_name", "A, ,B", "  ", 0, 0},
                    MemberCase{"absent", "A,B", "C", 0, 0},
                    MemberCase{"empty_source", "", "A", 0, 0},
                    // Items and names are compared in their first 127 bytes.
                    MemberCase{"long_item_prefix", kLongItem.c_str(), "LLLLL", 0, 0},
                    MemberCase{"long_item_and_name", kLongItem.c_str(), kLongItem.c_str(), 0, 1}),
    [](const auto &info) { return case_name(info.param.name); });

// What x_StrArgv left: the count, a copy of each entry, and the unsplit rest of the buffer.
struct ArgvResult {
    int count;
    std::vector<std::string> entries;
    std::string buffer_tail; // the buffer from the byte after the last stored token
};

ArgvResult split(const char *text, int capacity)
{
    // A writable copy with its terminator, since tokens are ended in place.
    std::vector<char> buf(text, text + std::strlen(text) + 1);
    // One spare entry after the capacity catches a write beyond it.
    std::vector<char *> argv(static_cast<std::size_t>(std::max(capacity, 1)) + 1, nullptr);
    // The vector object's own address points into neither buffer, so finding it still there shows
    // the spare entry was not written.
    char *const sentinel = reinterpret_cast<char *>(&argv);
    argv.back() = sentinel;
    // Starting at -1 shows whether the count was set at all.
    int count = -1;
    x_StrArgv(buf.data(), &count, argv.data(), capacity);
    EXPECT_EQ(argv.back(), sentinel) << "entry written past the capacity";

    ArgvResult result{count, {}, {}};
    for (int i = 0; i < count; ++i)
        result.entries.emplace_back(argv[static_cast<std::size_t>(i)]);
    // Entry 0 is the empty first entry and need not lie in buf, so the tail is read only after a
    // real token; after equals the buffer end when that token closed the text.
    if (count > 1) {
        const char *last = argv[static_cast<std::size_t>(count - 1)];
        const char *after = last + std::strlen(last) + 1;
        if (after < buf.data() + buf.size())
            result.buffer_tail = after;
    }
    return result;
}

TEST(StrArgv, SplitsAtBlanks)
{
    // Entry 0 is empty; runs of blanks, leading and trailing ones included, yield no tokens.
    const ArgvResult r = split("  ab  c d ", 10);
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(r.entries, (std::vector<std::string>{"", "ab", "c", "d"}));
}

TEST(StrArgv, CapacityStopsTheSplitAndLeavesTheRest)
{
    // Capacity counts entry 0, so only two tokens are split and "d " stays after the terminator of
    // "c".
    const ArgvResult r = split("  ab  c d ", 3);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.entries, (std::vector<std::string>{"", "ab", "c"}));
    EXPECT_EQ(r.buffer_tail, "d ");
}

TEST(StrArgv, CapacityOneLeavesTheBufferUnchanged)
{
    char buf[] = " ab c";
    char *argv[1] = {};
    int count = 0;
    // With capacity 1 only the empty entry 0 is stored and the buffer is not touched.
    x_StrArgv(buf, &count, argv, 1);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(argv[0], "");
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(" ab c", sizeof buf));
}

TEST(StrArgv, FirstEntryEvenBelowCapacityOne)
{
    char buf[] = "ab";
    char *argv[1] = {};
    int count = 0;
    // Capacity 0 still stores entry 0, which is why argv has room for one.
    x_StrArgv(buf, &count, argv, 0);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(argv[0], "");
    EXPECT_STREQ(buf, "ab");
}

TEST(StrArgv, EdgeTexts)
{
    EXPECT_EQ(split("", 5).entries, (std::vector<std::string>{""}));
    // Tab, carriage return and line feed are blanks too.
    EXPECT_EQ(split(" \t\r\n", 5).entries, (std::vector<std::string>{""}));
    EXPECT_EQ(split("one", 5).entries, (std::vector<std::string>{"", "one"}));
    // Quotes and backslashes are ordinary bytes.
    EXPECT_EQ(split("\"a b\" c\\ d", 8).entries,
              (std::vector<std::string>{"", "\"a", "b\"", "c\\", "d"}));
    // Exactly as many tokens as the capacity allows.
    EXPECT_EQ(split("a b", 3).entries, (std::vector<std::string>{"", "a", "b"}));
}

} // namespace
