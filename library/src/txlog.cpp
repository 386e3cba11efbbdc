// SPDX-License-Identifier: MIT
// The transaction log: records laid end to end from offset 0, each
//   length (u16 LE) | state (i32 LE) | body, scrambled | length again (u16 LE)
// with the body scrambled by x_StrCryptUN under the decimal text of the
// record's offset modulo 65536. The trailing length lets a reader step back.
//
// Writers serialise on the file lock of bytes 0 and 1; a record goes to the
// file in one write at the size found under that lock, so records land whole
// and never interleave. A writer killed in the middle of that write can still
// leave part of its record at the end, so the holder of the lock cuts such a
// torn record off before anything else (txlog_tail.cpp). Readers take no lock:
// they bound every step by what a read delivers, so a damaged or growing file
// ends a walk instead of derailing it, and every step moves at least one
// record's 8 bytes of framing, so no walk can loop. A record counts only once
// its trailing length is in the file: a reader never takes the length of a
// record still being written, or of a torn one that the next writer cuts off.
//
// A child process created by fork inherits its parent's handles, but not their
// open files (platform/file.h). Such a handle reopens the file by its path on
// its first use in the child.
#include "internal.h"
#include "platform/file.h"
#include "txlog_format.h"
#include "txlog_tail.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

using tw::platform::File;
using tw::txlog::kFraming;
using tw::txlog::kHeader;
using tw::txlog::kTrailer;
using tw::txlog::read_exactly;
using tw::txlog::read_u16;

constexpr int kMaxBody = 0xFFFF;
constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();

constexpr int kCanceled = -3;

struct Log {
    std::unique_ptr<char[]> path; // as given to x_TxlgOpen, to reopen the file after fork
    File *file;
    std::int32_t position; // offset of the current record
    std::int32_t step;     // body length + 4 once that record was read, else 0
    std::int32_t lock_depth;
    // The end of the last whole record this handle checked under the lock:
    // the next check walks forward from there.
    std::int64_t checked_end;
};

Log *as_log(void *h) noexcept { return static_cast<Log *>(h); }

void *failed_open() noexcept { return reinterpret_cast<void *>(static_cast<std::intptr_t>(-1)); }

// The scrambling key of the record at offset: offset modulo 65536 as "%d".
struct Key {
    char text[8];
    explicit Key(std::int64_t offset) noexcept { std::snprintf(text, sizeof text, "%d", static_cast<int>(offset & 0xFFFF)); }
};

// Record fields: unsigned 16-bit lengths and signed 32-bit states, little-endian.
std::int32_t read_i32(const unsigned char *p) noexcept { return static_cast<std::int32_t>(tw::load_le32(p)); }
void write_u16(unsigned char *p, unsigned v) noexcept { tw::store_le16(p, static_cast<std::uint16_t>(v)); }
void write_i32(unsigned char *p, std::int32_t v) noexcept { tw::store_le32(p, static_cast<std::uint32_t>(v)); }

// Fills record (body length + 8 bytes) with the record's bytes as they go to
// the file at offset.
void encode_record(unsigned char *record, std::int64_t offset, std::int32_t state, const void *body, int len) noexcept
{
    write_u16(record, static_cast<unsigned>(len));
    write_i32(record + 2, state);
    if (len > 0) {
        std::copy_n(static_cast<const unsigned char *>(body), len, record + kHeader);
        x_StrCryptUN(record + kHeader, len, Key(offset).text);
    }
    write_u16(record + kHeader + len, static_cast<unsigned>(len));
}

// Writes the record at the end of the file in one write; the caller holds the
// lock. Returns its offset, or -1 with the file as it was.
int append_locked(Log &log, std::vector<unsigned char> &record, std::int32_t state, const void *body, int len) noexcept
{
    File *file = log.file;
    const std::int64_t offset = tw::platform::file_size(file);
    if (offset < 0 || offset + static_cast<std::int64_t>(record.size()) > kMaxOffset)
        return -1;
    encode_record(record.data(), offset, state, body, len);
    if (tw::platform::file_write_at(file, offset, record.data(), record.size()) !=
        static_cast<std::int64_t>(record.size())) {
        // A torn record would hide every record appended after it.
        tw::platform::file_truncate(file, offset);
        return -1;
    }
    if (offset == log.checked_end)
        log.checked_end = offset + static_cast<std::int64_t>(record.size());
    return static_cast<int>(offset);
}

// Gives a handle that a child process inherited across fork a file of its own:
// the inherited one is of no use there. The parent's lock levels are not the
// child's, so it holds none. False when the file cannot be reopened as the same
// file.
bool own_file(Log &log) noexcept
{
    if (tw::platform::file_opened_in_this_process(log.file))
        return true;
    File *own = tw::platform::file_reopen(log.file, log.path.get());
    if (own == nullptr)
        return false;
    tw::platform::file_close(log.file);
    log.file = own;
    log.lock_depth = 0;
    log.checked_end = 0;
    return true;
}

