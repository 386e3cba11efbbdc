// SPDX-License-Identifier: MIT
// x_StrCrypt against the system's crypt_r (DES-based, two-character salt).
#include "toolwell.h"

#include <benchmark/benchmark.h>
#include <crypt.h>

#include <array>
#include <string>

namespace {

const std::array<std::string, 4> kPasswords = {"password", "x", "Tr0ub4dor", "correct horse"};
const std::array<std::string, 4> kSalts = {"ab", "./", "Zz", "q9"};

void BM_StrCrypt(benchmark::State &state)
{
    char out[14];
    std::size_t i = 0;
    for (auto _ : state) {
        // Password and salt cycle through 16 pairs: i % 4 picks the password and i / 4 % 4 the
        // salt, so i = 5 gives "x" with "./" and i = 16 starts over.
        benchmark::DoNotOptimize(x_StrCrypt(kPasswords[i % 4].c_str(), kSalts[i / 4 % 4].c_str(), out));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrCrypt);

void BM_SystemCryptR(benchmark::State &state)
{
    // Zeroed before the first crypt_r call, as crypt_r requires, then reused by every call.
    crypt_data data{};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(crypt_r(kPasswords[i % 4].c_str(), kSalts[i / 4 % 4].c_str(), &data));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SystemCryptR);

} // namespace
