// SPDX-License-Identifier: MIT
// JPEG photos decoded by libjpeg-turbo, which takes about half the time
// FFmpeg's decoder takes for them, straight into FFmpeg's planar YUV: the
// picture FFmpeg's decoder gives, up to the rounding of the inverse DCT, in
// the same pixel format, with nothing converted.
#pragma once

#include "ffmpeg/FfmpegHandles.h"
#include "image/JpegCoding.h"
#include "support/Failure.h"

#include <cstdint>
#include <span>

// The pixel format FFmpeg's decoder gives a JPEG of `layout`: yuvj420p or
// yuvj422p.
AVPixelFormat PlanesFormatOf(const JpegYuvLayout &layout);

// The picture of `file`, a JPEG of `layout`, in those planes. Fails when libjpeg is not installed, finds the data damaged (any
// warning: a bad Huffman code, data cut short, stray bytes) or reads the
// headers otherwise than `layout` says; FFmpeg's decoder then decides, with
// its own rules and words.
Result<FramePtr> DecodeJpegPlanes(std::span<const std::uint8_t> file, const JpegYuvLayout &layout);
