// SPDX-License-Identifier: MIT
#include "BmpFixtures.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes `v` low byte first, as every BMP field is little-endian, and keeps only its low 16 bits.
// A negative height cast to unsigned for the Core header therefore keeps the low half of its two's
// complement.
void put16(std::vector<std::uint8_t> &out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Overwrites four bytes already in `out`, starting at `at`, low byte first. It is used for fields
// that are known only once the later parts have been appended, so `at + 3` must lie inside `out`.
void patch32(std::vector<std::uint8_t> &out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::size_t headerSize(HeaderKind kind)
{
    // These are header lengths in bytes, written into the size field right after the 14-byte file
    // header. Readers tell the header kinds apart by this number.
    switch (kind) {
    case HeaderKind::Core:
        return 12;
    case HeaderKind::Info:
        return 40;
    case HeaderKind::V4:
        return 108;
    case HeaderKind::V5:
        return 124;
    }
    // Reached only for a value outside the four enumerators.
    return 40;
}

// File header and info header; the caller appends table and pixels and then
// patches the pixel offset (10) and the file size (2).
std::vector<std::uint8_t> startFile(HeaderKind kind, int width, int height, int bitCount, DWORD compression,
                                    std::size_t imageSize, std::size_t colours)
{
    // The 14-byte file header holds the signature, the file size at offset 2, two reserved 16-bit
    // words and the pixel offset at offset 10. The zeros written at offsets 2 and 10 are
    // placeholders.
    std::vector<std::uint8_t> out{'B', 'M'};
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(headerSize(kind)));
    // The Core header is 12 bytes of 16-bit width, height, planes and bit count, with no
    // compression field and no palette count.
    if (kind == HeaderKind::Core) {
        put16(out, static_cast<unsigned>(width));
        put16(out, static_cast<unsigned>(height));
        put16(out, 1);
        put16(out, static_cast<unsigned>(bitCount));
        return out;
    }
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, static_cast<unsigned>(bitCount));
    put32(out, compression);
    put32(out, static_cast<std::uint32_t>(imageSize));
    // Horizontal and vertical resolution in pixels per metre. Then come the number of palette
    // entries and a zero count of important colours.
    put32(out, 2835);
    put32(out, 2835);
    put32(out, static_cast<std::uint32_t>(colours));
    put32(out, 0);
    return out;
}

} // namespace

TestImage RandomImage(int width, int height, int bitCount, unsigned seed)
{
    // The same seed always gives the same bytes, so a test can rebuild an image and its expected
    // decode.
    std::mt19937 random(seed);
    TestImage image;
    image.width = width;
    image.height = height;
    image.bitCount = bitCount;
    // Up to 8 bits per pixel gets a full table of 1 << bitCount entries, e.g. 16 for 4 bits; each
    // reserved byte stays 0.
    if (bitCount <= 8) {
        image.palette.resize(std::size_t{1} << bitCount);
        for (RGBQUAD &c : image.palette)
            c = RGBQUAD{static_cast<BYTE>(random()), static_cast<BYTE>(random()), static_cast<BYTE>(random()), 0};
    }
    image.rows.resize(image.stride() * static_cast<std::size_t>(height));
    // Every byte is random, row padding included, so a reader that takes padding for pixels
    // decodes something else.
    for (auto &b : image.rows)
        b = static_cast<std::uint8_t>(random());
    return image;
}

TestImage FlatImage(int width, int height, RGBQUAD colour)
{
    TestImage image;
    image.width = width;
    image.height = height;
    // The bitCount default of 24 gives 3 bytes per pixel in blue, green, red order; the padding
    // bytes at each row's end stay zero.
    image.rows.resize(image.stride() * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t *pixel = image.rows.data() + image.stride() * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x);
            pixel[0] = colour.rgbBlue;
            pixel[1] = colour.rgbGreen;
            pixel[2] = colour.rgbRed;
        }
    return image;
}

std::vector<std::uint8_t> EncodeBmp(const TestImage &image, HeaderKind kind, bool topDown)
{
    const DWORD compression = image.bitfields ? BI_BITFIELDS : BI_RGB;
    // A negative height marks a top-down file. Together with the reversed row order below, the
    // same TestImage decodes to the same picture either way.
    const int height = topDown ? -image.height : image.height;
    std::vector<std::uint8_t> out = startFile(kind, image.width, height, image.bitCount, compression,
                                              image.rows.size(), image.palette.size());
    // V4 and V5 headers carry the masks inside the header, after its 40-byte part, and are then
    // zero-filled to their full length. An Info header with bit fields takes the masks as three
    // DWORDs right after it.
    if (kind == HeaderKind::V4 || kind == HeaderKind::V5) {
        for (DWORD mask : image.masks)
            put32(out, mask);
        out.resize(14 + headerSize(kind), 0); // alpha mask, colour space, end points, gamma, ...
    } else if (image.bitfields) {
        for (DWORD mask : image.masks)
            put32(out, mask);
    }
    for (const RGBQUAD &c : image.palette) {
        out.insert(out.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed});
        // Core palette entries are 3 bytes; the other headers add a zero reserved byte.
        if (kind != HeaderKind::Core)
            out.push_back(0);
    }
    // Pixels start right after the palette, so the pixel offset is the length written so far.
    patch32(out, 10, static_cast<std::uint32_t>(out.size()));
    const std::size_t stride = image.stride();
    for (int row = 0; row < image.height; ++row) {
        // Rows are kept bottom-up, so a top-down file writes them in reverse: with height 3, file
        // rows 0, 1, 2 take stored rows 2, 1, 0.
        const int stored = topDown ? image.height - 1 - row : row;
        const auto begin = image.rows.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(stored));
        out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(stride));
    }
    patch32(out, 2, static_cast<std::uint32_t>(out.size()));
    return out;
}

std::vector<std::uint8_t> EncodeRleBmp(int width, int height, int bitCount, const std::vector<RGBQUAD> &palette,
                                       const std::vector<std::uint8_t> &data)
{
    // Always uses an Info header. 8 bits selects RLE8 and any other depth RLE4; the image size
    // field is the compressed length.
    std::vector<std::uint8_t> out = startFile(HeaderKind::Info, width, height, bitCount,
                                              bitCount == 8 ? BI_RLE8 : BI_RLE4, data.size(), palette.size());
    for (const RGBQUAD &c : palette)
        out.insert(out.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed, 0});
    patch32(out, 10, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), data.begin(), data.end());
    patch32(out, 2, static_cast<std::uint32_t>(out.size()));
    return out;
}

std::vector<std::uint8_t> ExpectedBgr24(const TestImage &image)
{
    std::vector<std::uint8_t> out;
    // Walks the stored rows from the last one, which is the picture's top, so the result is
    // top-down.
    for (int y = image.height - 1; y >= 0; --y) {
        const std::uint8_t *row = image.rows.data() + image.stride() * static_cast<std::size_t>(y);
        for (int x = 0; x < image.width; ++x) {
            if (image.bitCount == 24) {
                out.insert(out.end(), row + 3 * x, row + 3 * x + 3);
                continue;
            }
            // For 1 and 4 bits, pixels are packed from each byte's high bits. With 4 bits at x =
            // 3: bit 12, byte 1, shift 8 - 4 - 4 = 0, which is the low nibble.
            const int bit = x * image.bitCount;
            const unsigned index = (row[bit / 8] >> (8 - image.bitCount - bit % 8)) & ((1u << image.bitCount) - 1);
            // at() throws if the index is past the palette.
            const RGBQUAD c = image.palette.at(index);
            out.insert(out.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed});
        }
    }
    return out;
}
