// SPDX-License-Identifier: MIT
// Numbers in package text. Packages are stored and sent as text, so their
// numbers are written and read the same way whatever locale the process runs
// under: the decimal separator is always a point, never the locale's comma.
#pragma once

#include <cstddef>
#include <limits>

namespace tw::packages {

// Widths and decimals of written numbers stay within this many characters.
inline constexpr int kMaxNumberWidth = 27;

// Room for any double in fixed notation with up to kMaxNumberWidth decimals,
// and the terminator: a sign, every integer digit, the point, the decimals.
inline constexpr std::size_t kFixedTextSize =
    1 + std::numeric_limits<double>::max_exponent10 + 1 + 1 + kMaxNumberWidth + 1;

// The text of printf's "%<width>.<decimals>f" in the C locale ("%0<width>...",
// zeros after the sign, when zero_fill is set and the value is finite): at
// least |width| characters, left-aligned for a negative width. width lies
// within -kMaxNumberWidth..kMaxNumberWidth and decimals within
// 0..kMaxNumberWidth. Writes the text and a NUL into out, which holds
// kFixedTextSize bytes; returns the text's length.
std::size_t format_fixed(char *out, double value, int width, int decimals, bool zero_fill) noexcept;

// strtod in the C locale, for decimal texts: leading blanks, an optional sign,
// then the longest decimal number (digits with an optional point and an
// optional exponent), "inf", "infinity" or "nan". 0 when there is none; a
// number too large for a double gives an infinity, one too small a zero.
double parse_decimal(const char *text) noexcept;

// Leading blanks, an optional sign, decimal digits up to the first other
// byte; 0 when there are none. Values out of range wrap modulo 2^32.
int parse_int(const char *text) noexcept;

} // namespace tw::packages
