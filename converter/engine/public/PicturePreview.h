// SPDX-License-Identifier: MIT
// A picture file as the engine reads it, for showing it: what the window
// previews is what a conversion would take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PreviewImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // rows top-down, 4 bytes a pixel: red, green, blue, alpha
};

// The picture in the file at `path`, or nothing with why not in `why`: the
// same reasons a conversion skips the frame for. BMP pixels are opaque;
// other formats keep their alpha.
std::optional<PreviewImage> LoadPreview(const std::string &path, std::string &why);
