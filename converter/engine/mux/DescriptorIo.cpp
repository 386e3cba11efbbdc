// SPDX-License-Identifier: MIT
#include "mux/DescriptorIo.h"

#include <cerrno>
#include <cstdint>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Buffer size for each context: the av_malloc size and the size given to avio_alloc_context are
// the same value.
constexpr int kBufferBytes = 64 * 1024;

// The descriptor belongs to the caller. position is this context's own offset, kept apart from the
// kernel's because pread and pwrite never move that, so a reader and a writer on one descriptor
// don't disturb each other.
struct Descriptor {
    int fd;
    std::int64_t position = 0;
};

Descriptor &descriptorOf(void *opaque) { return *static_cast<Descriptor *>(opaque); }

// Retries when interrupted. A read of 0 bytes becomes AVERROR_EOF, the end-of-file code FFmpeg
// expects from a read callback.
int readAt(void *opaque, std::uint8_t *buffer, int size)
{
    Descriptor &d = descriptorOf(opaque);
    ssize_t got;
    do
        got = pread(d.fd, buffer, static_cast<std::size_t>(size), d.position);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return AVERROR(errno);
    if (got == 0)
        return AVERROR_EOF;
    d.position += got;
    return static_cast<int>(got);
}

// FFmpeg's write callback takes a const buffer from version 61 on; this
// matches the one the engine is built against.
int writeAt(void *opaque, std::uint8_t *buffer, int size)
{
    // pwrite may write fewer bytes than asked. The loop goes on from where it stopped until every
    // byte is out, and advances position by what was written.
    Descriptor &d = descriptorOf(opaque);
    for (int done = 0; done < size;) {
        const ssize_t put = pwrite(d.fd, buffer + done, static_cast<std::size_t>(size - done), d.position);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return AVERROR(errno);
        done += static_cast<int>(put);
        d.position += put;
    }
    return size;
}

std::int64_t seekTo(void *opaque, std::int64_t offset, int whence)
{
    // AVSEEK_FORCE is masked off before the case is chosen. AVSEEK_SIZE asks for the size without
    // moving position. fstat gives the current size, so it includes what has been written so far.
    // For example, position 100 with SEEK_CUR and -40 gives 60.
    Descriptor &d = descriptorOf(opaque);
    struct stat status{};
    const bool fromEnd = (whence & ~AVSEEK_FORCE) == SEEK_END || whence == AVSEEK_SIZE;
    if (fromEnd && fstat(d.fd, &status) != 0)
        return AVERROR(errno);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return status.st_size;
    case SEEK_SET:
        return d.position = offset;
    case SEEK_CUR:
        return d.position += offset;
    case SEEK_END:
        return d.position = status.st_size + offset;
    default:
        return AVERROR(EINVAL);
    }
}

} // namespace

void DescriptorIoFree::operator()(AVIOContext *context) const
{
    // The descriptor record is deleted first, then whatever buffer the context now holds, then the
    // context. The file descriptor stays open.
    delete &descriptorOf(context->opaque);
    // The context may have swapped its buffer for another one of its own.
    Ffmpeg().av_free(context->buffer);
    FfmpegFormats().avio_context_free(&context);
}

Result<DescriptorIoPtr> OpenDescriptorIo(int fd, IoDirection direction)
{
    const Failure noMemory{FailureKind::NoMemory, "out of memory for the file's buffer"};
    auto *buffer = static_cast<std::uint8_t *>(Ffmpeg().av_malloc(kBufferBytes));
    if (!buffer)
        return noMemory;
    auto descriptor = std::make_unique<Descriptor>(Descriptor{fd});
    // Only one of the read and write callbacks is set, chosen by direction. Both directions can
    // seek.
    const bool writes = direction == IoDirection::Write;
    AVIOContext *context = FfmpegFormats().avio_alloc_context(buffer, kBufferBytes, writes ? 1 : 0, descriptor.get(),
                                                       writes ? nullptr : readAt, writes ? writeAt : nullptr, seekTo);
    if (!context) {
        // Until the context exists the buffer is still owned here. The descriptor record is freed
        // by its unique_ptr.
        Ffmpeg().av_free(buffer);
        return noMemory;
    }
    descriptor.release(); // the context's now, freed with it
    return DescriptorIoPtr(context);
}
