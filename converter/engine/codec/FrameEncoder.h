// SPDX-License-Identifier: MIT
// One video encoder of FFmpeg's libavcodec, set up from a codec plan. Each
// picture is drawn into the encoder's picture on the caller's thread (one
// swscale call from its own pixel format, scaled into its place when it is
// of another size) and, unless asked otherwise, encoded on a thread of the
// encoder's own while the caller goes on. The encoder may hold packets back
// (that thread, frame threads, look-ahead): each call hands on every packet
// it has ready, and flush() the rest, in order, one packet per frame sent.
#pragma once

#include "CompressionSettings.h"
#include "codec/CodecPlan.h"
#include "dib/Picture.h"
#include "dib/Placement.h"
#include "support/Failure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class FrameEncoder {
public:
    // Takes one finished packet; a failure stops the call that handed it on
    // and is given back by it.
    using PacketSink = std::function<Done(std::span<const std::uint8_t> packet, bool keyFrame)>;

    // Where the pictures are encoded: on a thread of the encoder's own, while
    // the caller converts the next picture, or on the caller's thread. The
    // packets are the same either way.
    enum class Encoding { OnItsOwnThread, OnTheCallersThread };

    // Where the codec's set-up (parameter sets, sequence headers) goes: into
    // the key frames' packets, as AVI readers expect, or apart, into
    // parameters(), as MP4 and Matroska store it.
    enum class SetUp { InPackets, Apart };

    // True when the installed libavcodec has an encoder for `codec`.
    static bool isAvailable(const CodecInfo &codec);

    // Opens an encoder for `plan`'s frames, at `scale` / `rate` seconds a
    // frame, set up from `settings` (quality, key-frame interval, data rate;
    // the codec's defaults where they give none).
    static Result<std::unique_ptr<FrameEncoder>> create(const CodecPlan &plan, const CompressionSettings &settings,
                                                        std::uint32_t scale, std::uint32_t rate,
                                                        Encoding encoding = Encoding::OnItsOwnThread,
                                                        SetUp setUp = SetUp::InPackets);
    ~FrameEncoder();

    // What the packets are, for a muxer: codec, size, set-up.
    const AVCodecParameters &parameters() const;

    // The stream format for the file: a BITMAPINFOHEADER with the codec's
    // FourCC, followed by the codec's extra data when it has any.
    std::vector<std::uint8_t> formatBlock() const;

    // Sends one picture, drawn into `where` of the plan's frame (black
    // around it), then hands every packet the encoder has ready to `sink`.
    // A bitmap's rows must be followed by kPixelPadding readable bytes.
    Done encode(const PictureView &picture, const Placement &where, const PacketSink &sink);

    // Tells the encoder that no more pictures come and hands every packet it
    // still holds to `sink`. Later calls find nothing left.
    Done flush(const PacketSink &sink);

private:
    struct State;
    explicit FrameEncoder(std::unique_ptr<State> state);
    // Hands the packets made so far to `sink`, in order.
    Done handOn(const PacketSink &sink);
    std::unique_ptr<State> state_;
};
