// SPDX-License-Identifier: MIT
// What a run compresses its frames with, and the chooser that lets the user
// change it (the window's dialog).
#pragma once

#include "Codecs.h"

#include <cstdint>
#include <functional>
#include <optional>

struct CompressionSettings {
    // `codec` with its own defaults.
    explicit CompressionSettings(const CodecInfo *codec = nullptr) : codec(codec) {}

    const CodecInfo *codec; // never null in a request
    // Each setting is used only by codecs that have it (CodecInfo); none
    // leaves the codec's own default.
    std::optional<std::uint32_t> quality;        // 0 to kHighestQuality
    std::optional<std::uint32_t> keyFrameEvery;  // frames, at least 1
    std::optional<std::uint32_t> bytesPerSecond; // a data rate, in place of the quality
};

// Shows whatever it likes (a dialog, or nothing) and changes `settings`,
// whose codec is the one to preselect. Gives false when the user cancelled.
using OptionsChooser = std::function<bool(CompressionSettings &settings)>;
