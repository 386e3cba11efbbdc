// SPDX-License-Identifier: MIT
// The codecs the converter offers: one table, pure data and size arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Quality as codecs take it: 0 (worst) to kHighestQuality.
inline constexpr std::uint32_t kHighestQuality = 10000;

// How a codec turns the settings' quality (0 to kHighestQuality) into its own setting.
enum class QualityScale {
    None,       // it has no quality setting
    Quantiser,  // a fixed quantiser, 31 (worst) to 2 (best)
    RateFactor, // a constant rate factor, 51 (worst) to 0 (best)
};

// The frame rates a codec can store, as N / D frames per second in lowest
// terms (the encoder's time base is D / N).
struct RateLimits {
    std::uint32_t largestNumerator;    // the largest N
    std::uint32_t longestFrameSeconds; // the most seconds one frame may last, D / N
};
inline constexpr RateLimits kAnyRate = {0xFFFFFFFF, 0xFFFFFFFF};

// Everything about one codec. Adding a codec is adding a row to the table in
// Codecs.cpp; nothing else looks at codec names.
struct CodecInfo {
    const char *name;        // what the command line takes: "dib", "divx", ...
    std::uint32_t fourcc;           // the handler, as stored in the file: "DIB ", "DIVX", ...
    const char *description; // for lists and dialogs
    // FFmpeg's encoders for it, the first one installed wins. None for the
    // uncompressed handler, which stores frames as they come.
    std::array<const char *, 2> encoders;
    const char *pixelFormat;    // the picture the encoder takes, by FFmpeg's name
    const char *alphaPixelFormat; // the same for frames with alpha, where it keeps it; null where not
    const char *encoderOptions; // FFmpeg options as "key=value:key=value", or ""
    QualityScale quality;       // how dwQuality maps onto the encoder
    bool usesKeyFrameEvery;     // the key-frame interval is set by the settings
    bool usesDataRate;          // the data rate is set by the settings
    int sizeMultiple;           // width and height must be multiples of this
    int minSide;                // the narrowest and lowest picture it takes
    int maxSide;                // the largest width or height it takes
    bool repeatable;            // the same frames always give the same file
    RateLimits rates;           // the frame rates it can store
    // A sequential JPEG frame of the stream's size is stored as it is, not
    // decoded and encoded again, unless a quality is asked for.
    bool storesJpegAsIs;
    // The largest width or height that most players decode (hardware
    // decoders above all); 0 where they take whatever the codec does.
    int commonPlayerSide = 0;

    bool storesFramesUnchanged() const { return encoders[0] == nullptr; }
    bool usesQuality() const { return quality != QualityScale::None; }
};

// The picture size `codec` encodes frames of width x height at: the next
// multiples of its sizeMultiple, and at least minSide wide and high, so that
// frames are padded, not refused.
struct FrameSize {
    int width;
    int height;
    bool operator==(const FrameSize &) const = default;
};
FrameSize EncodedFrameSize(const CodecInfo &codec, FrameSize frame);

// What the codec needs of frame sizes that padding gives it, in words ("h264
// needs an even width and height"); "" when it takes any.
std::string SizeRuleText(const CodecInfo &codec);

// Why `codec` cannot take frames of `frame`'s size even padded, in words
// ("width 16384 is above what divx supports"); "" when it can.
std::string FrameSizeProblem(const CodecInfo &codec, FrameSize frame);

// Why `codec` cannot store `rate` / `scale` frames per second (both at least
// 1), in words ("divx stores N/D frames per second with N at most 65535
// ..."); "" when it can.
std::string FrameRateProblem(const CodecInfo &codec, std::uint32_t rate, std::uint32_t scale);

// Every codec known, "DIB " ("Full Frames (Uncompressed)") first, whether or
// not the installed FFmpeg can encode it.
std::span<const CodecInfo> KnownCodecs();

// True when frames can be written with it ("DIB " always): the installed
// FFmpeg has an encoder for it.
bool IsCodecInstalled(const CodecInfo &codec);

// Look-ups; null when nothing matches. Both ignore letter case, so "DIVX"
// finds "divx" by name and "divx" finds "DIVX" by handler.
const CodecInfo *FindCodecByName(std::string_view name);
const CodecInfo *FindCodecByHandler(std::uint32_t handler);
