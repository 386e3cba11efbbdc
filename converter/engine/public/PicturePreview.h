// SPDX-License-Identifier: MIT
// A picture file decoded for showing, by the same decoders that load frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PreviewImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // 8-bit red, green, blue, alpha; rows top-down, no padding
};

// The picture at `path`; nothing, with the reason in `why`, when it does not load.
std::optional<PreviewImage> LoadPreview(const std::string &path, std::string &why);
