// SPDX-License-Identifier: MIT
// Pictures that reach an encoder in its own layout of YUV planes (the same
// size and chroma subsampling, 8 bits a sample), as a JPEG photo does: they
// need no scaler. Their planes are copied, or mapped from the full range of
// a JPEG (0 to 255) to the limited range video encoders take (16 to 235,
// 16 to 240 for chroma) through a table, rounded to the nearest level:
// several times faster than swscale's exactly rounded path, and as exact.
#pragma once

#include "ffmpeg/FfmpegCalls.h"

#include <cstdint>

// Whether a picture of `from` (its samples spanning 0 to 255 when
// `fromFullRange`) goes into a picture of `to` plane by plane.
bool GoesPlaneByPlane(AVPixelFormat from, bool fromFullRange, AVPixelFormat to);

// Copies or maps the planes of a `width` x `height` picture of `from` into
// the planes of `to`, where GoesPlaneByPlane() says so.
void CopyYuvPlanes(AVPixelFormat from, bool fromFullRange, const std::uint8_t *const source[4],
                   const int sourceStrides[4], AVPixelFormat to, std::uint8_t *const target[4],
                   const int targetStrides[4], int width, int height);
