// SPDX-License-Identifier: MIT
// Named counters kept in a transaction log: one record per counter, its state
// the value most recently handed out or set, its 12-byte body the name (8
// bytes, NUL-padded) and the maximum (i32 LE) fixed at creation.
//
// Every call opens the file, holds the log's lock for the whole scan and
// update, and closes it again, so no two callers anywhere get the same value.
// A value is handed out only once the file holds it, and a counter is created
// only when the scan reached the end of the file: a record appended behind a
// damaged one would be out of every later scan's reach, and its counter would
// start again at 1 on every call. A canceled record (state -3) is final: it
// gives the value after -3 (-2, or 1 past a maximum below -2) on every call.
#include "internal.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kNameBytes = 8;
constexpr int kBodyBytes = 12;
constexpr std::int32_t kCanceled = -3;
// Room to read a counter body: its 12 bytes and the NUL that follows.
constexpr int kReadRoom = 19;

using Body = unsigned char[kReadRoom];

// Zeroes the bytes a short body did not reach, so a record never shows the
// previous one's name or maximum.
void clear_tail(Body &body, int got) noexcept
{
    std::memset(body + got, 0, sizeof body - static_cast<std::size_t>(got));
}

// ASCII case folding only, so matching does not depend on the locale.
unsigned char fold(unsigned char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// A stored name matches when it agrees with the requested one, ignoring case,
// up to where both end or for 8 bytes.
bool name_matches(const unsigned char *stored, const char *name) noexcept
{
    for (int i = 0; i < kNameBytes; ++i) {
        const auto wanted = static_cast<unsigned char>(name[i]);
        if (fold(stored[i]) != fold(wanted))
            return false;
        if (wanted == '\0')
            return true;
    }
    return true;
}

std::int32_t stored_maximum(const unsigned char *body) noexcept
{
    return static_cast<std::int32_t>(tw::load_le32(body + kNameBytes));
}

// The value after state: one more, or 1 past the maximum. Computed wide, so a
// counter at the largest 32-bit value wraps to 1 like any other.
std::int32_t next_value(std::int32_t state, std::int32_t maximum) noexcept
{
    const std::int64_t v = std::int64_t{state} + 1;
    return v > maximum ? 1 : static_cast<std::int32_t>(v);
}

// The log of a counter file, opened (and created when missing) and locked.
// Null when the path is empty or the file cannot be opened or locked.
void *open_locked(const char *path) noexcept
{
    if (path[0] == '\0')
        return nullptr;
    void *log = x_TxlgOpen(path, 1);
    if (log == reinterpret_cast<void *>(static_cast<std::intptr_t>(-1)))
        return nullptr;
    if (x_TxlgLock(log) == 0) {
        x_TxlgClose(log);
        return nullptr;
    }
    return log;
}

int unlock_and_close(void *log) noexcept
{
    x_TxlgUnlock(log);
    return x_TxlgClose(log);
}

// Writes value as the state of the counter record at the position and reads it
// back. Returns value when the file now holds it, and also when the record is
// canceled: a canceled record never changes, so it gives the same value on
// every call. Returns 0 when the write failed.
int store_value(void *log, std::int32_t value) noexcept
{
    x_TxlgAssign(log, x_TxlgPos(log), value);
    int stored = 0;
    if (x_TxlgRead(log, &stored, nullptr, 0) < 0)
        return 0;
    return stored == value || stored == kCanceled ? value : 0;
}

// Whether a scan whose last record read lay at last_read (-1: none) stopped at
// the end of the file: the newest record, found backwards from the end, is
// that record. The lock holder's file ends with a whole record, so otherwise a
// damaged record stopped the scan, and what lies behind it is unknown.
bool scan_reached_the_end(void *log, std::int32_t last_read) noexcept
{
    const int newest = x_TxlgLast(log, nullptr, nullptr, 0);
    if (last_read < 0)
        return newest == -1;
    return newest >= 0 && x_TxlgPos(log) == last_read;
}

// Appends a counter record for name with state 1; false if it was not written.
bool create_counter(void *log, const char *name, std::int32_t maximum) noexcept
{
    unsigned char body[kBodyBytes] = {};
    std::strncpy(reinterpret_cast<char *>(body), name, kNameBytes);
    tw::store_le32(body + kNameBytes, static_cast<std::uint32_t>(maximum));
    return x_TxlgAppend(log, 1, body, kBodyBytes) >= 0;
}

} // namespace

extern "C" TW_API int TW_CALL x_Counter(const char *path, const char *name, int max)
{
    void *log = open_locked(path);
    if (log == nullptr)
        return 0;
    int state = 0;
    Body body;
    std::int32_t last_read = -1;
    for (int got = x_TxlgFirst(log, &state, body, kReadRoom); got != -1;
         got = x_TxlgNext(log, &state, body, kReadRoom)) {
        last_read = x_TxlgPos(log);
        clear_tail(body, got);
        if (!name_matches(body, name))
            continue;
        const int value = store_value(log, next_value(state, stored_maximum(body)));
        unlock_and_close(log);
        return value;
    }
    const bool created = scan_reached_the_end(log, last_read) && create_counter(log, name, max);
    unlock_and_close(log);
    return created ? 1 : 0;
}

extern "C" TW_API int TW_CALL x_SetCounter(const char *path, const char *name, int value)
{
    void *log = open_locked(path);
    if (log == nullptr)
        return 0;
    Body body;
    for (int got = x_TxlgFirst(log, nullptr, body, kReadRoom); got != -1;
         got = x_TxlgNext(log, nullptr, body, kReadRoom)) {
        clear_tail(body, got);
        if (name != nullptr && !name_matches(body, name))
            continue;
        x_TxlgAssign(log, x_TxlgPos(log), value);
        if (name != nullptr)
            break;
    }
    return unlock_and_close(log);
}
