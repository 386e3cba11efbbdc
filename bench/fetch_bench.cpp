// SPDX-License-Identifier: MIT
// x_StrFetch over reports of 1 KiB, 64 KiB and 1 MiB (16 or 32 KiB to 1 MiB
// for the shapes that once grew with the square): time per byte must stay
// flat as the report grows. A hand-written sscanf loop pulling the same fields
// gives the reference.
#include "toolwell.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kRowPattern[] = "{Item %I Qty %Q Price %P\\n}";

// Rows of a report until `size` bytes are filled.
std::string report(std::size_t size)
{
    std::string text;
    char row[64];
    for (int i = 0; text.size() < size; ++i) {
        const int n = std::snprintf(row, sizeof row, "Item %06d Qty %d Price %d.%02d\n", i, i % 97, i % 1000, i % 100);
        text.append(row, static_cast<std::size_t>(n));
    }
    text.resize(text.rfind('\n', size - 1) + 1); // whole rows only
    return text;
}

// A table of two lines, names over values, for column captures.
std::string table(std::size_t size)
{
    std::string names, values;
    char cell[16];
    for (int i = 0; names.size() + values.size() + 14 < size; ++i) {
        std::snprintf(cell, sizeof cell, "c%05d ", i);
        names += cell;
        std::snprintf(cell, sizeof cell, "%6d ", i * 7);
        values += cell;
    }
    return names + "\n" + values + "\n";
}

// Captures that look far ahead of the cursor on every pass: a label at the
// report's end, and a column of a value line that is one long token. Without
// remembered look-ups both would grow with the square of the size.
std::string far_label(std::size_t size)
{
    std::string text;
    while (text.size() + 8 < size)
        text += "a ";
    return text + "Qty =5\n";
}

std::string long_token_column(std::size_t size)
{
    std::string names;
    while (names.size() < size / 2)
        names += "a" + std::string(31, ' ');
    return names + "\n" + std::string(size / 2, 'x') + "\n";
}

// Captures whose work per pass once grew with what lies ahead of the cursor:
// a name whose sub-pattern walks the rest of the line and then fails, and a
// column capture with a huge width over a value line of blanks.
std::string failing_sub_pattern(std::size_t size)
{
    std::string text;
    while (text.size() + 3 < size)
        text += "a ";
    return text + "\n";
}

std::string blank_value_line(std::size_t size)
{
    std::string names;
    while (names.size() + 2 < size / 2)
        names += "a ";
    return names + "\n" + std::string(size - names.size() - 2, ' ') + "\n";
}

// Names over two long lines, each with a label, that two column captures read
// by turns: a sixteenth of the size for the names, the rest one long token.
std::string two_labelled_lines(std::size_t size)
{
    std::string names;
    while (names.size() < size / 16)
        names += "x ";
    return names + "\nA" + std::string(size - names.size() - 4, 'z') + "\nB";
}

// Output room as a multiple of the text's size: what these texts need.
void BM_Fetch(benchmark::State &state, std::string (*make)(std::size_t), const char *pattern, int room_factor)
{
    const std::string text = make(static_cast<std::size_t>(state.range(0)));
    std::vector<char> out(text.size() * static_cast<std::size_t>(room_factor) + 1);
    for (auto _ : state) {
        if (x_StrFetch(text.c_str(), pattern, 0, out.data()) != 1)
            state.SkipWithError("the pattern did not match");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_Fetch, rows, report, kRowPattern, 2)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Fetch, columns, table, "{%[]()}", 2)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Fetch, far_label, far_label, "{%(Qty =)()}", 3)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Fetch, long_token_column, long_token_column, "{%[]()}", 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Fetch, failing_sub_pattern, failing_sub_pattern, "{%()(<{?}Q>)}", 2)
    ->RangeMultiplier(4)->Range(32 << 10, 1 << 20);
// The sub-pattern captures before it walks the line: each walk leaves a mark
// of its own where that value was read.
BENCHMARK_CAPTURE(BM_Fetch, sub_pattern_capturing_first, failing_sub_pattern, "{%()(<%a{?}Z>)}", 2)
    ->RangeMultiplier(4)->Range(16 << 10, 1 << 20);
BENCHMARK_CAPTURE(BM_Fetch, two_labelled_lines, two_labelled_lines, "{%[A](a)%[B](b)}", 5)
    ->RangeMultiplier(4)->Range(16 << 10, 1 << 20);
BENCHMARK_CAPTURE(BM_Fetch, blank_value_line, blank_value_line, "{%[](:99999999)}", 2)
    ->RangeMultiplier(4)->Range(32 << 10, 1 << 20);

// The same fields as BM_Fetch/rows, pulled line by line with sscanf and joined
// the same way. Each line is copied out first: sscanf measures its whole input
// string on every call.
void BM_FetchRowsSscanf(benchmark::State &state)
{
    const std::string text = report(static_cast<std::size_t>(state.range(0)));
    std::vector<char> out(text.size() * 2 + 1);
    for (auto _ : state) {
        char *put = out.data();
        const char *line = text.c_str();
        while (const char *end = std::strchr(line, '\n')) {
            char copy[128], item[32], qty[32], price[32];
            const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(end - line), sizeof copy - 1);
            std::memcpy(copy, line, length);
            copy[length] = '\0';
            if (std::sscanf(copy, "Item %31s Qty %31s Price %31s", item, qty, price) != 3) {
                state.SkipWithError("a row did not match");
                break;
            }
            put += std::sprintf(put, "%sI`%s`Q`%s`P`%s", put == out.data() ? "" : "`", item, qty, price);
            line = end + 1;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FetchRowsSscanf)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

} // namespace
