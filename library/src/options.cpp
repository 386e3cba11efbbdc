// SPDX-License-Identifier: MIT
// Option, parameter and argument strings. Items are the stretches between
// separator bytes, looked at from their first non-blank byte; there is no
// quoting. Copied-out items are cut to the caller's size first and trimmed
// (x_TrimAll) afterwards, which callers can see: ' 9' in two bytes gives '9'.
#include "internal.h"

#include <cstring>

namespace {

using tw::is_blank;

using Byte = unsigned char;

// Only the low byte of the separator argument counts. NUL never separates, so
// a scan never steps over a terminator.
class Separator {
public:
    explicit Separator(int sep) noexcept : byte_(static_cast<Byte>(sep)) {}
    bool matches(Byte c) const noexcept { return c != 0 && c == byte_; }

private:
    Byte byte_;
};

const Byte *skip_blanks(const Byte *p) noexcept
{
    while (is_blank(*p))
        ++p;
    return p;
}

// The position after the item that p is in: past its separator, or the end.
const Byte *past_item(const Byte *p, Separator sep) noexcept
{
    while (*p != 0 && !sep.matches(*p))
        ++p;
    return *p != 0 ? p + 1 : p;
}

// Calls visit(start) with the first non-blank position of every item, in
// order, while it returns true. A separator at the very end starts no item;
// one followed by blanks only does.
template <class Visit>
void for_each_item(const char *src, Separator sep, Visit &&visit)
{
    const Byte *p = reinterpret_cast<const Byte *>(src);
    while (*p != 0) {
        p = skip_blanks(p);
        if (!visit(p))
            return;
        p = past_item(p, sep);
    }
}

// Writes the item text starting at from into out, whose size bytes are all
// NUL: up to the separator, at most size - 1 bytes, then trimmed.
void copy_item(const Byte *from, Separator sep, char *out, int size)
{
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    std::size_t n = 0;
    while (n < room && from[n] != 0 && !sep.matches(from[n]))
        ++n;
    std::memcpy(out, from, n);
    x_TrimAll(out);
}

// Every result buffer starts as size NUL bytes; a size below 1 leaves no room
// at all, and nothing is written.
bool clear_output(char *out, int size) noexcept
{
    if (size < 1)
        return false;
    std::memset(out, 0, static_cast<std::size_t>(size));
    return true;
}

// x_ExistParam compares within areas of this many bytes, NUL included.
constexpr int kMemberArea = 128;

// The first argument of every x_StrArgv vector. In read-only storage: callers
// must not write to it.
constexpr char kEmptyArgument[] = "";

} // namespace

extern "C" {

TW_API char *TW_CALL x_StrGetOption(const char *src, int sep, const char *name, char *out, int size)
{
    if (!clear_output(out, size))
        return out;
    const Separator separator(sep);
    const std::size_t name_length = std::strlen(name);
    auto to_item = [&](const Byte *p) {
        while (is_blank(*p) || separator.matches(*p))
            ++p;
        return p;
    };
    const Byte *p = to_item(reinterpret_cast<const Byte *>(src));
    while (*p != 0) {
        if (std::strncmp(reinterpret_cast<const char *>(p), name, name_length) == 0) {
            p = skip_blanks(p + name_length);
            if (separator.matches(*p))
                return out; // present without a value
            if (*p == '=') {
                copy_item(p + 1, separator, out, size);
                return out;
            }
            // The item only begins with the name: look further from here.
        }
        p = to_item(past_item(p, separator));
    }
    return out;
}

TW_API int TW_CALL x_StrParamCount(const char *src, int sep)
{
    int count = 0;
    for_each_item(src, Separator(sep), [&](const Byte *) {
        ++count;
        return true;
    });
    return count;
}

TW_API char *TW_CALL x_StrNParam(const char *src, int sep, int n, char *out, int size)
{
    if (!clear_output(out, size) || n < 1)
        return out;
    const Separator separator(sep);
    int number = 0;
    for_each_item(src, separator, [&](const Byte *start) {
        if (++number < n)
            return true;
        copy_item(start, separator, out, size);
        return false;
    });
    return out;
}

TW_API int TW_CALL x_ExistParam(const char *src, int sep, const char *name, int cut_at_equals)
{
    char wanted[kMemberArea] = {};
    std::strncpy(wanted, name, kMemberArea - 1);
    x_TrimAll(wanted);
    if (wanted[0] == '\0')
        return 0;

    const Separator separator(sep);
    bool found = false;
    for_each_item(src, separator, [&](const Byte *start) {
        char item[kMemberArea] = {};
        copy_item(start, separator, item, kMemberArea);
        if (cut_at_equals != 0) {
            if (char *equals = std::strchr(item, '='))
                *equals = '\0'; // blanks before the '=' stay
        }
        found = std::strcmp(item, wanted) == 0;
        return !found;
    });
    return found ? 1 : 0;
}

TW_API void TW_CALL x_StrArgv(char *buf, int *argc, char **argv, int capacity)
{
    // The first entry is written whatever the capacity.
    argv[0] = const_cast<char *>(kEmptyArgument);
    int count = 1;
    char *p = buf;
    bool last = false;
    while (!last && count < capacity) {
        while (is_blank(static_cast<Byte>(*p)))
            ++p;
        char *end = p;
        while (*end != '\0' && !is_blank(static_cast<Byte>(*end)))
            ++end;
        last = *end == '\0';
        *end = '\0';
        if (end == p)
            break;
        argv[count++] = p;
        p = end + 1;
    }
    *argc = count;
}

} // extern "C"
