// SPDX-License-Identifier: MIT
// x_StrFetch: walks a pattern over a text and stores the captured fields as
// name`value pairs. The text comes from outside, so every step stays inside
// the text and the pattern, and every repetition moves the cursor forward.
#include "fetch.h"
#include "fetch_pattern.h"
#include "fetch_text.h"
#include "fetch_walk_ends.h"
#include "internal.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace {

using namespace tw::fetch;

constexpr std::size_t kMaxPlainValue = 31;
constexpr std::size_t kMaxColumnValue = 255;
constexpr std::size_t kMaxPrefix = 127;

enum class Outcome {
    Continue,    // (one step) go on with the next element
    PatternUsed, // the pattern's end was reached
    TextUsed,    // the text ended with elements left
    Failed,      // mismatch, failed search or capture, malformed pattern
    FirstLine,   // the first line ended under the first-line flag
};

// Copies s to `to` without a NUL and returns its length. (An empty view may
// carry no pointer at all, which memcpy must not see.)
std::size_t copy_bytes(char *to, std::string_view s) noexcept
{
    if (!s.empty())
        std::memcpy(to, s.data(), s.size());
    return s.size();
}

// The pairs stored so far, when the caller passed an output buffer.
class Output {
public:
    explicit Output(char *buffer) noexcept : buffer_(buffer) { buffer_[0] = '\0'; }

    void store(bool marked, std::string_view name, std::string_view prefix, std::string_view value) noexcept
    {
        if (length_ > 0)
            put("`");
        if (marked)
            put("^");
        put(name);
        put("`");
        put(prefix);
        put(value);
        buffer_[length_] = '\0';
    }

private:
    void put(std::string_view s) noexcept { length_ += copy_bytes(buffer_ + length_, s); }

    char *buffer_;
    std::size_t length_ = 0;
};

struct Group {
    std::size_t body;       // index of the element after "{"
    std::size_t end;        // index past the matching "}"
    std::size_t pass_start; // cursor when the current pass began
};

struct WalkEnd {
    Outcome outcome;
    std::size_t cursor;
};

// What the walks of one x_StrFetch call share: the text, the remembered walk
// ends of every sub-pattern, and a count of the elements carried out.
struct Call {
    Text text;
    std::unordered_map<const Program *, WalkEnds<WalkEnd>> sub_pattern_ends;
    std::size_t elements_done = 0;
};

// Sub-patterns are short enough for their element indices to fit 5 bits.
static_assert(kMaxSubPattern < 32);

// One walk of a pattern over the text from `start` on. Sub-patterns get a walk
// of their own on the same text, without output and without the flag, which
// ends early where an earlier walk of the same sub-pattern has been (`ends`).
class Walk {
public:
    Walk(Call &call, std::size_t start, Output *output, bool first_line, WalkEnds<WalkEnd> *ends = nullptr) noexcept
        : call_(call), text_(call.text), ends_(ends), start_(start), cursor_(start), output_(output),
          first_line_(first_line)
    {
    }

    Outcome run(const Program &program);
    std::size_t cursor() const noexcept { return cursor_; }
    std::size_t covered() const noexcept { return cursor_ - start_; }

private:
    enum class CaptureResult { Done, Failed };

    Outcome step(const Program &program, const Element &element, std::size_t *next);
    void match_line_break();
    CaptureResult capture(const Element &element, const Capture &capture);
    std::string_view column_value(std::size_t column, std::size_t line, std::size_t width);
    void use(const Capture &capture, std::string_view name, std::string_view value);
    std::size_t line_start(std::size_t at);
    std::size_t sub_walk(const Program &sub_pattern, std::size_t at);
    WalkState state() const noexcept;

    std::string_view slice(std::size_t at, std::size_t length, std::size_t limit) const noexcept
    {
        return {text_.chars(at), std::min(length, limit)};
    }
    bool at_end() const noexcept { return text_[cursor_] == '\0'; }

    Call &call_;
    Text &text_;
    WalkEnds<WalkEnd> *const ends_; // a sub-pattern's walk: where earlier ones ended
    const std::size_t start_;
    std::size_t cursor_;
    Output *output_;
    const bool first_line_;
    std::size_t reach_ = kNone;
    bool literal_matched_ = false;
    Group groups_[kMaxOpenGroups] = {};
    std::size_t open_groups_ = 0;
    char prefix_[kMaxPrefix] = {};
    std::size_t prefix_length_ = 0;
};

Outcome Walk::run(const Program &program)
{
    std::size_t at = 0;
    while (at < program.elements.size()) {
        const Element &element = program.elements[at];
        // At the text's end only a skip and a group's close still act.
        if (at_end() && !element.acts_at_text_end)
            return Outcome::TextUsed;
        ++at;
        ++call_.elements_done;
        const Outcome outcome = step(program, element, &at);
        if (outcome != Outcome::Continue)
            return outcome;
    }
    return Outcome::PatternUsed;
}

