// SPDX-License-Identifier: MIT
// BMP files: the file header, one of the info headers (core, 40-byte, V2/V3
// with masks, V4, V5), the colour table or masks, then the pixel rows, plain
// or RLE-compressed. Every size and offset is checked against the file before
// it is used; sizes are worked out in 64 bits.
#include "bmp/BmpDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace {

// Sizes of the parts before the pixels; info headers longer than 40 bytes are read with the
// 40-byte layout, and only their masks are read beyond it.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::size_t kInfoHeaderSize = 40;
// The longest header, the masks and a full colour table: everything before
// the pixels that the decoder reads.
constexpr std::size_t kMaxPrefix = kFileHeaderSize + 124 + 12 + 256 * 4;

constexpr const char *kNotABmp = "not a BMP file";
constexpr const char *kTruncated = "the file is truncated";

// Why the bytes are refused.
Failure refuse(std::string why, FailureKind kind = FailureKind::BadFormat)
{
    return {kind, std::move(why)};
}

// Little-endian reads over the bytes read so far; u16, u32, i32 and at() do no bounds checks of
// their own, so callers pass each offset through has() first.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool has(std::uint64_t offset, std::uint64_t length) const
    {
        // The offset is tested first so that size - offset cannot wrap: with size 100, offset 98
        // and length 4 the test is 4 <= 2, which is false.
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    // Bytes 0x34 0x12 give 0x1234.
    std::uint16_t u16(std::size_t offset) const { return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8); }
    std::uint32_t u32(std::size_t offset) const
    {
        return static_cast<std::uint32_t>(u16(offset)) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
    }
    // Keeps the unsigned bits, so 0xFFFFFFFF becomes -1, which a top-down height needs.
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
    const std::uint8_t *at(std::size_t offset) const { return bytes_.data() + offset; }
    std::size_t size() const { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

// What the info header says, before it is trusted.
struct FileLayout {
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows stored top-down
    unsigned bitCount = 0;
    std::uint32_t compression = kDibRgb;
    // Used only as the length of RLE data; 0 means up to the end of the file.
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
    std::array<std::uint32_t, 3> masks{};
    std::size_t tableOffset = 0; // where the colour table (or the masks of a 40-byte header) begin
    // The core header has 3-byte table entries; the others have 4.
    std::size_t tableEntrySize = 4;
};

// The core header has 16-bit unsigned width and height, so its rows are never top-down, and it has
// no compression field, so the layout keeps kDibRgb; its planes field at offset 8 must be 1.
Result<FileLayout> readCoreHeader(const ByteReader &in)
{
    const std::size_t h = kFileHeaderSize;
    if (in.u16(h + 8) != 1)
        return refuse(kNotABmp);
    FileLayout layout;
    layout.width = in.u16(h + 4);
    layout.height = in.u16(h + 6);
    layout.bitCount = in.u16(h + 10);
    layout.tableOffset = h + kCoreHeaderSize;
    layout.tableEntrySize = 3;
    return layout;
}

Result<FileLayout> readInfoHeader(const ByteReader &in, std::uint32_t headerSize)
{
    const std::size_t h = kFileHeaderSize;
    // Planes must be 1; every field read here lies in the first 40 header bytes, and the caller
    // has checked that headerSize bytes are present.
    if (in.u16(h + 12) != 1)
        return refuse(kNotABmp);
    FileLayout layout;
    layout.width = in.i32(h + 4);
    layout.height = in.i32(h + 8);
    layout.bitCount = in.u16(h + 14);
    layout.compression = in.u32(h + 16);
    layout.sizeImage = in.u32(h + 20);
    layout.xPelsPerMeter = in.i32(h + 24);
    layout.yPelsPerMeter = in.i32(h + 28);
    layout.clrUsed = in.u32(h + 32);
    layout.clrImportant = in.u32(h + 36);
    // The table follows the header; for a 40-byte bit-field header it is moved past the 12 mask
    // bytes below.
    layout.tableOffset = h + headerSize;
    if (layout.compression == kDibBitFields) {
        // Larger headers carry the masks inside; the 40-byte one has them after it.
        std::size_t maskOffset = h + kInfoHeaderSize;
        if (headerSize == kInfoHeaderSize) {
            // Only these masks lie outside the header that the caller checked, so they get a check
            // of their own.
            if (!in.has(maskOffset, 12))
                return refuse(kTruncated);
            layout.tableOffset += 12;
        }
        for (int i = 0; i < 3; ++i)
            layout.masks[i] = in.u32(maskOffset + 4 * static_cast<std::size_t>(i));
    }
    return layout;
}

// A set of adjacent 1 bits: 0x07E0 shifts down to 0x3F, and 0x3F & 0x40 is 0, so it passes; 0x0500
// shifts to 0x5, and 5 & 6 is 4, so it fails.
bool isContiguous(std::uint32_t mask)
{
    if (mask == 0)
        return false;
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

bool validMasks(const std::array<std::uint32_t, 3> &masks, unsigned bitCount)
{
    // 16-bit pixels must keep every mask within the low 16 bits.
    const std::uint32_t limit = bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (int i = 0; i < 3; ++i)
        if (!isContiguous(masks[i]) || (masks[i] & ~limit) != 0)
            return false;
    // No bit may belong to two channels.
    return (masks[0] & masks[1]) == 0 && (masks[0] & masks[2]) == 0 && (masks[1] & masks[2]) == 0;
}

bool validFormat(const FileLayout &l)
{
    switch (l.compression) {
    case kDibRgb:
        return l.bitCount == 1 || l.bitCount == 4 || l.bitCount == 8 || l.bitCount == 16 || l.bitCount == 24 ||
               l.bitCount == 32;
    case kDibRle8:
        // RLE is taken only bottom-up, so the expanded rows never need flipping.
        return l.bitCount == 8 && l.height > 0;
    case kDibRle4:
        return l.bitCount == 4 && l.height > 0;
    case kDibBitFields:
        return (l.bitCount == 16 || l.bitCount == 32) && validMasks(l.masks, l.bitCount);
    default:
        return false;
    }
}

bool readColourTable(const ByteReader &in, const FileLayout &layout, Dib &dib)
{
    // Only depths up to 8 have a table; deeper ones leave colours as they are.
    if (layout.bitCount > 8)
        return true;
    const std::uint32_t full = std::uint32_t{1} << layout.bitCount;
    // For an 8-bit file, clrUsed 0 or 300 gives 256 entries, and clrUsed 16 gives 16.
    const std::uint32_t count = layout.clrUsed == 0 ? full : std::min(layout.clrUsed, full);
    // A table that runs past the bytes read counts as a truncated file.
    if (!in.has(layout.tableOffset, std::uint64_t{count} * layout.tableEntrySize))
        return false;
    dib.format.colours.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t *entry = in.at(layout.tableOffset + i * layout.tableEntrySize);
        // The first three bytes of each entry are copied in file order; a fourth byte, where there
        // is one, is not kept and 0 goes there.
        dib.format.colours[i] = DibColour{entry[0], entry[1], entry[2], 0};
    }
    return true;
}

// Writes one pixel of a 4- or 8-bit row.
void putIndex(std::uint8_t *row, std::uint64_t x, unsigned bitCount, std::uint8_t index)
{
    if (bitCount == 8) {
        row[x] = index;
        return;
    }
    // Two pixels share a byte, with even x in the high nibble: x = 3 changes the low nibble of
    // byte 1 and keeps the high one.
    std::uint8_t &byte = row[x / 2];
    byte = (x % 2 == 0) ? static_cast<std::uint8_t>((byte & 0x0F) | index << 4)
                        : static_cast<std::uint8_t>((byte & 0xF0) | (index & 0x0F));
}

// Expands RLE8 / RLE4 data into bottom-up rows. Pixels the data never reaches
// keep index 0; pixels it places outside the picture are dropped.
void expandRle(std::span<const std::uint8_t> data, const FileLayout &l, std::uint64_t stride, std::uint8_t *pixels)
{
    const unsigned bits = l.bitCount;
    // Width and height are positive here, because RLE is refused unless height > 0, so the casts
    // keep their values.
    const std::uint64_t width = static_cast<std::uint64_t>(l.width);
    const std::uint64_t height = static_cast<std::uint64_t>(l.height);
    std::uint64_t x = 0, y = 0;
    std::size_t pos = 0;
    // x moves on even for a dropped pixel, so the rest of a run past the right edge is dropped
    // too.
    auto put = [&](std::uint8_t index) {
        if (x < width && y < height)
            putIndex(pixels + y * stride, x, bits, index);
        ++x;
    };
    // Expansion stops when fewer than 2 bytes remain or every row has been passed; data after that
    // is ignored.
    while (pos + 2 <= data.size() && y < height) {
        const std::uint8_t count = data[pos];
        const std::uint8_t value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // In RLE4 the two nibbles of value alternate: count 3 with value 0x1F gives pixels 1,
            // F, 1.
            for (unsigned i = 0; i < count; ++i)
                put(bits == 8 ? value : static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F));
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of picture
            return;
        } else if (value == 2) { // move right and up
            // A delta cut short ends the expansion and keeps what was drawn so far.
            if (pos + 2 > data.size())
                return;
            x += data[pos];
            // Rows are bottom-up, so a larger y is higher in the picture.
            y += data[pos + 1];
            pos += 2;
        } else { // `value` literal pixels, padded to a 16-bit boundary
            // RLE4 literals hold two pixels a byte, so 5 pixels take 3 bytes.
            const std::size_t bytes = bits == 8 ? value : (value + 1u) / 2u;
            if (pos + bytes > data.size())
                return;
            for (unsigned i = 0; i < value; ++i) {
                const std::uint8_t b = data[pos + (bits == 8 ? i : i / 2)];
                put(bits == 8 ? b : static_cast<std::uint8_t>(i % 2 == 0 ? b >> 4 : b & 0x0F));
            }
            // An odd byte count is followed by a pad byte: 3 bytes move pos on by 4.
            pos += bytes + (bytes & 1u);
        }
    }
}

