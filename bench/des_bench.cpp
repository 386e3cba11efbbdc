// SPDX-License-Identifier: MIT
// x_StrDes per block, key schedule included (it takes the key on every call),
// against OpenSSL's DES_set_key_unchecked + DES_ecb_encrypt.
#include "toolwell.h"

#include <benchmark/benchmark.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <array>
#include <cstring>
#include <random>

namespace {

// Blocks and keys cycle through a small set so that every call sees new data.
struct Inputs {
    std::array<std::array<unsigned char, 8>, 64> blocks, keys;
    Inputs()
    {
        std::mt19937 gen(64);
        for (auto *set : {&blocks, &keys})
            for (auto &b : *set)
                for (auto &c : b)
                    c = static_cast<unsigned char>(gen());
    }
};

const Inputs inputs;

void BM_StrDes(benchmark::State &state)
{
    const int direction = static_cast<int>(state.range(0));
    unsigned char out[8];
    std::size_t i = 0;
    for (auto _ : state) {
        x_StrDes(inputs.blocks[i % 64].data(), out, inputs.keys[i % 64].data(), direction);
        benchmark::DoNotOptimize(out);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrDes)->Arg(1)->Arg(0);

void BM_OpenSslDes(benchmark::State &state)
{
    const int direction = state.range(0) != 0 ? DES_ENCRYPT : DES_DECRYPT;
    DES_cblock out;
    std::size_t i = 0;
    for (auto _ : state) {
        DES_cblock key, in;
        std::memcpy(key, inputs.keys[i % 64].data(), 8);
        std::memcpy(in, inputs.blocks[i % 64].data(), 8);
        DES_key_schedule schedule;
        DES_set_key_unchecked(&key, &schedule);
        DES_ecb_encrypt(&in, &out, &schedule, direction);
        benchmark::DoNotOptimize(out);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslDes)->Arg(1)->Arg(0);

} // namespace
