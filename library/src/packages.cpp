// SPDX-License-Identifier: MIT
// Tagged-field packages: fields of a marker "^", two tag bytes and an escaped
// value, laid end to end in one caller string. Every package sits in a buffer
// of M bytes, M being the process-wide maximum: writing calls never touch byte
// M or beyond, and no call looks past the first M - 1 characters of a package.
// A merge's source is no package of ours but the caller's text: it is read
// whole, up to its terminator.
#include "internal.h"
#include "package_numbers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr char kMarker = '^';
constexpr char kEscape = '&';
constexpr std::size_t kHeader = 3; // marker and tag
constexpr auto npos = std::string_view::npos;

// M, terminator included. Relaxed: a change made while other threads work on
// packages reaches them at some later point, as callers are told.
std::atomic<int> g_max_length{1024};

int max_length() noexcept { return g_max_length.load(std::memory_order_relaxed); }

// How many characters of pkg a call looks at: up to the terminator, at most
// M - 1, so a text without a terminator within M is never read beyond it.
std::size_t visible_length(const char *pkg, int max) noexcept
{
    return max > 1 ? strnlen(pkg, static_cast<std::size_t>(max) - 1) : 0;
}

std::string_view visible(const char *pkg, int max) noexcept { return {pkg, visible_length(pkg, max)}; }

// The length of pkg ready for a writing call: a text that runs on past M - 1
// characters (M was lowered after it was built) is cut there. Empty when M
// leaves no room even for a terminator, so that nothing may be written.
std::optional<std::size_t> writable_length(char *pkg, int max) noexcept
{
    if (max < 1)
        return std::nullopt;
    const std::size_t length = visible_length(pkg, max);
    if (pkg[length] != '\0')
        pkg[length] = '\0';
    return length;
}

// A tag is the first two bytes of its argument. With NUL or a marker among
// them it names no field: such a field could not be stored or found intact.
bool valid_tag(const char *tag) noexcept
{
    return tag[0] != '\0' && tag[0] != kMarker && tag[1] != '\0' && tag[1] != kMarker;
}

// Where the first field with the tag begins, or npos.
std::size_t find_field(std::string_view text, const char *tag) noexcept
{
    const char key[kHeader] = {kMarker, tag[0], tag[1]};
    return text.find(std::string_view(key, kHeader));
}

// Where the field that begins at start ends: at the next marker or the end.
std::size_t field_end(std::string_view text, std::size_t start) noexcept
{
    return std::min(text.find(kMarker, start + 1), text.size());
}

// Removes the first field with the tag; returns the package's new length.
std::size_t delete_field(char *pkg, std::size_t length, const char *tag) noexcept
{
    const std::string_view text(pkg, length);
    const std::size_t start = find_field(text, tag);
    if (start == npos)
        return length;
    const std::size_t end = field_end(text, start);
    std::memmove(pkg + start, pkg + end, length - end + 1);
    return length - (end - start);
}

// Bytes that a value stores as escape pairs; 0 for a byte stored as it is.
char escape_code(unsigned char c, bool binary) noexcept
{
    switch (c) {
    case '\0': return binary ? '0' : 0;
    case kMarker: return '1';
    case kEscape: return '2';
    default: return 0;
    }
}

// Decodes the escaped value into out, at most limit bytes; returns how many.
// An escape at the very end of the value is dropped.
std::size_t decode_value(std::string_view value, char *out, std::size_t limit) noexcept
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < value.size() && n < limit; ++i) {
        if (value[i] != kEscape) {
            out[n++] = value[i];
            continue;
        }
        if (++i == value.size())
            break;
        switch (value[i]) {
        case '0': out[n++] = '\0'; break;
        case '1': out[n++] = kMarker; break;
        case '2': out[n++] = kEscape; break;
        default: out[n++] = value[i]; break;
        }
    }
    return n;
}

// pkgAddText's source: text up to its NUL and a limit, or exactly limit bytes.
struct Source {
    const unsigned char *bytes;
    std::size_t limit;
    bool binary;
};

Source source_for(const void *src, int count) noexcept
{
    const auto *bytes = static_cast<const unsigned char *>(src);
    if (count > 0)
        return {bytes, static_cast<std::size_t>(count), true};
    if (count < 0)
        return {bytes, static_cast<std::size_t>(-static_cast<long long>(count)), false};
    return {bytes, std::numeric_limits<std::size_t>::max(), false};
}

