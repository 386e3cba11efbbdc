// SPDX-License-Identifier: MIT
// How long the sound of a file lasts, for fitting pictures to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct SoundLength {
    std::int64_t samples = 0; // of one channel
    int sampleRate = 0;       // samples a second
};

// The length of the sound in `path` (its first sound stream, as a
// conversion's --audio takes it), found by decoding all of it: the length a
// file's header gives is only an estimate for some formats (MP3 above all).
// Nothing, with why not in `why`, when it is no sound FFmpeg decodes.
std::optional<SoundLength> MeasureSound(const std::string &path, std::string &why);
