// The walk over a log's records reads their two lengths only, header and
// trailer, through a window of up to kWindow bytes of the file: a log of short
// records costs one read per window, a long record two reads at most. A handle
// walks a file once; later walks start where the last one ended and cover only
// what was appended since.
#include "txlog_tail.h"

#include "txlog_format.h"

#include <algorithm>
#include <memory>
#include <new>

namespace tw::txlog {

namespace {

constexpr std::int64_t kWindow = 1 << 16;

// The length fields of a file of size bytes, read through a window.
class LengthReader {
public:
    LengthReader(platform::File *file, std::int64_t size, unsigned char *window, std::int64_t room) noexcept
        : file_(file), size_(size), window_(window), room_(room)
    {
    }

    // The 16-bit length at offset, which lies at least 2 bytes before the
    // end of the file; false when the read fails.
    bool length_at(std::int64_t offset, unsigned &length) noexcept
    {
        if (offset < start_ || offset + 2 > start_ + filled_) {
            start_ = offset;
            filled_ = platform::file_read_at(file_, offset, window_, static_cast<std::size_t>(std::min(room_, size_ - offset)));
            if (filled_ < 2) {
                filled_ = 0;
                return false;
            }
        }
        length = read_u16(window_ + (offset - start_));
        return true;
    }

private:
    platform::File *file_;
    std::int64_t size_;
    unsigned char *window_;
    std::int64_t room_;
    std::int64_t start_ = 0;
    std::int64_t filled_ = 0;
};

} // namespace

std::int64_t whole_records_end(platform::File *file, std::int64_t size, std::int64_t &boundary) noexcept
{
    std::int64_t start = boundary <= size ? boundary : 0;
    boundary = start;
    if (start == size)
        return size; // nothing appended since the last walk: no reads
    const std::int64_t room = std::min(kWindow, size - start);
    const std::unique_ptr<unsigned char[]> window(new (std::nothrow) unsigned char[static_cast<std::size_t>(room)]);
    if (!window)
        return -1;
    LengthReader lengths(file, size, window.get(), room);
    while (size - start >= kFraming) {
        unsigned header = 0;
        if (!lengths.length_at(start, header))
            return -1;
        const std::int64_t end = start + header + kFraming;
        if (end > size)
            break; // torn
        unsigned trailer = 0;
        if (!lengths.length_at(end - kTrailer, trailer))
            return -1;
        if (trailer != header)
            return size; // damaged
        start = end;
        boundary = end;
    }
    return start; // size, or the start of a torn record
}

} // namespace tw::txlog
