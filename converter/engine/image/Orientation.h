// SPDX-License-Identifier: MIT
// How a photo's stored rows are meant to be shown, as cameras record it in
// the EXIF Orientation tag (TIFF tag 274): 1 is upright as stored; the
// others name where the stored first row and first column belong. Phones
// store a portrait photo as a landscape picture with orientation 6.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

enum class Orientation : std::uint8_t {
    Upright = 1,
    MirroredLeftRight = 2,
    UpsideDown = 3,
    MirroredTopBottom = 4,
    Transposed = 5,   // mirrored left-right, then turned a quarter anticlockwise
    TurnedRight = 6,  // shown turned a quarter clockwise
    Transversed = 7,  // mirrored left-right, then turned a quarter clockwise
    TurnedLeft = 8,   // shown turned a quarter anticlockwise
};

// The orientation `value` names, or nothing for a value outside 1 to 8.
std::optional<Orientation> OrientationFromTag(unsigned value);

// The orientation that the EXIF block `exif` records in its first picture
// directory, or nothing when it records none or the block is damaged. The
// block is TIFF-structured ("II*\0" or "MM\0*" first); an "Exif\0\0" prefix
// is passed over. Never reads outside `exif`.
std::optional<Orientation> ExifOrientation(std::span<const std::uint8_t> exif);