// Carries out one element; *next holds the index of the element to carry out
// after it, and may be changed.
Outcome Walk::step(const Program &program, const Element &element, std::size_t *next)
{
    switch (element.kind) {
    case ElementKind::Literal:
        if (text_[cursor_] != element.byte)
            return Outcome::Failed;
        if (element.byte != '\n') {
            literal_matched_ = true;
            ++cursor_;
        } else if (first_line_ && literal_matched_) {
            return Outcome::FirstLine;
        } else {
            match_line_break();
        }
        return Outcome::Continue;
    case ElementKind::AnyByte:
        ++cursor_;
        return Outcome::Continue;
    case ElementKind::Skip: {
        // Stops on the target, or on the LF or NUL that came first.
        cursor_ = text_.find_in_line(element.look_up, element.byte, cursor_);
        if (text_[cursor_] == element.byte) {
            if (element.byte == '\n')
                match_line_break();
            else
                ++cursor_;
        }
        return Outcome::Continue;
    }
    case ElementKind::Search: {
        if (element.text.empty())
            return Outcome::Continue;
        const std::size_t found = text_.find(element.look_up, element.text, cursor_);
        if (found == kNone)
            return Outcome::Failed;
        cursor_ = found + element.text.size();
        return Outcome::Continue;
    }
    case ElementKind::Ignored:
        return Outcome::Continue;
    case ElementKind::Open:
        if (open_groups_ == kMaxOpenGroups)
            return Outcome::Failed;
        groups_[open_groups_++] = Group{*next, element.group_end, cursor_};
        return Outcome::Continue;
    case ElementKind::Close: {
        if (open_groups_ == 0)
            return Outcome::Failed;
        // Control bytes and blanks up to the line's end are passed over; the
        // group repeats while its line has more. A pass that left the cursor
        // where it was would repeat forever, so it ends the group too.
        Group &group = groups_[open_groups_ - 1];
        const bool moved = cursor_ != group.pass_start;
        while (text_[cursor_] >= 1 && text_[cursor_] <= 32 && text_[cursor_] != '\n')
            ++cursor_;
        if (at_end() || text_[cursor_] == '\n' || !moved) {
            --open_groups_;
            return Outcome::Continue;
        }
        group.pass_start = cursor_;
        *next = group.body;
        if (ends_ != nullptr) {
            if (const std::optional<WalkEnd> end = ends_->reached(state())) {
                cursor_ = end->cursor;
                return end->outcome;
            }
        }
        return Outcome::Continue;
    }
    case ElementKind::Capture:
        if (capture(element, program.captures[element.capture]) == CaptureResult::Done)
            return Outcome::Continue;
        if (open_groups_ == 0)
            return Outcome::Failed;
        *next = groups_[--open_groups_].end;
        return Outcome::Continue;
    case ElementKind::Incomplete:
        return Outcome::Failed;
    }
    return Outcome::Failed;
}

// The cursor stands on an LF that the pattern asked for. If captures have read
// beyond it, the walk continues after the line they reached.
void Walk::match_line_break()
{
    if (reach_ != kNone && cursor_ < reach_) {
        cursor_ = text_.past_line_end(text_.line_end(reach_));
        reach_ = kNone;
    } else {
        ++cursor_;
    }
}

Walk::CaptureResult Walk::capture(const Element &element, const Capture &capture)
{
    const bool column = capture.mode == CaptureMode::Column;
    cursor_ += text_.spaces(cursor_);

    std::size_t value_at = kNone;
    std::size_t value_line = kNone; // column mode: start of the line to read
    if (!capture.label.empty()) {
        const std::size_t from = column ? text_.next_line(cursor_) : cursor_;
        const std::size_t found = text_.find(element.look_up, capture.label, from);
        if (found == kNone)
            return CaptureResult::Failed;
        value_at = found + capture.label.size();
        if (column)
            value_line = line_start(value_at);
    }

    std::string_view name = capture.name;
    std::size_t after_name = cursor_;
    if (capture.name_from_text) {
        const std::size_t length = text_.token_length(cursor_);
        if (length == 0)
            return CaptureResult::Failed;
        name = slice(cursor_, length, kMaxLabel);
        after_name = cursor_ + length;
        after_name += sub_walk(capture.sub_pattern, after_name);
    }
    if (value_at == kNone && column) {
        value_at = text_.next_line(cursor_);
        if (value_at > cursor_ && text_[value_at - 1] == '\n')
            value_line = value_at; // else the text has no next line
    } else if (value_at == kNone) {
        value_at = after_name;
    }
    if (reach_ == kNone || reach_ < value_at)
        reach_ = value_at;

    std::string_view value;
    if (column) {
        const std::size_t width = capture.width > 0 ? static_cast<std::size_t>(capture.width) : name.size();
        if (value_line != kNone)
            value = column_value(cursor_ - line_start(cursor_), value_line, width);
        cursor_ = capture.name_from_text ? after_name : cursor_ + text_.token_length(cursor_);
    } else {
        const std::size_t spaces = text_.spaces(value_at);
        const std::size_t length = text_.token_length(value_at + spaces);
        value = slice(value_at + spaces, length, kMaxPlainValue);
        // Counted from the name, not from a label: a keyed capture moves the
        // cursor by the value's extent only. Never past the text's end.
        cursor_ = text_.advance(after_name, spaces + length);
    }
    use(capture, name, value);
    return CaptureResult::Done;
}

