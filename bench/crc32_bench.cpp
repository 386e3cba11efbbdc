// SPDX-License-Identifier: MIT
// x_StrCrc32 against zlib's crc32 over 4 MiB.
#include "toolwell.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// The buffer is 4 MiB, 4 × 1024 × 1024 = 4194304 bytes, and each timed call hashes all of it.
constexpr int kSize = 4 * 1024 * 1024;

const std::vector<unsigned char> &input()
{
    // Filled once, on the first call, from a generator with the fixed seed 42, so both benchmarks
    // hash the same bytes on every run.
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> v(kSize);
        std::mt19937 gen(42);
        for (auto &b : v)
            b = static_cast<unsigned char>(gen());
        return v;
    }();
    return data;
}

void BM_StrCrc32(benchmark::State &state)
{
    const auto &data = input();
    for (auto _ : state)
        benchmark::DoNotOptimize(x_StrCrc32(data.data(), kSize, 0xFFFFFFFFu));
    // Each iteration hashes the whole buffer once, so the bytes reported are iterations times
    // kSize.
    state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_StrCrc32);

void BM_ZlibCrc32(benchmark::State &state)
{
    const auto &data = input();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), kSize));
    state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_ZlibCrc32);

} // namespace