// Turns top-down rows into bottom-up ones in place.
void flipRows(std::uint8_t *pixels, std::size_t stride, std::size_t height)
{
    // height is at least 1, so height - 1 does not wrap; with a single row the loop does not run.
    for (std::size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * stride, pixels + (top + 1) * stride, pixels + bottom * stride);
}

} // namespace

Result<Dib> DecodeBmp(std::span<const std::uint8_t> file)
{
    return DecodeBmpFrom(file.size(), MemoryReader(file));
}

Result<Dib> DecodeBmpFrom(std::uint64_t fileSize, const ReadAt &readAt)
{
    // Headers and tables all lie in the first kMaxPrefix bytes; `in` checks
    // them against what was read, the pixels are checked against fileSize.
    std::uint8_t prefix[kMaxPrefix];
    // A file shorter than kMaxPrefix is read whole, and its own length then bounds every header
    // check.
    const std::size_t prefixSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kMaxPrefix));
    if (!readAt(0, {prefix, prefixSize}))
        return refuse("cannot read the file", FailureKind::CannotRead);
    const ByteReader in({prefix, prefixSize});
    // 18 bytes are needed: the file header and the info header's size field.
    if (!in.has(0, kFileHeaderSize + 4) || prefix[0] != 'B' || prefix[1] != 'M')
        return refuse(kNotABmp);
    const std::uint32_t pixelOffset = in.u32(10);
    const std::uint32_t headerSize = in.u32(kFileHeaderSize);
    const bool core = headerSize == kCoreHeaderSize;
    // The info header lengths accepted; those of 52 bytes and longer hold the masks inside them.
    const bool info = headerSize == kInfoHeaderSize || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
                      headerSize == 124;
    if (!core && !info)
        return refuse(kNotABmp);
    // Checked before either reader runs, since both read their fields without bounds checks.
    if (!in.has(kFileHeaderSize, headerSize))
        return refuse(kTruncated);

    const Result<FileLayout> read = core ? readCoreHeader(in) : readInfoHeader(in, headerSize);
    if (!read)
        return read.failure();
    if (!validFormat(*read))
        return refuse("unsupported compression or bit depth");
    const FileLayout &l = *read;
    // A height of INT32_MIN has a magnitude of 2^31, which the positive int32 biHeight below
    // cannot hold.
    if (l.width <= 0 || l.height == 0 || l.height == INT32_MIN)
        return refuse("the picture has no usable size");

    const std::uint64_t width = static_cast<std::uint64_t>(l.width);
    // The magnitude of the height; its sign only says whether the rows must be flipped.
    const std::uint64_t height = static_cast<std::uint64_t>(l.height < 0 ? -l.height : l.height);
    // Stride and image size are worked out only for sizes that CheckDibSize accepts.
    if (const Done fits = CheckDibSize(width, height, l.bitCount); !fits)
        return fits.failure();
    const std::uint64_t stride = DibStride(width, l.bitCount);
    const std::uint64_t imageSize = stride * height;

    Dib dib;
    // The table lies in the prefix, so a bad one is refused before any pixel memory is allocated.
    if (!readColourTable(in, l, dib))
        return refuse(kTruncated);

    const bool rle = l.compression == kDibRle8 || l.compression == kDibRle4;
    // pixelOffset is tested first so that fileSize - pixelOffset cannot wrap; plain rows must all
    // lie in the file, while RLE data is not held to imageSize.
    if (pixelOffset > fileSize || (!rle && imageSize > fileSize - pixelOffset))
        return refuse(kTruncated);

    // Plain rows overwrite every byte; RLE pictures start all at index 0.
    const auto bytes = static_cast<std::size_t>(imageSize);
    dib.pixels = AllocatePixels(bytes, rle);
    if (!dib.pixels)
        return refuse("out of memory for the picture", FailureKind::NoMemory);
    if (rle) {
        // A sizeImage of 0 takes the rest of the file: with fileSize 1000 and pixelOffset 118 that
        // is 882 bytes, and a larger sizeImage is cut to the same 882.
        const std::uint64_t available = fileSize - pixelOffset;
        std::vector<std::uint8_t> data(
            static_cast<std::size_t>(l.sizeImage == 0 ? available : std::min<std::uint64_t>(l.sizeImage, available)));
        if (!readAt(pixelOffset, data))
            return refuse(kTruncated);
        expandRle(data, l, stride, dib.pixels.get());
    } else {
        // Plain rows are read straight into the bitmap's memory.
        if (!readAt(pixelOffset, {dib.pixels.get(), bytes}))
            return refuse(kTruncated);
        // The rows were stored top-down; flipping them matches the positive biHeight written
        // below.
        if (l.height < 0)
            flipRows(dib.pixels.get(), static_cast<std::size_t>(stride), static_cast<std::size_t>(height));
    }

    DibHeader &h = dib.format.header;
    // The output always has a 40-byte header and a positive height; RLE becomes BI_RGB because its
    // pixels have been expanded.
    h.biSize = kInfoHeaderSize;
    h.biWidth = static_cast<std::int32_t>(width);
    h.biHeight = static_cast<std::int32_t>(height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(l.bitCount);
    h.biCompression = l.compression == kDibBitFields ? kDibBitFields : kDibRgb;
    h.biSizeImage = static_cast<std::uint32_t>(imageSize);
    h.biXPelsPerMeter = l.xPelsPerMeter;
    h.biYPelsPerMeter = l.yPelsPerMeter;
    // The number of entries actually read, so a clrUsed beyond what the depth allows is not
    // carried over; biClrImportant is capped to it.
    h.biClrUsed = static_cast<std::uint32_t>(dib.format.colours.size());
    h.biClrImportant = std::min(l.clrImportant, h.biClrUsed);
    if (l.compression == kDibBitFields)
        dib.format.masks = l.masks;
    return dib;
}
