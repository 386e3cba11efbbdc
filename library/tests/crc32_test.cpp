// SPDX-License-Identifier: MIT
// CRC-32 register against a plain bitwise loop and against zlib.
#include "toolwell.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The register exactly as defined: eight shift-and-XOR steps per byte.
std::uint32_t bitwise_register(const unsigned char *p, int len, std::uint32_t r)
{
    // Each pass takes the low eight bits of byte XOR register, reduces them through eight
    // shift-and-XOR steps and folds in the register's upper 24 bits shifted down; a len of zero or
    // less skips the loop and returns r.
    for (int i = 0; i < len; ++i) {
        std::uint32_t t = (p[i] ^ r) & 0xFFu;
        for (int k = 0; k < 8; ++k)
            t = (t & 1u) ? (t >> 1) ^ 0xEDB88320u : t >> 1;
        r = t ^ (r >> 8);
    }
    return r;
}

// The fixed seed gives the same bytes on every run, and only the low eight bits of each 32-bit
// draw are kept.
std::vector<unsigned char> random_bytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<unsigned char> v(n);
    for (auto &b : v)
        b = static_cast<unsigned char>(gen());
    return v;
}

TEST(Crc32, KnownValues)
{
    EXPECT_EQ(x_StrCrc32("123456789", 9, 0), 0x2DFD2D88u);
    EXPECT_EQ(x_StrCrc32("abc", 3, 0), 0xCA6598D0u);
    EXPECT_EQ(x_StrCrc32("123456789", 9, 0xFFFFFFFFu), 0x340BC6D9u);
    // Starting from all ones and inverting the result gives the value zlib's crc32 reports, the
    // relation the zlib comparisons below depend on.
    EXPECT_EQ(~x_StrCrc32("123456789", 9, 0xFFFFFFFFu), 0xCBF43926u);
}

TEST(Crc32, EmptyOrNegativeLengthReturnsStart)
{
    EXPECT_EQ(x_StrCrc32("abc", 0, 0), 0u);
    // A negative length behaves like zero: the start value comes back unchanged.
    EXPECT_EQ(x_StrCrc32("abc", -5, 0x12345678u), 0x12345678u);
    EXPECT_EQ(x_StrCrc32(nullptr, 0, 7), 7u);
}

TEST(Crc32, ZeroBytesAreData)
{
    const unsigned char zero = 0;
    // From a zero register a zero byte leaves it zero, yet the byte still counts as data: from all
    // ones the register changes.
    EXPECT_EQ(x_StrCrc32(&zero, 1, 0), 0u);
    EXPECT_NE(x_StrCrc32(&zero, 1, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

// Every length from 0 to 300 and every alignment crosses the folding and
// table paths and their hand-over.
TEST(Crc32, EqualsTheBitwiseRegisterAndZlib)
{
    const auto data = random_bytes(4096 + 64, 1);
    for (int offset = 0; offset < 16; ++offset)
        for (int len = 0; len <= 300; ++len) {
            const unsigned char *p = data.data() + offset;
            // The start value changes with len and offset, so each case begins from a different
            // register.
            const unsigned start = 0x9E3779B9u * static_cast<unsigned>(len + offset);
            ASSERT_EQ(x_StrCrc32(p, len, start), bitwise_register(p, len, start))
                << "offset " << offset << " len " << len;
            ASSERT_EQ(~x_StrCrc32(p, len, 0xFFFFFFFFu), crc32(0, p, static_cast<uInt>(len)))
                << "offset " << offset << " len " << len;
        }
}

TEST(Crc32, LargeInputMatchesZlib)
{
    const auto data = random_bytes(5 * 1024 * 1024 + 13, 2);
    const int len = static_cast<int>(data.size());
    EXPECT_EQ(~x_StrCrc32(data.data(), len, 0xFFFFFFFFu), crc32(0, data.data(), static_cast<uInt>(len)));
}

TEST(Crc32, ChainsOverAnySplit)
{
    const auto data = random_bytes(1000, 3);
    const unsigned whole = x_StrCrc32(data.data(), 1000, 0);
    // Splits 0 and 1000 leave one part empty, whose zero length must pass the start value through
    // unchanged for the chain to equal the whole.
    for (int split : {0, 1, 15, 16, 63, 64, 65, 500, 999, 1000}) {
        const unsigned first = x_StrCrc32(data.data(), split, 0);
        EXPECT_EQ(x_StrCrc32(data.data() + split, 1000 - split, first), whole) << "split " << split;
    }
}

} // namespace
