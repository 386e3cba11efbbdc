// SPDX-License-Identifier: MIT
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

// The length fields of a file of size bytes from offset first on, read
// through a window of its own.
class LengthReader {
public:
    LengthReader(platform::File *file, std::int64_t size, std::int64_t first) noexcept
        : file_(file), size_(size), room_(std::min(kWindow, size - first)),
          window_(new (std::nothrow) unsigned char[static_cast<std::size_t>(room_)])
    {
    }

    // Whether the window could be allocated.
    bool ready() const noexcept { return window_ != nullptr; }

    // The 16-bit length at offset, which lies at least 2 bytes before the
    // end of the file; false when the read fails.
    bool length_at(std::int64_t offset, unsigned &length) noexcept
    {
        if (offset < start_ || offset + 2 > start_ + filled_) {
            start_ = offset;
            const std::int64_t wanted = std::min(room_, size_ - offset);
            filled_ = platform::file_read_at(file_, offset, window_.get(), static_cast<std::size_t>(wanted));
            if (filled_ < 2) {
                filled_ = 0;
                return false;
            }
        }
        length = read_u16(window_.get() + (offset - start_));
        return true;
    }

private:
    platform::File *file_;
    std::int64_t size_;
    std::int64_t room_;
    std::unique_ptr<unsigned char[]> window_;
    std::int64_t start_ = 0;  // file offset of the window's first byte
    std::int64_t filled_ = 0; // bytes of the file in the window
};

} // namespace

std::int64_t whole_records_end(platform::File *file, std::int64_t size, std::int64_t &boundary) noexcept
{
    std::int64_t start = boundary <= size ? boundary : 0;
    boundary = start;
    if (start == size)
        return size; // nothing appended since the last walk: no reads
    LengthReader lengths(file, size, start);
    if (!lengths.ready())
        return -1;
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
