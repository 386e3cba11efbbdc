// A torn record sits at the end of the file and runs past it. Telling it from
// a whole last record is cheap: the trailing length of a whole record matches
// the length in its header. Only when that fails is the file walked from its
// first record to find where the torn one starts; a whole file never pays for
// the walk, and a torn one pays once, since the lock holder cuts it off.
#include "txlog_tail.h"

#include "txlog_format.h"

namespace tw::txlog {

namespace {

// The offset of the record whose trailing length lies just before end, as that
// length gives it; -1 when there is none.
std::int64_t start_by_trailer(platform::File *file, std::int64_t end) noexcept
{
    unsigned char length[kTrailer];
    if (end < kFraming || !read_exactly(file, end - kTrailer, length, sizeof length))
        return -1;
    const std::int64_t start = end - read_u16(length) - kFraming;
    return start >= 0 ? start : -1;
}

// Whether the two bytes before end are the trailing length of a record whose
// header gives the same length; its offset goes to start.
bool closes_a_record(platform::File *file, std::int64_t end, std::int64_t &start) noexcept
{
    start = start_by_trailer(file, end);
    unsigned char length[2];
    return start >= 0 && read_exactly(file, start, length, sizeof length) &&
           static_cast<std::int64_t>(read_u16(length)) == end - start - kFraming;
}

// Whether the file ends with a whole record: its last record and the one
// before it (if any) frame each other. Checking two records makes the stray
// bytes of a torn body pass for a whole record about once in 2^32 tears,
// instead of once in 2^16.
bool ends_with_a_whole_record(platform::File *file, std::int64_t size) noexcept
{
    std::int64_t last = 0;
    if (size == 0)
        return true;
    if (!closes_a_record(file, size, last))
        return false;
    std::int64_t before_last = 0;
    return last == 0 || closes_a_record(file, last, before_last);
}

// Whether the file's last trailing length shows that the record at start,
// which runs past the end by its header, is damaged rather than torn: the
// trailing length closes that record itself (its header length is what is
// damaged), or a whole record after it ends the file.
bool damaged_not_torn(platform::File *file, std::int64_t size, std::int64_t start) noexcept
{
    std::int64_t last = -1;
    const bool closed = closes_a_record(file, size, last);
    return last == start || (closed && last > start);
}

// Walks the records from offset 0, checking each one's trailing length, to
// the one that runs past the end of the file: the torn record, unless the
// end of the file says otherwise.
std::int64_t torn_record_start(platform::File *file, std::int64_t size) noexcept
{
    std::int64_t start = 0;
    while (start < size) {
        unsigned char length[2];
        if (!read_exactly(file, start, length, sizeof length))
            return start; // fewer than two bytes of a header
        const unsigned body = read_u16(length);
        const std::int64_t end = start + body + kFraming;
        if (end > size)
            return damaged_not_torn(file, size, start) ? size : start;
        unsigned char trailer[kTrailer];
        if (!read_exactly(file, end - kTrailer, trailer, sizeof trailer) || read_u16(trailer) != body)
            return size; // a damaged record: the bounds of what follows are unknown
        start = end;
    }
    return size;
}

} // namespace

std::int64_t whole_records_end(platform::File *file, std::int64_t size) noexcept
{
    return ends_with_a_whole_record(file, size) ? size : torn_record_start(file, size);
}

} // namespace tw::txlog
