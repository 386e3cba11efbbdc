// SPDX-License-Identifier: MIT
// The one video stream of a file: frames stored as they come ("DIB ") or
// encoded with a codec, into a container (the AVI writer or a muxer). The
// first frame fixes the stream: its format for plain frames, a codec plan
// for encoded ones. Both the conversion and the AVIFile calls write through
// it.
#pragma once

#include "CompressionSettings.h"
#include "codec/CodecPlan.h"
#include "codec/FrameEncoder.h"
#include "container/VideoContainer.h"
#include "dib/Picture.h"
#include "dib/Placement.h"
#include "support/Failure.h"

#include <deque>
#include <memory>
#include <optional>

class VideoStream {
public:
    // A stream that stores frames of `format` unchanged, `rate` frames a
    // second, into `container`. Readers of AVI files take bit fields only for
    // 16-bit 5-6-5 rows: frames with other masks are stored as BI_RGB (the
    // same bytes where the masks are BI_RGB's own, else unpacked to 24 bits).
    // Fails when the container holds no plain frames.
    static Result<std::unique_ptr<VideoStream>> plain(VideoContainer &container, const DibFormat &format,
                                                      TrackRate rate);

    // A stream that encodes frames as `plan` says, `rate` frames a second,
    // into `container`.
    static Result<std::unique_ptr<VideoStream>> encoded(VideoContainer &container, const CodecPlan &plan,
                                                        const CompressionSettings &settings, TrackRate rate);

    // Appends one picture that lasts `frames` frames of the stream (at least
    // one): it is stored once, then repeated (VideoContainer::repeatFrames).
    // A plain stream
    // takes a bitmap of its own format; an encoded one takes any picture,
    // drawn into `where` of the frame.
    Done write(const PictureView &picture, const Placement &where, std::uint32_t frames = 1);

    // Shows the picture written last for `count` more frames of the stream.
    Done repeat(std::uint32_t count);

    // Appends the rows of one frame to a plain stream, as given (a shorter
    // buffer is stored as it is), flagged as a key frame or not.
    Done writeRows(std::span<const std::uint8_t> rows, bool keyFrame);

    // Stores the frames an encoder still holds. Nothing to do for plain
    // frames.
    Done finish();

    const CodecPlan *plan() const { return plan_ ? &*plan_ : nullptr; }

private:
    explicit VideoStream(VideoContainer &container) : container_(container) {}

    VideoContainer &container_;
    std::int64_t nextFrame_ = 0; // the index of the next packet, in frames of the stream
    std::optional<DibFormat> plainFormat_;
    std::optional<DibFormat> unpackTo24_; // plain frames whose masks readers do not take
    std::optional<CodecPlan> plan_;
    std::unique_ptr<FrameEncoder> encoder_;
    // For each picture the encoder holds, how many frames it is repeated.
    std::deque<std::uint32_t> repeatsAfter_;

    // Stores the next packet and repeats its picture as the oldest entry of
    // repeatsAfter_ says.
    Done storePacket(std::span<const std::uint8_t> packet, bool keyFrame);
};

// The format block of a plain stream of `format`: its header, the three
// masks with bit fields, and its colour table.
std::vector<std::uint8_t> DibFormatBlock(const DibFormat &format);
