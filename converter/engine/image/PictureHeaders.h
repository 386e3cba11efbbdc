// SPDX-License-Identifier: MIT
// What a picture file's headers say before its pixels are decoded: the size
// it declares, the orientation its EXIF data records, and how many frames
// it holds. Read from the whole file in memory by following the format's
// own structure (PNG chunks, JPEG segments up to the first scan, WebP's RIFF
// chunks, GIF blocks); never reads outside the file. A file that is damaged
// past a point says what was found before it.
#pragma once

#include "image/Orientation.h"
#include "image/PictureFormat.h"

#include <cstdint>
#include <optional>
#include <span>

struct DeclaredSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct PictureHeaders {
    std::optional<DeclaredSize> size;
    std::optional<Orientation> orientation;
    // Frames of an animation (an APNG's, an animated WebP's, a GIF's), 1 for
    // a still picture.
    std::uint32_t frames = 1;
    // An APNG whose still picture is not its first frame: decoders that do
    // not animate show that picture instead.
    bool stillPictureOutsideAnimation = false;
};

// The headers of `file`, a `format` file. PNG, JPEG, WebP and GIF are read;
// other formats give no facts.
PictureHeaders ReadPictureHeaders(PictureFormat format, std::span<const std::uint8_t> file);
