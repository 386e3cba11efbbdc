// SPDX-License-Identifier: MIT
// Looking around in x_StrFetch's text without rescanning it.
//
// The walk's cursor only moves forward, but captures look ahead of it (labels,
// the next line, a column in another line), a group repeats them once per
// pass, and the walks of a name's sub-pattern start again behind the ones
// before. Lines, tokens and runs of spaces are found through Runs, which
// answers in any order without scanning a byte twice; the searches of each
// pattern element remember their last answer. So a whole fetch stays linear
// in the text's length.
#pragma once

#include "fetch_runs.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace tw::fetch {

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A token is a run of bytes above 0x20 other than the comma.
constexpr bool is_token_byte(unsigned char c) noexcept { return c > 0x20 && c != ','; }
constexpr bool is_line_byte(unsigned char c) noexcept { return c != '\n' && c != '\0'; }
constexpr bool is_space(unsigned char c) noexcept { return c == ' '; }

// The answer to "first position at or after `from` where something holds",
// kept for the stretch [from_, found_] of starts it answers (kNone: nothing
// from from_ on). A later start inside the stretch costs nothing; an earlier
// one scans only up to the stretch, as the walks of a sub-pattern do when
// each starts behind where the one before went.
class ForwardMemo {
public:
    // scan(from, limit): the first position in [from, limit) where it holds,
    // else `limit`; with limit kNone, wherever it first holds (or kNone).
    template <class Scan>
    std::size_t find(std::size_t from, Scan &&scan)
    {
        if (known_ && from >= from_ && (found_ == kNone || from <= found_))
            return found_;
        if (known_ && from < from_) {
            const std::size_t before = scan(from, from_);
            if (before != from_)
                found_ = before;
        } else {
            found_ = scan(from, kNone);
        }
        from_ = from;
        known_ = true;
        return found_;
    }

private:
    bool known_ = false;
    std::size_t from_ = 0;
    std::size_t found_ = 0;
};

// The text of one x_StrFetch call, shared by the walks of its sub-patterns.
class Text {
public:
    // `look_ups`: how many pattern elements remember answers (read_pattern).
    Text(const char *text, std::size_t look_ups)
        : bytes_(reinterpret_cast<const unsigned char *>(text)), lines_(bytes_), tokens_(bytes_), spaces_(bytes_),
          remembered_(look_ups)
    {
    }

    unsigned char operator[](std::size_t at) const noexcept { return bytes_[at]; }
    const char *chars(std::size_t at) const noexcept { return reinterpret_cast<const char *>(bytes_ + at); }

    // Length of the token starting at `at` (0 if none starts there), or `limit`
    // if it is longer.
    std::size_t token_length(std::size_t at, std::size_t limit = kNone) const noexcept
    {
        std::size_t n = 0;
        while (n < limit && is_token_byte(bytes_[at + n]))
            ++n;
        return n;
    }

    // Number of space bytes (32 only) at `at`, at most `limit`.
    std::size_t spaces(std::size_t at, std::size_t limit = kNone) const noexcept
    {
        std::size_t n = 0;
        while (n < limit && bytes_[at + n] == ' ')
            ++n;
        return n;
    }

    // `from` moved forward by `count` bytes, but never past the end.
    std::size_t advance(std::size_t from, std::size_t count) const noexcept
    {
        while (count-- > 0 && bytes_[from] != '\0')
            ++from;
        return from;
    }

    // First byte of the line holding `at`, and its end (the LF or NUL at or
    // after `at`).
    std::size_t line_start(std::size_t at) { return lines_.start(at); }
    std::size_t line_end(std::size_t at) { return lines_.end(at); }

    // Position just past the LF at `at`, or `at` itself at the end.
    std::size_t past_line_end(std::size_t at) const noexcept { return bytes_[at] == '\n' ? at + 1 : at; }

    // Start of the line after the one holding `at` (the end if there is none).
    std::size_t next_line(std::size_t at) { return past_line_end(line_end(at)); }

    // First byte of the token holding the token byte at `at`.
    std::size_t token_start(std::size_t at) { return tokens_.start(at); }

    // Number of space bytes at `at`, at most `limit`, in a column of a line
    // ahead of the cursor, where a wide column may cross a long run of them.
    std::size_t column_spaces(std::size_t at, std::size_t limit) { return std::min(spaces_.end(at) - at, limit); }

    // Where `needle` (NUL-free, not empty) next occurs at or after `from`, kNone
    // if nowhere; remembered under the asking element's number.
    std::size_t find(std::size_t look_up, std::string_view needle, std::size_t from);

    // Where the first of `target`, LF or NUL lies at or after `from`; remembered
    // the same way.
    std::size_t find_in_line(std::size_t look_up, unsigned char target, std::size_t from);

    // Bytes that the look-ups ahead of the cursor have read, for the tests
    // that hold a fetch's work to its text. (A search that finds nothing
    // counts nothing; each element makes at most one such scan.)
    std::size_t bytes_looked_at() const noexcept
    {
        return lines_.bytes_read() + tokens_.bytes_read() + spaces_.bytes_read() + searched_;
    }

private:
    const unsigned char *bytes_;
    Runs<is_line_byte> lines_;
    Runs<is_token_byte> tokens_;
    Runs<is_space> spaces_;
    std::vector<ForwardMemo> remembered_;
    std::size_t searched_ = 0;
};

} // namespace tw::fetch
