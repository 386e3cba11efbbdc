// SPDX-License-Identifier: MIT
#include "audio/SampleConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// How one sample sits in memory: its size in bytes, whether each channel has its own plane, and
// the interleaved format read the same way.
struct Layout {
    AVSampleFormat packed; // the same samples, interleaved
    int bytes;
    bool planar;
};

// Planar and interleaved FFmpeg formats map to the same interleaved reader. Any other format
// returns false, which makes ConvertSamples refuse the frame.
bool layoutOf(int format, Layout &layout)
{
    switch (format) {
    case AV_SAMPLE_FMT_U8: layout = {AV_SAMPLE_FMT_U8, 1, false}; return true;
    case AV_SAMPLE_FMT_U8P: layout = {AV_SAMPLE_FMT_U8, 1, true}; return true;
    case AV_SAMPLE_FMT_S16: layout = {AV_SAMPLE_FMT_S16, 2, false}; return true;
    case AV_SAMPLE_FMT_S16P: layout = {AV_SAMPLE_FMT_S16, 2, true}; return true;
    case AV_SAMPLE_FMT_S32: layout = {AV_SAMPLE_FMT_S32, 4, false}; return true;
    case AV_SAMPLE_FMT_S32P: layout = {AV_SAMPLE_FMT_S32, 4, true}; return true;
    case AV_SAMPLE_FMT_FLT: layout = {AV_SAMPLE_FMT_FLT, 4, false}; return true;
    case AV_SAMPLE_FMT_FLTP: layout = {AV_SAMPLE_FMT_FLT, 4, true}; return true;
    case AV_SAMPLE_FMT_DBL: layout = {AV_SAMPLE_FMT_DBL, 8, false}; return true;
    case AV_SAMPLE_FMT_DBLP: layout = {AV_SAMPLE_FMT_DBL, 8, true}; return true;
    case AV_SAMPLE_FMT_S64: layout = {AV_SAMPLE_FMT_S64, 8, false}; return true;
    case AV_SAMPLE_FMT_S64P: layout = {AV_SAMPLE_FMT_S64, 8, true}; return true;
    default: return false;
    }
}

// One sample, from -1 to 1 (integers as their full range).
double readSample(const std::uint8_t *at, AVSampleFormat packed)
{
    switch (packed) {
    // Unsigned 8-bit is centred on 128: a byte of 0 reads -1, 128 reads 0 and 255 reads 0.992.
    // Signed types divide by 2 to the power of their bits less one, so -32768 reads exactly -1.
    case AV_SAMPLE_FMT_U8: return (at[0] - 128) / 128.0;
    case AV_SAMPLE_FMT_S16: { std::int16_t v; std::memcpy(&v, at, sizeof v); return v / 32768.0; }
    case AV_SAMPLE_FMT_S32: { std::int32_t v; std::memcpy(&v, at, sizeof v); return v / 2147483648.0; }
    case AV_SAMPLE_FMT_S64: { std::int64_t v; std::memcpy(&v, at, sizeof v); return static_cast<double>(v) / 9223372036854775808.0; }
    case AV_SAMPLE_FMT_FLT: { float v; std::memcpy(&v, at, sizeof v); return v; }
    // Reached only for doubles, since layoutOf gives no other interleaved format.
    default: { double v; std::memcpy(&v, at, sizeof v); return v; }
    }
}

} // namespace

AVSampleFormat SampleFormatOf(EncoderSamples samples)
{
    return samples == EncoderSamples::FloatPlanes ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
}

bool ConvertSamples(const AVFrame &frame, int count, EncoderSamples to, std::vector<std::vector<std::uint8_t>> &planes)
{
    Layout from{};
    if (!layoutOf(frame.format, from))
        return false;
    const int channels = frame.ch_layout.nb_channels;
    const auto samples = static_cast<std::size_t>(count);
    const bool toFloat = to == EncoderSamples::FloatPlanes;
    // Stereo with 1024 samples gives two float planes of 4096 bytes each, or one 16-bit buffer of
    // 1024 x 2 x 2 = 4096 bytes.
    planes.assign(toFloat ? static_cast<std::size_t>(channels) : 1,
                  std::vector<std::uint8_t>(toFloat ? samples * sizeof(float)
                                                    : samples * static_cast<std::size_t>(channels) * 2));
    for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < samples; ++i) {
            // Planar input reads plane c at i times the sample size. Interleaved input reads plane
            // 0 at (i x channels + c) x size, so for stereo S16, sample 3 of channel 1 is at byte
            // 14.
            const std::uint8_t *at =
                from.planar ? frame.extended_data[c] + i * static_cast<std::size_t>(from.bytes)
                            : frame.extended_data[0] + (i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) *
                                                           static_cast<std::size_t>(from.bytes);
            const double value = readSample(at, from.packed);
            if (toFloat) {
                // Float output is not clamped: float or double input beyond -1 to 1 passes through
                // as it is.
                const auto sample = static_cast<float>(value);
                std::memcpy(planes[static_cast<std::size_t>(c)].data() + i * sizeof sample, &sample, sizeof sample);
            } else {
                // Rounded, then held to the 16-bit range: 1.0 gives 32768, which is clamped to
                // 32767, while -1.0 gives -32768.
                const auto sample = static_cast<std::int16_t>(std::clamp(std::lround(value * 32768.0), -32768L, 32767L));
                std::memcpy(planes[0].data() + (i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * 2,
                            &sample, sizeof sample);
            }
        }
    }
    return true;
}
