// SPDX-License-Identifier: MIT
// Field fetching: the pattern language, both result modes, and the malformed
// patterns that must end cleanly.
#include "toolwell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Outputs are written with ';' between pairs and '=' between name and value;
// the library joins both with a backtick.
std::string joined(std::string pairs)
{
    for (char &c : pairs)
        if (c == ';' || c == '=')
            c = '`';
    return pairs;
}

struct FetchCase {
    const char *name;
    const char *text;
    const char *pattern;
    int first_line;
    int result;         // with an output buffer
    std::string output; // pairs as "name=value;name=value"
    int covered;        // without an output buffer
    friend void PrintTo(const FetchCase &c, std::ostream *os) { *os << c.name; }
};

class Fetch : public testing::TestWithParam<FetchCase> {};

TEST_P(Fetch, WithOutputBuffer)
{
    const FetchCase &c = GetParam();
    std::vector<char> out(4096, '#');
    EXPECT_EQ(x_StrFetch(c.text, c.pattern, c.first_line, out.data()), c.result);
    EXPECT_EQ(std::string(out.data()), joined(c.output));
}

TEST_P(Fetch, WithoutOutputBuffer)
{
    const FetchCase &c = GetParam();
    EXPECT_EQ(x_StrFetch(c.text, c.pattern, c.first_line, nullptr), c.covered);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Fetch,
    testing::Values(
        FetchCase{"token_after_literal", "Weight 12.5 kg\n", "Weight %W", 0, 1, "W=12.5", 11},
        FetchCase{"keyed_values_end_at_comma", "Qty = 5, Price = 7\n", "%(Qty =)(Q)%(Price =)(P)", 0, 1,
                  "Q=5;P=7", 4},
        FetchCase{"columns_of_next_line_then_jump", "Jan Feb Mar\n10  20  30\nNext\n", "{%[]()}\\n%()()", 0, 1,
                  "Jan=10;Feb=20;Mar=30;Next=", 27},
        FetchCase{"columns_of_labelled_line", "Item Jan Feb\nSales 100 200\nCost 50 60\n",
                  "Item %[Cost]()%[Cost]()", 0, 1, "Jan=50;Feb=60", 12},
        FetchCase{"column_width_3_short", "  Jan\nab    def\n", "%[](:3)", 0, 1, "Jan=", 5},
        FetchCase{"column_width_4_short", "  Jan\nab    def\n", "%[](:4)", 0, 1, "Jan=", 5},
        FetchCase{"column_width_5_reaches", "  Jan\nab    def\n", "%[](:5)", 0, 1, "Jan=def", 5},
        FetchCase{"column_width_of_name", "  Jan\nab    def\n", "%[]()", 0, 1, "Jan=", 5},
        FetchCase{"column_token_through_width_3", "  Jan\nabc  def\n", "%[](:3)", 0, 1, "Jan=abc", 5},
        FetchCase{"column_token_through_width_5", "  Jan\nabc  def\n", "%[](:5)", 0, 1, "Jan=abc", 5},
        FetchCase{"column_token_through_name_width", "  Jan\nabc  def\n", "%[]()", 0, 1, "Jan=abc", 5},
        FetchCase{"discard_and_carry", "ID 7 NAME bob\n", "%*%+%()()", 0, 1, "NAME=7bob", 13},
        FetchCase{"sub_pattern_after_name", "a =1 b =2\n", "{%()(<*=>)}", 0, 1, "a=1;b=2", 9},
        FetchCase{"marked_names", "x=1\ny=2\n", "x=%^(XX)\\ny=%^(YY)", 0, 1, "^XX=1;^YY=2", 7},
        FetchCase{"first_line_flag_stops", "x=1\ny=2\n", "x=%X\\ny=%Y", 1, 1, "X=1", 1},
        FetchCase{"first_line_flag_clear", "x=1\ny=2\n", "x=%X\\ny=%Y", 0, 1, "X=1;Y=2", 7},
        FetchCase{"failed_capture_in_group", "abc", "{%(x)()}", 0, 1, "", 0},
        FetchCase{"failed_capture_outside_group", "abc", "%(x)()", 0, 0, "", 0},
        FetchCase{"text_exhausted", "ab", "ab?c", 0, 0, "", 2},
        FetchCase{"keyed_capture_advances_by_value", "Total 5 x\nfoo\n", "%(Total)(T)?%()()", 0, 1,
                  "T=5;al=5", 7}),
    [](const testing::TestParamInfo<FetchCase> &info) { return std::string(info.param.name); });

