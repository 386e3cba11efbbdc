// SPDX-License-Identifier: MIT
// Rules the window and bitreel-cli both follow, kept in one place so that
// the two front ends cannot drift apart.
#pragma once

#include "Codecs.h"

#include <cstdint>

// Frame rates in whole frames per second; the highest keeps the frame period
// at 1 ms or more.
constexpr long kLowestFrameRate = 1;
constexpr long kHighestFrameRate = 1000;

constexpr bool IsFrameRateInRange(long framesPerSecond)
{
    return framesPerSecond >= kLowestFrameRate && framesPerSecond <= kHighestFrameRate;
}

// Milliseconds per frame for a rate in range, rounded down.
constexpr std::int32_t FramePeriodOfRate(long framesPerSecond) { return static_cast<std::int32_t>(1000 / framesPerSecond); }

// The outputs when no other name is given: uncompressed frames and codec
// frames go to different files, so one run never replaces the other's video.
constexpr const char *kPlainOutputName = "qvd1.avi";
constexpr const char *kCompressedOutputName = "qvd.avi";

// Quality as people set it (0 to 100 percent) and as codecs take it
// (0 to kHighestQuality).
constexpr std::uint32_t kQualityPerPercent = kHighestQuality / 100;
constexpr std::uint32_t QualityOfPercent(long percent) { return static_cast<std::uint32_t>(percent) * kQualityPerPercent; }
constexpr int PercentOfQuality(std::uint32_t quality) { return static_cast<int>(quality / kQualityPerPercent); }
