// SPDX-License-Identifier: MIT
// The reflected CRC-32 register (polynomial 0xEDB88320), with no inversion of
// its own: the caller's start value goes in and the register comes out.
//
// Two equivalent forms of the bitwise register: slice-by-8 tables for any
// processor, and carry-less multiply folding where the processor has PCLMULQDQ
// (checked once at run time). Both give the
// bitwise register's results bit for bit; the folding constants are those of
// Intel's "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ" for
// this polynomial.
#include "crc32_internal.h"
#include "internal.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TW_HAVE_CLMUL 1
#endif

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

using SliceTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr SliceTables make_tables()
{
    SliceTables t{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t r = b;
        for (int k = 0; k < 8; ++k)
            r = (r & 1u) ? (r >> 1) ^ kPolynomial : r >> 1;
        t[0][b] = r;
    }
    for (std::size_t slice = 1; slice < 8; ++slice)
        for (std::size_t b = 0; b < 256; ++b)
            t[slice][b] = (t[slice - 1][b] >> 8) ^ t[0][t[slice - 1][b] & 0xFFu];
    return t;
}

constexpr SliceTables kTables = make_tables();

std::uint32_t crc_bytewise(const unsigned char *p, std::size_t n, std::uint32_t r) noexcept
{
    while (n--)
        r = (r >> 8) ^ kTables[0][(r ^ *p++) & 0xFFu];
    return r;
}

} // namespace

std::uint32_t tw::crc32::update_by_tables(const unsigned char *p, std::size_t n, std::uint32_t r) noexcept
{
    while (n >= 8) {
        const std::uint32_t lo = tw::load_le32(p) ^ r;
        const std::uint32_t hi = tw::load_le32(p + 4);
        r = kTables[7][lo & 0xFFu] ^ kTables[6][(lo >> 8) & 0xFFu] ^
            kTables[5][(lo >> 16) & 0xFFu] ^ kTables[4][lo >> 24] ^
            kTables[3][hi & 0xFFu] ^ kTables[2][(hi >> 8) & 0xFFu] ^
            kTables[1][(hi >> 16) & 0xFFu] ^ kTables[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    return crc_bytewise(p, n, r);
}

namespace {

#ifdef TW_HAVE_CLMUL

#define TW_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

TW_CLMUL_TARGET inline __m128i load(const unsigned char *at) noexcept
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// x multiplied by the constant pair k and folded onto next.
TW_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) noexcept
{
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Folds n bytes (n >= 64, a multiple of 16) into the register.
TW_CLMUL_TARGET std::uint32_t crc_fold(const unsigned char *p, std::size_t n, std::uint32_t r) noexcept
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(r)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    n -= 64;

    // Four lanes of 128 bits, 64 bytes a step.
    while (n >= 64) {
        x1 = fold(x1, k1k2, load(p));
        x2 = fold(x2, k1k2, load(p + 16));
        x3 = fold(x3, k1k2, load(p + 32));
        x4 = fold(x4, k1k2, load(p + 48));
        p += 64;
        n -= 64;
    }

    // The lanes into one, then the remaining blocks of 16.
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    while (n >= 16) {
        x1 = fold(x1, k3k4, load(p));
        p += 16;
        n -= 16;
    }

    // 128 bits to 64, then Barrett reduction to 32.
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00), _mm_srli_si128(x, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool processor_has_clmul() noexcept
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

#endif

} // namespace

bool tw::crc32::processor_folds() noexcept
{
#ifdef TW_HAVE_CLMUL
    return processor_has_clmul();
#else
    return false;
#endif
}

std::uint32_t tw::crc32::update_fastest(const unsigned char *p, std::size_t n, std::uint32_t r) noexcept
{
#ifdef TW_HAVE_CLMUL
    if (n >= 64 && processor_has_clmul()) {
        const std::size_t folded = n & ~std::size_t{15};
        r = crc_fold(p, folded, r);
        p += folded;
        n -= folded;
    }
#endif
    return update_by_tables(p, n, r);
}

extern "C" TW_API unsigned TW_CALL x_StrCrc32(const void *data, int len, unsigned start)
{
    if (len <= 0)
        return start;
    return tw::crc32::update_fastest(static_cast<const unsigned char *>(data), static_cast<std::size_t>(len),
                                     start);
}
