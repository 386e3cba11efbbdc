// SPDX-License-Identifier: MIT
#include "image/PictureFormat.h"

#include <algorithm>
#include <initializer_list>

namespace {

// A head shorter than the signature never matches, so short files fall through to the later tests.
bool startsWith(std::span<const std::uint8_t> head, std::initializer_list<std::uint8_t> signature)
{
    return head.size() >= signature.size() && std::equal(signature.begin(), signature.end(), head.begin());
}

bool isPnmHeader(std::span<const std::uint8_t> head)
{
    // "P1" to "P7" (plain and raw PBM, PGM, PPM, and PAM), then white space.
    return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
           (head[2] == ' ' || head[2] == '\t' || head[2] == '\n' || head[2] == '\r');
}

bool isTgaHeader(std::span<const std::uint8_t> head)
{
    if (head.size() < kPictureHeadBytes)
        return false;
    const std::uint8_t colourMapType = head[1];
    const std::uint8_t imageType = head[2];
    const std::uint8_t mapEntryBits = head[7];
    // TGA fields are little-endian: bytes 0x80 0x02 give a width of 0x0280 = 640.
    const unsigned width = head[12] | head[13] << 8;
    const unsigned height = head[14] | head[15] << 8;
    const std::uint8_t pixelBits = head[16];
    const std::uint8_t descriptor = head[17];
    const bool mapped = imageType == 1 || imageType == 9;
    const bool unmapped = imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
    // A colour map (type 1) needs a mapped image type (1 or 9) and an entry size of 15, 16, 24 or
    // 32 bits; no map (type 0) needs one of the unmapped types; any other map type is refused.
    const bool mapFits = colourMapType == 1 ? mapped && (mapEntryBits == 15 || mapEntryBits == 16 ||
                                                         mapEntryBits == 24 || mapEntryBits == 32)
                                            : colourMapType == 0 && unmapped;
    const bool depthFits = pixelBits == 8 || pixelBits == 15 || pixelBits == 16 || pixelBits == 24 || pixelBits == 32;
    // Bits 6 and 7 of the descriptor (interleaving) are 0 in every file
    // written since 1989.
    return mapFits && depthFits && width > 0 && height > 0 && (descriptor & 0xC0) == 0;
}

} // namespace

// TGA is tried last because its test has no fixed signature, so every format with one is matched
// first.
std::optional<PictureFormat> IdentifyPicture(std::span<const std::uint8_t> head)
{
    if (startsWith(head, {'B', 'M'}))
        return PictureFormat::Bmp;
    if (startsWith(head, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
        return PictureFormat::Png;
    if (startsWith(head, {0xFF, 0xD8, 0xFF}))
        return PictureFormat::Jpeg;
    if (startsWith(head, {'I', 'I', '*', 0}) || startsWith(head, {'M', 'M', 0, '*'}))
        return PictureFormat::Tiff;
    // The RIFF size in bytes 4 to 7 is not checked; std::equal compares only the four letters of
    // "WEBP", not its terminator.
    if (startsWith(head, {'R', 'I', 'F', 'F'}) && head.size() >= 12 &&
        std::equal(head.begin() + 8, head.begin() + 12, "WEBP"))
        return PictureFormat::WebP;
    // Both GIF versions are accepted; other version strings are not.
    if (startsWith(head, {'G', 'I', 'F', '8', '7', 'a'}) || startsWith(head, {'G', 'I', 'F', '8', '9', 'a'}))
        return PictureFormat::Gif;
    if (isPnmHeader(head))
        return PictureFormat::Pnm;
    if (isTgaHeader(head))
        return PictureFormat::Tga;
    return std::nullopt;
}

const char *PictureFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Bmp:
        return "BMP";
    case PictureFormat::Png:
        return "PNG";
    case PictureFormat::Jpeg:
        return "JPEG";
    case PictureFormat::Tiff:
        return "TIFF";
    case PictureFormat::WebP:
        return "WebP";
    case PictureFormat::Gif:
        return "GIF";
    case PictureFormat::Tga:
        return "TGA";
    case PictureFormat::Pnm:
        return "PNM";
    }
    // Reached only for a value outside the enumerators.
    return "picture";
}
