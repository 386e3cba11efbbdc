/*
 * Turns one row of a bitmap into 24-bit blue, green, red bytes. Palette depths look their indices
 * up in the layout's colours. 24-bit rows are copied as they are. 16- and 32-bit pixels are split
 * by colour masks: the layout's own masks when it has bit fields, otherwise the plain 5-5-5 or
 * 8-8-8 ones.
 */
#include "DibToBgr.h"

#include <algorithm>
#include <bit>

namespace {

// Scales the field `mask` selects out of `pixel` to 8 bits.
std::uint8_t channel(std::uint32_t pixel, DWORD mask)
{
    if (mask == 0)
        return 0;
    // Each field is stretched to the 0–255 range. For example, the mask 0x03E0 gives a shift of 5
    // and a width of 5, so top is 31: a field of 31 gives 255, and a field of 16 gives 16 * 255 /
    // 31 = 131.
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const std::uint32_t value = (pixel & mask) >> shift;
    const std::uint32_t top = (std::uint32_t{1} << width) - 1;
    return static_cast<std::uint8_t>(value * 255u / top);
}

} // namespace

void UnpackRowToBgr24(const DibLayout &layout, const std::uint8_t *row, std::uint8_t *out)
{
    const BITMAPINFOHEADER &h = layout.header;
    const unsigned bits = h.biBitCount;
    const auto width = static_cast<std::size_t>(h.biWidth);
    // Palette pixels are packed with the leftmost pixel in the high bits. At 4 bits a pixel, x = 0
    // takes shift 4 and x = 1 takes shift 0. An index past the end of the palette comes out black.
    if (bits <= 8) {
        const unsigned perByte = 8 / bits;
        const unsigned indexMask = (1u << bits) - 1;
        for (std::size_t x = 0; x < width; ++x) {
            const unsigned shift = 8 - bits * (static_cast<unsigned>(x % perByte) + 1);
            const unsigned index = (row[x / perByte] >> shift) & indexMask;
            const RGBQUAD c = index < layout.colours.size() ? layout.colours[index] : RGBQUAD{};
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
    static constexpr DWORD rgb555[3] = {0x7C00, 0x03E0, 0x001F};
    static constexpr DWORD rgb888[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    // The masks are in red, green, blue order, so blue, the first byte written out, comes from
    // masks[2]. In 32-bit rows without bit fields the top byte is ignored.
    const DWORD *masks = h.biCompression == BI_BITFIELDS ? layout.masks : bits == 16 ? rgb555 : rgb888;
    for (std::size_t x = 0; x < width; ++x) {
        // Pixels are little-endian: byte 0 holds the lowest bits.
        const std::uint32_t pixel = bits == 16 ? static_cast<std::uint32_t>(row[2 * x] | row[2 * x + 1] << 8)
                                               : static_cast<std::uint32_t>(row[4 * x]) | row[4 * x + 1] << 8 |
                                                     row[4 * x + 2] << 16 | static_cast<std::uint32_t>(row[4 * x + 3]) << 24;
        out[3 * x] = channel(pixel, masks[2]);
        out[3 * x + 1] = channel(pixel, masks[1]);
        out[3 * x + 2] = channel(pixel, masks[0]);
    }
}
