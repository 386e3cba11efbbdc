// SPDX-License-Identifier: MIT
// x_StrCrypt against the system's DES-based crypt_r.
#include "toolwell.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kAlphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string system_crypt(const std::string &password, const std::string &salt)
{
    crypt_data data{};
    const char *r = crypt_r(password.c_str(), salt.c_str(), &data);
    return r != nullptr ? r : "";
}

std::string tw_crypt(const std::string &password, const std::string &salt)
{
    char out[14];
    std::memset(out, 0x5A, sizeof out);
    EXPECT_EQ(x_StrCrypt(password.c_str(), salt.c_str(), out), out);
    EXPECT_EQ(out[13], '\0');
    return std::string(out, 13);
}

std::string random_password(std::mt19937 &gen, std::size_t max_length)
{
    std::string s(gen() % (max_length + 1), ' ');
    for (auto &c : s)
        c = static_cast<char>(1 + gen() % 255);
    return s;
}

TEST(Crypt, MatchesSystemCryptForEverySalt)
{
    std::mt19937 gen(3);
    for (char a : kAlphabet)
        for (char b : kAlphabet) {
            const std::string salt{a, b};
            const std::string password = random_password(gen, 10);
            ASSERT_EQ(tw_crypt(password, salt), system_crypt(password, salt)) << salt;
        }
}

TEST(Crypt, MatchesSystemCryptForAssortedPasswords)
{
    const char *passwords[] = {"", "a", "password", "pass word", "12345678", "123456789",
                               "\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f", "\xff\x80\xc3\xa9", "~!@#$%^&*()"};
    for (const char *password : passwords)
        for (const char *salt : {"ab", "./", "zz", "Z9", "..", "//"})
            EXPECT_EQ(tw_crypt(password, salt), system_crypt(password, salt)) << password << " " << salt;
    std::mt19937 gen(4);
    for (int n = 0; n < 2000; ++n) {
        const std::string password = random_password(gen, 16);
        const std::string salt{kAlphabet[gen() % 64], kAlphabet[gen() % 64]};
        ASSERT_EQ(tw_crypt(password, salt), system_crypt(password, salt)) << n;
    }
}

TEST(Crypt, OnlyTheLowSevenBitsOfTheFirstEightCharactersCount)
{
    EXPECT_EQ(tw_crypt("abcdefgh", "xy"), tw_crypt("abcdefghIGNORED", "xy"));
    EXPECT_EQ(tw_crypt("pq", "ab"), tw_crypt("\xf0\xf1", "ab"));
    EXPECT_NE(tw_crypt("abcdefg", "xy"), tw_crypt("abcdefgh", "xy"));
    // A password far longer than the key: only its first eight bytes matter.
    const std::string long_password(1 << 20, 'q');
    EXPECT_EQ(tw_crypt(long_password, "ab"), system_crypt("qqqqqqqq", "ab"));
}

// Nothing past a password's terminator is read: short passwords in heap
// areas of their exact size (checked under the address sanitizer).
TEST(Crypt, ReadsNothingPastThePasswordTerminator)
{
    for (const std::string password : {"", "a", "abcdefg"}) {
        auto exact = std::make_unique<char[]>(password.size() + 1);
        std::memcpy(exact.get(), password.c_str(), password.size() + 1);
        char out[14];
        x_StrCrypt(exact.get(), "ab", out);
        EXPECT_EQ(std::string(out), system_crypt(password, "ab"));
    }
}

// A byte outside the alphabet is echoed and hashes like the alphabet
// character whose value has the same low six bits: after taking 6 from bytes
// above 'Z', 7 from bytes above '9' (signed comparisons) and '.' from all.
// The system crypt refuses such salts, so the equivalent is compared.
TEST(Crypt, SaltBytesOutsideTheAlphabet)
{
    struct Case {
        char odd;
        char equivalent;
    };
    const Case cases[] = {{'!', 'n'}, {' ', 'm'},    {':', '3'},    {'@', '9'},    {'[', 'U'},
                          {'{', '.'}, {'~', '1'},    {'\x01', 'H'}, {'\x7f', '2'}, {'\x80', 'G'},
                          {'\xff', 'F'}, {'\xc3', 'J'}};
    for (const auto &c : cases) {
        const std::string first = tw_crypt("secret", std::string{c.odd, 'x'});
        EXPECT_EQ(first.substr(0, 2), (std::string{c.odd, 'x'}));
        EXPECT_EQ(first.substr(2), system_crypt("secret", std::string{c.equivalent, 'x'}).substr(2))
            << static_cast<int>(c.odd);
        const std::string second = tw_crypt("secret", std::string{'x', c.odd});
        EXPECT_EQ(second.substr(0, 2), (std::string{'x', c.odd}));
        EXPECT_EQ(second.substr(2), system_crypt("secret", std::string{'x', c.equivalent}).substr(2))
            << static_cast<int>(c.odd);
    }
}

// A one-character salt hashes with its terminator as the second salt byte
// (value 18, like 'G') and echoes the character twice.
TEST(Crypt, OneCharacterSalt)
{
    const std::string r = tw_crypt("password", "a");
    EXPECT_EQ(r.substr(0, 2), "aa");
    EXPECT_EQ(r.substr(2), system_crypt("password", "aG").substr(2));
    EXPECT_NE(r, system_crypt("password", "aa"));
}

// An empty salt: the second byte is not read, both count as zero, and the
// result text is empty.
TEST(Crypt, EmptySalt)
{
    auto salt = std::make_unique<char[]>(1);
    salt[0] = '\0';
    char out[14];
    std::memset(out, 0x5A, sizeof out);
    EXPECT_EQ(x_StrCrypt("password", salt.get(), out), out);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], '\0');
    EXPECT_EQ(out[13], '\0');
    EXPECT_EQ(std::string(out + 2, 11), system_crypt("password", "GG").substr(2));
}

TEST(Crypt, NullResultAreaIsSharedAndOverwritten)
{
    char *first = x_StrCrypt("one", "ab", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), system_crypt("one", "ab"));
    char *second = x_StrCrypt("two", "cd", nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(std::string(first), system_crypt("two", "cd"));
}

TEST(Crypt, ThreadsWithTheirOwnResultAreasRunTogether)
{
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &mismatches] {
            std::mt19937 gen(100 + t);
            for (int n = 0; n < 300; ++n) {
                const std::string password = random_password(gen, 9);
                const std::string salt{kAlphabet[gen() % 64], kAlphabet[gen() % 64]};
                char out[14];
                x_StrCrypt(password.c_str(), salt.c_str(), out);
                mismatches[t] += std::string(out) != system_crypt(password, salt);
                // The shared area may hold any thread's result, but always a whole one.
                const std::string shared = x_StrCrypt(password.c_str(), salt.c_str(), nullptr);
                mismatches[t] += shared.size() != 13;
            }
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
