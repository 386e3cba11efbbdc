// SPDX-License-Identifier: MIT
// x_SQLExpr1 on long entries: time per byte of the entry must stay flat as it
// grows, also when it goes on after every alternative of the group is full,
// in plain bytes, in parts and tildes, or in commas.
#include "toolwell.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// "(a,b)" ten times makes 1024 alternatives; the bytes behind them go to each
// one until its 255 bytes are full.
std::string after_full_alternatives(std::size_t size)
{
    std::string entry;
    for (int i = 0; i < 10; ++i)
        entry += "(a,b)";
    return entry + std::string(size - entry.size(), 'x');
}

// "(a,b)" eleven times makes 2048 alternatives; each "(x)" behind them is a
// part combined into all of them, each "~" switches all of them to the high
// text, and each "," starts a new alternative at the end of the list.
std::string units_after_alternatives(std::size_t size, const std::string &unit)
{
    std::string entry;
    for (int i = 0; i < 11; ++i)
        entry += "(a,b)";
    while (entry.size() + unit.size() <= size)
        entry += unit;
    return entry;
}
std::string parts_after_alternatives(std::size_t size) { return units_after_alternatives(size, "(x)"); }
std::string parts_and_tildes_after_alternatives(std::size_t size) { return units_after_alternatives(size, "(x)~"); }
std::string commas_after_alternatives(std::size_t size) { return units_after_alternatives(size, ","); }

void BM_SQLExpr(benchmark::State &state, std::string (*make)(std::size_t))
{
    const std::string entry = make(static_cast<std::size_t>(state.range(0)));
    std::vector<char> out(64 << 10);
    for (auto _ : state) {
        x_SQLExpr1("NAME", 'S', entry.c_str(), out.data(), static_cast<int>(out.size()));
        if (out[0] == '\0')
            state.SkipWithError("no condition written");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entry.size()));
}
BENCHMARK_CAPTURE(BM_SQLExpr, after_full_alternatives, after_full_alternatives)
    ->RangeMultiplier(4)->Range(32 << 10, 1 << 20);
BENCHMARK_CAPTURE(BM_SQLExpr, parts_after_alternatives, parts_after_alternatives)
    ->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SQLExpr, parts_and_tildes_after_alternatives, parts_and_tildes_after_alternatives)
    ->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SQLExpr, commas_after_alternatives, commas_after_alternatives)
    ->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace
