// SPDX-License-Identifier: MIT
#include "FramePeriod.h"

#include "FrontEndRules.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace {

std::optional<std::int32_t> readInteger(const QString &text)
{
    QByteArray digits = text.toUtf8();
    qsizetype start = 0;
    // Only spaces are skipped; a tab makes the text not an integer.
    while (start < digits.size() && digits[start] == ' ')
        ++start;
    // from_chars takes a minus sign but no plus sign.
    if (start < digits.size() && digits[start] == '+' && start + 1 < digits.size() && digits[start + 1] != '-')
        ++start;
    const char *first = digits.constData() + start;
    const char *last = digits.constData() + digits.size();
    std::int32_t value = 0;
    // from_chars fails on empty text and on a value outside int32. "end != last" rejects anything
    // after the digits, such as "25 " or "25fps". "+-5" keeps its '+' and fails here.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

} // namespace

FramePeriod framePeriodFromText(const QString &text)
{
    const std::optional<std::int32_t> rate = readInteger(text);
    if (!rate)
        return {FramePeriod::Problem::notAnInteger};
    // Zero is tested before the range, so "0" reports division by zero rather than out of range.
    if (*rate == 0)
        return {FramePeriod::Problem::divisionByZero};
    if (!IsFrameRateInRange(*rate))
        return {FramePeriod::Problem::outOfRange};
    return {FramePeriod::Problem::none, FramePeriodOfRate(*rate)};
}
