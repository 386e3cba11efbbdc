// SPDX-License-Identifier: MIT
// Numbers in package text, through std::to_chars and std::from_chars, which
// never consult the locale (printf and strtod do).
#include "package_numbers.h"

#include "internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tw::packages {

namespace {

// Whether a decimal number that from_chars found out of range (digits, an
// optional point, an optional exponent; not zero) is too large for a double
// rather than too small: its first significant digit stands left of the point
// once the exponent has moved it.
bool too_large(const char *first, const char *last) noexcept
{
    const char *exponent_mark = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
    const char *point = std::find(first, exponent_mark, '.');
    const char *significant = std::find_if(first, exponent_mark, [](char c) { return c >= '1' && c <= '9'; });
    // The place of that digit: 1 for the units, 0 for tenths, -1 for hundredths.
    const long long place = significant < point ? point - significant : point + 1 - significant;

    long long exponent = 0;
    const char *p = exponent_mark == last ? last : exponent_mark + 1;
    const bool negative = p < last && *p == '-';
    if (p < last && (*p == '-' || *p == '+'))
        ++p;
    for (; p < last; ++p) // far beyond any double's range once it saturates
        exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000LL);
    return place + (negative ? -exponent : exponent) > 0;
}

} // namespace

std::size_t format_fixed(char *out, double value, int width, int decimals, bool zero_fill) noexcept
{
    char digits[kFixedTextSize];
    const char *end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    const auto field = static_cast<std::size_t>(width < 0 ? -width : width);
    const std::size_t padding = field > length ? field - length : 0;

    // The padding goes behind the text (left-aligned), between the sign and
    // the digits (zeros), or in front of the text (spaces).
    const bool left = width < 0;
    const bool zeros = !left && zero_fill && std::isfinite(value);
    const std::size_t split = left ? length : zeros && digits[0] == '-' ? 1 : 0;
    std::memcpy(out, digits, split);
    std::memset(out + split, zeros ? '0' : ' ', padding);
    std::memcpy(out + split + padding, digits + split, length - split);
    out[length + padding] = '\0';
    return length + padding;
}

double parse_decimal(const char *text) noexcept
{
    const char *p = text;
    while (tw::is_blank(static_cast<unsigned char>(*p)))
        ++p;
    // from_chars takes a "-" but no "+", so the sign is read here.
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (*p == '-')
        return 0.0;

    const char *end = p + std::strlen(p);
    double value = 0.0;
    const auto [last, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (error == std::errc::invalid_argument)
        return 0.0;
    if (error == std::errc::result_out_of_range)
        value = too_large(p, last) ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

int parse_int(const char *text) noexcept
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (tw::is_blank(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + (*p - '0');
    return static_cast<int>(negative ? 0u - value : value);
}

} // namespace tw::packages
