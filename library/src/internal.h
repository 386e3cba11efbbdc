// SPDX-License-Identifier: MIT
// Helpers shared by the library's families. Nothing here is exported.
#pragma once

#include "toolwell.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <type_traits>

namespace tw {

// The state the library keeps for each calling thread; zero-filled when the
// thread first needs it.
struct ThreadBlock {
    char result[512];     // pkgGet, pkgGetText without a buffer
    char timestamp[16];   // x_StrNow without a buffer
    char *eval_error;     // where the last x_Eval stopped with an error
    tw_eval_hook eval_hook;
};

// The calling thread's block. Never null. One implementation per platform
// (platform/thread_block_posix.cpp, platform/thread_block_win32.cpp).
ThreadBlock &thread_block() noexcept;

// HT, LF, VT, FF, CR and space; no byte above 127, whatever the code page.
constexpr bool is_blank(unsigned char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Unsigned words kept in memory in a fixed byte order, whatever the host's
// order, at any alignment. The one place that knows the host's order.
inline std::uint16_t byte_swapped(std::uint16_t v) noexcept { return __builtin_bswap16(v); }
inline std::uint32_t byte_swapped(std::uint32_t v) noexcept { return __builtin_bswap32(v); }
inline std::uint64_t byte_swapped(std::uint64_t v) noexcept { return __builtin_bswap64(v); }

template <std::endian Order, class Word>
Word load(const void *p) noexcept
{
    Word v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (Order != std::endian::native)
        v = byte_swapped(v);
    return v;
}

template <std::endian Order, class Word>
void store(void *p, Word v) noexcept
{
    if constexpr (Order != std::endian::native)
        v = byte_swapped(v);
    std::memcpy(p, &v, sizeof v);
}

// The eight bytes at p, p[0] the most significant (store_be64 writes them).
inline std::uint64_t load_be64(const void *p) noexcept { return load<std::endian::big, std::uint64_t>(p); }
inline void store_be64(void *p, std::uint64_t v) noexcept { store<std::endian::big>(p, v); }
// The two or four bytes at p, p[0] the least significant.
inline std::uint16_t load_le16(const void *p) noexcept { return load<std::endian::little, std::uint16_t>(p); }
inline std::uint32_t load_le32(const void *p) noexcept { return load<std::endian::little, std::uint32_t>(p); }
inline void store_le16(void *p, std::uint16_t v) noexcept { store<std::endian::little>(p, v); }
inline void store_le32(void *p, std::uint32_t v) noexcept { store<std::endian::little>(p, v); }

// Runs an export's body so that no exception reaches the C caller: a throw
// (in practice std::bad_alloc) turns into the export's failure result.
template <class Body>
auto guarded(std::invoke_result_t<Body> on_failure, Body &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        return on_failure;
    }
}

// The same for exports without a result.
template <class Body>
void guarded_void(Body &&body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

} // namespace tw
