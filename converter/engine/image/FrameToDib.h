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

#include "dib/Picture.h"

// The bitmap of `frame`, or why not: it is too large, of a pixel format that
// cannot be converted, or there is no memory.
Result<Dib> FrameToDib(const AVFrame &frame);

// The bits per pixel of the bitmap FrameToDib makes of `frame`: 32 for a
// picture with alpha (a palette whose colours in use are not all opaque
// included), 24 else.
unsigned DibBitCountOf(const AVFrame &frame);

// The same for frames of `format`, before their pixels are known; for
// palette pictures the least it makes.
unsigned DibBitCountOf(AVPixelFormat format);