// Appends a field with the source's value, escaped into at most room value
// bytes (an escape pair that does not fit leaves its "&", which readers drop).
// Returns the package's new length.
std::size_t append_field(char *pkg, std::size_t length, const char *tag, Source source, long long room) noexcept
{
    char *out = pkg + length;
    *out++ = kMarker;
    *out++ = tag[0];
    *out++ = tag[1];
    for (std::size_t i = 0; i < source.limit && room > 0; ++i) {
        const unsigned char c = source.bytes[i];
        if (c == '\0' && !source.binary)
            break;
        const char code = escape_code(c, source.binary);
        if (code == 0) {
            *out++ = static_cast<char>(c);
            --room;
            continue;
        }
        *out++ = kEscape;
        if (--room > 0) {
            *out++ = code;
            --room;
        }
    }
    *out = '\0';
    return static_cast<std::size_t>(out - pkg);
}

// Calls visit(field) for the source's fields in order, from its first byte
// for as long as the next byte is a marker.
template <class Visit>
void for_each_field(std::string_view source, Visit &&visit)
{
    std::size_t start = 0;
    while (start < source.size() && source[start] == kMarker) {
        const std::size_t end = field_end(source, start);
        visit(source.substr(start, end - start));
        start = end;
    }
}

// pkgAddPkg (replace) and pkgAddPkgN (keep fields the package has).
int merge(char *pkg, const char *src, bool replace)
{
    const int max = max_length();
    const std::optional<std::size_t> start_length = writable_length(pkg, max);
    if (!start_length)
        return 0;
    std::size_t length = *start_length;
    // All of the source, also beyond M - 1 characters: its later fields,
    // deletions included, count as much as its first ones. A copy, so that a
    // source inside the package reads as it was.
    const std::string source(src);
    for_each_field(source, [&](std::string_view field) {
        if (field.size() < kHeader)
            return; // cut off inside its tag: names no field
        const char *tag = field.data() + 1;
        if (replace)
            length = delete_field(pkg, length, tag);
        else if (find_field({pkg, length}, tag) != npos)
            return;
        const long long room = static_cast<long long>(max) - static_cast<long long>(length) - 1;
        if (room <= 3 || field.size() <= kHeader)
            return; // an empty field only deletes
        const std::size_t taken = std::min(field.size(), static_cast<std::size_t>(room));
        std::memcpy(pkg + length, field.data(), taken);
        length += taken;
        pkg[length] = '\0';
    });
    return static_cast<int>(length);
}

using tw::packages::kMaxNumberWidth;

int clamp_width(int width) noexcept { return std::clamp(width, -kMaxNumberWidth, kMaxNumberWidth); }

// pkgOut reads at most this many value bytes.
constexpr std::size_t kOutValue = 512;
static_assert(kOutValue + 1 >= tw::packages::kFixedTextSize, "pkgOut reprints floats in the value's room");

// How pkgOut lays a value into its slot, by mode.
struct Layout {
    enum class Reprint { none, fixed_point, integer };
    enum class Align { left, right, right_low_digits };
    bool trimmed;
    Reprint reprint;
    bool fills; // when the text is shorter than the slot
    char fill;
    Align align;
};

Layout layout_for(unsigned char mode) noexcept
{
    using R = Layout::Reprint;
    using A = Layout::Align;
    switch (mode) {
    case '0': return {false, R::none, false, '\0', A::left};
    case '\0': return {true, R::none, false, '\0', A::left};
    case '%': return {false, R::none, true, ' ', A::left};
    case ' ': return {true, R::none, true, ' ', A::left};
    case 'S': return {true, R::none, true, ' ', A::right};
    case 'F': return {true, R::fixed_point, true, ' ', A::right};
    case 'f': return {true, R::fixed_point, true, '0', A::right};
    case 'I': return {true, R::integer, true, ' ', A::right_low_digits};
    case 'i': return {true, R::integer, true, '0', A::right_low_digits};
    default: return {true, R::none, true, '\0', A::left};
    }
}

} // namespace

