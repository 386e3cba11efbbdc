// SPDX-License-Identifier: MIT
// The alternatives of x_SQLExpr1's search entry: "A(B,K)D" reads as ABD and
// AKD, "10~20" as one range. sql.cpp writes them as the condition.
#pragma once

#include "toolwell.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace tw::sql {

// One text of an alternative: at most 255 bytes; bytes beyond are dropped.
struct Text {
    static constexpr std::size_t kMaxLength = 255;
    char bytes[kMaxLength + 1];
    std::size_t length;

    std::string_view view() const noexcept { return {bytes, length}; }
    void clear() noexcept { cut(0); }
    // Whether the text took the byte.
    bool push_back(char byte) noexcept
    {
        if (length == kMaxLength)
            return false;
        bytes[length] = byte;
        cut(length + 1);
        return true;
    }
    void append(std::string_view tail) noexcept
    {
        const std::size_t n = std::min(tail.size(), kMaxLength - length);
        std::memcpy(bytes + length, tail.data(), n);
        cut(length + n);
    }
    // head followed by tail; either may be this text itself.
    void assign_joined(const Text &head, const Text &tail) noexcept
    {
        const std::size_t kept = std::min(tail.length, kMaxLength - head.length); // of tail
        std::memmove(bytes + head.length, tail.bytes, kept);
        if (&head != this)
            std::memcpy(bytes, head.bytes, head.length);
        cut(head.length + kept);
    }

private:
    void cut(std::size_t new_length) noexcept
    {
        length = new_length;
        bytes[length] = '\0';
    }
};

// Where the entry's bytes go: the low text (a single value or a range's lower
// bound), the high text (a range's upper bound), or both.
constexpr int kToLow = 1;
constexpr int kToHigh = 2;

// One alternative of the condition. Zero-filled it is empty; a new one takes
// bytes in its low text (mode kToLow).
struct Alternative {
    Text low;
    Text high;
    int mode;           // kToLow and/or kToHigh; kToHigh makes it a range
    std::size_t prefix; // for a range built from a parenthesised part: the
                        // length of the low text when the part was combined in

    bool is_range() const noexcept { return (mode & kToHigh) != 0; }
    bool is_empty() const noexcept { return low.length == 0 && high.length == 0; }
};

// An alternative in the list that holds them.
struct AlternativeNode {
    tw_lk_node links;
    Alternative alternative;
};

inline AlternativeNode *as_node(void *node) noexcept { return static_cast<AlternativeNode *>(node); }
inline AlternativeNode *next(const AlternativeNode *a) noexcept { return as_node(a->links.fwd); }

// Parenthesised parts multiply the alternatives ("(a,b)(c,d)..." doubles them
// with every part), so the alternatives alive at once are limited; an entry
// that needs more is treated as memory running out.
constexpr int kMaxAlternatives = 4096;

// The alternatives of an entry in output order, empty ones left out.
class EntryAlternatives {
public:
    // Throws std::bad_alloc when memory runs out, also for an entry that needs
    // more than kMaxAlternatives alternatives at once.
    explicit EntryAlternatives(const char *entry);
    ~EntryAlternatives() { x_LkFree(&list_, nullptr); }
    EntryAlternatives(const EntryAlternatives &) = delete;
    EntryAlternatives &operator=(const EntryAlternatives &) = delete;

    // Null when the entry yields none.
    const AlternativeNode *first() const noexcept { return as_node(list_.first); }

private:
    tw_lk_head list_{};
};

} // namespace tw::sql