// Where the whole records of the file, now size bytes, end; the caller holds
// the file lock. Only what was appended since this handle last checked is read.
std::int64_t whole_records_end_locked(Log &log, std::int64_t size) noexcept
{
    return tw::txlog::whole_records_end(log.file, size, log.checked_end);
}

// Cuts a torn record off the end of the file; the caller has just taken the
// file lock, so its writer is gone. False when the cut fails.
bool settle_tail(Log &log) noexcept
{
    const std::int64_t size = tw::platform::file_size(log.file);
    if (size < 0)
        return false;
    const std::int64_t end = whole_records_end_locked(log, size);
    return end >= 0 && (end == size || tw::platform::file_truncate(log.file, end));
}

// Takes one level of the lock, as x_TxlgLock does; the outermost level with
// settle also cuts a torn record off the end. 0 when it cannot be taken.
intptr_t lock_level(Log &log, bool settle) noexcept
{
    if (!own_file(log))
        return 0;
    if (log.lock_depth > 0)
        return log.lock_depth++;
    if (!tw::platform::file_lock(log.file))
        return 0;
    if (settle && !settle_tail(log)) {
        tw::platform::file_unlock(log.file);
        return 0;
    }
    log.lock_depth = 1;
    return 1;
}

// Reading a record starts with one read of its header, up to kPrefetch body
// bytes and the trailing length: a short record costs a single read.
constexpr int kPrefetch = 64;
using Head = unsigned char[kHeader + kPrefetch + kTrailer];

// Reads the start of the record at offset into head; the number of bytes read,
// or -1.
std::int64_t read_head(const Log &log, std::int64_t offset, Head &head) noexcept
{
    return tw::platform::file_read_at(log.file, offset, head, sizeof head);
}

// Whether a whole record starts at offset, of which head holds the first got
// bytes: its header is there, and so is its trailing length, which comes last.
bool whole_record_at(const Log &log, std::int64_t offset, const Head &head, std::int64_t got) noexcept
{
    if (got < kHeader)
        return false;
    const std::int64_t trailer = kHeader + read_u16(head);
    unsigned char length[kTrailer];
    return trailer + kTrailer <= got || read_exactly(log.file, offset + trailer, length, sizeof length);
}

// Delivers the whole record at the position, of which head holds the first got
// bytes, as x_TxlgRead does.
int deliver(Log &log, const Head &head, std::int64_t got, int *state_out, void *buf, int size) noexcept
{
    const int len = static_cast<int>(read_u16(head));
    if (state_out != nullptr)
        *state_out = read_i32(head + 2);
    int n = size < len ? size : len;
    if (n < 0)
        n = 0;
    if (buf != nullptr) {
        auto *out = static_cast<unsigned char *>(buf);
        if (n > 0) {
            if (got - kHeader >= n)
                std::copy_n(head + kHeader, n, out);
            else if (!read_exactly(log.file, std::int64_t{log.position} + kHeader, out, static_cast<std::size_t>(n)))
                return -1;
            x_StrCryptUN(out, n, Key(log.position).text);
        }
        if (n < size)
            out[n] = '\0';
    }
    log.step = len + 4;
    return n;
}

int read_current(Log &log, int *state, void *buf, int size) noexcept
{
    if (!own_file(log))
        return -1;
    Head head;
    const std::int64_t got = read_head(log, log.position, head);
    if (!whole_record_at(log, log.position, head, got))
        return -1;
    return deliver(log, head, got, state, buf, size);
}

int step_back_and_read(Log &log, int *state, void *buf, int size) noexcept
{
    if (log.position == 0 || !own_file(log))
        return -1;
    unsigned char trailer[kTrailer];
    // An unreadable trailer counts as length 0: the walk still moves back.
    const unsigned len = read_exactly(log.file, std::int64_t{log.position} - kTrailer, trailer, sizeof trailer)
                             ? read_u16(trailer)
                             : 0;
    const std::int64_t back = std::int64_t{log.position} - len - kFraming;
    log.position = static_cast<std::int32_t>(back < 0 ? 0 : back);
    return read_current(log, state, buf, size);
}

} // namespace

extern "C" TW_API intptr_t TW_CALL x_TxlgLock(void *h)
{
    return lock_level(*as_log(h), true);
}

extern "C" TW_API intptr_t TW_CALL x_TxlgUnlock(void *h)
{
    Log &log = *as_log(h);
    if (!own_file(log) || log.lock_depth <= 0)
        return 0; // nothing held: no file lock to release
    if (--log.lock_depth > 0)
        return reinterpret_cast<intptr_t>(h);
    return tw::platform::file_unlock(log.file) ? 1 : 0;
}

extern "C" TW_API void *TW_CALL x_TxlgOpen(const char *path, int create)
{
    auto *log = new (std::nothrow) Log{};
    if (log == nullptr)
        return failed_open();
    const std::size_t length = std::strlen(path);
    log->path.reset(new (std::nothrow) char[length + 1]);
    log->file = log->path ? tw::platform::file_open(path, create != 0) : nullptr;
    if (log->file == nullptr) {
        delete log;
        return failed_open();
    }
    std::memcpy(log->path.get(), path, length + 1);
    return log;
}