// Choices for what the language leaves open, and the paths around them.
INSTANTIATE_TEST_SUITE_P(
    Decided, Fetch,
    testing::Values(
        // A pass that leaves the cursor where it was ends its group.
        FetchCase{"group_without_progress_ends", "abc", "{/()}", 0, 1, "", 0},
        FetchCase{"keyed_empty_value_ends_group", "=,=", "{%(=)(V)}", 0, 1, "V=", 0},
        // Patterns that end inside an element fail.
        FetchCase{"ends_after_percent", "ab", "a%", 0, 0, "", 0},
        FetchCase{"ends_after_label", "x 1", "%(x)", 0, 0, "", 0},
        FetchCase{"ends_after_column_label", "x 1", "%[x", 0, 0, "", 0},
        FetchCase{"ends_after_star", "ab", "a*", 0, 0, "", 0},
        FetchCase{"ends_after_star_backslash", "ab", "a*\\", 0, 0, "", 0},
        FetchCase{"ends_after_backslash", "ab", "a\\", 0, 0, "", 0},
        FetchCase{"pairs_before_failure_stay", "k v w", "%()()%", 0, 0, "k=v", 0},
        // Eight open groups are allowed, a ninth fails; so does a stray "}".
        FetchCase{"eight_open_groups", "a", "{{{{{{{{a}}}}}}}}", 0, 1, "", 1},
        FetchCase{"nine_open_groups", "a", "{{{{{{{{{a}}}}}}}}}", 0, 0, "", 0},
        FetchCase{"close_without_group", "ab", "a}b", 0, 0, "", 0},
        FetchCase{"empty_group_is_nothing", "ab", "a{}b", 0, 1, "", 2},
        FetchCase{"unclosed_group_runs_once", "k v w", "{%()()", 0, 1, "k=v", 3},
        FetchCase{"unclosed_group_failure_ends_pattern", "abc", "{%(x)()", 0, 1, "", 0},
        // Skipping to the group's end reads whole elements: "*}" is a skip.
        FetchCase{"failure_skips_skip_target_brace", "abc", "{%(x)()*}}a", 0, 1, "", 1},
        FetchCase{"failure_skips_escaped_brace", "abc", "{%(x)()\\}}a", 0, 1, "", 1},
        FetchCase{"failure_closes_inner_group_only", "k v\n", "{{%(x)()}%()()}", 0, 1, "k=v", 3},
        // A keyed capture whose label lies inside the name token must not move
        // the cursor past the text's end.
        FetchCase{"keyed_advance_stops_at_end", "abcdef", "%(b)()", 0, 1, "abcdef=cdef", 6},
        // A column value comes from its own line only.
        FetchCase{"column_beyond_short_line", "        Jan\nab\nlonger line\n", "%[]()", 0, 1, "Jan=", 11},
        FetchCase{"column_on_last_line_without_break", "Jan\n10", "%[]()", 0, 1, "Jan=10", 3},
        FetchCase{"column_without_next_line", "Jan", "%[]()", 0, 1, "Jan=", 3}),
    [](const testing::TestParamInfo<FetchCase> &info) { return std::string(info.param.name); });

