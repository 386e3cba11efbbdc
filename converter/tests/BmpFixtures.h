// SPDX-License-Identifier: MIT
// Small BMP files made in memory for the tests, and what a reader should
// decode them to.
#pragma once

#include "win32/WinTypes.h"

#include <cstdint>
#include <vector>

struct TestImage {
    int width = 0;
    int height = 0;
    int bitCount = 24;
    bool bitfields = false;
    DWORD masks[3]{};
    std::vector<RGBQUAD> palette;
    std::vector<std::uint8_t> rows; // bottom-up, each padded to 4 bytes

    std::size_t stride() const { return (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4; }
};

enum class HeaderKind { Core, Info, V4, V5 };

// A picture of pseudo-random pixels (and palette, up to 8 bits per pixel).
TestImage RandomImage(int width, int height, int bitCount, unsigned seed);

// A 24-bit picture of one colour.
TestImage FlatImage(int width, int height, RGBQUAD colour);

// The BMP file of `image`, with the given header and row order.
std::vector<std::uint8_t> EncodeBmp(const TestImage &image, HeaderKind kind = HeaderKind::Info, bool topDown = false);

// An RLE8 / RLE4 BMP file with the given compressed data.
std::vector<std::uint8_t> EncodeRleBmp(int width, int height, int bitCount, const std::vector<RGBQUAD> &palette,
                                       const std::vector<std::uint8_t> &data);

// The image as 24-bit top-down blue-green-red pixels, worked out per pixel
// (1, 4, 8 and 24 bits per pixel).
std::vector<std::uint8_t> ExpectedBgr24(const TestImage &image);
