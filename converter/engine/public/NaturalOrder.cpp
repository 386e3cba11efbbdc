// SPDX-License-Identifier: MIT
#include "NaturalOrder.h"

#include <cstddef>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

unsigned char foldedCase(char c)
{
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// Compares the runs of digits starting at `l` and `r` by value (leading zeros
// ignored) and moves both past them.
int compareNumbers(std::string_view left, std::size_t &l, std::string_view right, std::size_t &r)
{
    const auto skipZeros = [](std::string_view text, std::size_t &at) {
        while (at < text.size() && text[at] == '0')
            ++at;
    };
    const auto digitsEnd = [](std::string_view text, std::size_t at) {
        while (at < text.size() && isDigit(text[at]))
            ++at;
        return at;
    };
    skipZeros(left, l);
    skipZeros(right, r);
    const std::size_t leftEnd = digitsEnd(left, l);
    const std::size_t rightEnd = digitsEnd(right, r);
    // More significant digits make a larger number; equal lengths compare digit by digit.
    int order = (leftEnd - l > rightEnd - r) - (leftEnd - l < rightEnd - r);
    if (order == 0)
        order = left.substr(l, leftEnd - l).compare(right.substr(r, rightEnd - r));
    l = leftEnd;
    r = rightEnd;
    return order;
}

int compareNaturally(std::string_view left, std::string_view right)
{
    std::size_t l = 0;
    std::size_t r = 0;
    while (l < left.size() && r < right.size()) {
        if (isDigit(left[l]) && isDigit(right[r])) {
            if (const int order = compareNumbers(left, l, right, r))
                return order;
            continue;
        }
        const unsigned char a = foldedCase(left[l]);
        const unsigned char b = foldedCase(right[r]);
        if (a != b)
            return a < b ? -1 : 1;
        ++l;
        ++r;
    }
    if (l < left.size() || r < right.size())
        return l < left.size() ? 1 : -1;
    // std::string_view compares its chars as unsigned, so this is byte order.
    return left.compare(right);
}

} // namespace

bool NaturallyBefore(std::string_view left, std::string_view right)
{
    return compareNaturally(left, right) < 0;
}