// Elements one by one.
INSTANTIATE_TEST_SUITE_P(
    Elements, Fetch,
    testing::Values(
        FetchCase{"escapes", "a\\b\r\n?", "a\\\\b\\r\\n\\?", 0, 1, "", 6},
        FetchCase{"any_byte", "abc", "a?c", 0, 1, "", 3},
        FetchCase{"skip_within_line", "key: v\n", "*:%K", 0, 1, "K=v", 6},
        FetchCase{"skip_stops_on_line_break", "ab\ncd", "a*x\\ncd", 0, 1, "", 5},
        FetchCase{"skip_runs_at_text_end", "ab", "ab*x", 0, 1, "", 2},
        FetchCase{"skip_escaped_target", "a*b", "*\\*b", 0, 1, "", 3},
        FetchCase{"skip_to_line_break_jumps_reach", "Jan Feb Mar\n10  20  30\nNext\n", "{%[]()}*\\n%()()", 0,
                  1, "Jan=10;Feb=20;Mar=30;Next=", 27},
        FetchCase{"literal_break_after_reach_steps_one", "a 1\nb 2\n", "%()()\\n%()()", 0, 1, "a=1;b=2", 7},
        FetchCase{"search_across_lines", "head\nPrice: 9\n", "/(Price:)%P", 0, 1, "P=9", 13},
        FetchCase{"search_not_found", "abc", "/(x)", 0, 0, "", 0},
        FetchCase{"search_without_parenthesis", "abc", "a/bc", 0, 1, "", 3},
        FetchCase{"search_without_close_runs_to_end", "a xyz", "/(xyz", 0, 1, "", 5},
        FetchCase{"marked_name_from_text", "k v", "%^", 0, 1, "^k=v", 3},
        FetchCase{"written_name_with_width", "k v", "%()(Key:12)", 0, 1, "Key=k", 1},
        FetchCase{"colon_without_digits_is_name", "v", "%()(Time:)", 0, 1, "Time:=v", 1},
        FetchCase{"keyed_value_at_text_end", "k v", "%(v)(:2)", 0, 1, "k=", 1},
        FetchCase{"no_token_for_name_fails", ",x", "%()()", 0, 0, "", 0},
        FetchCase{"value_stops_at_blank", "a\tb", "%A", 0, 1, "A=a", 1},
        FetchCase{"carry_then_store", "x y", "%+%Y", 0, 1, "Y=xy", 3},
        FetchCase{"carry_emptied_after_store", "p q r", "%+%A%B", 0, 1, "A=pq;B=r", 5},
        FetchCase{"written_star_name_discards", "a b", "%()(*)%B", 0, 1, "B=b", 3},
        FetchCase{"first_line_flag_needs_literal_first", "\nx=1\ny=2\n", "\\nx=%X\\ny=%Y", 1, 1, "X=1", 1},
        FetchCase{"rows_by_nested_group", "r 1 2\nr 3\n", "{r{%N}\\n}", 0, 1, "N=1;N=2;N=3", 10}),
    [](const testing::TestParamInfo<FetchCase> &info) { return std::string(info.param.name); });

TEST(FetchBuffer, EmptyPatternLeavesTheBufferAlone)
{
    char out[8] = "keep";
    EXPECT_EQ(x_StrFetch("text", "", 0, out), 0);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(x_StrFetch("text", "", 0, nullptr), 0);
}

// Names, values, the carried prefix: each is cut to its limit, while the
// cursor still moves over the whole token.
TEST(FetchLimits, PiecesAreCutButTokensPassed)
{
    const std::string long_name(40, 'n'), long_value(300, 'v'), long_carry(200, 'c');
    const std::string text = long_name + " " + long_value + " next\n";
    std::vector<char> out(1024);
    EXPECT_EQ(x_StrFetch(text.c_str(), "%()()%N", 0, out.data()), 1);
    EXPECT_EQ(std::string(out.data()), long_name.substr(0, 31) + "`" + long_value.substr(0, 31) + "`N`next");

    std::string carried; // five values of 31 bytes each, then one more
    for (int i = 0; i < 5; ++i)
        carried += long_carry + " ";
    EXPECT_EQ(x_StrFetch((carried + "x\n").c_str(), "%+%+%+%+%+%X", 0, out.data()), 1);
    EXPECT_EQ(std::string(out.data()), "X`" + std::string(127, 'c') + "x");

    const std::string table = "Name\n" + long_value + "\n";
    EXPECT_EQ(x_StrFetch(table.c_str(), "%[]()", 0, out.data()), 1);
    EXPECT_EQ(std::string(out.data()), "Name`" + long_value.substr(0, 255));
}

