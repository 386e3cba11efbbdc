// SPDX-License-Identifier: MIT
// How long each picture stays on screen, as whole frames of one exact rate.
#pragma once

#include "Conversion.h"
#include "SoundLength.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The longest a picture may stay: a day.
inline constexpr std::uint32_t kLongestHoldMilliseconds = 86400000;

// "3", "2.5" or "0.04": seconds with at most three decimals, more than 0 and
// at most a day, as whole milliseconds; none when the text is no such number.
std::optional<std::uint32_t> ParseSeconds(const std::string &text);

// "25 frames a second", "30000/1001 frames a second".
std::string RateText(FrameRate rate);

// "2.5 s": whole milliseconds in seconds, without trailing zeros.
std::string SecondsText(std::uint64_t milliseconds);

struct FrameTiming {
    FrameRate rate;                  // the stream's
    std::vector<std::uint32_t> holds; // frames of the stream per picture
    std::string error;               // set: the durations cannot be kept at the rate given
};

// Each picture's duration in milliseconds (none: it lasts one frame when a
// rate is given, a second when not) as frames of one rate. `given` is the
// rate asked for: every duration must then be a whole number of its frames.
// Without one, the rate is the slowest of at least one frame a second at
// which every duration is a whole number of frames.
FrameTiming TimeFrames(const std::vector<std::optional<std::uint32_t>> &durations,
                       const std::vector<std::string> &frames, std::optional<FrameRate> given);

// The rate pictures fitted to a sound take when none is given: fine enough
// that the video ends within 40 ms of the sound.
inline constexpr FrameRate kFittingRate{25, 1};

// The pictures spread over the whole of `sound` (the file `soundName`) at
// `rate`, each lasting in proportion to its duration in milliseconds (none:
// a second, so without durations they share it equally) and at least one
// frame. The video is the sound's length rounded up to whole frames, so
// none of the sound is cut.
FrameTiming FitFramesToSound(const std::vector<std::optional<std::uint32_t>> &durations, const SoundLength &sound,
                             const std::string &soundName, FrameRate rate);
