// Reading x_StrFetch patterns: literals, escapes, skips, searches, groups and
// captures. Bracketed pieces without their closing bracket run to the end of
// the pattern.
#include "fetch_pattern.h"

#include <algorithm>
#include <climits>

namespace tw::fetch {
namespace {

// The byte an escape stands for: n is LF, r is CR, anything else itself.
constexpr unsigned char unescape(char c) noexcept
{
    return c == 'n' ? '\n' : c == 'r' ? '\r' : static_cast<unsigned char>(c);
}

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The bytes from `at` up to the closing byte; *after receives the offset past
// the closing byte, or the pattern's end when it is missing.
std::string_view bracketed(std::string_view pattern, std::size_t at, char closing, std::size_t *after)
{
    const std::size_t close = pattern.find(closing, at);
    if (close == std::string_view::npos) {
        *after = pattern.size();
        return pattern.substr(at);
    }
    *after = close + 1;
    return pattern.substr(at, close - at);
}

// Decimal width, held far above any line length instead of overflowing.
int parse_width(std::string_view digits) noexcept
{
    constexpr int kCeiling = INT_MAX / 10 - 10;
    int width = 0;
    for (const char c : digits)
        width = std::min(kCeiling, width * 10 + (c - '0'));
    return width;
}

// Splits a trailing ":digits" off a parenthesised name into the width.
std::string_view cut_width(std::string_view name, int *width)
{
    const std::size_t colon = name.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == name.size())
        return name;
    const std::string_view digits = name.substr(colon + 1);
    if (!std::all_of(digits.begin(), digits.end(), is_digit))
        return name;
    *width = parse_width(digits);
    return name.substr(0, colon);
}

// The contents of "(...)" in the name position: a written name, nothing (the
// name comes from the text) or "<sub-pattern>" (from the text as well).
void read_parenthesised_name(std::string_view contents, Capture *capture)
{
    const std::string_view name = cut_width(contents, &capture->width);
    if (name.empty()) {
        capture->name_from_text = true;
    } else if (name.front() == '<') {
        std::string_view sub = name.substr(1);
        if (!sub.empty() && sub.back() == '>')
            sub.remove_suffix(1);
        capture->name_from_text = true;
        capture->sub_pattern = sub.substr(0, kMaxSubPattern);
    } else {
        capture->name = name.substr(0, kMaxLabel);
    }
}

// "%" [label] ["^"] [name], starting just after the "%".
Element read_capture(std::string_view pattern, std::size_t at)
{
    Element element;
    Capture &capture = element.capture;
    if (at < pattern.size() && (pattern[at] == '(' || pattern[at] == '[')) {
        const bool column = pattern[at] == '[';
        capture.mode = column ? CaptureMode::Column : CaptureMode::Plain;
        capture.label = bracketed(pattern, at + 1, column ? ']' : ')', &at).substr(0, kMaxLabel);
    }
    if (at == pattern.size()) {
        element.kind = ElementKind::Incomplete;
        element.next = at;
        return element;
    }
    if (pattern[at] == '^') {
        capture.marked = true;
        ++at;
    }
    if (at < pattern.size() && pattern[at] == '(') {
        read_parenthesised_name(bracketed(pattern, at + 1, ')', &at), &capture);
    } else if (capture.marked) {
        capture.name_from_text = true;
    } else {
        capture.name = pattern.substr(at, 1);
        ++at;
    }
    if (capture.name == "*")
        capture.use = Use::Discard;
    else if (capture.name == "+")
        capture.use = Use::Carry;
    element.kind = ElementKind::Capture;
    element.next = at;
    return element;
}

} // namespace

Element read_element(std::string_view pattern, std::size_t at)
{
    Element element;
    const std::size_t size = pattern.size();
    const char c = pattern[at];
    element.next = at + 1;
    switch (c) {
    case '\\':
        if (at + 1 == size)
            return element; // Incomplete
        element.kind = ElementKind::Literal;
        element.byte = unescape(pattern[at + 1]);
        element.next = at + 2;
        return element;
    case '?':
        element.kind = ElementKind::AnyByte;
        return element;
    case '*': {
        const bool escaped = at + 1 < size && pattern[at + 1] == '\\';
        const std::size_t target = at + (escaped ? 2 : 1);
        if (target >= size) {
            element.next = size;
            return element; // Incomplete
        }
        element.kind = ElementKind::Skip;
        element.byte = escaped ? unescape(pattern[target]) : static_cast<unsigned char>(pattern[target]);
        element.next = target + 1;
        return element;
    }
    case '/':
        if (at + 1 < size && pattern[at + 1] == '(') {
            element.kind = ElementKind::Search;
            element.text = bracketed(pattern, at + 2, ')', &element.next).substr(0, kMaxLabel);
        } else {
            element.kind = ElementKind::Ignored;
        }
        return element;
    case '{':
        if (at + 1 < size && pattern[at + 1] == '}') {
            element.kind = ElementKind::Ignored;
            element.next = at + 2;
        } else {
            element.kind = ElementKind::Open;
        }
        return element;
    case '}':
        element.kind = ElementKind::Close;
        return element;
    case '%':
        return read_capture(pattern, at + 1);
    default:
        element.kind = ElementKind::Literal;
        element.byte = static_cast<unsigned char>(c);
        return element;
    }
}

std::size_t end_of_group(std::string_view pattern, std::size_t at)
{
    int depth = 0;
    while (at < pattern.size()) {
        const Element element = read_element(pattern, at);
        at = element.next;
        if (element.kind == ElementKind::Open) {
            ++depth;
        } else if (element.kind == ElementKind::Close) {
            if (depth == 0)
                return at;
            --depth;
        }
    }
    return pattern.size();
}

} // namespace tw::fetch
