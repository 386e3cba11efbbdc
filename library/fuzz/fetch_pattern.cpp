// SPDX-License-Identifier: MIT
// x_StrFetch on arbitrary texts and patterns. Input: one byte of switches
// (bit 0 the first-line flag, bit 1 no output buffer), then the text, a NUL
// and the pattern. Text and pattern sit in allocations of exactly their size,
// so a read past either is caught; the output gets the room the header asks
// for, so a write past that is caught too.
#include "toolwell.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A NUL-terminated copy in a block of exactly its size.
std::unique_ptr<char[]> exact_copy(const std::uint8_t *data, std::size_t size)
{
    std::unique_ptr<char[]> copy(new char[size + 1]);
    std::memcpy(copy.get(), data, size);
    copy[size] = '\0';
    return copy;
}

// The documented room: one byte, plus 416 bytes for each pair a capture can
// store; captures nest in at most 8 groups. Every "%" is counted as a capture.
std::size_t documented_room(const char *text, const char *pattern)
{
    const std::size_t captures = static_cast<std::size_t>(std::count(pattern, pattern + std::strlen(pattern), '%'));
    return 1 + captures * (8 * std::strlen(text) + 1) * 416;
}

constexpr std::size_t kMaxRoom = std::size_t{64} << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int switches = data[0];
    const auto *rest = data + 1;
    const std::size_t rest_size = size - 1;
    const auto *split = static_cast<const std::uint8_t *>(std::memchr(rest, 0, rest_size));
    const std::size_t text_size = split != nullptr ? static_cast<std::size_t>(split - rest) : rest_size;
    const std::size_t pattern_offset = split != nullptr ? text_size + 1 : rest_size;

    const auto text = exact_copy(rest, text_size);
    const auto pattern = exact_copy(rest + pattern_offset, rest_size - pattern_offset);
    const int first_line = switches & 1;

    const std::size_t room = documented_room(text.get(), pattern.get());
    if ((switches & 2) != 0 || room > kMaxRoom) {
        const int covered = x_StrFetch(text.get(), pattern.get(), first_line, nullptr);
        if (covered < 0 || static_cast<std::size_t>(covered) > std::strlen(text.get()))
            std::abort();
        return 0;
    }
    std::unique_ptr<char[]> out(new char[room]);
    out[0] = '\0'; // an empty pattern leaves the buffer as it is
    const int result = x_StrFetch(text.get(), pattern.get(), first_line, out.get());
    if (result != 0 && result != 1)
        std::abort();
    if (std::strlen(out.get()) >= room)
        std::abort();
    return 0;
}
