// SPDX-License-Identifier: MIT
// Decoding of BMP file bytes into a device-independent bitmap in memory.
#pragma once

#include "bmp/PixelMemory.h"
#include "win32/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct DecodedDib {
    BITMAPINFOHEADER header{};    // biSize 40; bottom-up; biSizeImage and biClrUsed exact
    std::vector<RGBQUAD> colours; // biClrUsed entries
    DWORD masks[3]{};             // red, green, blue; only with BI_BITFIELDS
    PixelBuffer pixels;           // biSizeImage bytes, rows padded to 4 bytes, then kPixelPadding zeros
};

// The largest picture accepted: at most kMaxDibSide pixels a side and
// kMaxDibImageBytes of pixel data. A picture is checked against both before
// any memory is taken for it, so a small file cannot make the converter ask
// for gigabytes.
constexpr std::uint64_t kMaxDibSide = 16384;
constexpr std::uint64_t kMaxDibImageBytes = std::uint64_t{256} << 20;

// Bytes in one row of `width` pixels of `bitCount` bits, padded to 4 bytes.
constexpr std::uint64_t DibStride(std::uint64_t width, unsigned bitCount)
{
    return (width * bitCount + 31) / 32 * 4;
}

// Whether a picture of `width` x `height` pixels at `bitCount` bits per pixel
// is within the limits above; when it is not, records why and gives false.
bool CheckDibSize(std::uint64_t width, std::uint64_t height, unsigned bitCount);

// The bitmap in `file` (a whole BMP file), or nothing when the bytes are not a
// usable BMP; LastErrorText() then says why (not a BMP, truncated, unsupported
// compression or depth, too large). Never reads outside `file`.
std::optional<DecodedDib> DecodeBmp(std::span<const std::uint8_t> file);

// Fills `into` with the file's bytes from `offset` on; false when it cannot.
using BmpReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> into)>;

// A reader of the bytes of `file`, which must outlive it; it refuses to
// read outside them.
BmpReadAt MemoryReader(std::span<const std::uint8_t> file);

// The same for a file of `fileSize` bytes read through `readAt`: the headers
// first, then the pixel rows straight into the bitmap's memory, so that a
// file is read once and copied nowhere.
std::optional<DecodedDib> DecodeBmpFrom(std::uint64_t fileSize, const BmpReadAt &readAt);
