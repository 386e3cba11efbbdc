// SPDX-License-Identifier: MIT
// The codec table.
#include "Codecs.h"

#include "codec/FrameEncoder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <numeric>

namespace {

constexpr int kAnySize = 1 << 30;

constexpr std::array kCodecs = {
    CodecInfo{"dib", mmioFOURCC('D', 'I', 'B', ' '), "Full Frames (Uncompressed)", {}, nullptr, nullptr, "",
              QualityScale::None, false, false, 1, 1, kAnySize, true, kAnyRate},
    // MPEG-4 Part 2 keeps the time base's denominator in 16 bits, and FFmpeg's
    // encoder refuses frames more than an hour apart.
    CodecInfo{"divx", mmioFOURCC('D', 'I', 'V', 'X'), "MPEG-4 Part 2 (DivX compatible)", {"mpeg4"}, "yuv420p",
              nullptr, "", QualityScale::Quantiser, true, true, 1, 1, 8191, true, {65535, 3600}},
    CodecInfo{"mjpg", mmioFOURCC('M', 'J', 'P', 'G'), "Motion JPEG", {"mjpeg"}, "yuvj420p", nullptr, "",
              QualityScale::Quantiser, false, false, 1, 1, 65500, true, kAnyRate},
    // Level 3 carries the set-up in extra data and allows slices. FFmpeg
    // decodes the slices of a picture 1 or 2 pixels wide or high wrongly, and
    // takes one slice only up to 352 x 288: such pictures are padded to 3.
    CodecInfo{"ffv1", mmioFOURCC('F', 'F', 'V', '1'), "FFV1 lossless", {"ffv1"}, "bgr0", "bgra", "level=3",
              QualityScale::None, true, false, 1, 3, 65535, true, kAnyRate},
    // Software encoders only: hardware ones are listed even where no device
    // exists to run them. libx264's frame threads do not always give the
    // same bytes twice (seen with small noisy pictures on a busy machine).
    CodecInfo{"h264", mmioFOURCC('H', '2', '6', '4'), "H.264 / AVC", {"libx264", "libopenh264"}, "yuv420p", nullptr,
              "", QualityScale::RateFactor, true, true, 2, 1, 16384, false, kAnyRate},
};

FOURCC upperCase(FOURCC code)
{
    FOURCC result = 0;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(code >> (8 * i));
        result |= static_cast<FOURCC>(std::toupper(c)) << (8 * i);
    }
    return result;
}

} // namespace

std::span<const CodecInfo> KnownCodecs() { return kCodecs; }

FrameSize EncodedFrameSize(const CodecInfo &codec, FrameSize frame)
{
    const auto roundUp = [&codec](int side) { return (side + codec.sizeMultiple - 1) / codec.sizeMultiple * codec.sizeMultiple; };
    return {std::max(roundUp(frame.width), codec.minSide), std::max(roundUp(frame.height), codec.minSide)};
}

CodecPlan PlanCodec(const CodecInfo &codec, FrameSize frame, bool keepsAlpha)
{
    const char *pixelFormat = keepsAlpha && codec.alphaPixelFormat ? codec.alphaPixelFormat : codec.pixelFormat;
    return {&codec, frame, EncodedFrameSize(codec, frame), pixelFormat};
}

std::string SizeRuleText(const CodecInfo &codec)
{
    const std::string name = codec.name;
    if (codec.sizeMultiple == 2)
        return name + " needs an even width and height";
    if (codec.sizeMultiple > 2)
        return name + " needs a width and height in multiples of " + std::to_string(codec.sizeMultiple);
    if (codec.minSide > 1)
        return name + " needs a width and height of at least " + std::to_string(codec.minSide);
    return {};
}

std::string FrameSizeProblem(const CodecInfo &codec, FrameSize frame)
{
    return codec.storesFramesUnchanged() ? std::string() : FrameEncoder::sizeProblem(codec, EncodedFrameSize(codec, frame));
}

std::string FrameRateProblem(const CodecInfo &codec, DWORD rate, DWORD scale)
{
    const DWORD common = std::gcd(rate, scale);
    const DWORD numerator = rate / common;
    const DWORD denominator = scale / common;
    const std::string asked = std::to_string(rate) + "/" + std::to_string(scale);
    if (numerator > codec.rates.largestNumerator)
        return std::string(codec.name) + " stores N/D frames per second with N at most " +
               std::to_string(codec.rates.largestNumerator) + " in lowest terms, not " + asked;
    // A frame lasts D / N seconds.
    if (std::uint64_t{denominator} > std::uint64_t{codec.rates.longestFrameSeconds} * numerator)
        return std::string(codec.name) + " stores frames at most " + std::to_string(codec.rates.longestFrameSeconds) +
               " seconds apart (at least 1/" + std::to_string(codec.rates.longestFrameSeconds) +
               " frames per second), not " + asked;
    return {};
}

bool IsCodecInstalled(const CodecInfo &codec)
{
    return codec.storesFramesUnchanged() || FrameEncoder::isAvailable(codec);
}

const CodecInfo *FindCodecByName(std::string_view name)
{
    const auto sameLetters = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    for (const CodecInfo &codec : kCodecs)
        if (std::ranges::equal(name, std::string_view(codec.name), sameLetters))
            return &codec;
    return nullptr;
}

const CodecInfo *FindCodecByHandler(FOURCC handler)
{
    for (const CodecInfo &codec : kCodecs)
        if (upperCase(handler) == codec.fourcc)
            return &codec;
    return nullptr;
}
