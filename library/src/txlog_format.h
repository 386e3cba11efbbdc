// SPDX-License-Identifier: MIT
// The transaction log's record layout, shared by the exports (txlog.cpp) and
// the recovery of a torn end (txlog_tail.cpp):
//   length (u16 LE) | state (i32 LE) | body, scrambled | length again (u16 LE)
#pragma once

#include "internal.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>

namespace tw::txlog {

constexpr int kHeader = 6;  // length and state
constexpr int kTrailer = 2; // length again
constexpr int kFraming = kHeader + kTrailer;

// A record's length fields: unsigned 16-bit little-endian.
inline unsigned read_u16(const unsigned char *p) noexcept { return tw::load_le16(p); }

// Reads exactly n bytes at offset; false on a short read or an error.
inline bool read_exactly(platform::File *file, std::int64_t offset, void *buf, std::size_t n) noexcept
{
    return platform::file_read_at(file, offset, buf, n) == static_cast<std::int64_t>(n);
}

} // namespace tw::txlog
