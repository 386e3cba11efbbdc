// SPDX-License-Identifier: MIT
// The DES core (FIPS 46-3) shared by the block cipher and the password hash.
//
// Blocks and keys are 64-bit words, DES bit 1 being the top bit.
// The work is table driven, with every table generated at compile time from
// the published DES tables below:
// - IP and IP^-1 are networks of five bit-group swaps between the halves;
// - PC-1 is an 8x8 bit-matrix transpose of the key;
// - PC-2 is eight lookups per round, indexed by 7-bit pieces of C and D;
// - the S-boxes, P and E are folded into eight "SP" tables of 64 words.
// The rounds keep both halves in expanded form, E of the 32-bit half: a
// 64-bit word whose byte g (from the top) holds the 6-bit input group of S-box
// g + 1 in its low six bits, so a round is one XOR with the subkey and eight
// byte-indexed lookups. E being linear, L XOR f stays in that form when the
// SP tables give E(P(S(v))). The top two bits of every byte stay zero.
// The password hash's salt exchanges expansion outputs of S1 and S2 with
// those of S5 and S6, 32 bits away in this form; applied to the SP tables
// once per call it costs the rounds nothing.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace tw::des {

// ---- the published tables, 1-based bit numbers -----------------------------

inline constexpr std::array<int, 64> kIP = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

inline constexpr std::array<int, 48> kE = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

inline constexpr std::array<int, 32> kP = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

inline constexpr std::array<int, 56> kPC1 = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

inline constexpr std::array<int, 48> kPC2 = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotations of C and D before each round.
inline constexpr std::array<int, 16> kShifts = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// S1 to S8: [box][row][column].
inline constexpr std::uint8_t kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// ---- bit helpers ------------------------------------------------------------

// Bit n (1-based, 1 = most significant) of a word of the given width.
constexpr std::uint64_t bit(int n, int width) { return std::uint64_t{1} << (width - n); }

constexpr bool has_bit(std::uint64_t word, int n, int width) { return (word & bit(n, width)) != 0; }

// Moves the bits of b selected by mask to a, shifted up by n, and the bits of
// a they meet down to b: one stage of the IP network.
constexpr void swap_groups(std::uint32_t &a, std::uint32_t &b, int n, std::uint32_t mask)
{
    const std::uint32_t t = ((a >> n) ^ b) & mask;
    b ^= t;
    a ^= t << n;
}

// ---- expanded form ----------------------------------------------------------

// Where group g (0 = input of S1) lies in an expanded word: bits 8(7-g) to
// 8(7-g)+5.
constexpr int group_shift(int group) { return 8 * (7 - group); }

// Every byte's top two bits: always zero in an expanded word.
constexpr std::uint64_t kUnusedBits = 0xC0C0C0C0C0C0C0C0ull;

// Spreads the four bytes of x over the even bytes of a 64-bit word.
constexpr std::uint64_t spread_bytes(std::uint32_t x)
{
    std::uint64_t v = x;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
}

// E of a 32-bit half. Rotated right by one, the half has the groups of S1,
// S3, S5 and S7 at bits 26, 18, 10 and 2, and rotated left by four more
// those of S2, S4, S6 and S8 at the same places.
constexpr std::uint64_t expand(std::uint32_t half)
{
    const std::uint32_t s1_s3_s5_s7 = std::rotr(half, 1) & 0xFCFCFCFCu;
    const std::uint32_t s2_s4_s6_s8 = std::rotl(half, 3) & 0xFCFCFCFCu;
    return ((spread_bytes(s1_s3_s5_s7) << 8) | spread_bytes(s2_s4_s6_s8)) >> 2;
}

// The half back from its expansion: the middle four bits of group g are bits
// 4g+1 to 4g+4 of the half.
constexpr std::uint32_t compact(std::uint64_t expanded)
{
    std::uint64_t v = (expanded >> 1) & 0x0F0F0F0F0F0F0F0Full;
    v = (v | (v >> 4)) & 0x00FF00FF00FF00FFull;
    v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<std::uint32_t>(v | (v >> 16));
}

// ---- generated tables -------------------------------------------------------

