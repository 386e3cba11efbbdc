// SPDX-License-Identifier: MIT
// FFmpeg's I/O contexts over an open file descriptor, so that a muxer writes
// where the engine says (an OutputFile) instead of opening a path itself.
// Each context keeps its own position and reads or writes at it (pread,
// pwrite): a muxer that reads back what it wrote, as MP4's faststart pass
// does, has a reader and a writer on one descriptor at the same time.
#pragma once

#include "ffmpeg/FfmpegCalls.h"
#include "support/Failure.h"

#include <memory>

struct DescriptorIoFree {
    void operator()(AVIOContext *context) const;
};
using DescriptorIoPtr = std::unique_ptr<AVIOContext, DescriptorIoFree>;

enum class IoDirection { Read, Write };

// A context that reads or writes (and seeks in) `fd`, from its start. The
// descriptor stays the caller's: freeing the context does not close it.
// Fails only when memory runs out.
Result<DescriptorIoPtr> OpenDescriptorIo(int fd, IoDirection direction);
