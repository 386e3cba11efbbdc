// SPDX-License-Identifier: MIT
// Decoded sound in whatever sample format its decoder gives, turned into the
// one an encoder takes: float planes (AAC) or interleaved 16-bit integers
// (FLAC, PCM).
#pragma once

#include "ffmpeg/FfmpegCalls.h"

#include <cstdint>
#include <vector>

// The sample formats encoders here take.
enum class EncoderSamples { FloatPlanes, Interleaved16 };

// FFmpeg's name for `samples`.
AVSampleFormat SampleFormatOf(EncoderSamples samples);

// The first `count` samples of every channel of `frame`, in `to`: one
// buffer per plane (one for interleaved samples). False when `frame`'s
// sample format is none a decoder gives.
bool ConvertSamples(const AVFrame &frame, int count, EncoderSamples to, std::vector<std::vector<std::uint8_t>> &planes);