// Many passes over one long line and many lines: the output grows pair by pair.
TEST(FetchGroups, RepeatOverEveryLine)
{
    std::string text, expected;
    for (int i = 0; i < 500; ++i) {
        text += "Item " + std::to_string(i) + " Qty " + std::to_string(i * 2) + "\n";
        expected += (i ? "`" : "") + std::string("I`") + std::to_string(i) + "`Q`" + std::to_string(i * 2);
    }
    std::vector<char> out(expected.size() + 1);
    EXPECT_EQ(x_StrFetch(text.c_str(), "{Item %I Qty %Q\\n}", 0, out.data()), 1);
    EXPECT_EQ(std::string(out.data()), expected);
    EXPECT_EQ(x_StrFetch(text.c_str(), "{Item %I Qty %Q\\n}", 0, nullptr), static_cast<int>(text.size()));
}

// Long lines where every pass once read the rest of the line again: a name's
// sub-pattern that walks to the line's end and fails (after a capture of its
// own, in the second pattern), and a wide column over a line of blanks.
// Thousands of passes, each with its own pair.
TEST(FetchGroups, SubPatternFailingAtTheLineEndOnEveryPass)
{
    std::string text, expected;
    for (int i = 0; i < 3000; ++i) {
        text += "k" + std::to_string(i) + " v" + std::to_string(i) + " ";
        expected += (i ? "`k" : "k") + std::to_string(i) + "`v" + std::to_string(i);
    }
    text += "\n";
    std::vector<char> out(expected.size() + 1);
    for (const char *pattern : {"{%()(<{?}Q>)}", "{%()(<%a{?}Z>)}"}) {
        EXPECT_EQ(x_StrFetch(text.c_str(), pattern, 0, out.data()), 1) << pattern;
        EXPECT_EQ(std::string(out.data()), expected) << pattern;
    }
}

// Two column captures reading two long lines by turns, each pass taking two
// names: the first line is one token, whose first 255 bytes every column
// gives; the second holds a value under every other name.
TEST(FetchGroups, ColumnsOfTwoLabelledLinesByTurns)
{
    const std::string first = "A" + std::string(20000, 'z'), first_value = first.substr(0, 255);
    std::string names, second = "B", expected;
    for (int i = 0; i < 3000; i += 2) {
        char cells[16];
        std::snprintf(cells, sizeof cells, "%05d %05d ", i, i + 1);
        names += cells;
        std::snprintf(cells, sizeof cells, "      b%04d ", i + 1);
        second += cells + (i == 0 ? 1 : 0);
        expected += (i ? "`a`" : "a`") + first_value + "`b`" + std::string(cells + 6, 5);
    }
    const std::string text = names + "\n" + first + "\n" + second + "\n";
    std::vector<char> out(expected.size() + 1);
    EXPECT_EQ(x_StrFetch(text.c_str(), "{%[A](a)%[B](b)}", 0, out.data()), 1);
    EXPECT_EQ(std::string(out.data()), expected);
}

TEST(FetchGroups, WideColumnsOverBlanks)
{
    std::string names, blank_pairs, reaching_pairs;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "n" + std::to_string(i);
        names += name + " ";
        blank_pairs += (i ? "`" : "") + name + "`";
        reaching_pairs += (i ? "`" : "") + name + "`end";
    }
    const std::string blanks(names.size() + 10, ' ');
    std::vector<char> out(reaching_pairs.size() + 1);
    EXPECT_EQ(x_StrFetch((names + "\n" + blanks + "\n").c_str(), "{%[](:99999999)}", 0, out.data()), 1);
    EXPECT_EQ(std::string(out.data()), blank_pairs);
    // Every column's blanks lead to the same token.
    EXPECT_EQ(x_StrFetch((names + "\n" + blanks + "end\n").c_str(), "{%[](:99999999)}", 0, out.data()), 1);
    EXPECT_EQ(std::string(out.data()), reaching_pairs);
}

} // namespace
