// SPDX-License-Identifier: MIT
// Still pictures of every kind the converter takes, recognised by their
// content: BMP through its own decoder, PNG, JPEG, TIFF, WebP, GIF (its first
// frame), TGA and PBM/PGM/PPM/PAM through FFmpeg's image decoders. Each comes out as the
// bitmap a BMP file gives (see FrameToDib.h for the formats FFmpeg's
// pictures take), checked against the same size limits before memory is
// taken for its pixels.
#pragma once

#include "bmp/BmpDecoder.h"

#include <cstdint>
#include <optional>
#include <span>

// The picture in a file of `fileSize` bytes read through `readAt`, or
// nothing when it is no picture, cannot be decoded or is too large;
// LastErrorText() then says why.
std::optional<DecodedDib> DecodePictureFrom(std::uint64_t fileSize, const BmpReadAt &readAt);

// The same for a whole file in memory. Never reads outside `file`.
std::optional<DecodedDib> DecodePicture(std::span<const std::uint8_t> file);
