// SPDX-License-Identifier: MIT
#include "image/PictureHeaders.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace {

// Shifts each byte in after the earlier ones; `count` is at most 4 and callers check the bounds.
// Bytes 00 00 02 80 give 640.
std::uint32_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

// Reads from the last byte down, so bytes 80 02 give 0x0280 = 640.
std::uint32_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = value << 8 | bytes[at + i];
    return value;
}

// Written as a subtraction so that a large `at` or `bytes` cannot overflow the sum.
bool has(std::span<const std::uint8_t> file, std::size_t at, std::size_t bytes)
{
    return at <= file.size() && bytes <= file.size() - at;
}

bool named(std::span<const std::uint8_t> file, std::size_t at, std::string_view name)
{
    return has(file, at, name.size()) && std::equal(name.begin(), name.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

// PNG: an 8-byte signature, then chunks of length, type, data and CRC.
PictureHeaders pngHeaders(std::span<const std::uint8_t> file)
{
    PictureHeaders found;
    bool animationStarted = false;
    // Each chunk header is 8 bytes: a big-endian data length, then a 4-letter type.
    for (std::size_t at = 8; has(file, at, 8);) {
        const std::size_t length = bigEndian(file, at, 4);
        const std::size_t data = at + 8;
        // A chunk cut short ends the walk; what earlier chunks gave is kept.
        if (!has(file, data, length))
            break;
        const std::span<const std::uint8_t> content = file.subspan(data, length);
        if (named(file, at + 4, "IHDR") && length >= 8)
            found.size = DeclaredSize{bigEndian(content, 0, 4), bigEndian(content, 4, 4)};
        else if (named(file, at + 4, "eXIf"))
            found.orientation = ExifOrientation(content);
        else if (named(file, at + 4, "acTL") && length >= 4)
            found.frames = std::max<std::uint32_t>(bigEndian(content, 0, 4), 1);
        else if (named(file, at + 4, "fcTL"))
            animationStarted = true;
        else if (named(file, at + 4, "IDAT") && found.frames > 1 && !animationStarted)
            found.stillPictureOutsideAnimation = true;
        else if (named(file, at + 4, "IEND"))
            break;
        // Skips the data and its 4-byte CRC.
        at = data + length + 4;
    }
    return found;
}

// JPEG: segments of marker and length up to the first scan. Start-of-frame
// markers are C0 to CF but for C4 (Huffman tables), C8 (reserved) and CC
// (arithmetic coding conditions).
PictureHeaders jpegHeaders(std::span<const std::uint8_t> file)
{
    PictureHeaders found;
    // Needs the marker and the two length bytes before reading a segment.
    for (std::size_t at = 2; has(file, at, 4);) {
        if (file[at] != 0xFF) {
            ++at;
            continue;
        }
        const std::uint8_t marker = file[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        // After a start-of-scan come coded data, and end-of-image ends the file, so neither has
        // headers to read.
        if (marker == 0xDA || marker == 0xD9)
            break;
        // A length of 300 covers the 2 length bytes and 298 bytes of content starting at at + 4.
        const std::size_t length = bigEndian(file, at + 2, 2); // counts its own two bytes
        if (length < 2 || !has(file, at + 2, length))
            break;
        const std::span<const std::uint8_t> content = file.subspan(at + 4, length - 2);
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // Start-of-frame content is precision (1), height (2), width (2), hence width at 3 and
        // height at 1; only the first frame's size counts.
        if (startOfFrame && content.size() >= 5 && !found.size)
            found.size = DeclaredSize{bigEndian(content, 3, 2), bigEndian(content, 1, 2)};
        else if (marker == 0xE1 && named(content, 0, std::string_view("Exif\0\0", 6)) && !found.orientation)
            found.orientation = ExifOrientation(content);
        at += 2 + length;
    }
    return found;
}

// WebP: "RIFF", size, "WEBP", then chunks of name, little-endian size and
// data padded to an even length.
PictureHeaders webpHeaders(std::span<const std::uint8_t> file)
{
    PictureHeaders found;
    std::uint32_t animationFrames = 0;
    // Chunks start after the 12-byte RIFF header.
    for (std::size_t at = 12; has(file, at, 8);) {
        const std::size_t length = littleEndian(file, at + 4, 4);
        const std::size_t data = at + 8;
        if (!has(file, data, length))
            break;
        const std::span<const std::uint8_t> content = file.subspan(data, length);
        if (named(file, at, "VP8X") && length >= 10)
            found.size = DeclaredSize{littleEndian(content, 4, 3) + 1, littleEndian(content, 7, 3) + 1};
        else if (named(file, at, "VP8 ") && length >= 10 && !found.size)
            found.size = DeclaredSize{littleEndian(content, 6, 2) & 0x3FFF, littleEndian(content, 8, 2) & 0x3FFF};
        else if (named(file, at, "VP8L") && length >= 5 && !found.size)
            found.size = DeclaredSize{(littleEndian(content, 1, 4) & 0x3FFF) + 1,
                                      (littleEndian(content, 1, 4) >> 14 & 0x3FFF) + 1};
        else if (named(file, at, "EXIF"))
            found.orientation = ExifOrientation(content);
        else if (named(file, at, "ANMF"))
            ++animationFrames;
        // Odd-length data are followed by one pad byte.
        at = data + length + (length & 1);
    }
    // A file with no ANMF chunks counts as one frame.
    found.frames = std::max<std::uint32_t>(animationFrames, 1);
    return found;
}

// GIF: header, logical screen and its colour table, then blocks: pictures
// (0x2C), extensions (0x21) and the trailer (0x3B). Pictures and extensions
// end in sub-blocks of a length byte and data, the last one empty.
std::size_t pastSubBlocks(std::span<const std::uint8_t> file, std::size_t at)
{
    // Each non-zero length byte skips its data. When the file ends before the empty block, the
    // result lies past the end, and the caller's has() check stops there.
    while (has(file, at, 1) && file[at] != 0)
        at += 1 + std::size_t{file[at]};
    return at + 1;
}

std::size_t colourTableBytes(std::uint8_t flags)
{
    // Bit 7 marks a table; the low 3 bits n give 2^(n+1) entries of 3 bytes: flags 0xF7 give 3 *
    // 256 = 768.
    return (flags & 0x80) ? 3 * (std::size_t{2} << (flags & 0x07)) : 0;
}

PictureHeaders gifHeaders(std::span<const std::uint8_t> file)
{
    PictureHeaders found;
    // The 13-byte header holds the 6-byte signature, width at 6, height at 8 and the flags at 10.
    if (!has(file, 0, 13))
        return found;
    found.size = DeclaredSize{littleEndian(file, 6, 2), littleEndian(file, 8, 2)};
    std::uint32_t pictures = 0;
    for (std::size_t at = 13 + colourTableBytes(file[10]); has(file, at, 1);) {
        // A picture descriptor is 10 bytes, its flags at 9, followed by its own colour table, the
        // LZW code size byte and then the sub-blocks.
        if (file[at] == 0x2C && has(file, at, 11)) {
            ++pictures;
            at = pastSubBlocks(file, at + 10 + colourTableBytes(file[at + 9]) + 1); // past the LZW code size
        } else if (file[at] == 0x21 && has(file, at, 2)) {
            at = pastSubBlocks(file, at + 2);
        } else {
            // The trailer, or any unknown byte, ends the walk.
            break;
        }
    }
    // A GIF with no picture blocks still counts as one frame.
    found.frames = std::max<std::uint32_t>(pictures, 1);
    return found;
}

} // namespace

PictureHeaders ReadPictureHeaders(PictureFormat format, std::span<const std::uint8_t> file)
{
    switch (format) {
    case PictureFormat::Png:
        return pngHeaders(file);
    case PictureFormat::Jpeg:
        return jpegHeaders(file);
    case PictureFormat::WebP:
        return webpHeaders(file);
    case PictureFormat::Gif:
        return gifHeaders(file);
    default:
        // Other formats give the defaults: no size, no orientation and one frame.
        return {};
    }
}
