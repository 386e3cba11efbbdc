// x_SQLExpr1: a search entry typed by a user ("A,B", "10~20", "X(1,2)Y",
// "AB%") becomes an SQL condition on one column. The entry is read into a
// list of alternatives, then each alternative is written as one parenthesised
// test. Whatever the entry holds, it only ever ends up inside numeric literals
// or single-quoted string literals, and the output never passes the caller's
// size.
#include "internal.h"
#include "platform/heap.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

namespace {

// ---- alternatives ------------------------------------------------------------

// One text of an alternative: at most 255 bytes; bytes beyond are dropped.
struct Text {
    static constexpr std::size_t kMaxLength = 255;
    char bytes[kMaxLength + 1];
    std::size_t length;

    std::string_view view() const noexcept { return {bytes, length}; }
    bool full() const noexcept { return length == kMaxLength; }
    void append(std::string_view tail) noexcept
    {
        const std::size_t n = std::min(tail.size(), kMaxLength - length);
        std::memcpy(bytes + length, tail.data(), n);
        length += n;
        bytes[length] = '\0';
    }
    // head followed by tail; tail may be this text itself.
    void assign_joined(const Text &head, const Text &tail) noexcept
    {
        Text joined = head;
        joined.append(tail.view());
        *this = joined;
    }
};

// Where the entry's bytes go: the low text (a single value or a range's lower
// bound), the high text (a range's upper bound), or both.
constexpr int kToLow = 1;
constexpr int kToHigh = 2;

// A list node: one alternative of the condition.
struct Alternative {
    tw_lk_node links;
    Text low;
    Text high;
    int mode;           // kToLow and/or kToHigh; kToHigh makes it a range
    std::size_t prefix; // for a range built from a parenthesised part: the
                        // length of the low text when the part was combined in

    bool is_range() const noexcept { return (mode & kToHigh) != 0; }
    bool is_empty() const noexcept { return low.length == 0 && high.length == 0; }
};

Alternative *as_alternative(tw_lk_node *node) noexcept { return reinterpret_cast<Alternative *>(node); }
Alternative *next(const Alternative *a) noexcept { return as_alternative(a->links.fwd); }
Alternative *previous(const Alternative *a) noexcept { return as_alternative(a->links.back); }
Alternative *first(const tw_lk_head &list) noexcept { return as_alternative(list.first); }

// Parenthesised parts multiply the alternatives ("(a,b)(c,d)..." doubles them
// with every part), so the alternatives alive at once are limited; an entry
// that needs more is treated as memory running out.
constexpr int kMaxAlternatives = 4096;

// Allocates alternatives, within the limit, from the heap that the list
// releases them to.
class AlternativePool {
public:
    Alternative *fresh()
    {
        if (live_ >= kMaxAlternatives)
            throw std::bad_alloc();
        void *memory = tw::platform::heap_allocate(sizeof(Alternative));
        if (memory == nullptr)
            throw std::bad_alloc();
        ++live_;
        auto *alternative = new (memory) Alternative{};
        alternative->mode = kToLow;
        return alternative;
    }
    Alternative *copy_of(const Alternative &original)
    {
        Alternative *copy = fresh();
        *copy = original;
        return copy;
    }
    void release(tw_lk_head &list, Alternative *alternative) noexcept
    {
        x_LkRemove(&list, alternative, 1, nullptr);
        --live_;
    }
    void release_all(tw_lk_head &list) noexcept
    {
        live_ -= list.count;
        x_LkFree(&list, nullptr);
    }

private:
    int live_ = 0;
};

// ---- reading the entry -------------------------------------------------------

// The alternatives of the whole entry or of one parenthesised part. The
// current group runs from group_start to the end of the list: the entry's
// bytes go to each of its alternatives.
//
// A group can hold thousands of alternatives ("(a,b)" ten times is 1024), so
// work on all of them is skipped where it would change nothing: once none of
// them takes another byte, and for a "~" after the first. Without that, every
// byte of a long entry would cost a walk over the whole group.
struct Part {
    tw_lk_head list{};
    Alternative *group_start = nullptr;
    bool group_full = false;      // no alternative of the group takes more bytes
    bool group_high_only = false; // every one takes bytes in its high text only

