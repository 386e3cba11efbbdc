// Looking around in x_StrFetch's text without rescanning it.
//
// The walk's cursor only moves forward, but captures look ahead of it (labels,
// the next line, a column in another line) and a group repeats them once per
// pass. Each such look-up remembers its last answer, so asking again from a
// later position costs only the bytes not seen before: a whole fetch stays
// linear in the text's length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace tw::fetch {

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A token is a run of bytes above 0x20 other than the comma.
constexpr bool is_token_byte(unsigned char c) noexcept { return c > 0x20 && c != ','; }

// The answer to "first position at or after `from` where something holds",
// reused for every later question whose start lies between `from` and that
// answer (kNone: nothing from `from` on).
class ForwardMemo {
public:
    template <class Scan>
    std::size_t find(std::size_t from, Scan &&scan)
    {
        if (known_ && from >= from_ && (found_ == kNone || from <= found_))
            return found_;
        found_ = scan(from);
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
        : bytes_(reinterpret_cast<const unsigned char *>(text)), remembered_(look_ups)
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

    // First LF or NUL at or after `from`, scanning afresh.
    std::size_t line_end(std::size_t from) const noexcept
    {
        while (bytes_[from] != '\n' && bytes_[from] != '\0')
            ++from;
        return from;
    }

    // Position just past the LF at `at`, or `at` itself at the end.
    std::size_t past_line_end(std::size_t at) const noexcept { return bytes_[at] == '\n' ? at + 1 : at; }

    // Start of the line after the one holding `at` (the end if there is none),
    // as seen from the cursor.
    std::size_t next_line(std::size_t at);

    // End (LF or NUL) of the line starting at `start`, where column values are read.
    std::size_t value_line_end(std::size_t start);

    // First byte of the line holding `at`; for the cursor and for value positions.
    std::size_t cursor_line_start(std::size_t at) noexcept { return cursor_line_.start(bytes_, at); }
    std::size_t value_line_start(std::size_t at) noexcept { return value_line_.start(bytes_, at); }

    // First byte of the token holding the token byte at `at`.
    std::size_t token_start(std::size_t at) noexcept;

    // Number of space bytes at `at`, at most `limit`, in a column of a line
    // ahead of the cursor. A group's captures read the same line again on
    // every pass, and a wide column over a run of blanks would count the
    // run each time: the last run is remembered.
    std::size_t column_spaces(std::size_t at, std::size_t limit) noexcept
    {
        return std::min(column_spaces_.length(bytes_, at), limit);
    }

    // Where `needle` (NUL-free, not empty) next occurs at or after `from`, kNone
    // if nowhere; remembered under the asking element's number.
    std::size_t find(std::size_t look_up, std::string_view needle, std::size_t from);

    // Where the first of `target`, LF or NUL lies at or after `from`; remembered
    // the same way.
    std::size_t find_in_line(std::size_t look_up, unsigned char target, std::size_t from);

private:
    // Remembers the last run of space bytes: asked again from inside it, the
    // answer costs nothing.
    class SpaceRun {
    public:
        std::size_t length(const unsigned char *bytes, std::size_t at) noexcept
        {
            if (!known_ || at < from_ || at > end_) {
                end_ = at;
                while (bytes[end_] == ' ')
                    ++end_;
                from_ = at;
                known_ = true;
            }
            return end_ - at;
        }

    private:
        bool known_ = false;
        std::size_t from_ = 0;
        std::size_t end_ = 0; // [from_, end_) are spaces, end_ is not
    };

    // Remembers the start of a line and how far it is known to reach.
    class LineStart {
    public:
        std::size_t start(const unsigned char *bytes, std::size_t at) noexcept;

    private:
        bool known_ = false;
        std::size_t start_ = 0;
        std::size_t upto_ = 0; // no LF in [start_, upto_)
    };

    const unsigned char *bytes_;
    ForwardMemo cursor_line_end_;
    ForwardMemo value_line_end_;
    LineStart cursor_line_;
    LineStart value_line_;
    std::size_t token_lo_ = 0, token_hi_ = 0; // [lo, hi) are token bytes; lo starts the token
    SpaceRun column_spaces_;
    std::vector<ForwardMemo> remembered_;
};

} // namespace tw::fetch
