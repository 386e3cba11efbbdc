// SPDX-License-Identifier: MIT
#include "dib/DibRows.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>

namespace {

// Scales the field `mask` selects out of `pixel` to 8 bits.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask)
{
    // A mask of 0 gives 0. With 5-5-5 red (0x7C00), a field of 31 gives 255 and a field of 16
    // gives 16 * 255 / 31 = 131, truncated.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const std::uint32_t value = (pixel & mask) >> shift;
    const std::uint32_t top = (std::uint32_t{1} << width) - 1;
    return static_cast<std::uint8_t>(value * 255u / top);
}

// The masks a 16- or 32-bit row uses: its own with kDibBitFields, else the
// fixed 5-5-5 or 8-8-8 ones.
const std::uint32_t *masksOf(const DibFormat &layout)
{
    // Static arrays, so the returned pointer stays valid after the call.
    static constexpr std::uint32_t rgb555[3] = {0x7C00, 0x03E0, 0x001F};
    static constexpr std::uint32_t rgb888[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    if (layout.header.biCompression == kDibBitFields)
        return layout.masks.data();
    return layout.header.biBitCount == 16 ? rgb555 : rgb888;
}

// An 8-bit value placed into the field `mask` selects.
std::uint32_t field(std::uint8_t value, std::uint32_t mask)
{
    // Rounds to the nearest step: 255 into a 5-bit field gives (7905 + 127) / 255 = 31, and 128
    // gives (3968 + 127) / 255 = 16.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t top = (std::uint32_t{1} << std::popcount(mask)) - 1;
    return ((value * top + 127) / 255) << shift;
}

// Plain squared distance in BGR; a tie keeps the lower index, and an empty table gives index 0.
unsigned nearestColour(const std::vector<DibColour> &colours, std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    unsigned best = 0;
    int bestDistance = INT32_MAX;
    for (unsigned i = 0; i < colours.size(); ++i) {
        const int b = colours[i].rgbBlue - blue, g = colours[i].rgbGreen - green, r = colours[i].rgbRed - red;
        const int distance = b * b + g * g + r * r;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

void UnpackRowToBgr24(const DibFormat &layout, const std::uint8_t *row, std::uint8_t *out)
{
    const DibHeader &h = layout.header;
    const unsigned bits = h.biBitCount;
    const auto width = static_cast<std::size_t>(h.biWidth);
    if (bits <= 8) {
        // Indexed pixels are packed from the high bits down: at 4 bits, pixel 0 is shift 4 and
        // pixel 1 is shift 0 of the same byte. An index beyond the table reads as black.
        const unsigned perByte = 8 / bits;
        const unsigned indexMask = (1u << bits) - 1;
        for (std::size_t x = 0; x < width; ++x) {
            const unsigned shift = 8 - bits * (static_cast<unsigned>(x % perByte) + 1);
            const unsigned index = (row[x / perByte] >> shift) & indexMask;
            const DibColour c = index < layout.colours.size() ? layout.colours[index] : DibColour{};
            out[3 * x] = c.rgbBlue;
            out[3 * x + 1] = c.rgbGreen;
            out[3 * x + 2] = c.rgbRed;
        }
        return;
    }
    if (bits == 24) {
        std::copy(row, row + 3 * width, out);
        return;
    }
    const std::uint32_t *masks = masksOf(layout);
    for (std::size_t x = 0; x < width; ++x) {
        // Pixels are assembled little-endian. For 32 bits the fourth byte is included, but it
        // counts only if a mask selects it.
        const std::uint32_t pixel = bits == 16 ? static_cast<std::uint32_t>(row[2 * x] | row[2 * x + 1] << 8)
                                               : static_cast<std::uint32_t>(row[4 * x]) | row[4 * x + 1] << 8 |
                                                     row[4 * x + 2] << 16 | static_cast<std::uint32_t>(row[4 * x + 3]) << 24;
        // The masks are in red, green, blue order, while the output is BGR, hence masks[2] first.
        out[3 * x] = channel(pixel, masks[2]);
        out[3 * x + 1] = channel(pixel, masks[1]);
        out[3 * x + 2] = channel(pixel, masks[0]);
    }
}

void PackRowFromBgr24(const DibFormat &layout, const std::uint8_t *bgr, std::uint8_t *row)
{
    const DibHeader &h = layout.header;
    const unsigned bits = h.biBitCount;
    const auto width = static_cast<std::size_t>(h.biWidth);
    if (bits == 24) {
        std::copy(bgr, bgr + 3 * width, row);
        return;
    }
    if (bits <= 8) {
        const unsigned perByte = 8 / bits;
        // The packed bytes are cleared first because each index is ORed in.
        std::fill(row, row + (width * bits + 7) / 8, 0);
        for (std::size_t x = 0; x < width; ++x) {
            // Every pixel searches the whole table, so the cost grows with width times colours.
            const unsigned index = nearestColour(layout.colours, bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2]);
            const unsigned shift = 8 - bits * (static_cast<unsigned>(x % perByte) + 1);
            row[x / perByte] = static_cast<std::uint8_t>(row[x / perByte] | index << shift);
        }
        return;
    }
    const std::uint32_t *masks = masksOf(layout);
    // The fourth byte of 32-bit BI_RGB rows is the alpha of pictures that
    // have one: opaque, so that readers that use it still show the frame.
    const std::uint32_t opaque = bits == 32 && h.biCompression != kDibBitFields ? 0xFF000000u : 0;
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t pixel = field(bgr[3 * x + 2], masks[0]) | field(bgr[3 * x + 1], masks[1]) |
                                    field(bgr[3 * x], masks[2]) | opaque;
        // Written little-endian, 2 or 4 bytes a pixel, the mirror of UnpackRowToBgr24.
        for (unsigned b = 0; b < bits / 8; ++b)
            row[bits / 8 * x + b] = static_cast<std::uint8_t>(pixel >> (8 * b));
    }
}
