// The pattern language of x_StrFetch, read one element at a time. The reader
// only looks at the pattern; walking the text is fetch.cpp's business.
//
// A pattern is a byte range (the caller's whole pattern, or a sub-pattern
// inside it); its end plays the part of the terminating NUL. Every piece an
// element carries is a view into that range, so an element is identified by
// its address in the caller's pattern.
#pragma once

#include <cstddef>
#include <string_view>

namespace tw::fetch {

// Labels, names and search texts keep at most this many bytes; sub-patterns
// one fewer.
inline constexpr std::size_t kMaxLabel = 31;
inline constexpr std::size_t kMaxSubPattern = 30;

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

struct Capture {
    CaptureMode mode = CaptureMode::Plain;
    std::string_view label;        // empty: no label
    bool marked = false;           // stored as "^name"
    bool name_from_text = false;   // the token at the cursor is the name
    std::string_view name;         // the written name, when not from the text
    std::string_view sub_pattern;  // matched after a name from the text
    int width = 0;                 // column mode: 0 means the name's length
    Use use = Use::Store;
};

struct Element {
    ElementKind kind = ElementKind::Incomplete;
    unsigned char byte = 0;   // Literal, Skip
    std::string_view text;    // Search (may be empty)
    Capture capture;          // Capture
    std::size_t next = 0;     // offset of the element that follows
};

// Reads the element that starts at offset `at` (below pattern.size()).
Element read_element(std::string_view pattern, std::size_t at);

// Offset just past the "}" that closes the group whose body contains offset
// `at`, skipping whole elements (so braces inside labels, names, search texts
// and skip targets do not count); pattern.size() when there is none.
std::size_t end_of_group(std::string_view pattern, std::size_t at);

} // namespace tw::fetch
