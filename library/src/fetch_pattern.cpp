// SPDX-License-Identifier: MIT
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

// "%" [label] ["^"] [name], starting just after the "%", into *element and a
// new capture of *program. Returns the offset of the following element.
std::size_t read_capture(std::string_view pattern, std::size_t at, Element *element, Program *program,
                         std::size_t *look_ups)
{
    element->capture = program->captures.size();
    Capture &capture = program->captures.emplace_back();
    if (at < pattern.size() && (pattern[at] == '(' || pattern[at] == '[')) {
        const bool column = pattern[at] == '[';
        capture.mode = column ? CaptureMode::Column : CaptureMode::Plain;
        capture.label = bracketed(pattern, at + 1, column ? ']' : ')', &at).substr(0, kMaxLabel);
    }
    if (at == pattern.size())
        return at; // Incomplete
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
    element->kind = ElementKind::Capture;
    return at;
}

// The element that starts at offset `at`, into *element (which arrives as
// Incomplete); a capture's details go to *program. Returns the offset of the
// element after it.
std::size_t read_element(std::string_view pattern, std::size_t at, Element *element, Program *program,
                         std::size_t *look_ups)
{
    const std::size_t size = pattern.size();
    switch (pattern[at]) {
    case '\\':
        if (at + 1 == size)
            return size; // Incomplete
        element->kind = ElementKind::Literal;
        element->byte = unescape(pattern[at + 1]);
        return at + 2;
    case '?':
        element->kind = ElementKind::AnyByte;
        return at + 1;
    case '*': {
        const bool escaped = at + 1 < size && pattern[at + 1] == '\\';
        const std::size_t target = at + (escaped ? 2 : 1);
        if (target >= size)
            return size; // Incomplete
        element->kind = ElementKind::Skip;
        element->byte = escaped ? unescape(pattern[target]) : static_cast<unsigned char>(pattern[target]);
        return target + 1;
    }
    case '/':
        if (at + 1 < size && pattern[at + 1] == '(') {
            element->kind = ElementKind::Search;
            element->text = bracketed(pattern, at + 2, ')', &at).substr(0, kMaxLabel);
            return at;
        }
        element->kind = ElementKind::Ignored;
        return at + 1;
    case '{':
        if (at + 1 < size && pattern[at + 1] == '}') {
            element->kind = ElementKind::Ignored;
            return at + 2;
        }
        element->kind = ElementKind::Open;
        return at + 1;
    case '}':
        element->kind = ElementKind::Close;
        return at + 1;
    case '%':
        return read_capture(pattern, at + 1, element, program, look_ups);
    default:
        element->kind = ElementKind::Literal;
        element->byte = static_cast<unsigned char>(pattern[at]);
        return at + 1;
    }
}

} // namespace

Program read_pattern(std::string_view pattern, std::size_t *look_ups)
{
    Program program;
    // One allocation each for common patterns.
    program.elements.reserve(std::min<std::size_t>(pattern.size(), 64));
    program.captures.reserve(std::min<std::size_t>(std::count(pattern.begin(), pattern.end(), '%'), 16));
    // Groups not yet closed, innermost last. A walk fails at a ninth open
    // group, so deeper ones are only counted, never matched.
    std::size_t open[kMaxOpenGroups];
    std::size_t depth = 0;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const char first = pattern[at];
        Element &element = program.elements.emplace_back();
        at = read_element(pattern, at, &element, &program, look_ups);
        element.acts_at_text_end = first == '}' || first == '*';
        const bool looks_ahead = element.kind == ElementKind::Skip || element.kind == ElementKind::Search ||
                                 (element.kind == ElementKind::Capture &&
                                  !program.captures[element.capture].label.empty());
        if (looks_ahead)
            element.look_up = (*look_ups)++;
        if (element.kind == ElementKind::Open) {
            if (depth < kMaxOpenGroups)
                open[depth] = program.elements.size() - 1;
            ++depth;
        } else if (element.kind == ElementKind::Close && depth > 0) {
            --depth;
            if (depth < kMaxOpenGroups)
                program.elements[open[depth]].group_end = program.elements.size();
        }
    }
    for (std::size_t i = 0; i < std::min(depth, kMaxOpenGroups); ++i)
        program.elements[open[i]].group_end = program.elements.size();
    return program;
}

} // namespace tw::fetch
