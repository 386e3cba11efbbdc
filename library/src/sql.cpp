// SPDX-License-Identifier: MIT
// x_SQLExpr1: a search entry typed by a user ("A,B", "10~20", "X(1,2)Y",
// "AB%") becomes an SQL condition on one column. The entry is read into its
// alternatives (sql_alternatives.cpp), then each alternative is written as one
// parenthesised test. Whatever the entry holds, it only ever ends up inside
// numeric literals or single-quoted string literals, and the output never
// passes the caller's size.
#include "internal.h"
#include "sql_alternatives.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

using tw::sql::Alternative;
using tw::sql::EntryAlternatives;
using tw::sql::Text;

// Appends to the caller's buffer, never letting the text grow past max_length
// bytes; the text stays NUL-terminated. A failed write leaves it unchanged.
class BoundedText {
public:
    BoundedText(char *out, std::size_t max_length) noexcept : out_(out), max_(max_length) {}

    std::size_t length() const noexcept { return length_; }
    void set_limit(std::size_t max_length) noexcept { max_ = max_length; }
    void cut(std::size_t length) noexcept
    {
        length_ = length;
        out_[length_] = '\0';
    }

    bool put(std::string_view s) noexcept
    {
        if (!fits(s.size()))
            return false;
        std::memcpy(out_ + length_, s.data(), s.size());
        cut(length_ + s.size());
        return true;
    }
    bool put_repeated(char c, std::size_t count) noexcept
    {
        if (!fits(count))
            return false;
        std::memset(out_ + length_, c, count);
        cut(length_ + count);
        return true;
    }
    // Inserts an opening parenthesis before the byte at index at.
    bool insert_parenthesis(std::size_t at) noexcept
    {
        if (!fits(1))
            return false;
        x_StrInsert(out_, "(", static_cast<int>(at + 1));
        ++length_;
        return true;
    }

private:
    // The limit may drop below the length written so far.
    bool fits(std::size_t more) const noexcept { return length_ <= max_ && more <= max_ - length_; }

    char *out_;
    std::size_t max_;
    std::size_t length_ = 0;
};

// The longest decimal number at the start of text (after blanks): sign,
// digits, point, digits, exponent; no "inf", "nan" or hexadecimal forms.
// Beyond the double range it saturates to the largest finite value.
double read_decimal(std::string_view text)
{
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - from;
    };
    while (i < text.size() && tw::is_blank(static_cast<unsigned char>(text[i])))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const std::size_t number = i;
    const std::size_t integer_digits = digits();
    const std::size_t point = i;
    std::size_t fraction_digits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction_digits = digits();
    }
    if (integer_digits + fraction_digits == 0)
        return 0.0;
    const std::size_t mantissa_end = i;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        const bool negative_exponent = j < text.size() && text[j] == '-';
        if (j < text.size() && (text[j] == '-' || text[j] == '+'))
            ++j;
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            for (i = j; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
                exponent = std::min(exponent * 10 + (text[i] - '0'), 1000000L);
            if (negative_exponent)
                exponent = -exponent;
        }
    }

    double value = 0.0;
    if (std::from_chars(text.data() + number, text.data() + i, value).ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: which one follows from the
        // place of the first significant digit.
        const std::string_view mantissa = text.substr(number, mantissa_end - number);
        const std::size_t significant = mantissa.find_first_not_of("0.");
        const long magnitude = significant < point - number
                                   ? static_cast<long>(point - number - significant) + exponent
                                   : exponent - static_cast<long>(significant - (point - number) - 1);
        value = magnitude > 0 ? std::numeric_limits<double>::max() : 0.0;
    }
    return negative ? -value : value;
}

// The decimal integer at the start of text (after blanks), saturated to the
// 32-bit range.
int read_integer(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && tw::is_blank(static_cast<unsigned char>(text[i])))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Text inside a string literal: every single quote doubled.
bool put_quoted_body(BoundedText &out, std::string_view text) noexcept
{
    for (std::size_t from = 0;;) {
        const std::size_t quote = text.find('\'', from);
        if (quote == std::string_view::npos)
            return out.put(text.substr(from));
        if (!out.put(text.substr(from, quote + 1 - from)) || !out.put("'"))
            return false;
        from = quote + 1;
    }
}

