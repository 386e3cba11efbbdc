// SPDX-License-Identifier: MIT
#include "dib/DibFormat.h"

#include <string>

std::uint64_t DibFormat::stride() const
{
    // Same rule as DibStride: 640 pixels at 24 bits give 1920 bytes a row.
    return DibStride(static_cast<std::uint64_t>(header.biWidth), header.biBitCount);
}

DibKind Classify(const DibFormat &format)
{
    // The order of the tests matters: any depth up to 8 is indexed before masks are looked at,
    // 16-bit BI_RGB is 5-5-5, and 32-bit BI_RGB is Bgra. 32-bit bit fields with masks 0xFF,
    // 0xFF00, 0xFF0000 (blue and red swapped) fall through to OtherMasks.
    const unsigned bits = format.bitCount();
    const auto masksAre = [&format](std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
        return format.masks == std::array<std::uint32_t, 3>{red, green, blue};
    };
    if (bits <= 8)
        return DibKind::Indexed;
    if (bits == 24)
        return DibKind::Bgr24;
    if (bits == 16 && (!format.hasBitFields() || masksAre(0x7C00, 0x03E0, 0x001F)))
        return DibKind::Rgb555;
    if (bits == 16 && masksAre(0xF800, 0x07E0, 0x001F))
        return DibKind::Rgb565;
    if (bits == 32 && !format.hasBitFields())
        return DibKind::Bgra;
    if (bits == 32 && masksAre(0xFF0000, 0x00FF00, 0x0000FF))
        return DibKind::Bgr0;
    return DibKind::OtherMasks;
}

Done CheckDibSize(std::uint64_t width, std::uint64_t height, unsigned bitCount)
{
    // The side tests come first, so the stride product is formed only for sides of at most 16384
    // and cannot overflow 64 bits. 8192 x 8192 at 32 bits is exactly 256 MiB and passes; 16384 x
    // 16384 at 32 bits is 1 GiB and fails.
    if (width <= kMaxDibSide && height <= kMaxDibSide && DibStride(width, bitCount) * height <= kMaxDibImageBytes)
        return {};
    return Failure{FailureKind::BadFormat, "the picture is too large: " + std::to_string(width) + " x " +
                                               std::to_string(height) + " pixels (at most " +
                                               std::to_string(kMaxDibSide) + " a side and " +
                                               std::to_string(kMaxDibImageBytes >> 20) + " MiB)"};
}

DibFormat PlainDibFormat(int width, int height, unsigned bitCount)
{
    // No masks and no colour table; biSizeImage is filled in once width, height and bit count are
    // set.
    DibFormat format;
    DibHeader &h = format.header;
    h.biSize = sizeof(DibHeader);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(bitCount);
    h.biCompression = kDibRgb;
    h.biSizeImage = static_cast<std::uint32_t>(format.imageBytes());
    return format;
}
