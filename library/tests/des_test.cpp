// SPDX-License-Identifier: MIT
// x_StrDes against known answers and against OpenSSL's DES in ECB mode.
#include "toolwell.h"

#include <gtest/gtest.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <random>

namespace {

using Block = std::array<unsigned char, 8>;

// Builds the block big-endian: the loop writes the lowest byte into b[7] and shifts v right by 8
// each step, so 0x0123456789ABCDEF becomes the bytes 01 23 45 67 89 AB CD EF, the order in which
// the hex constants below are written.
Block from_hex(unsigned long long v)
{
    Block b;
    for (int i = 7; i >= 0; --i, v >>= 8)
        b[i] = static_cast<unsigned char>(v);
    return b;
}

// Reference result from OpenSSL's one-block ECB DES. DES_set_key_unchecked builds the schedule
// without checking parity or weak keys, so every random key the tests draw is accepted.
Block openssl_des(const Block &in, const Block &key, bool encrypt)
{
    DES_cblock k;
    std::memcpy(k, key.data(), 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&k, &schedule);
    DES_cblock i, o;
    std::memcpy(i, in.data(), 8);
    DES_ecb_encrypt(&i, &o, &schedule, encrypt ? DES_ENCRYPT : DES_DECRYPT);
    Block out;
    std::memcpy(out.data(), o, 8);
    return out;
}

// Runs x_StrDes into a zeroed block and expects 64 on every call. Direction 0 decrypts; the
// AnyNonZeroDirectionEncrypts test shows that every other value encrypts.
Block des(const Block &in, const Block &key, int direction)
{
    Block out{};
    EXPECT_EQ(x_StrDes(in.data(), out.data(), key.data(), direction), 64);
    return out;
}

struct KnownAnswer {
    unsigned long long key, plain, cipher;
};

// Each row is checked both ways: encrypting plain must give cipher, and decrypting cipher must
// give plain back. The key is printed in hex to identify a failing row.
TEST(Des, KnownAnswers)
{
    const KnownAnswer cases[] = {
        {0x133457799BBCDFF1ull, 0x0123456789ABCDEFull, 0x85E813540F0AB405ull},
        {0x0E329232EA6D0D73ull, 0x8787878787878787ull, 0x0000000000000000ull},
        {0x0101010101010101ull, 0x95F8A5E5DD31D900ull, 0x8000000000000000ull},
        {0x0000000000000000ull, 0x0000000000000000ull, 0x8CA64DE9C1B123A7ull},
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x7359B2163E4EDC58ull},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(des(from_hex(c.plain), from_hex(c.key), 1), from_hex(c.cipher)) << std::hex << c.key;
        EXPECT_EQ(des(from_hex(c.cipher), from_hex(c.key), 0), from_hex(c.plain)) << std::hex << c.key;
    }
}

// Random keys (weak and parity-free ones included by chance) and blocks, in
// both directions, each compared with OpenSSL and round-tripped.
TEST(Des, MatchesOpenSslOnRandomKeysAndBlocks)
{
    // A fixed seed makes any failure repeat. ASSERT stops at the first mismatching case, whose
    // number is printed.
    std::mt19937_64 gen(46);
    for (int n = 0; n < 5000; ++n) {
        const Block key = from_hex(gen());
        const Block block = from_hex(gen());
        const Block encrypted = des(block, key, 1);
        ASSERT_EQ(encrypted, openssl_des(block, key, true)) << "case " << n;
        ASSERT_EQ(des(block, key, 0), openssl_des(block, key, false)) << "case " << n;
        ASSERT_EQ(des(encrypted, key, 0), block) << "case " << n;
    }
}

// Every nonzero value must encrypt, including both int extremes, while 0 must decrypt.
TEST(Des, AnyNonZeroDirectionEncrypts)
{
    const Block key = from_hex(0x133457799BBCDFF1ull);
    const Block plain = from_hex(0x0123456789ABCDEFull);
    const Block cipher = from_hex(0x85E813540F0AB405ull);
    for (int direction : {1, 2, -1, INT_MAX, INT_MIN})
        EXPECT_EQ(des(plain, key, direction), cipher) << direction;
    EXPECT_EQ(des(cipher, key, 0), plain);
}

// The keys differ only in the low bit of each byte, which the mask 0x0101010101010101 sets or
// clears, so equal ciphertexts show those bits are ignored.
TEST(Des, ParityBitsPlayNoPart)
{
    std::mt19937_64 gen(7);
    for (int n = 0; n < 100; ++n) {
        const unsigned long long key = gen();
        const Block block = from_hex(gen());
        EXPECT_EQ(des(block, from_hex(key | 0x0101010101010101ull), 1),
                  des(block, from_hex(key & ~0x0101010101010101ull), 1));
    }
}

// Output on top of the input or of the key: everything is read before the
// first byte is written.
TEST(Des, OutputMayBeTheInputOrTheKey)
{
    std::mt19937_64 gen(8);
    for (int n = 0; n < 200; ++n) {
        const Block key = from_hex(gen());
        const Block block = from_hex(gen());
        for (int direction : {1, 0}) {
            // direction != 0 maps the int direction to OpenSSL's flag in the same way x_StrDes
            // reads it.
            const Block expected = openssl_des(block, key, direction != 0);
            Block in_place = block;
            // Input and output are one buffer.
            EXPECT_EQ(x_StrDes(in_place.data(), in_place.data(), key.data(), direction), 64);
            EXPECT_EQ(in_place, expected);
            Block over_key = key;
            // Output and key are one buffer; only the input is separate.
            EXPECT_EQ(x_StrDes(block.data(), over_key.data(), over_key.data(), direction), 64);
            EXPECT_EQ(over_key, expected);
        }
    }
}

// Exactly eight bytes are read from block and key and written to the output:
// heap areas of eight bytes (checked under the address sanitizer) and a
// guarded output area.
TEST(Des, TouchesExactlyEightBytes)
{
    // Allocations of exactly 8 bytes let the address sanitizer flag any read past them. The data
    // contains zero bytes, so a routine that stopped at a zero byte would differ from OpenSSL.
    auto in = std::make_unique<unsigned char[]>(8);
    auto key = std::make_unique<unsigned char[]>(8);
    std::memcpy(in.get(), "\0ab\0\0cd\0", 8);
    std::memcpy(key.get(), "k\0\0y\0\0\0\0", 8);
    // The result goes to out + 1, leaving one 0xA5 guard byte on each side that must survive.
    unsigned char out[10];
    std::memset(out, 0xA5, sizeof out);
    EXPECT_EQ(x_StrDes(in.get(), out + 1, key.get(), 1), 64);
    EXPECT_EQ(out[0], 0xA5);
    EXPECT_EQ(out[9], 0xA5);
    Block block, k;
    std::memcpy(block.data(), in.get(), 8);
    std::memcpy(k.data(), key.get(), 8);
    EXPECT_EQ(0, std::memcmp(out + 1, openssl_des(block, k, true).data(), 8));
}

} // namespace
