// SPDX-License-Identifier: MIT
#include "image/Orientation.h"

#include <algorithm>
#include <cstddef>

namespace {

// An EXIF entry is 12 bytes: tag (2), type (2), count (4) and a 4-byte value field that holds the
// value itself when it fits, as one SHORT does.
constexpr std::uint16_t kOrientationTag = 274;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kEntryBytes = 12;

// Reads the block's numbers in the byte order its header names.
class ExifReader {
public:
    // Reads block[0], so the block must not be empty; ExifOrientation calls this only after a
    // 4-byte header has matched.
    explicit ExifReader(std::span<const std::uint8_t> block) : block_(block), bigEndian_(block[0] == 'M') {}

    // Compares `bytes` with the room left instead of adding it to `at`, so a huge offset cannot
    // wrap around and pass the check.
    bool has(std::size_t at, std::size_t bytes) const { return at <= block_.size() && bytes <= block_.size() - at; }

    // Callers check has() first. Byte i of the result comes from the front in big-endian blocks
    // and from the back in little-endian ones: the little-endian short 06 00 gives 0x00 << 8 |
    // 0x06 = 6.
    std::uint32_t number(std::size_t at, std::size_t bytes) const
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value |= std::uint32_t{block_[at + (bigEndian_ ? i : bytes - 1 - i)]} << (8 * (bytes - 1 - i));
        return value;
    }

private:
    std::span<const std::uint8_t> block_;
    bool bigEndian_;
};

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

} // namespace

std::optional<Orientation> OrientationFromTag(unsigned value)
{
    if (value < 1 || value > 8)
        return std::nullopt;
    return static_cast<Orientation>(value);
}

std::optional<Orientation> ExifOrientation(std::span<const std::uint8_t> exif)
{
    static constexpr std::uint8_t kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
    static constexpr std::uint8_t kLittle[] = {'I', 'I', 42, 0};
    static constexpr std::uint8_t kBig[] = {'M', 'M', 0, 42};
    if (startsWith(exif, kExifPrefix))
        exif = exif.subspan(sizeof kExifPrefix);
    if (!startsWith(exif, kLittle) && !startsWith(exif, kBig))
        return std::nullopt;
    const ExifReader read(exif);
    if (!read.has(4, 4))
        return std::nullopt;
    // The directory offset counts from the "II"/"MM" header, which is why the "Exif\0\0" prefix
    // was cut off first.
    const std::size_t directory = read.number(4, 4);
    if (!read.has(directory, 2))
        return std::nullopt;
    const std::size_t entries = read.number(directory, 2);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * kEntryBytes;
        // A directory that runs past the block gives no orientation, even when later entries would
        // have held one.
        if (!read.has(entry, kEntryBytes))
            return std::nullopt;
        // Only one SHORT is accepted; its value is read from the first two bytes of the value
        // field. An out-of-range value ends the search with nothing.
        if (read.number(entry, 2) == kOrientationTag && read.number(entry + 2, 2) == kShortType &&
            read.number(entry + 4, 4) == 1)
            return OrientationFromTag(read.number(entry + 8, 2));
    }
    return std::nullopt;
}
