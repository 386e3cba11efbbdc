// SPDX-License-Identifier: MIT
// Memory for pixels that FFmpeg reads. Its converters and encoders read whole
// words and may read up to kPixelPadding bytes past the last row, so every
// such buffer is followed by that many zeros.
//
// Where the memory comes from can be replaced for a while (the tests'
// ScopedPixelAllocator puts every buffer's padded end against an
// inaccessible page, so that a read past the padding faults on any processor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Zeroed bytes that follow every pixel buffer (FFmpeg's
// AV_INPUT_BUFFER_PADDING_SIZE or more).
constexpr std::size_t kPixelPadding = 64;

struct PixelAllocator {
    // `bytes` of memory, zeroed when `zeroed`; null when there is none.
    void *(*allocate)(std::size_t bytes, bool zeroed);
    void (*release)(void *block);
};

// Gives each buffer back to the allocator that made it, even after another
// one was installed.
struct PixelRelease {
    const PixelAllocator *allocator = nullptr;
    void operator()(std::uint8_t *block) const;
};
using PixelBuffer = std::unique_ptr<std::uint8_t[], PixelRelease>;

// `bytes` of pixel memory and the kPixelPadding zeros after them; null when
// there is no memory. With `zeroed` the pixels start at 0 too (from calloc by
// default: large zeroed blocks cost nothing until touched, which matters for
// RLE pictures that skip most of their pixels).
PixelBuffer AllocatePixels(std::size_t bytes, bool zeroed);
