// SPDX-License-Identifier: MIT
// LZSS with a 4096-byte window, matches of 3 to 18 bytes and one flag bit per
// item; the longest match is found in one binary search tree per first byte.
//
// The compressed stream is a wire format fixed byte for byte by the classic
// tree coder, including which of several equally long matches it names (the
// first node found at that length on the way down the tree). This coder keeps
// that tree exactly: the same nodes, the same shape, the same walk. It is
// faster only in how it walks: keys are compared eight bytes at a time as
// big-endian words, which give both the order and the length of the common
// prefix; the walk loads the next level before it knows which way it goes
// and then picks it with conditional moves; insertions whose match would be
// thrown away do not measure it; and the callbacks are kept out of the inner
// loops by policies that the packet framing replaces with plain memory.
//
// Every compression starts from the state of a fresh work area, so a work
// area may compress more than once with the same result as a new one.
#include "internal.h"
#include "lzss_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tw::lzss {

namespace {

constexpr int N = 4096;               // window
constexpr int F = 18;                 // longest match
constexpr int THRESHOLD = 2;          // longest run sent as literals
constexpr int NIL = N;                // empty link
constexpr int ROOTS = N + 1;          // root of the tree for first byte c: ROOTS + c
constexpr int START = N - F;          // first write position; ring bytes before it start as spaces
constexpr int MAX_GROUP = 1 + 2 * 8;  // flag byte and eight matches

} // namespace

struct WorkArea {
    // The window, then a mirror of its first F - 1 bytes so that a key of F
    // bytes never wraps.
    unsigned char ring[N + F - 1];
    // Both children of every node in one word: the left one in the low 16
    // bits, the right one in the high 16 bits. The right links of ROOTS ..
    // ROOTS + 255 are the roots.
    std::uint32_t links[N + 257];
    std::uint16_t parent[N + 1];
    tw_lzss_reader reader;
    void *reader_context;
    tw_lzss_writer writer;
    void *writer_context;
};

namespace {

constexpr std::uint32_t both_empty = NIL | (NIL << 16);

inline unsigned left_of(std::uint32_t links) noexcept { return links & 0xFFFF; }
inline unsigned right_of(std::uint32_t links) noexcept { return links >> 16; }

inline void set_child(std::uint32_t &links, bool right, unsigned child) noexcept
{
    const int shift = right ? 16 : 0;
    links = (links & ~(0xFFFFu << shift)) | (child << shift);
}

// Makes child the child of up that was node.
inline void relink(std::uint32_t &up, unsigned node, unsigned child) noexcept
{
    set_child(up, right_of(up) == node, child);
}

void reset_tree(WorkArea &a) noexcept
{
    for (int c = ROOTS; c < ROOTS + 256; ++c)
        a.links[c] = both_empty;
    for (int p = 0; p < N; ++p)
        a.parent[p] = NIL;
}

struct Match {
    int position;
    int length;
};

// Node r takes the place of node p, which leaves the tree.
inline void replace(WorkArea &a, unsigned p, unsigned r) noexcept
{
    const unsigned up = a.parent[p];
    const std::uint32_t down = a.links[p];
    a.links[r] = down;
    a.parent[r] = static_cast<std::uint16_t>(up);
    a.parent[left_of(down)] = static_cast<std::uint16_t>(r);
    a.parent[right_of(down)] = static_cast<std::uint16_t>(r);
    relink(a.links[up], p, r);
    a.parent[p] = NIL;
}

// A node of the walk as it is about to be compared: its position, its first
// key word (bytes 1 to 8) and its links.
struct Level {
    unsigned node;
    std::uint64_t key_hi;
    std::uint32_t links;
};

// The level after the comparison of key with node (unsigned): right when key
// is above node, else left. The direction is as good as random, so this must
// not become a branch, and it lies on the walk's chain of dependent steps:
// compilers turn the plain selection into a branch here, and selecting by
// mask arithmetic adds three steps per level, so on x86-64 the comparison's
// flags drive conditional moves directly. The plain selection is what other
// processors run.
template <Pick How>
inline Level step(std::uint64_t key, std::uint64_t node, Level left, const Level &right) noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    if constexpr (How == Pick::ConditionalMoves) {
        __asm__("cmp %[node], %[key]\n\t"
                "cmova %[r_node], %[node_out]\n\t"
                "cmova %[r_hi], %[hi_out]\n\t"
                "cmova %[r_links], %[links_out]"
                : [node_out] "+r"(left.node), [hi_out] "+r"(left.key_hi), [links_out] "+r"(left.links)
                : [key] "r"(key), [node] "r"(node), [r_node] "r"(right.node), [r_hi] "r"(right.key_hi),
                  [r_links] "r"(right.links)
                : "cc");
        return left;
    }
#endif
    return key > node ? right : left;
}

