// SPDX-License-Identifier: MIT
#include "image/JpegCoding.h"

#include <cstddef>

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kBaseline = 0xC0;
constexpr std::uint8_t kExtendedSequential = 0xC1;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

// Frame headers are SOF0 to SOF15, but for DHT (C4), JPG (C8) and DAC (CC).
bool isFrameHeader(std::uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

bool JpegIsSequentialHuffman(std::span<const std::uint8_t> file)
{
    std::size_t at = 2; // past the start-of-image marker
    while (at + 1 < file.size()) {
        if (file[at] != kMarkerPrefix || file[at + 1] == kMarkerPrefix) {
            ++at; // stray and fill bytes before a marker
            continue;
        }
        const std::uint8_t marker = file[at + 1];
        if (isFrameHeader(marker))
            return marker == kBaseline || marker == kExtendedSequential;
        if (marker == kStartOfScan || marker == kEndOfImage || at + 4 > file.size())
            return false;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2; // restart markers and TEM have no length
            continue;
        }
        const std::size_t length = std::size_t{file[at + 2]} << 8 | file[at + 3]; // counts its own two bytes
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}