// S-box b followed by P and E, for each 6-bit input.
using SPTables = std::array<std::array<std::uint64_t, 64>, 8>;

constexpr SPTables make_sp()
{
    SPTables sp{};
    for (int box = 0; box < 8; ++box)
        for (int v = 0; v < 64; ++v) {
            const int row = ((v >> 4) & 2) | (v & 1);
            const int column = (v >> 1) & 15;
            const std::uint32_t s = std::uint32_t{kS[box][row][column]} << (28 - 4 * box);
            std::uint32_t out = 0;
            for (int i = 1; i <= 32; ++i)
                if (has_bit(s, kP[i - 1], 32))
                    out |= static_cast<std::uint32_t>(bit(i, 32));
            sp[box][v] = expand(out);
        }
    return sp;
}

inline constexpr SPTables kSP = make_sp();

// PC-2 as eight tables giving parts of an expanded-form subkey: four indexed
// by 7-bit pieces of C (most significant first), four by pieces of D.
using PC2Tables = std::array<std::array<std::uint64_t, 128>, 8>;

constexpr PC2Tables make_pc2()
{
    PC2Tables tables{};
    for (int piece = 0; piece < 8; ++piece)
        for (int v = 0; v < 128; ++v) {
            std::uint64_t k = 0;
            for (int j = 1; j <= 48; ++j) {
                const int source = kPC2[j - 1]; // 1 to 56 across C and D
                const int first = 7 * piece + 1;
                if (source >= first && source < first + 7 && has_bit(v, source - first + 1, 7))
                    k |= std::uint64_t{1} << (group_shift((j - 1) / 6) + 5 - (j - 1) % 6);
            }
            tables[piece][v] = k;
        }
    return tables;
}

inline constexpr PC2Tables kPC2Tables = make_pc2();

// ---- permutations -----------------------------------------------------------

// The two halves of the block between the rounds, each in expanded form.
struct Halves {
    std::uint64_t left;
    std::uint64_t right;
};

constexpr Halves initial_permutation(std::uint64_t block)
{
    auto l = static_cast<std::uint32_t>(block >> 32);
    auto r = static_cast<std::uint32_t>(block);
    swap_groups(l, r, 4, 0x0F0F0F0Fu);
    swap_groups(l, r, 16, 0x0000FFFFu);
    swap_groups(r, l, 2, 0x33333333u);
    swap_groups(r, l, 8, 0x00FF00FFu);
    swap_groups(l, r, 1, 0x55555555u);
    return {expand(l), expand(r)};
}

// IP^-1 of the 64 bits first followed by second (the network run backwards).
constexpr std::uint64_t final_permutation(std::uint64_t first, std::uint64_t second)
{
    std::uint32_t l = compact(first);
    std::uint32_t r = compact(second);
    swap_groups(l, r, 1, 0x55555555u);
    swap_groups(r, l, 8, 0x00FF00FFu);
    swap_groups(r, l, 2, 0x33333333u);
    swap_groups(l, r, 16, 0x0000FFFFu);
    swap_groups(l, r, 4, 0x0F0F0F0Fu);
    return (std::uint64_t{l} << 32) | r;
}

// PC-1 gives C and D (28 bits each, first bit most significant). PC-1 reads
// the key's bit columns from the last byte up, so it is a transpose of the
// byte-reversed key: columns 1 to 3 and half of 4 make C, columns 7 to 5 and
// the other half of 4 make D; column 8 (the parity bits) is dropped.
struct KeyHalves {
    std::uint32_t c;
    std::uint32_t d;
};

constexpr KeyHalves permuted_choice_1(std::uint64_t key)
{
    std::uint64_t x = __builtin_bswap64(key);
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    // Row r of x (bits 63-8r down to 56-8r) now holds key column r + 1.
    const auto c = static_cast<std::uint32_t>(x >> 36);
    const auto d = static_cast<std::uint32_t>(((x >> 8) & 0xFF) << 20 | ((x >> 16) & 0xFF) << 12 |
                                              ((x >> 24) & 0xFF) << 4 | ((x >> 32) & 0x0F));
    return {c, d};
}

// ---- compile-time proof of the fast forms against the tables ----------------

