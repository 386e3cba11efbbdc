// SPDX-License-Identifier: MIT
#include "image/JpegCoding.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kBaseline = 0xC0;
constexpr std::uint8_t kExtendedSequential = 0xC1;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kAdobe = 0xEE; // APP14

// Frame headers are SOF0 to SOF15, but for DHT (C4), JPG (C8) and DAC (CC).
bool isFrameHeader(std::uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

struct FrameHeader {
    std::uint8_t marker = 0;
    std::span<const std::uint8_t> content; // after the length
    // The colour transform of an Adobe segment before it: 0 for none
    // (RGB or CMYK), 1 for YCbCr, 2 for YCCK.
    std::optional<std::uint8_t> adobeTransform;
};

// The frame header, following the segments from the start-of-image marker;
// none when the first scan or the end of the data comes first.
std::optional<FrameHeader> findFrameHeader(std::span<const std::uint8_t> file)
{
    FrameHeader found;
    std::size_t at = 2; // past the start-of-image marker
    while (at + 1 < file.size()) {
        if (file[at] != kMarkerPrefix || file[at + 1] == kMarkerPrefix) {
            ++at; // stray and fill bytes before a marker
            continue;
        }
        const std::uint8_t marker = file[at + 1];
        if (marker == kStartOfScan || marker == kEndOfImage || at + 4 > file.size())
            return std::nullopt;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2; // restart markers and TEM have no length
            continue;
        }
        const std::size_t length = std::size_t{file[at + 2]} << 8 | file[at + 3]; // counts its own two bytes
        if (length < 2 || at + 2 + length > file.size())
            return std::nullopt;
        const std::span<const std::uint8_t> content = file.subspan(at + 4, length - 2);
        if (isFrameHeader(marker)) {
            found.marker = marker;
            found.content = content;
            return found;
        }
        // "Adobe", version, two flag words, then the transform.
        if (marker == kAdobe && content.size() >= 12 && content[0] == 'A' && content[1] == 'd' && content[2] == 'o' &&
            content[3] == 'b' && content[4] == 'e')
            found.adobeTransform = content[11];
        at += 2 + length;
    }
    return std::nullopt;
}

bool sequentialHuffman(std::uint8_t marker) { return marker == kBaseline || marker == kExtendedSequential; }

} // namespace

bool JpegIsSequentialHuffman(std::span<const std::uint8_t> file)
{
    const std::optional<FrameHeader> header = findFrameHeader(file);
    return header && sequentialHuffman(header->marker);
}

std::optional<JpegYuvLayout> ReadJpegYuvLayout(std::span<const std::uint8_t> file)
{
    const std::optional<FrameHeader> header = findFrameHeader(file);
    // Precision, height, width, components, then three bytes a component:
    // its name, its sampling (horizontal << 4 | vertical), its table.
    constexpr std::size_t kComponents = 3;
    if (!header || !sequentialHuffman(header->marker) || header->content.size() < 6 + 3 * kComponents)
        return std::nullopt;
    const std::span<const std::uint8_t> sof = header->content;
    if (sof[0] != 8 || sof[5] != kComponents)
        return std::nullopt;
    std::array<std::uint8_t, kComponents> names{}, sampling{};
    for (std::size_t i = 0; i < kComponents; ++i) {
        names[i] = sof[6 + 3 * i];
        sampling[i] = sof[7 + 3 * i];
    }
    const bool namedRgb = names == std::array<std::uint8_t, kComponents>{'R', 'G', 'B'};
    if (namedRgb || header->adobeTransform == 0)
        return std::nullopt;
    // Sampling factors are horizontal << 4 | vertical. FFmpeg's own encoder
    // writes 4:2:2 as luma 2 x 2 against chroma 1 x 2.
    const int lumaAcross = sampling[0] >> 4, lumaDown = sampling[0] & 15;
    const int chromaAcross = sampling[1] >> 4, chromaDown = sampling[1] & 15;
    if (sampling[1] != sampling[2] || lumaAcross != 2 || chromaAcross != 1 || (chromaDown != 1 && chromaDown != 2) ||
        (lumaDown != chromaDown && lumaDown != 2 * chromaDown))
        return std::nullopt;
    const int height = sof[1] << 8 | sof[2], width = sof[3] << 8 | sof[4];
    if (width == 0 || height == 0) // a height given later, in a DNL segment
        return std::nullopt;
    return JpegYuvLayout{width, height, lumaDown == 2 * chromaDown};
}
