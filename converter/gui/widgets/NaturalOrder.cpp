// SPDX-License-Identifier: MIT
#include "NaturalOrder.h"

#include <algorithm>

namespace {

// Compares the runs of digits starting at `l` and `r` by value (leading zeros
// ignored) and moves both past them.
int compareNumbers(const QString &left, qsizetype &l, const QString &right, qsizetype &r)
{
    auto skipZeros = [](const QString &text, qsizetype &at) {
        while (at < text.size() && text[at] == QLatin1Char('0'))
            ++at;
    };
    auto digitsEnd = [](const QString &text, qsizetype at) {
        while (at < text.size() && text[at].isDigit())
            ++at;
        return at;
    };
    skipZeros(left, l);
    skipZeros(right, r);
    const qsizetype leftEnd = digitsEnd(left, l);
    const qsizetype rightEnd = digitsEnd(right, r);
    // More significant digits make a larger number; equal lengths compare digit by digit.
    int order = (leftEnd - l > rightEnd - r) - (leftEnd - l < rightEnd - r);
    if (order == 0)
        order = QStringView(left).sliced(l, leftEnd - l).compare(QStringView(right).sliced(r, rightEnd - r));
    l = leftEnd;
    r = rightEnd;
    return order;
}

int compareNaturally(const QString &left, const QString &right)
{
    qsizetype l = 0;
    qsizetype r = 0;
    while (l < left.size() && r < right.size()) {
        if (left[l].isDigit() && right[r].isDigit()) {
            if (const int order = compareNumbers(left, l, right, r))
                return order;
            continue;
        }
        const QChar a = left[l].toCaseFolded();
        const QChar b = right[r].toCaseFolded();
        if (a != b)
            return a < b ? -1 : 1;
        ++l;
        ++r;
    }
    if (l < left.size() || r < right.size())
        return l < left.size() ? 1 : -1;
    // Names equal but for case or leading zeros still get a fixed order.
    return left.compare(right);
}

} // namespace

bool naturallyBefore(const QString &left, const QString &right)
{
    return compareNaturally(left, right) < 0;
}

void sortNaturally(QStringList &names)
{
    std::sort(names.begin(), names.end(), naturallyBefore);
}
