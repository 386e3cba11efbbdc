// SPDX-License-Identifier: MIT
// The keyed scrambler: its keystream is a stored and transmitted format, so it
// is checked against the recurrence written out plainly, not only for
// self-inversion.
#include "toolwell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The keystream recurrence, step by step, over a 64-byte key prefix.
Bytes keystream(const std::string &key, int len)
{
    unsigned char w[65] = {};
    const int l = static_cast<int>(std::min<std::size_t>(key.size(), 64));
    std::memcpy(w, key.data(), static_cast<std::size_t>(l));
    Bytes out;
    int i = 0;
    for (int n = 0; n < len; ++n) {
        out.push_back(static_cast<unsigned char>(((w[0] * i) % 256) ^ w[i]));
        const int step = i < l - 1 ? w[i + 1] : w[0];
        w[i] = static_cast<unsigned char>((w[i] + step) % 256);
        if (w[i] == 0)
            w[i] = 1;
        if (++i >= l)
            i = 0;
    }
    return out;
}

Bytes scrambled(Bytes data, const char *key)
{
    x_StrCryptUN(data.data(), static_cast<int>(data.size()), key);
    return data;
}

TEST(Scramble, EmptyKeyMasksAreThePowersOfTwo)
{
    const Bytes out = scrambled(Bytes(20, 0), "");
    const Bytes expected = {0, 1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4};
    EXPECT_EQ(out, expected);
}

TEST(Scramble, OneByteKeyDoublesTheMask)
{
    // 0x03: 3, then 6, 12, 24, 48, 96, 192, 128 (384 mod 256), 1 (0 becomes 1), 2, ...
    const Bytes out = scrambled(Bytes(12, 0), "\x03");
    const Bytes expected = {3, 6, 12, 24, 48, 96, 192, 128, 1, 2, 4, 8};
    EXPECT_EQ(out, expected);
}

TEST(Scramble, FollowsTheKeystreamForKeysOfEveryLength)
{
    std::mt19937 gen(5);
    for (int key_len : {1, 2, 3, 5, 8, 17, 63, 64}) {
        std::string key;
        for (int i = 0; i < key_len; ++i)
            key += static_cast<char>(1 + gen() % 255);
        EXPECT_EQ(scrambled(Bytes(3000, 0), key.c_str()), keystream(key, 3000)) << "key length " << key_len;
    }
}

TEST(Scramble, SecondCallRestoresAndPrefixesAgree)
{
    std::mt19937 gen(6);
    Bytes data(777);
    for (auto &b : data)
        b = static_cast<unsigned char>(gen());
    const Bytes once = scrambled(data, "pass word");
    EXPECT_NE(once, data);
    EXPECT_EQ(scrambled(once, "pass word"), data);

    const Bytes prefix(data.begin(), data.begin() + 100);
    EXPECT_EQ(scrambled(prefix, "pass word"), Bytes(once.begin(), once.begin() + 100));
    // A second piece starts again at key position 0.
    const Bytes rest(data.begin() + 100, data.end());
    EXPECT_NE(scrambled(rest, "pass word"), Bytes(once.begin() + 100, once.end()));
}

TEST(Scramble, ZeroOrNegativeLengthTouchesNothing)
{
    unsigned char buf[4] = {1, 2, 3, 4};
    x_StrCryptUN(buf, 0, "key");
    x_StrCryptUN(buf, -3, "key");
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{1, 2, 3, 4}));
}

// A key longer than 64 bytes scrambles as its first 64 bytes, and no byte
// past them is read (the key below ends on an unreadable guard zone under
// AddressSanitizer when it is a heap block of exactly 64 bytes, no NUL).
TEST(Scramble, LongKeysUseTheirFirst64Bytes)
{
    const std::string long_key = std::string(64, 'k') + "tail that is ignored";
    const std::string prefix(64, 'k');
    EXPECT_EQ(scrambled(Bytes(500, 7), long_key.c_str()), scrambled(Bytes(500, 7), prefix.c_str()));

    std::vector<char> unterminated(64, 'k');
    EXPECT_EQ(scrambled(Bytes(500, 7), unterminated.data()), scrambled(Bytes(500, 7), prefix.c_str()));
}

} // namespace
