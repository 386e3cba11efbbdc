// SPDX-License-Identifier: MIT
// Decoding of BMP file bytes into a device-independent bitmap in memory:
// the file's own pixel format (1, 4, 8, 16, 24 or 32 bits a pixel; BI_RGB,
// or bit fields with their masks) with a plain 40-byte header, its colour
// table and bottom-up rows padded to 4 bytes. RLE-compressed and top-down
// files come out as bottom-up BI_RGB.
#pragma once

#include "dib/Picture.h"
#include "dib/ReadAt.h"

#include <cstdint>
#include <span>

// The bitmap in `file` (a whole BMP file), or why the bytes are not a usable
// BMP (not a BMP, truncated, unsupported compression or depth, too large).
// Never reads outside `file`.
Result<Dib> DecodeBmp(std::span<const std::uint8_t> file);

// The same for a file of `fileSize` bytes read through `readAt`: the headers
// first, then the pixel rows straight into the bitmap's memory, so that a
// file is read once and copied nowhere.
Result<Dib> DecodeBmpFrom(std::uint64_t fileSize, const ReadAt &readAt);