extern "C" TW_API int TW_CALL x_TxlgClose(void *h)
{
    Log *log = as_log(h);
    tw::platform::file_close(log->file);
    delete log;
    return 1;
}

extern "C" TW_API int TW_CALL x_TxlgAppend(void *h, int state, void *body, int len)
{
    return tw::guarded(-1, [&] {
        if (len < 0 || len > kMaxBody)
            return -1;
        // The caller's bytes are scrambled in this copy, never in place.
        std::vector<unsigned char> record(static_cast<std::size_t>(len) + kFraming);
        Log &log = *as_log(h);
        if (x_TxlgLock(h) == 0)
            return -1;
        const int offset = append_locked(log, record, state, body, len);
        x_TxlgUnlock(h);
        if (offset < 0)
            return -1;
        log.position = offset;
        log.step = len + 4;
        return offset;
    });
}

extern "C" TW_API intptr_t TW_CALL x_TxlgAssign(void *h, int offset, int state)
{
    Log &log = *as_log(h);
    if (x_TxlgLock(h) == 0)
        return 0;
    unsigned char head[kFraming];
    if (read_exactly(log.file, offset, head, sizeof head) && read_i32(head + 2) != kCanceled) {
        unsigned char bytes[4];
        write_i32(bytes, state);
        tw::platform::file_write_at(log.file, std::int64_t{offset} + 2, bytes, sizeof bytes);
    }
    return x_TxlgUnlock(h);
}

extern "C" TW_API intptr_t TW_CALL x_TxlgProcessed(void *h, int offset) { return x_TxlgAssign(h, offset, -2); }

extern "C" TW_API intptr_t TW_CALL x_TxlgCanceled(void *h, int offset) { return x_TxlgAssign(h, offset, -3); }

extern "C" TW_API intptr_t TW_CALL x_TxlgVoided(void *h, int offset) { return x_TxlgAssign(h, offset, -4); }

extern "C" TW_API int TW_CALL x_TxlgRead(void *h, int *state, void *buf, int size)
{
    return read_current(*as_log(h), state, buf, size);
}

extern "C" TW_API int TW_CALL x_TxlgPrev(void *h, int *state, void *buf, int size)
{
    return step_back_and_read(*as_log(h), state, buf, size);
}

extern "C" TW_API int TW_CALL x_TxlgNext(void *h, int *state, void *buf, int size)
{
    Log &log = *as_log(h);
    if (log.step == 0)
        return read_current(log, state, buf, size);
    // Nothing moves unless a whole record follows.
    const std::int64_t next = std::int64_t{log.position} + log.step + 4;
    if (next > kMaxOffset || !own_file(log))
        return -1;
    Head head;
    const std::int64_t got = read_head(log, next, head);
    if (!whole_record_at(log, next, head, got))
        return -1;
    log.position = static_cast<std::int32_t>(next);
    log.step = 0;
    return deliver(log, head, got, state, buf, size);
}

extern "C" TW_API int TW_CALL x_TxlgLast(void *h, int *state, void *buf, int size)
{
    Log &log = *as_log(h);
    // The lock keeps appends from being half done; a torn record that a dead
    // writer left is passed over here, not cut: reading never writes.
    if (lock_level(log, false) == 0)
        return -1;
    const std::int64_t file_size = tw::platform::file_size(log.file);
    const std::int64_t end = file_size < 0 ? file_size : whole_records_end_locked(log, file_size);
    x_TxlgUnlock(h);
    if (end < 0 || end > kMaxOffset)
        return -1;
    log.position = static_cast<std::int32_t>(end);
    log.step = 0;
    return step_back_and_read(log, state, buf, size);
}

extern "C" TW_API int TW_CALL x_TxlgFirst(void *h, int *state, void *buf, int size)
{
    Log &log = *as_log(h);
    log.position = 0;
    log.step = 0;
    return read_current(log, state, buf, size);
}

extern "C" TW_API int TW_CALL x_TxlgSeek(void *h, int value, int mode, void *buf, int size)
{
    Log &log = *as_log(h);
    int state = 0;
    if (mode != 0) {
        const std::int32_t remembered = log.position;
        log.position = value;
        log.step = 0;
        int result = read_current(log, &state, buf, size);
        if ((mode == 1 && state != -1) || (mode == 2 && state != -2))
            result = -1;
        if (result == -1) {
            log.position = remembered;
            log.step = 0;
        }
        return result;
    }
    // Newest first; stop on the record whose offset is the value searched for.
    int result = x_TxlgLast(h, &state, nullptr, 0);
    while (result >= 0 && state != value) {
        if (log.position == value)
            return -1;
        result = x_TxlgPrev(h, &state, nullptr, 0);
    }
    if (result < 0)
        return -1;
    return read_current(log, nullptr, buf, size);
}

extern "C" TW_API int TW_CALL x_TxlgPos(void *h)
{
    return as_log(h)->position;
}
