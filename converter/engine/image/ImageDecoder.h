// SPDX-License-Identifier: MIT
// Still pictures of every kind the converter takes, recognised by their
// content: BMP through its own decoder, PNG, JPEG, TIFF, WebP, GIF (its first
// frame), TGA and PBM/PGM/PPM/PAM through FFmpeg's image decoders. A BMP
// comes out as its bitmap; the others as the decoder's own picture, in its
// own pixel format (TIFFs that only libtiff reads right come as bitmaps),
// turned upright as its EXIF or TIFF orientation says (image/OrientPicture.h).
// Each is checked against the same size limits, as a bitmap and in the
// decoder's format, before memory is taken for its pixels. A file of several
// frames or pages gives its first, with a note saying so; an animated WebP
// is refused.
#pragma once

#include "dib/Picture.h"
#include "dib/ReadAt.h"

#include "Codecs.h"

#include <cstdint>
#include <optional>
#include <span>

// The picture in a file of `fileSize` bytes read through `readAt`, or why
// not: it is no picture, cannot be decoded or is too large. With
// `undecodedJpegs`, a complete JPEG of that size that a Motion JPEG stream
// stores as it is (JpegCoding.h), upright, comes back undecoded
// (Picture::Undecoded): its markers are followed to its end, its pixels are
// not decoded.
Result<Picture> DecodePictureFrom(std::uint64_t fileSize, const ReadAt &readAt,
                                  std::optional<FrameSize> undecodedJpegs = std::nullopt);

// The same for a whole file in memory. Never reads outside `file`.
Result<Picture> DecodePicture(std::span<const std::uint8_t> file);
