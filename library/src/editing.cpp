// SPDX-License-Identifier: MIT
// Padding, trimming and editing of NUL-terminated strings in the caller's
// buffer. None of these takes a size: the header states the room each needs.
#include "internal.h"

#include <cstring>

namespace {

using tw::is_blank;

// x_StrFormat reads its source in units: runs of single-byte characters and
// double-byte characters (two bytes from 0xA1 up).
constexpr bool is_dropped(unsigned char c) noexcept { return c >= 0x01 && c <= 0x20; }
constexpr bool is_high(unsigned char c) noexcept { return c >= 0xA1; }

// Copies src into out without the dropped bytes (src may be out) and returns
// the number of units; *length receives the compacted length.
int compact_units(char *out, const char *src, std::size_t *length) noexcept
{
    int units = 0;
    bool previous_single = false;
    bool open_pair = false; // the previous kept byte began a double-byte character
    std::size_t n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(src); *p; ++p) {
        const unsigned char c = *p;
        if (is_dropped(c))
            continue;
        if (is_high(c)) {
            if (open_pair) {
                open_pair = false;
            } else {
                ++units;
                open_pair = true;
            }
            previous_single = false;
        } else {
            if (!previous_single)
                ++units;
            previous_single = true;
            open_pair = false;
        }
        out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
    *length = n;
    return units;
}

// Start of the unit that ends at index last of the compacted text. Pairs of
// high bytes are matched from the end.
std::size_t unit_start(const unsigned char *text, std::size_t last) noexcept
{
    if (is_high(text[last]))
        return (last > 0 && is_high(text[last - 1])) ? last - 1 : last;
    std::size_t first = last;
    while (first > 0 && !is_high(text[first - 1]))
        --first;
    return first;
}

} // namespace

extern "C" {

TW_API char *TW_CALL x_Replicate(char *out, const char *pattern, int count)
{
    const std::size_t k = std::strlen(pattern);
    char *p = out;
    for (int i = 0; i < count && k > 0; ++i, p += k)
        std::memcpy(p, pattern, k);
    *p = '\0';
    return out;
}

TW_API char *TW_CALL x_StrFormat(char *out, int width, const char *src)
{
    std::size_t n = 0;
    const int units = compact_units(out, src, &n);
    if (units == 0)
        return x_Space(out, width);
    if (width <= 0 || n >= static_cast<std::size_t>(width))
        return out;

    // Widen the gaps while the spread text stays under three fifths of the
    // field; two units are always centred with equal margins.
    const int w = width;
    const int gaps = units - 1;
    int spaces = 0;
    int spread = static_cast<int>(n);
    const int limit = (3 * w) / 5;
    while (gaps > 0 && spread + gaps < limit) {
        spread += gaps;
        ++spaces;
    }
    if (gaps == 1) {
        if (spaces == 0 && spread != w) {
            ++spread;
            spaces = 1;
        }
        if ((w - spread) % 2 != 0) {
            ++spread;
            ++spaces;
        }
    }
    const int left = (w - spread) / 2;

    // Lay out right to left, so that every byte is read before the layout
    // reaches its place (the compacted text sits at the start of out).
    auto *text = reinterpret_cast<unsigned char *>(out);
    int put = w;
    text[put] = '\0';
    const int right = w - left - spread;
    for (int i = 0; i < right; ++i)
        text[--put] = ' ';
    std::size_t end = n;
    while (end > 0) {
        const std::size_t first = unit_start(text, end - 1);
        for (std::size_t i = end; i > first && put > 0; --i)
            text[--put] = text[i - 1];
        end = first;
        if (end > 0)
            for (int i = 0; i < spaces && put > 0; ++i)
                text[--put] = ' ';
    }
    while (put > 0)
        text[--put] = ' ';
    return out;
}

TW_API int TW_CALL x_IsSpaceStr(const char *s)
{
    for (auto *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
        if (!is_blank(*p))
            return 0;
    return 1;
}

TW_API char *TW_CALL x_Space(char *buf, int count)
{
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::memset(buf, ' ', n);
    buf[n] = '\0';
    return buf;
}

TW_API char *TW_CALL x_SpaceExt(char *buf, int length)
{
    if (length < 0)
        return buf;
    const auto target = static_cast<std::size_t>(length);
    buf[target] = '\0';
    const std::size_t current = std::strlen(buf);
    std::memset(buf + current, ' ', target - current);
    return buf;
}

TW_API char *TW_CALL x_Trim(char *s)
{
    std::size_t n = std::strlen(s);
    while (n > 0 && is_blank(static_cast<unsigned char>(s[n - 1])))
        s[--n] = '\0';
    return s;
}

TW_API char *TW_CALL x_LTrim(char *s)
{
    std::size_t lead = 0;
    while (s[lead] != '\0' && is_blank(static_cast<unsigned char>(s[lead])))
        ++lead;
    if (lead > 0)
        std::memmove(s, s + lead, std::strlen(s + lead) + 1);
    return s;
}

TW_API char *TW_CALL x_TrimAll(char *s)
{
    return x_LTrim(x_Trim(s));
}

TW_API void TW_CALL x_StrDelete(char *s, int pos, int count)
{
    const long long length = static_cast<long long>(std::strlen(s));
    if (pos < 1 || pos > length || count <= 0)
        return;
    long long n = count;
    if (pos + n - 1 > length)
        n = length - pos + 1;
    char *at = s + (pos - 1);
    std::memmove(at, at + n, static_cast<std::size_t>(length - (pos - 1) - n + 1));
}

TW_API void TW_CALL x_StrInsert(char *s, const char *ins, int pos)
{
    const std::size_t length = std::strlen(s);
    if (pos < 1 || static_cast<std::size_t>(pos) > length + 1)
        return;
    const std::size_t k = std::strlen(ins);
    char *at = s + (pos - 1);
    std::memmove(at + k, at, length - (pos - 1) + 1);
    std::memcpy(at, ins, k);
}

} // extern "C"
