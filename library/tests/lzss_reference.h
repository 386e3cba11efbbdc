// SPDX-License-Identifier: MIT
// The classic tree-based LZSS coder, written step by step as the stream format
// defines it, over memory: the oracle the library's optimised coder must match
// byte for byte. Test and benchmark code only.
#pragma once

#include <cstdint>
#include <vector>

namespace lzss_reference {

// Ring size; positions wrap with & (N - 1), so it must stay a power of two, and a match stores its
// position in 8 + 4 bits.
constexpr int N = 4096;      // window
// Lookahead length and longest match; a match stores length - 3 in four bits, so lengths run from
// 3 to 18.
constexpr int F = 18;        // longest match
constexpr int THRESHOLD = 2; // longest run sent as literals
// Empty link; it is also an index of lson_ and dad_, so writes through an empty child link land in
// their spare last entry.
constexpr int NIL = N;       // empty link

// Holds the ring, binary search trees of window strings keyed by their first byte, and the last
// match insert() found.
class Coder {
public:
    // A fresh work area: ring zero-filled, every tree empty.
    Coder()
    {
        // Entries N + 1 to N + 256 of rson_ are the tree roots, one per first byte; only their
        // right link is used.
        for (int i = N + 1; i <= N + 256; ++i)
            rson_[i] = NIL;
        // A dad_ of NIL marks a position as in no tree, which makes remove() skip it.
        for (int i = 0; i < N; ++i)
            dad_[i] = NIL;
    }

    std::vector<unsigned char> pack(const std::vector<unsigned char> &in)
    {
        std::vector<unsigned char> out;
        std::size_t next = 0;
        pack([&]() -> int { return next < in.size() ? in[next++] : -1; },
             [&](unsigned char byte) { out.push_back(byte); });
        return out;
    }

    std::vector<unsigned char> unpack(const std::vector<unsigned char> &in)
    {
        std::vector<unsigned char> out;
        std::size_t next = 0;
        unpack([&]() -> int { return next < in.size() ? in[next++] : -1; },
               [&](unsigned char byte) { out.push_back(byte); });
        return out;
    }

    // Compresses the bytes read() gives until it returns -1, handing the
    // stream to write() byte by byte.
    template <class Read, class Write>
    void pack(Read read, Write write)
    {

        // A flag byte plus eight items of at most two bytes each.
        unsigned char group[17];
        int group_len = 1;
        // mask picks the flag bit of the next item; a set bit marks a literal.
        unsigned mask = 1;
        group[0] = 0;
        int s = 0;
        // r is where the lookahead starts and s the oldest string, replaced by the next byte read;
        // the first N - F ring bytes are spaces, so early text can match them.
        int r = N - F;
        for (int i = 0; i < r; ++i)
            ring_[i] = ' ';
        int len = 0;
        for (int c; len < F && (c = read()) != -1; ++len)
            ring_[r + len] = static_cast<unsigned char>(c);
        if (len == 0)
            return;
        // Inserting the F strings before r lets leading spaces match into the space-filled window;
        // only the final insert(r) leaves the match used below.
        for (int i = 1; i <= F; ++i)
            insert(r - i);
        insert(r);
        do {
            // Near the end the lookahead holds fewer than F real bytes, and insert() compared
            // stale bytes past them.
            if (match_length_ > len)
                match_length_ = len;
            // Short matches cost as much as literals, so one literal is sent and the window
            // advances one byte.
            if (match_length_ <= THRESHOLD) {
                match_length_ = 1;
                group[0] = static_cast<unsigned char>(group[0] | mask);
                group[group_len++] = ring_[r];
            } else {
                // Position 300 (0x12C), length 5 gives bytes 0x2C and 0x12: the top four position
                // bits over length - 3.
                group[group_len++] = static_cast<unsigned char>(match_position_);
                group[group_len++] = static_cast<unsigned char>(((match_position_ >> 4) & 0xF0) |
                                                                (match_length_ - (THRESHOLD + 1)));
            }
            // After the eighth item the mask shifts out to zero and the full group is written.
            mask = (mask << 1) & 0xFF;
            if (mask == 0) {
                for (int i = 0; i < group_len; ++i)
                    write(group[i]);
                group[0] = 0;
                group_len = 1;
                mask = 1;
            }
            // Kept aside because each insert() below overwrites match_length_.
            const int n = match_length_;
            int i = 0;
            // Each new byte retires the string at s and enters the one at r; the last insert(r)
            // finds the match for the next step.
            for (int c; i < n && (c = read()) != -1; ++i) {
                remove(s);
                ring_[s] = static_cast<unsigned char>(c);
                // The first F - 1 bytes are mirrored past the end so insert() can compare F bytes
                // without wrapping.
                if (s < F - 1)
                    ring_[s + N] = static_cast<unsigned char>(c);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                insert(r);
            }
            // Once input ends the window still advances the rest of the step, shrinking the
            // lookahead; nothing is inserted once it is empty.
            while (i++ < n) {
                remove(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len)
                    insert(r);
            }
        } while (len > 0);
        // A part-filled last group goes out with its unused flag bits clear.
        if (group_len > 1)
            for (int i = 0; i < group_len; ++i)
                write(group[i]);
    }

