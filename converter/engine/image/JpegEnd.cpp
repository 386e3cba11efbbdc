// SPDX-License-Identifier: MIT
#include "image/JpegEnd.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

// Markers without a length: restart markers RST0 to RST7, and TEM.
bool standsAlone(std::uint8_t marker)
{
    return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

// The position of the marker that ends the coded data of a scan starting at
// `at`, or the file's size when the file ends first. Inside coded data, 0xFF
// is followed by 0x00 (a stuffed byte), a restart marker or more 0xFF (fill).
std::size_t endOfScanData(std::span<const std::uint8_t> file, std::size_t at)
{
    while (at + 1 < file.size()) {
        if (file[at] != kMarkerPrefix) {
            // Most coded bytes are not 0xFF: memchr passes over them a
            // vector at a time.
            const void *prefix = std::memchr(file.data() + at, kMarkerPrefix, file.size() - at);
            if (!prefix)
                return file.size();
            at = static_cast<std::size_t>(static_cast<const std::uint8_t *>(prefix) - file.data());
            continue;
        }
        const std::uint8_t next = file[at + 1];
        if (next == 0x00 || standsAlone(next))
            at += 2;
        else if (next == kMarkerPrefix)
            ++at;
        else
            return at;
    }
    return file.size();
}

} // namespace

bool JpegReachesEndOfImage(std::span<const std::uint8_t> file)
{
    std::size_t at = 2; // past the start-of-image marker
    while (at < file.size()) {
        // Decoders pass over stray bytes and fill bytes before a marker.
        if (file[at] != kMarkerPrefix || (at + 1 < file.size() && file[at + 1] == kMarkerPrefix)) {
            ++at;
            continue;
        }
        if (at + 1 >= file.size())
            return false;
        const std::uint8_t marker = file[at + 1];
        at += 2;
        if (marker == kEndOfImage)
            return true;
        if (standsAlone(marker))
            continue;
        if (at + 2 > file.size())
            return false;
        const std::size_t length = std::size_t{file[at]} << 8 | file[at + 1]; // counts its own two bytes
        if (length < 2)
            return false;
        at += length;
        if (marker == kStartOfScan && at <= file.size())
            at = endOfScanData(file, at);
    }
    return false;
}