// The value in the given column of the line starting at `line`: the whole
// token through that column, or the token after at most width - 1 spaces. A
// line too short to reach the column gives an empty value.
std::string_view Walk::column_value(std::size_t column, std::size_t line, std::size_t width)
{
    if (column >= text_.line_end(line) - line)
        return {};
    std::size_t at = line + column;
    if (is_token_byte(text_[at]))
        at = std::max(line, text_.token_start(at));
    else
        at += text_.column_spaces(at, width > 0 ? width - 1 : 0);
    // Only the stored part is read: the cursor does not move over this token.
    return {text_.chars(at), text_.token_length(at, kMaxColumnValue)};
}

// Start of the line holding `at`; a sub-pattern's text begins where its walk does.
std::size_t Walk::line_start(std::size_t at) { return std::max(text_.line_start(at), start_); }

void Walk::use(const Capture &capture, std::string_view name, std::string_view value)
{
    switch (capture.use) {
    case Use::Discard:
        return;
    case Use::Carry: {
        prefix_length_ += copy_bytes(prefix_ + prefix_length_, value.substr(0, kMaxPrefix - prefix_length_));
        return;
    }
    case Use::Store:
        if (output_ != nullptr)
            output_->store(capture.marked, name, {prefix_, prefix_length_}, value);
        prefix_length_ = 0;
        return;
    }
}

// Bytes a sub-pattern covers on the text from `at` on; 0 if it fails.
std::size_t Walk::sub_walk(const Program &sub_pattern, std::size_t at)
{
    if (sub_pattern.elements.empty())
        return 0;
    WalkEnds<WalkEnd> &ends = call_.sub_pattern_ends[&sub_pattern];
    Walk walk(call_, at, nullptr, false, &ends);
    const Outcome outcome = walk.run(sub_pattern);
    ends.ended({outcome, walk.cursor()});
    return outcome == Outcome::Failed ? 0 : walk.covered();
}

// The state at a group's repetition that decides how the walk goes on: the
// open groups, each as its body's element index (5 bits) and whether it has
// moved the cursor in its current pass (1 bit), and their number; the cursor
// and the reach mark. Only for sub-patterns, whose indices fit.
//
// A reach mark at or behind the cursor counts as none: the cursor never moves
// back, so no line break can stand before such a mark any more, and the next
// capture's value position, never behind the cursor, replaces it. (A capture
// that reads its value right after the name leaves such a mark on every walk,
// each at a place of its own; counted as it is, no two walks would meet.)
WalkState Walk::state() const noexcept
{
    std::uint64_t groups = open_groups_;
    for (std::size_t i = 0; i < open_groups_; ++i)
        groups = groups << 6 | groups_[i].body << 1 | (groups_[i].pass_start != cursor_ ? 1u : 0u);
    const std::size_t reach = reach_ != kNone && reach_ > cursor_ ? reach_ : kNone;
    return {groups, cursor_, reach};
}

int clamp_to_int(std::size_t n) noexcept { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

} // namespace

int tw::fetch::fetch(const char *text, const char *pattern, int first_line, char *out, Work *work)
{
    if (*pattern == '\0')
        return 0;
    std::size_t look_ups = 0;
    const Program program = read_pattern(pattern, &look_ups);
    Call call{Text(text, look_ups), {}, 0};
    std::optional<Output> output;
    if (out != nullptr)
        output.emplace(out);
    Walk walk(call, 0, output ? &*output : nullptr, first_line != 0);
    const Outcome outcome = walk.run(program);
    if (work != nullptr)
        *work = {call.elements_done, call.text.bytes_looked_at()};
    switch (outcome) {
    case Outcome::PatternUsed:
        return out != nullptr ? 1 : clamp_to_int(walk.covered());
    case Outcome::TextUsed:
        return out != nullptr ? 0 : clamp_to_int(walk.covered());
    case Outcome::FirstLine:
        return 1;
    case Outcome::Failed:
    case Outcome::Continue: // never the end of a walk
        break;
    }
    return 0;
}

extern "C" {

TW_API int TW_CALL x_StrFetch(const char *text, const char *pattern, int first_line, char *out)
{
    return tw::guarded(0, [&] { return tw::fetch::fetch(text, pattern, first_line, out, nullptr); });
}

} // extern "C"
