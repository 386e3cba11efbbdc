// SPDX-License-Identifier: MIT
// How a device-independent bitmap lays out its pixels: the header that BMP
// and AVI files store, the colour masks and the colour table, which the
// format owns. Every picture and stream inside the engine is described by one.
#pragma once

#include "support/Failure.h"

#include <array>
#include <cstdint>
#include <vector>

// The header as BMP and AVI files store it (40 bytes, little-endian).
struct DibHeader {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(DibHeader) == 40);

// A colour-table entry as files store it.
struct DibColour {
    std::uint8_t rgbBlue;
    std::uint8_t rgbGreen;
    std::uint8_t rgbRed;
    std::uint8_t rgbReserved;
};
static_assert(sizeof(DibColour) == 4);

// biCompression values.
inline constexpr std::uint32_t kDibRgb = 0;
inline constexpr std::uint32_t kDibRle8 = 1;
inline constexpr std::uint32_t kDibRle4 = 2;
inline constexpr std::uint32_t kDibBitFields = 3;

struct DibFormat {
    DibHeader header{};               // biSize 40; rows bottom-up; biSizeImage and biClrUsed exact
    std::array<std::uint32_t, 3> masks{}; // red, green, blue; only with kDibBitFields
    std::vector<DibColour> colours;   // biClrUsed entries

    int width() const { return header.biWidth; }
    int height() const { return header.biHeight; }
    unsigned bitCount() const { return header.biBitCount; }
    bool hasBitFields() const { return header.biCompression == kDibBitFields; }
    std::uint64_t stride() const;
    std::uint64_t imageBytes() const { return stride() * static_cast<std::uint64_t>(height()); }
};

// The standard layouts, by what a pixel holds.
enum class DibKind {
    Indexed,    // 1, 4 or 8 bits: an index into the colour table
    Rgb555,     // 16 bits, 5-5-5 (BI_RGB, or bit fields with its masks)
    Rgb565,     // 16 bits, 5-6-5 bit fields
    Bgr24,
    Bgr0,       // 32 bits, 8-8-8 bit fields: the fourth byte unused
    Bgra,       // 32 bits BI_RGB: the fourth byte is the alpha of pictures that have one
    OtherMasks, // 16 or 32 bits with any other masks
};
DibKind Classify(const DibFormat &format);

// Bytes in one row of `width` pixels of `bitCount` bits, padded to 4 bytes.
constexpr std::uint64_t DibStride(std::uint64_t width, unsigned bitCount)
{
    return (width * bitCount + 31) / 32 * 4;
}

// The largest picture accepted: at most kMaxDibSide pixels a side and
// kMaxDibImageBytes of pixel data. A picture is checked against both before
// any memory is taken for it, so a small file cannot make the converter ask
// for gigabytes.
inline constexpr std::uint64_t kMaxDibSide = 16384;
inline constexpr std::uint64_t kMaxDibImageBytes = std::uint64_t{256} << 20;

// Whether a picture of `width` x `height` pixels at `bitCount` bits per
// pixel is within the limits above; the reason in words when it is not.
Done CheckDibSize(std::uint64_t width, std::uint64_t height, unsigned bitCount);

// A bottom-up BI_RGB format of `width` x `height` at `bitCount` (16, 24 or 32).
DibFormat PlainDibFormat(int width, int height, unsigned bitCount);
