// SPDX-License-Identifier: MIT
// Whether a JPEG file's data is all there. FFmpeg's JPEG decoder takes a file
// that ends early without an error: it fills the missing part of the picture
// with one flat colour. Following the file's markers to its end-of-image
// marker tells a whole file from a cut one before it is decoded.
#pragma once

#include <cstdint>
#include <span>

// Whether the JPEG data in `file` (starting with its start-of-image marker)
// reaches an end-of-image marker, following its segments by their lengths
// and each scan's coded data up to the marker after it. Bytes after that
// marker are allowed, as decoders allow them. Never reads outside `file`.
bool JpegReachesEndOfImage(std::span<const std::uint8_t> file);