    // Expands the stream read() gives until it returns -1, handing the bytes
    // to write().
    template <class Read, class Write>
    void unpack(Read read, Write write)
    {
        // Only the first N - F bytes are reset; the last F keep what they held, zero in a fresh
        // Coder.
        for (int i = 0; i < N - F; ++i)
            ring_[i] = ' ';
        int r = N - F;
        unsigned flags = 0;
        for (;;) {
            int c;
            // The 0xFF00 high byte counts items: after eight shifts bit 8 is clear and a new flag
            // byte is read.
            if (((flags >>= 1) & 256) == 0) {
                // A stream cut anywhere stops here or below, dropping a half-read item.
                if ((c = read()) == -1)
                    break;
                flags = static_cast<unsigned>(c) | 0xFF00;
            }
            if (flags & 1) {
                if ((c = read()) == -1)
                    break;
                write(static_cast<unsigned char>(c));
                ring_[r++] = static_cast<unsigned char>(c);
                r &= N - 1;
            } else {
                int i, j;
                if ((i = read()) == -1)
                    break;
                if ((j = read()) == -1)
                    break;
                // With second byte 0x12, i gains 0x100 and j becomes 4, so the loop copies 5
                // bytes.
                i |= (j & 0xF0) << 4;
                j = (j & 0x0F) + THRESHOLD;
                // Each byte is stored before the next is read, so a source overlapping r repeats
                // bytes just written.
                for (int k = 0; k <= j; ++k) {
                    c = ring_[(i + k) & (N - 1)];
                    write(static_cast<unsigned char>(c));
                    ring_[r++] = static_cast<unsigned char>(c);
                    r &= N - 1;
                }
            }
        }
    }

private:
    // Enters the string at r into the tree for its first byte, leaving the longest match met on
    // the way in match_position_ and match_length_.
    void insert(int r)
    {
        // Starting at 1 sends the first step to the root's right link.
        int cmp = 1;
        const unsigned char *key = &ring_[r];
        int p = N + 1 + key[0];
        rson_[r] = lson_[r] = NIL;
        match_length_ = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson_[p] != NIL) {
                    p = rson_[p];
                } else {
                    rson_[p] = static_cast<std::int16_t>(r);
                    dad_[r] = static_cast<std::int16_t>(p);
                    return;
                }
            } else {
                if (lson_[p] != NIL) {
                    p = lson_[p];
                } else {
                    lson_[p] = static_cast<std::int16_t>(r);
                    dad_[r] = static_cast<std::int16_t>(p);
                    return;
                }
            }
            int i;
            // Byte 0 is equal in every node of this tree, so comparison starts at 1.
            for (i = 1; i < F; ++i)
                if ((cmp = key[i] - ring_[p + i]) != 0)
                    break;
            if (i > match_length_) {
                match_position_ = p;
                if ((match_length_ = i) >= F)
                    break;
            }
        }
        // A full F-byte match: r takes p's place and links, and p leaves the tree, so a later
        // remove(p) does nothing.
        dad_[r] = dad_[p];
        lson_[r] = lson_[p];
        rson_[r] = rson_[p];
        dad_[lson_[p]] = static_cast<std::int16_t>(r);
        dad_[rson_[p]] = static_cast<std::int16_t>(r);
        if (rson_[dad_[p]] == p)
            rson_[dad_[p]] = static_cast<std::int16_t>(r);
        else
            lson_[dad_[p]] = static_cast<std::int16_t>(r);
        dad_[p] = NIL;
    }

    // Takes the string at p out of its tree; a node with two children is replaced by the rightmost
    // node of its left subtree.
    void remove(int p)
    {
        if (dad_[p] == NIL)
            return;
        int q;
        if (rson_[p] == NIL) {
            q = lson_[p];
        } else if (lson_[p] == NIL) {
            q = rson_[p];
        } else {
            q = lson_[p];
            // If the left child has no right child it replaces p directly; otherwise the rightmost
            // node is first unhooked and its left subtree moved up.
            if (rson_[q] != NIL) {
                do {
                    q = rson_[q];
                } while (rson_[q] != NIL);
                rson_[dad_[q]] = lson_[q];
                dad_[lson_[q]] = dad_[q];
                lson_[q] = lson_[p];
                dad_[lson_[p]] = static_cast<std::int16_t>(q);
            }
            rson_[q] = rson_[p];
            dad_[rson_[p]] = static_cast<std::int16_t>(q);
        }
        dad_[q] = dad_[p];
        if (rson_[dad_[p]] == p)
            rson_[dad_[p]] = static_cast<std::int16_t>(q);
        else
            lson_[dad_[p]] = static_cast<std::int16_t>(q);
        dad_[p] = NIL;
    }

    // The F - 1 extra bytes mirror the start for comparisons past position N - 1.
    unsigned char ring_[N + F - 1] = {};
    int match_position_ = 0;
    int match_length_ = 0;
    std::int16_t lson_[N + 1] = {};
    std::int16_t rson_[N + 257] = {};
    std::int16_t dad_[N + 1] = {};
};

// One compression with a fresh work area.
inline std::vector<unsigned char> pack(const std::vector<unsigned char> &in)
{
    // Each call gets a zero-filled Coder, so no earlier run's state carries over.
    return Coder().pack(in);
}

inline std::vector<unsigned char> unpack(const std::vector<unsigned char> &in)
{
    return Coder().unpack(in);
}

} // namespace lzss_reference