extern "C" {

TW_API int TW_CALL pkgSetMaxLen(int max_len)
{
    g_max_length.store(max_len, std::memory_order_relaxed);
    return max_len;
}

TW_API char *TW_CALL pkgGetText(const char *pkg, const char *tag, char *buf, int *len)
{
    char *out = buf;
    std::size_t limit = 255;
    if (buf == nullptr) {
        out = tw::thread_block().result;
        limit = sizeof tw::ThreadBlock::result - 1;
    } else if (len != nullptr) {
        if (*len < 1) { // no room even for the terminator
            *len = 0;
            return buf;
        }
        limit = static_cast<std::size_t>(*len) - 1;
    }

    std::size_t n = 0;
    if (valid_tag(tag)) {
        const std::string_view text = visible(pkg, max_length());
        const std::size_t start = find_field(text, tag);
        if (start != npos)
            n = decode_value(text.substr(start + kHeader, field_end(text, start) - start - kHeader), out, limit);
    }
    out[n] = '\0';
    if (len != nullptr)
        *len = static_cast<int>(n);
    return out;
}

TW_API char *TW_CALL pkgGet(const char *pkg, const char *tag)
{
    return pkgGetText(pkg, tag, nullptr, nullptr);
}

TW_API int TW_CALL pkgGetInt(const char *pkg, const char *tag)
{
    char text[25];
    int length = sizeof text;
    return tw::packages::parse_int(pkgGetText(pkg, tag, text, &length));
}

TW_API double TW_CALL pkgGetFloat(const char *pkg, const char *tag)
{
    char text[25];
    int length = sizeof text;
    return tw::packages::parse_decimal(pkgGetText(pkg, tag, text, &length));
}

TW_API int TW_CALL pkgDeleteText(char *pkg, const char *tag)
{
    const std::optional<std::size_t> length = writable_length(pkg, max_length());
    if (!length)
        return 0;
    return static_cast<int>(valid_tag(tag) ? delete_field(pkg, *length, tag) : *length);
}

TW_API int TW_CALL pkgAddText(char *pkg, const char *tag, const void *src, int count)
{
    const int max = max_length();
    const std::optional<std::size_t> start_length = writable_length(pkg, max);
    if (!start_length)
        return 0;
    if (!valid_tag(tag))
        return static_cast<int>(*start_length);
    const std::size_t length = delete_field(pkg, *start_length, tag);

    const long long room = static_cast<long long>(max) - static_cast<long long>(length) - 4;
    const Source source = source_for(src, count);
    if (room <= 1 || (!source.binary && source.bytes[0] == '\0'))
        return static_cast<int>(length); // the old field is gone all the same
    return static_cast<int>(append_field(pkg, length, tag, source, room));
}

TW_API int TW_CALL pkgAddInt(char *pkg, const char *tag, int value, int width, int zero_fill)
{
    char text[kMaxNumberWidth + 1];
    if (width == 0)
        std::snprintf(text, sizeof text, "%d", value);
    else
        std::snprintf(text, sizeof text, zero_fill != 0 ? "%0*d" : "%*d", clamp_width(width), value);
    return pkgAddText(pkg, tag, text, 0);
}

TW_API int TW_CALL pkgAddFloat(char *pkg, const char *tag, double value, int width, int decimals, int zero_fill)
{
    char text[tw::packages::kFixedTextSize];
    tw::packages::format_fixed(text, value, clamp_width(width), std::clamp(decimals, 0, kMaxNumberWidth),
                               zero_fill != 0);
    return pkgAddText(pkg, tag, text, 0);
}

TW_API int TW_CALL pkgAddPkg(char *pkg, const char *src)
{
    return tw::guarded(-1, [&] { return merge(pkg, src, true); });
}

TW_API int TW_CALL pkgAddPkgN(char *pkg, const char *src)
{
    return tw::guarded(-1, [&] { return merge(pkg, src, false); });
}

TW_API void TW_CALL pkgOut(char *pkg, const char *tag, char *out, int width, int mode)
{
    const Layout layout = layout_for(static_cast<unsigned char>(mode));
    const bool nul_at_slot_end = width < 0;
    const auto slot = static_cast<std::size_t>(width < 0 ? -static_cast<long long>(width) - 1 : width);

    char text[kOutValue + 1];
    int fetched = sizeof text;
    pkgGetText(pkg, tag, text, &fetched);
    auto n = static_cast<std::size_t>(fetched); // NUL bytes of a binary value included
    if (layout.trimmed) {
        x_TrimAll(text);
        if (layout.reprint == Layout::Reprint::fixed_point)
            tw::packages::format_fixed(text, tw::packages::parse_decimal(text), 4, 2, false);
        else if (layout.reprint == Layout::Reprint::integer)
            std::snprintf(text, sizeof text, "%d", tw::packages::parse_int(text));
        n = std::strlen(text);
    }

    const bool shorter = slot > n;
    if (shorter && layout.fills)
        std::memset(out, layout.fill, slot);
    switch (layout.align) {
    case Layout::Align::left:
        std::memcpy(out, text, std::min(slot, n));
        break;
    case Layout::Align::right:
        if (shorter)
            std::memcpy(out + (slot - n), text, n);
        else
            std::memcpy(out, text, slot);
        break;
    case Layout::Align::right_low_digits:
        if (slot >= n)
            std::memcpy(out + (slot - n), text, n);
        else
            std::memcpy(out, text + (n - slot), slot);
        break;
    }
    if (!layout.fills && shorter)
        out[n] = '\0';
    else if (nul_at_slot_end)
        out[slot] = '\0';
}

} // extern "C"
