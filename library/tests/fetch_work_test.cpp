// SPDX-License-Identifier: MIT
// x_StrFetch's work grows no faster than its text: for shapes whose captures
// look ahead of the cursor on every pass, four times the text may take about
// four times the pattern elements and the bytes read ahead, never sixteen.
// Counted, not timed, so that a busy machine cannot fail it.
#include "fetch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Shape {
    const char *name;
    const char *pattern;
    std::string (*text)(std::size_t size);
    friend void PrintTo(const Shape &s, std::ostream *os) { *os << s.name; }
};

std::string repeated(const std::string &piece, std::size_t size)
{
    std::string text;
    while (text.size() + piece.size() <= size)
        text += piece;
    return text;
}

// One long line of names: a name's sub-pattern captures right after it, then
// walks the rest of the line and fails there.
std::string names_line(std::size_t size) { return repeated("a ", size) + "\n"; }

// Names over two long lines that columns with two labels read by turns.
std::string two_labelled_lines(std::size_t size)
{
    return repeated("x ", size / 4) + "\nA" + std::string(size, 'z') + "\nB";
}

// A label at the end of a long line.
std::string far_label(std::size_t size) { return repeated("a ", size) + "Qty =5\n"; }

// Names over a line of blanks, and names over one long token.
std::string blank_value_line(std::size_t size)
{
    return repeated("a ", size / 2) + "\n" + std::string(size / 2, ' ') + "\n";
}

std::string long_token_column(std::size_t size)
{
    return repeated("a" + std::string(31, ' '), size / 2) + "\n" + std::string(size / 2, 'x') + "\n";
}

tw::fetch::Work work_for(const Shape &shape, std::size_t size)
{
    const std::string text = shape.text(size);
    tw::fetch::Work work{};
    EXPECT_NE(tw::fetch::fetch(text.c_str(), shape.pattern, 0, nullptr, &work), 0) << "the pattern did not match";
    return work;
}

class FetchWork : public testing::TestWithParam<Shape> {};

TEST_P(FetchWork, GrowsWithTheText)
{
    constexpr std::size_t kSmall = 8 << 10, kLarge = 4 * kSmall;
    const tw::fetch::Work small = work_for(GetParam(), kSmall), large = work_for(GetParam(), kLarge);
    EXPECT_LE(large.elements, 5 * small.elements);
    EXPECT_LE(large.bytes_looked_at, 5 * small.bytes_looked_at);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FetchWork,
    testing::Values(Shape{"sub_pattern_captures_first", "{%()(<%a{?}Z>)}", names_line},
                    Shape{"sub_pattern_fails_at_line_end", "{%()(<{?}Q>)}", names_line},
                    Shape{"columns_with_two_labels", "{%[A](a)%[B](b)}", two_labelled_lines},
                    Shape{"far_label", "{%(Qty =)()}", far_label},
                    Shape{"wide_column_over_blanks", "{%[](:99999999)}", blank_value_line},
                    Shape{"column_over_long_token", "{%[]()}", long_token_column}),
    [](const testing::TestParamInfo<Shape> &info) { return std::string(info.param.name); });

} // namespace