// For the keys at ring positions r and q, whose bytes 1 to 8 are equal, the
// next words that tell them apart: bytes 9 to 16 if those differ, else byte
// 17 at the top of its word. Their unsigned order is the keys' order, and
// first plus the number of their equal leading bytes is the number of equal
// leading key bytes, counting the first.
struct Words {
    std::uint64_t key;
    std::uint64_t node;
    int first;
};

inline Words later_words(const unsigned char *ring, unsigned r, unsigned q) noexcept
{
    const std::uint64_t key_lo = load_be64(ring + r + 9);
    const std::uint64_t node_lo = load_be64(ring + q + 9);
    if (key_lo != node_lo)
        return {key_lo, node_lo, 9};
    return {std::uint64_t{ring[r + 17]} << 56, std::uint64_t{ring[q + 17]} << 56, F - 1};
}

// Puts ring position r into the tree of its first byte. With FindMatch it
// returns the longest match met on the way down (the first node found at that
// length); without, the caller has no use for the match and the walk skips
// measuring it. A node with an equal key of F bytes leaves the tree and r
// takes its place.
//
// The walk is a chain of dependent loads, so it runs one level ahead: while
// the key is compared with a node, the keys and links of both its children
// are already being loaded, and the comparison only picks one of them (step).
// An empty link points at slot NIL, whose key bytes and links are harmless to
// read. Kept out of line, the walk has the registers to itself.
template <bool FindMatch, Pick How>
__attribute__((noinline)) Match insert(WorkArea &a, int r) noexcept
{
    const unsigned char *const ring = a.ring;
    // Keys are compared from their second byte on; indexing from ring + 1 with
    // unsigned indices keeps each load a single instruction on the walk.
    const unsigned char *const tail = ring + 1;
    std::uint32_t *const links = a.links;
    const std::uint64_t key_hi = load_be64(tail + r);

    links[r] = both_empty;
    const unsigned root = ROOTS + ring[r];
    const unsigned top = right_of(links[root]);
    if (top == NIL) {
        set_child(links[root], true, r);
        a.parent[r] = static_cast<std::uint16_t>(root);
        return {0, 0};
    }
    std::uint32_t best = 0;
    Level at{top, load_be64(tail + top), links[top]};
    for (;;) {
        const unsigned left = left_of(at.links);
        const unsigned right = right_of(at.links);
        const Level to_left{left, load_be64(tail + left), links[left]};
        const Level to_right{right, load_be64(tail + right), links[right]};

        // The first key words that differ decide the direction; the number
        // of equal leading key bytes, counting the first, is the match.
        int length;
        Level next;
        if (key_hi != at.key_hi) [[likely]] {
            length = 1 + (__builtin_clzll(key_hi ^ at.key_hi) >> 3);
            next = step<How>(key_hi, at.key_hi, to_left, to_right);
        } else {
            const Words w = later_words(ring, static_cast<unsigned>(r), at.node);
            if (w.key == w.node) {
                replace(a, at.node, static_cast<unsigned>(r));
                return {static_cast<int>(at.node), F};
            }
            length = w.first + (__builtin_clzll(w.key ^ w.node) >> 3);
            next = w.key > w.node ? to_right : to_left;
        }
        if constexpr (FindMatch) {
            // Length and position in one word, the length on top, so that one
            // comparison against the best so far with all position bits set
            // tells a strictly longer match.
            const std::uint32_t found = (static_cast<std::uint32_t>(length) << 16) | at.node;
            best = found > (best | 0xFFFF) ? found : best;
        }
        if (next.node == NIL)
            break;
        at = next;
    }
    // r becomes the empty child of the last node on the key's side.
    const Words w = key_hi != at.key_hi ? Words{key_hi, at.key_hi, 1}
                                        : later_words(ring, static_cast<unsigned>(r), at.node);
    set_child(links[at.node], w.key > w.node, r);
    a.parent[r] = static_cast<std::uint16_t>(at.node);
    return {static_cast<int>(best & 0xFFFF), static_cast<int>(best >> 16)};
}