// One value by the column's type: "F" two decimals, "I" an integer, anything
// else a string literal of the text up to its first "%".
bool put_value(BoundedText &out, int type, const Text &text)
{
    char number[400]; // the widest is the largest double in fixed notation
    std::to_chars_result printed{};
    if (type == 'F')
        printed = std::to_chars(number, number + sizeof number, read_decimal(text.view()),
                                std::chars_format::fixed, 2);
    else if (type == 'I')
        printed = std::to_chars(number, number + sizeof number, read_integer(text.view()));
    else
        return out.put("'") && put_quoted_body(out, text.view().substr(0, text.view().find('%'))) &&
               out.put("'");
    return out.put(std::string_view(number, static_cast<std::size_t>(printed.ptr - number)));
}

// A range: both bounds, or the one that is given.
bool put_range(BoundedText &out, std::string_view column, int type, const Alternative &a)
{
    if (a.low.length == 0)
        return out.put(column) && out.put("<=") && put_value(out, type, a.high);
    if (a.high.length == 0)
        return out.put(column) && out.put(">=") && put_value(out, type, a.low);
    return out.put(column) && out.put(" BETWEEN ") && put_value(out, type, a.low) &&
           out.put(" AND ") && put_value(out, type, a.high);
}

// A range that came from a parenthesised part with bytes behind it, as in
// "ABC(1~5)XY", also fixes the length and the tail: "... AND NAME LIKE
// '____XY'". The range and the LIKE test are wrapped together, so that the
// LIKE test restricts this alternative alone.
bool put_range_tail(BoundedText &out, std::size_t alternative_start, std::string_view column,
                    const Alternative &a)
{
    return out.insert_parenthesis(alternative_start) && out.put(") AND ") && out.put(column) &&
           out.put(" LIKE '") && out.put_repeated('_', a.prefix) &&
           put_quoted_body(out, a.low.view().substr(a.prefix)) && out.put("'");
}

// One alternative in parentheses.
bool put_alternative(BoundedText &out, std::string_view column, int type, const Alternative &a)
{
    const std::size_t start = out.length();
    if (!out.put("("))
        return false;
    bool written;
    if (a.is_range()) {
        written = put_range(out, column, type, a);
        if (written && type == 'S' && a.prefix > 0 && a.low.length > a.prefix)
            written = put_range_tail(out, start, column, a);
    } else if (type == 'S' && a.low.view().find('%') != std::string_view::npos) {
        written = out.put(column) && out.put(" LIKE '") && put_quoted_body(out, a.low.view()) &&
                  out.put("'");
    } else {
        written = out.put(column) && out.put("=") && put_value(out, type, a.low);
    }
    return written && out.put(")");
}

// Writes the alternatives as long as the text is shorter than size - 128
// bytes and the next alternative fits whole: "(A)" for one, "((A) OR (B))"
// for more. The text never needs more than size bytes with its NUL.
void write_condition(const EntryAlternatives &alternatives, std::string_view column, int type, char *out,
                     int size)
{
    constexpr int kMargin = 128;
    if (size <= kMargin)
        return;
    const auto room = static_cast<std::size_t>(size) - 1; // bytes before the NUL
    BoundedText text(out, room);
    int written = 0;
    for (const tw::sql::AlternativeNode *a = alternatives.first(); a != nullptr; a = next(a)) {
        if (text.length() >= static_cast<std::size_t>(size - kMargin))
            break;
        const std::size_t before = text.length();
        if (written > 0) // a second alternative brings the outer parentheses
            text.set_limit(room - 2);
        if ((written > 0 && !text.put(" OR ")) || !put_alternative(text, column, type, a->alternative)) {
            text.cut(before);
            break;
        }
        ++written;
    }

    const std::size_t length = text.length();
    if (written > 1) {
        x_StrInsert(out, "(", 1);
        std::memcpy(out + length + 1, ")", 2);
    } else if (written == 1) {
        // A single alternative goes without its own parentheses; the two
        // bytes this frees behind the text become spaces.
        std::memmove(out, out + 1, length - 2);
        out[length - 2] = '\0';
        out[length - 1] = ' ';
        out[length] = ' ';
    }
}

} // namespace

extern "C" {

TW_API int TW_CALL x_SQLExpr1(const char *column, int type, const char *entry, char *out, int size)
{
    if (size <= 0)
        return 0;
    out[0] = '\0';
    // Reading may run out of memory; the output then stays empty.
    tw::guarded_void([&] {
        write_condition(EntryAlternatives(entry), column, type, out, size);
    });
    return 0;
}

} // extern "C"
