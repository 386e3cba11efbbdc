// SPDX-License-Identifier: MIT
// The codec table: pure data and size arithmetic.
#include "Codecs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <numeric>

namespace {

constexpr std::uint32_t fourCC(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

constexpr int kAnySize = 1 << 30;

constexpr std::array kCodecs = {
    CodecInfo{"dib", fourCC('D', 'I', 'B', ' '), "Full Frames (Uncompressed)", {}, nullptr, nullptr, "",
              QualityScale::None, false, false, 1, 1, kAnySize, true, kAnyRate, false},
    // MPEG-4 Part 2 keeps the time base's denominator in 16 bits, and FFmpeg's
    // encoder refuses frames more than an hour apart.
    CodecInfo{"divx", fourCC('D', 'I', 'V', 'X'), "MPEG-4 Part 2 (DivX compatible)", {"mpeg4"}, "yuv420p",
              nullptr, "", QualityScale::Quantiser, true, true, 1, 1, 8191, true, {65535, 3600}, false},
    CodecInfo{"mjpg", fourCC('M', 'J', 'P', 'G'), "Motion JPEG", {"mjpeg"}, "yuvj420p", nullptr, "",
              QualityScale::Quantiser, false, false, 1, 1, 65500, true, kAnyRate, true},
    // Level 3 carries the set-up in extra data and allows slices. FFmpeg
    // decodes the slices of a picture 1 or 2 pixels wide or high wrongly, and
    // takes one slice only up to 352 x 288: such pictures are padded to 3.
    CodecInfo{"ffv1", fourCC('F', 'F', 'V', '1'), "FFV1 lossless", {"ffv1"}, "bgr0", "bgra", "level=3",
              QualityScale::None, true, false, 1, 3, 65535, true, kAnyRate, false},
    // Software encoders only: hardware ones are listed even where no device
    // exists to run them. libx264's frame threads do not always give the
    // same bytes twice (seen with small noisy pictures on a busy machine).
    // Hardware decoders, and so most players, stop at 4096 pixels a side.
    CodecInfo{"h264", fourCC('H', '2', '6', '4'), "H.264 / AVC", {"libx264", "libopenh264"}, "yuv420p", nullptr,
              "", QualityScale::RateFactor, true, true, 2, 1, 16384, false, kAnyRate, false, 4096},
    // Lossless H.264 only when asked for by name: it is the High 4:4:4
    // Predictive profile, which many players and devices cannot play. Its
    // own handler, X264 (which readers take as H.264), keeps it apart from
    // "h264" wherever a codec is named by its handler.
    CodecInfo{"h264-lossless", fourCC('X', '2', '6', '4'), "H.264 / AVC lossless (High 4:4:4 Predictive)",
              {"libx264"}, "yuv444p", nullptr, "qp=0", QualityScale::None, true, false, 1, 1, 16384, false, kAnyRate, false, 4096},
};

std::uint32_t upperCase(std::uint32_t code)
{
    std::uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(code >> (8 * i));
        result |= static_cast<std::uint32_t>(std::toupper(c)) << (8 * i);
    }
    return result;
}

// Whether FFmpeg's encoders open pictures of `size`: their rows and planes
// must be addressable with 31-bit offsets, as av_image_check_size() works
// it out for any pixel format (8 bytes a pixel, 128 pixels of margin).
bool ffmpegTakes(FrameSize size)
{
    const std::uint64_t stride = 8 * std::uint64_t(size.width) + 128 * 8;
    return stride < INT32_MAX && stride * (std::uint64_t(size.height) + 128) < INT32_MAX;
}

} // namespace

std::span<const CodecInfo> KnownCodecs() { return kCodecs; }

FrameSize EncodedFrameSize(const CodecInfo &codec, FrameSize frame)
{
    const auto roundUp = [&codec](int side) { return (side + codec.sizeMultiple - 1) / codec.sizeMultiple * codec.sizeMultiple; };
    return {std::max(roundUp(frame.width), codec.minSide), std::max(roundUp(frame.height), codec.minSide)};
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
    if (codec.storesFramesUnchanged())
        return {};
    const FrameSize encoded = EncodedFrameSize(codec, frame);
    const std::string name = codec.name;
    if (encoded.width > codec.maxSide)
        return "width " + std::to_string(encoded.width) + " is above what " + name + " supports";
    if (encoded.height > codec.maxSide)
        return "height " + std::to_string(encoded.height) + " is above what " + name + " supports";
    if (!ffmpegTakes(encoded))
        return std::to_string(encoded.width) + " x " + std::to_string(encoded.height) + " is more than FFmpeg's " +
               name + " encoder takes in one picture";
    return {};
}

std::string FrameRateProblem(const CodecInfo &codec, std::uint32_t rate, std::uint32_t scale)
{
    const std::uint32_t common = std::gcd(rate, scale);
    const std::uint32_t numerator = rate / common;
    const std::uint32_t denominator = scale / common;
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

const CodecInfo *FindCodecByHandler(std::uint32_t handler)
{
    for (const CodecInfo &codec : kCodecs)
        if (upperCase(handler) == codec.fourcc)
            return &codec;
    return nullptr;
}