    void start_group(Alternative *start) noexcept
    {
        group_start = start;
        group_changed();
    }
    // After alternatives of the group changed their texts or modes.
    void group_changed() noexcept { group_full = group_high_only = false; }
};

// Bytes go to the low text, the high text or both, as each alternative's mode
// says. Returns whether any alternative took the byte.
bool append_to_group(Alternative *group_start, char byte) noexcept
{
    const std::string_view one(&byte, 1);
    bool taken = false;
    for (Alternative *a = group_start; a != nullptr; a = next(a)) {
        if ((a->mode & kToLow) && !a->low.full()) {
            a->low.append(one);
            taken = true;
        }
        if ((a->mode & kToHigh) && !a->high.full()) {
            a->high.append(one);
            taken = true;
        }
    }
    return taken;
}

// Removes the empty alternatives from `from` to the end of the list.
void remove_empty(tw_lk_head &list, Alternative *from, AlternativePool &pool) noexcept
{
    for (Alternative *a = from; a != nullptr;) {
        Alternative *following = next(a);
        if (a->is_empty())
            pool.release(list, a);
        a = following;
    }
}

// t followed by the part alternative p, written into d (a copy of p that is
// placed behind t).
void join_copy(const Alternative &t, Alternative &d) noexcept
{
    d.mode |= t.mode;
    if (d.mode & kToLow)
        d.low.assign_joined(t.low, d.low);
    if (d.mode & kToHigh) {
        d.high.assign_joined(t.low, d.high);
        d.prefix = d.low.length;
    }
}

// t followed by the part's first alternative p1, in place.
void join_first(Alternative &t, const Alternative &p1) noexcept
{
    t.mode |= p1.mode;
    if (t.mode & kToHigh)
        t.high.assign_joined(t.low, p1.high);
    if (t.mode & kToLow) {
        t.low.assign_joined(t.low, p1.low);
        if (t.mode & kToHigh)
            t.prefix = t.low.length;
    }
}

// Combines every alternative T of the target's group with the part's
// alternatives P1..Pk. The results of one T stay where T was, in the order
// T·P1, T·Pk, ..., T·P2 (each copy goes directly behind T).
void combine(Part &target, const tw_lk_head &part, AlternativePool &pool)
{
    const Alternative *p1 = first(part);
    int position = target.list.count;
    auto *t = static_cast<Alternative *>(x_LkInsert(&target.list, nullptr, -1));
    for (;; --position) {
        for (const Alternative *p = next(p1); p != nullptr; p = next(p)) {
            Alternative *d = pool.copy_of(*p);
            join_copy(*t, *d);
            x_LkInsert(&target.list, d, position);
        }
        join_first(*t, *p1);
        if (t == target.group_start)
            break;
        t = previous(t);
    }
}

// Reads an entry into its alternatives. Parenthesised parts nest without
// recursion: each open part is one entry of a stack.
class EntryReader {
public:
    ~EntryReader()
    {
        for (Part &part : parts_)
            pool_.release_all(part.list);
    }

    // The entry's alternatives in output order, owned by the reader.
    const tw_lk_head &read(const char *entry)
    {
        const char *p = open_part(entry);
        while (*p != '\0') {
            const char c = *p++;
            if (c == ',') {
                next_alternative();
            } else if (c == '~') {
                start_high_texts();
            } else if (c == '(') {
                p = open_part(p);
            } else if (c == ')') {
                if (parts_.size() == 1)
                    break; // unmatched: the rest of the entry is ignored
                close_part();
            } else if (c == '\\') {
                if (*p == '\0')
                    break;
                append(*p++);
            } else {
                append(c);
            }
        }
        while (parts_.size() > 1) // parts still open at the end of the entry
            close_part();
        remove_empty(current().list, first(current().list), pool_);
        return current().list;
    }

private:
    Part &current() { return parts_.back(); }

    void append(char byte) noexcept
    {
        Part &part = current();
        if (!part.group_full)
            part.group_full = !append_to_group(part.group_start, byte);
    }

    // "~": every alternative of the group continues in its high text.
    void start_high_texts() noexcept
    {
        Part &part = current();
        if (part.group_high_only)
            return;
        for (Alternative *a = part.group_start; a != nullptr; a = next(a))
            a->mode = kToHigh;
        part.group_changed();
        part.group_high_only = true;
    }

    // Starts a part (or the whole entry) with one new alternative and skips
    // the spaces in front of it. Returns where reading goes on.
    const char *open_part(const char *p)
    {
        parts_.emplace_back();
        next_alternative();
        while (*p == ' ')
            ++p;
        return p;
    }

    // ",": a new alternative that alone forms the new group. The old group's
    // empty alternatives can no longer change, so they go now rather than at
    // the end of the part.
    void next_alternative()
    {
        Part &part = current();
        if (part.group_start != nullptr)
            remove_empty(part.list, part.group_start, pool_);
        Alternative *a = pool_.fresh();
        x_LkInsert(&part.list, a, -1);
        part.start_group(a);
    }

    // ")": the part's alternatives, if any, are combined into the enclosing
    // part's group.
    void close_part()
    {
        Part finished = parts_.back();
        parts_.pop_back();
        struct Release {
            AlternativePool &pool;
            tw_lk_head &list;
            ~Release() { pool.release_all(list); }
        } release{pool_, finished.list};
        remove_empty(finished.list, first(finished.list), pool_);
        if (finished.list.count > 0) {
            combine(current(), finished.list, pool_);
            current().group_changed();
        }
    }

    AlternativePool pool_;
    std::vector<Part> parts_;
};

// ---- writing the condition ---------------------------------------------------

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
void write_condition(const tw_lk_head &alternatives, std::string_view column, int type, char *out,
                     int size)
{
    constexpr int kMargin = 128;
    if (size <= kMargin)
        return;
    const auto room = static_cast<std::size_t>(size) - 1; // bytes before the NUL
    BoundedText text(out, room);
    int written = 0;
    for (const Alternative *a = first(alternatives); a != nullptr; a = next(a)) {
        if (text.length() >= static_cast<std::size_t>(size - kMargin))
            break;
        const std::size_t before = text.length();
        if (written > 0) // a second alternative brings the outer parentheses
            text.set_limit(room - 2);
        if ((written > 0 && !text.put(" OR ")) || !put_alternative(text, column, type, *a)) {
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
        EntryReader reader;
        write_condition(reader.read(entry), column, type, out, size);
    });
    return 0;
}

} // extern "C"
