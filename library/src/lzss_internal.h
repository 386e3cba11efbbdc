// SPDX-License-Identifier: MIT
// Internal entry points of the LZSS coder for the packet framing, which drives
// it through memory instead of per-byte callbacks. The bytes produced are
// exactly those of x_LzssPack and x_LzssUnpack with memory callbacks. Nothing
// here is exported.
#pragma once

#include "toolwell.h"

namespace tw::lzss {

struct WorkArea;

// How each level of the tree walk picks the child to go on with: by
// conditional moves on the comparison's flags (x86-64 only), or by a plain
// selection that every processor runs. Both give the same stream.
enum class Pick { ConditionalMoves, Plain };
#if defined(__GNUC__) && defined(__x86_64__)
constexpr Pick kFastestPick = Pick::ConditionalMoves;
#else
constexpr Pick kFastestPick = Pick::Plain;
#endif

// A fresh, zero-filled work area with the given callbacks (null when memory
// runs out); release it with free_work_area.
WorkArea *new_work_area(tw_lzss_reader rd, void *rctx, tw_lzss_writer wr, void *wctx) noexcept;
void free_work_area(WorkArea *area) noexcept;

// Compresses n bytes (none when n <= 0) into out, at most cap bytes. Returns
// the stream's length, or -1 when it does not fit; out then holds the part
// that fitted, as a writer that refuses the first byte beyond cap leaves it.
// x_LzssPack walks the tree as kFastestPick does.
int pack_to_memory(WorkArea &area, const unsigned char *in, int n, unsigned char *out, int cap,
                   Pick how = kFastestPick) noexcept;

// Expands the stream of n bytes into out, at most cap bytes. Returns the
// expansion's length, or -1 when it does not fit; out then holds its first cap
// bytes. Needs no work area: the window lives on the stack, set up as a fresh
// one.
int unpack_to_memory(const unsigned char *in, int n, unsigned char *out, int cap) noexcept;

} // namespace tw::lzss
