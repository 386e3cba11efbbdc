// Reading x_StrFetch patterns: literals, escapes, skips, searches, groups and
// captures. Bracketed pieces without their closing bracket run to the end of
// the pattern. A sub-pattern is read into a program of its own; each level is
// shorter than the one around it, so the nesting stays shallow.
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
void read_parenthesised_name(std::string_view contents, Capture *capture, std::size_t *look_ups)
{
    const std::string_view name = cut_width(contents, &capture->width);
    if (name.empty()) {
        capture->name_from_text = true;
    } else if (name.front() == '<') {
        std::string_view sub = name.substr(1);
        if (!sub.empty() && sub.back() == '>')
            sub.remove_suffix(1);
        capture->name_from_text = true;
        capture->sub_pattern = read_pattern(sub.substr(0, kMaxSubPattern), look_ups);
    } else {
        capture->name = name.substr(0, kMaxLabel);
    }
}

// "%" [label] ["^"] [name], starting just after the "%"; *next receives the
// offset of the following element.
Element read_capture(std::string_view pattern, std::size_t at, std::size_t *next, std::size_t *look_ups)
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
        *next = at;
        return element;
    }
    if (pattern[at] == '^') {
        capture.marked = true;
        ++at;
    }
    if (at < pattern.size() && pattern[at] == '(') {
        read_parenthesised_name(bracketed(pattern, at + 1, ')', &at), &capture, look_ups);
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
    *next = at;
    return element;
}

// The element that starts at offset `at`; *next receives the offset of the
// one after it.
Element read_element(std::string_view pattern, std::size_t at, std::size_t *next, std::size_t *look_ups)
{
    Element element;
    const std::size_t size = pattern.size();
    const char c = pattern[at];
    *next = at + 1;
    switch (c) {
    case '\\':
        if (at + 1 == size)
            return element; // Incomplete
        element.kind = ElementKind::Literal;
        element.byte = unescape(pattern[at + 1]);
        *next = at + 2;
        return element;
    case '?':
        element.kind = ElementKind::AnyByte;
        return element;
    case '*': {
        const bool escaped = at + 1 < size && pattern[at + 1] == '\\';
        const std::size_t target = at + (escaped ? 2 : 1);
        if (target >= size) {
            *next = size;
            return element; // Incomplete
        }
        element.kind = ElementKind::Skip;
        element.byte = escaped ? unescape(pattern[target]) : static_cast<unsigned char>(pattern[target]);
        *next = target + 1;
        return element;
    }
    case '/':
        if (at + 1 < size && pattern[at + 1] == '(') {
            element.kind = ElementKind::Search;
            element.text = bracketed(pattern, at + 2, ')', next).substr(0, kMaxLabel);
        } else {
            element.kind = ElementKind::Ignored;
        }
        return element;
    case '{':
        if (at + 1 < size && pattern[at + 1] == '}') {
            element.kind = ElementKind::Ignored;
            *next = at + 2;
        } else {
            element.kind = ElementKind::Open;
        }
        return element;
    case '}':
        element.kind = ElementKind::Close;
        return element;
    case '%':
        return read_capture(pattern, at + 1, next, look_ups);
    default:
        element.kind = ElementKind::Literal;
        element.byte = static_cast<unsigned char>(c);
        return element;
    }
}

} // namespace

Program read_pattern(std::string_view pattern, std::size_t *look_ups)
{
    Program program;
    program.reserve(std::min<std::size_t>(pattern.size(), 64)); // one allocation for common patterns
    std::vector<std::size_t> open; // indexes of the groups not yet closed
    std::size_t at = 0;
    while (at < pattern.size()) {
        const char first = pattern[at];
        Element element = read_element(pattern, at, &at, look_ups);
        element.acts_at_text_end = first == '}' || first == '*';
        const bool looks_ahead = element.kind == ElementKind::Skip || element.kind == ElementKind::Search ||
                                 (element.kind == ElementKind::Capture && !element.capture.label.empty());
        if (looks_ahead)
            element.look_up = (*look_ups)++;
        if (element.kind == ElementKind::Open) {
            open.push_back(program.size());
        } else if (element.kind == ElementKind::Close && !open.empty()) {
            program[open.back()].group_end = program.size() + 1;
            open.pop_back();
        }
        program.push_back(std::move(element));
    }
    for (const std::size_t index : open)
        program[index].group_end = program.size();
    return program;
}

} // namespace tw::fetch