// Takes ring position p out of its tree, if it is in one; a node with two
// children is replaced by its in-order predecessor.
inline void remove(WorkArea &a, unsigned p) noexcept
{
    std::uint32_t *const links = a.links;
    std::uint16_t *const parent = a.parent;
    const unsigned up = parent[p];
    if (up == NIL)
        return;
    const unsigned left = left_of(links[p]);
    const unsigned right = right_of(links[p]);
    unsigned q;
    if (right == NIL) {
        q = left;
    } else if (left == NIL) {
        q = right;
    } else {
        q = left;
        if (right_of(links[q]) != NIL) {
            do {
                q = right_of(links[q]);
            } while (right_of(links[q]) != NIL);
            const unsigned q_up = parent[q];
            const unsigned q_left = left_of(links[q]);
            set_child(links[q_up], true, q_left);
            parent[q_left] = static_cast<std::uint16_t>(q_up);
            set_child(links[q], false, left);
            parent[left] = static_cast<std::uint16_t>(q);
        }
        set_child(links[q], true, right);
        parent[right] = static_cast<std::uint16_t>(q);
    }
    parent[q] = static_cast<std::uint16_t>(up);
    relink(links[up], p, q);
    parent[p] = NIL;
}

// ---- where bytes come from and go to --------------------------------------

// The caller's reader. Any value but -1 is a byte.
struct CallbackSource {
    tw_lzss_reader reader;
    void *context;
    int next() const { return reader(context); }
};

struct MemorySource {
    const unsigned char *at;
    const unsigned char *end;
    int next() { return at < end ? *at++ : -1; }
};

// The caller's writer, one byte at a time; false once it returned -1.
struct CallbackSink {
    tw_lzss_writer writer;
    void *context;
    bool put(unsigned char byte) const { return writer(byte, context) != -1; }
    bool put(const unsigned char *bytes, int n) const
    {
        for (int i = 0; i < n; ++i)
            if (!put(bytes[i]))
                return false;
        return true;
    }
};

// A memory area that takes bytes until it is full. put() reports whether the
// byte was taken; the expansion stops at the first one that is not, since
// every later byte would be dropped as well.
struct MemorySink {
    unsigned char *at;
    unsigned char *end;
    bool put(unsigned char byte)
    {
        if (at == end)
            return false;
        *at++ = byte;
        return true;
    }
    bool put(const unsigned char *bytes, int n)
    {
        const bool fits = n <= end - at;
        const auto taken = fits ? n : static_cast<int>(end - at);
        std::memcpy(at, bytes, static_cast<std::size_t>(taken));
        at += taken;
        return fits;
    }
};

// ---- the two runs -----------------------------------------------------------

template <Pick How, class Source, class Sink>
int pack(WorkArea &a, Source &in, Sink &out) noexcept
{
    // Every compression starts from the state of a fresh work area.
    reset_tree(a);
    std::memset(a.ring, ' ', START);
    std::memset(a.ring + START, 0, sizeof a.ring - START);

    int len = 0;
    for (int c; len < F && (c = in.next()) != -1; ++len)
        a.ring[START + len] = static_cast<unsigned char>(c);
    if (len == 0)
        return 0;

    unsigned char group[MAX_GROUP];
    int group_len = 1;
    unsigned mask = 1;
    group[0] = 0;
    int s = 0;
    int r = START;
    for (int i = 1; i <= F; ++i)
        insert<false, How>(a, r - i);
    Match match = insert<true, How>(a, r);
    do {
        if (match.length > len)
            match.length = len;
        if (match.length <= THRESHOLD) {
            match.length = 1;
            group[0] = static_cast<unsigned char>(group[0] | mask);
            group[group_len++] = a.ring[r];
        } else {
            group[group_len++] = static_cast<unsigned char>(match.position);
            group[group_len++] = static_cast<unsigned char>(((match.position >> 4) & 0xF0) |
                                                            (match.length - (THRESHOLD + 1)));
        }
        mask = (mask << 1) & 0xFF;
        if (mask == 0) {
            if (!out.put(group, group_len))
                return -1;
            group[0] = 0;
            group_len = 1;
            mask = 1;
        }

        // The window slides by n bytes, each followed by an insertion. Only
        // the last insertion's match is used, so the others skip finding it.
        const int n = match.length;
        const auto take = [&](int c) {
            remove(a, s);
            a.ring[s] = static_cast<unsigned char>(c);
            if (s < F - 1)
                a.ring[s + N] = static_cast<unsigned char>(c);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
        };
        int i = 0;
        int c = 0;
        for (; i < n - 1 && (c = in.next()) != -1; ++i) {
            take(c);
            insert<false, How>(a, r);
        }
        if (i == n - 1 && (c = in.next()) != -1) {
            take(c);
            match = insert<true, How>(a, r);
            ++i;
        }
        // The input has ended: the lookahead shrinks instead.
        for (; i < n; ++i) {
            remove(a, s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len <= 0)
                continue;
            if (i == n - 1)
                match = insert<true, How>(a, r);
            else
                insert<false, How>(a, r);
        }
    } while (len > 0);

    if (group_len > 1 && !out.put(group, group_len))
        return -1;
    return 0;
}

