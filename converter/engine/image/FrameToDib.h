// SPDX-License-Identifier: MIT
// A picture decoded by FFmpeg turned into the bitmap a BMP file gives:
// 24-bit blue-green-red rows, or 32-bit blue-green-red-alpha rows when the
// picture has an alpha channel (a palette with transparent entries
// included), bottom-up and padded to 4 bytes.
//
// Colour samples of RGB, grey and palette pictures are copied unchanged;
// deeper samples (16 bits per channel, 10-bit, ...) are rounded to the
// nearest 8-bit value, and 1-5-6-bit ones are scaled up the same way. Alpha
// is kept as it is, never multiplied into the colours. YUV pictures (JPEG,
// lossy WebP) are converted with full chroma resolution and accurate
// rounding.
#pragma once

#include "bmp/BmpDecoder.h"

#include <optional>

extern "C" {
#include <libavutil/frame.h>
}

// The bitmap of `frame`, or nothing (with the reason recorded) when it is too
// large, of a pixel format that cannot be converted, or there is no memory.
std::optional<DecodedDib> FrameToDib(const AVFrame &frame);

// The bits per pixel of the bitmap FrameToDib makes of a frame of `format`;
// for palette pictures the least it makes (32 once the palette turns out to
// hold transparency).
unsigned DibBitCountOf(AVPixelFormat format);
