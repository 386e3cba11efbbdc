// SPDX-License-Identifier: MIT
// The pattern language of x_StrFetch: a pattern is read once into a program,
// a list of elements that the walk in fetch.cpp carries out against the text.
//
// A pattern is a byte range (the caller's whole pattern, or a sub-pattern
// inside it); its end plays the part of the terminating NUL. The pieces an
// element carries are views into the caller's pattern, which outlives the
// program. Elements that search the text ahead of the cursor get a number of
// their own, under which the walk remembers their last answer.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tw::fetch {

// Labels, names and search texts keep at most this many bytes; sub-patterns
// one fewer.
inline constexpr std::size_t kMaxLabel = 31;
inline constexpr std::size_t kMaxSubPattern = 30;
// A walk holds at most this many open groups.
inline constexpr std::size_t kMaxOpenGroups = 8;

enum class ElementKind {
    Literal,    // byte must match the text
    AnyByte,    // "?"
    Skip,       // "*c": to just past the next byte in the line
    Search,     // "/(text)": to just past text, across lines
    Ignored,    // "/" without "(", and the empty group "{}"
    Open,       // "{"
    Close,      // "}"
    Capture,    // "%..."
    Incomplete, // the pattern ends inside an element
};

enum class CaptureMode { Plain, Column };

// What happens to a captured value.
enum class Use { Store, Discard, Carry };

struct Element;
struct Capture;

struct Program {
    std::vector<Element> elements;
    std::vector<Capture> captures; // what the Capture elements refer to
};

struct Capture {
    CaptureMode mode = CaptureMode::Plain;
    std::string_view label;        // empty: no label
    bool marked = false;           // stored as "^name"
    bool name_from_text = false;   // the token at the cursor is the name
    std::string_view name;         // the written name, when not from the text
    Program sub_pattern;           // walked after a name from the text
    int width = 0;                 // column mode: 0 means the name's length
    Use use = Use::Store;
};

struct Element {
    ElementKind kind = ElementKind::Incomplete;
    bool acts_at_text_end = false; // "}" and "*" still act when the text is used up
    unsigned char byte = 0;        // Literal, Skip
    std::size_t look_up = 0;       // Skip, Search, Capture with a label: its number
    std::string_view text;         // Search (may be empty)
    std::size_t capture = 0;       // Capture: index in Program::captures
    std::size_t group_end = 0;     // Open: index past the matching "}", or the element count
};

// Reads the whole pattern, sub-patterns included. Malformed pieces become
// Incomplete elements (at the end) or unmatched braces; the walk decides what
// they mean when it meets them. *look_ups counts the numbers handed out.
Program read_pattern(std::string_view pattern, std::size_t *look_ups);

} // namespace tw::fetch
