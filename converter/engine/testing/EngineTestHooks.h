// SPDX-License-Identifier: MIT
// Switches that only tests use: each changes a process-wide setting of the
// engine, so nothing but test code includes this header.
#pragma once

#include "dib/PixelMemory.h"

#include <cstdint>

// Makes `allocator` the source of pixel memory for the whole process until
// destroyed, then restores the one before. Not for use while another thread
// allocates pixels.
class ScopedPixelAllocator {
public:
    explicit ScopedPixelAllocator(const PixelAllocator &allocator);
    ~ScopedPixelAllocator();
    ScopedPixelAllocator(const ScopedPixelAllocator &) = delete;
    ScopedPixelAllocator &operator=(const ScopedPixelAllocator &) = delete;

private:
    const PixelAllocator *previous_;
};

// The RIFF size after which an AVI file continues as an OpenDML extension
// (default 1 GiB). Applies to files started afterwards.
void SetAviRiffLimitForTesting(std::uint64_t bytes);

// Whether output files are first tried without a name (default true), so
// that the named part file can be tested on any file system.
void SetAnonymousOutputFilesForTesting(bool tried);