constexpr std::uint64_t permute(std::uint64_t in, const int *table, int out_width, int in_width)
{
    std::uint64_t out = 0;
    for (int i = 1; i <= out_width; ++i)
        if (has_bit(in, table[i - 1], in_width))
            out |= bit(i, out_width);
    return out;
}

// E from its table, into the expanded layout.
constexpr std::uint64_t expand_by_table(std::uint32_t half)
{
    const std::uint64_t e = permute(half, kE.data(), 48, 32);
    std::uint64_t out = 0;
    for (int g = 0; g < 8; ++g)
        out |= ((e >> (42 - 6 * g)) & 63) << group_shift(g);
    return out;
}

constexpr bool fast_forms_match_tables()
{
    // All of them are bit permutations (or selections), so single bits
    // cover every input.
    for (int n = 1; n <= 64; ++n) {
        const std::uint64_t in = bit(n, 64);
        const Halves h = initial_permutation(in);
        const std::uint64_t ip = (std::uint64_t{compact(h.left)} << 32) | compact(h.right);
        if (ip != permute(in, kIP.data(), 64, 64) || final_permutation(h.left, h.right) != in)
            return false;
        const KeyHalves k = permuted_choice_1(in);
        if (((std::uint64_t{k.c} << 28) | k.d) != permute(in, kPC1.data(), 56, 64))
            return false;
        if (n <= 32) {
            const auto half = static_cast<std::uint32_t>(bit(n, 32));
            if (expand(half) != expand_by_table(half) || compact(expand(half)) != half)
                return false;
        }
    }
    for (const auto &box : kS)
        for (const auto &row : box) {
            unsigned seen = 0;
            for (const auto v : row)
                seen |= 1u << v;
            if (seen != 0xFFFFu)
                return false;
        }
    return true;
}

// The rounds index the 64-entry SP tables by whole bytes: no table entry or
// subkey part may set a byte's top two bits.
constexpr bool tables_keep_unused_bits_clear()
{
    for (const auto &table : kSP)
        for (const auto v : table)
            if (v & kUnusedBits)
                return false;
    for (const auto &table : kPC2Tables)
        for (const auto v : table)
            if (v & kUnusedBits)
                return false;
    return true;
}

static_assert(fast_forms_match_tables());
static_assert(tables_keep_unused_bits_clear());

// ---- key schedule and rounds ------------------------------------------------

using Schedule = std::array<std::uint64_t, 16>;

enum class Order { encrypt, decrypt };

// The sixteen subkeys in the order the rounds use them: decryption takes them
// last first.
inline Schedule key_schedule(std::uint64_t key, Order order) noexcept
{
    auto [c, d] = permuted_choice_1(key);
    const auto &t = kPC2Tables;
    Schedule schedule;
    for (int round = 0; round < 16; ++round) {
        const int s = kShifts[round];
        c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFFu;
        d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFFu;
        schedule[order == Order::encrypt ? round : 15 - round] =
            t[0][c >> 21] | t[1][(c >> 14) & 127] | t[2][(c >> 7) & 127] | t[3][c & 127] |
            t[4][d >> 21] | t[5][(d >> 14) & 127] | t[6][(d >> 7) & 127] | t[7][d & 127];
    }
    return schedule;
}

// E(f) of one round, from the expanded half and the subkey.
inline std::uint64_t feistel(std::uint64_t half, std::uint64_t subkey, const SPTables &sp) noexcept
{
    const std::uint64_t x = half ^ subkey;
    auto group = [x](int g) { return static_cast<std::uint8_t>(x >> group_shift(g)); };
    return sp[0][group(0)] | sp[1][group(1)] | sp[2][group(2)] | sp[3][group(3)] |
           sp[4][group(4)] | sp[5][group(5)] | sp[6][group(6)] | sp[7][group(7)];
}

// The sixteen rounds in place: on return h.left holds L16 and h.right R16.
inline void sixteen_rounds(Halves &h, const Schedule &schedule, const SPTables &sp) noexcept
{
    for (int round = 0; round < 16; round += 2) {
        h.left ^= feistel(h.right, schedule[round], sp);
        h.right ^= feistel(h.left, schedule[round + 1], sp);
    }
}

} // namespace tw::des