// ring needs N bytes. Every expansion starts from the window of a fresh work
// area, so a stream that copies bytes it has not written yet reads the same
// whatever an earlier run left there.
template <class Source, class Sink>
int unpack(unsigned char *ring, Source &in, Sink &out) noexcept
{
    std::memset(ring, ' ', START);
    std::memset(ring + START, 0, N - START);
    unsigned r = START;
    unsigned flags = 0;
    for (;;) {
        if (((flags >>= 1) & 0x100) == 0) {
            const int c = in.next();
            if (c == -1)
                return 0;
            flags = (static_cast<unsigned>(c) & 0xFF) | 0xFF00;
        }
        if (flags & 1) {
            const int c = in.next();
            if (c == -1)
                return 0;
            const auto byte = static_cast<unsigned char>(c);
            if (!out.put(byte))
                return -1;
            ring[r] = byte;
            r = (r + 1) & (N - 1);
        } else {
            const int b0 = in.next();
            if (b0 == -1)
                return 0;
            const int b1 = in.next();
            if (b1 == -1)
                return 0;
            const unsigned position = (static_cast<unsigned>(b0) & 0xFF) | ((static_cast<unsigned>(b1) & 0xF0) << 4);
            const unsigned last = position + (static_cast<unsigned>(b1) & 0x0F) + THRESHOLD;
            // Byte by byte: each byte reaches the ring only once the writer
            // took it, and a source that overlaps the write position repeats
            // the latest bytes.
            for (unsigned k = position; k <= last; ++k) {
                const unsigned char byte = ring[k & (N - 1)];
                if (!out.put(byte))
                    return -1;
                ring[r] = byte;
                r = (r + 1) & (N - 1);
            }
        }
    }
}

} // namespace

WorkArea *new_work_area(tw_lzss_reader rd, void *rctx, tw_lzss_writer wr, void *wctx) noexcept
{
    auto *a = static_cast<WorkArea *>(std::calloc(1, sizeof(WorkArea)));
    if (a == nullptr)
        return nullptr;
    a->reader = rd;
    a->reader_context = rctx;
    a->writer = wr;
    a->writer_context = wctx;
    reset_tree(*a);
    return a;
}

void free_work_area(WorkArea *area) noexcept
{
    std::free(area);
}

int pack_to_memory(WorkArea &area, const unsigned char *in, int n, unsigned char *out, int cap,
                   Pick how) noexcept
{
    MemorySource source{in, in + (n > 0 ? n : 0)};
    MemorySink sink{out, out + (cap > 0 ? cap : 0)};
    const int status = how == Pick::Plain ? pack<Pick::Plain>(area, source, sink)
                                          : pack<kFastestPick>(area, source, sink);
    if (status != 0)
        return -1;
    return static_cast<int>(sink.at - out);
}

int unpack_to_memory(const unsigned char *in, int n, unsigned char *out, int cap) noexcept
{
    unsigned char ring[N];
    MemorySource source{in, in + (n > 0 ? n : 0)};
    MemorySink sink{out, out + (cap > 0 ? cap : 0)};
    if (unpack(ring, source, sink) != 0)
        return -1;
    return static_cast<int>(sink.at - out);
}

} // namespace tw::lzss

using tw::lzss::WorkArea;

extern "C" TW_API void *TW_CALL x_LzssAlloc(tw_lzss_reader rd, void *rctx, tw_lzss_writer wr, void *wctx)
{
    return tw::lzss::new_work_area(rd, rctx, wr, wctx);
}

extern "C" TW_API void TW_CALL x_LzssFree(void *h)
{
    tw::lzss::free_work_area(static_cast<WorkArea *>(h));
}

extern "C" TW_API int TW_CALL x_LzssPack(void *h)
{
    auto &a = *static_cast<WorkArea *>(h);
    tw::lzss::CallbackSource source{a.reader, a.reader_context};
    tw::lzss::CallbackSink sink{a.writer, a.writer_context};
    return tw::lzss::pack<tw::lzss::kFastestPick>(a, source, sink);
}

extern "C" TW_API int TW_CALL x_LzssUnpack(void *h)
{
    auto &a = *static_cast<WorkArea *>(h);
    tw::lzss::CallbackSource source{a.reader, a.reader_context};
    tw::lzss::CallbackSink sink{a.writer, a.writer_context};
    return tw::lzss::unpack(a.ring, source, sink);
}
