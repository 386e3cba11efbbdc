// SPDX-License-Identifier: MIT
// The one video stream of an AVI file: frames stored as they come ("DIB ")
// or encoded with a codec, into the RIFF writer. The first frame fixes the
// stream: its format for plain frames, a codec plan for encoded ones. Both
// the conversion and the AVIFile calls write through it.
#pragma once

#include "CompressionSettings.h"
#include "avi/AviRiffWriter.h"
#include "codec/CodecPlan.h"
#include "codec/FrameEncoder.h"
#include "dib/Picture.h"
#include "dib/Placement.h"
#include "support/Failure.h"

#include <deque>
#include <memory>
#include <optional>

class VideoStream {
public:
    // A stream that stores frames of `format` unchanged, into `riff`, whose
    // stream header is set. Readers of AVI files take bit fields only for
    // 16-bit 5-6-5 rows: frames with other masks are stored as BI_RGB (the
    // same bytes where the masks are BI_RGB's own, else unpacked to 24 bits).
    static std::unique_ptr<VideoStream> plain(AviRiffWriter &riff, const DibFormat &format);

    // A stream that encodes frames as `plan` says, at the frame rate of
    // `riff`'s stream header.
    static Result<std::unique_ptr<VideoStream>> encoded(AviRiffWriter &riff, const CodecPlan &plan,
                                                        const CompressionSettings &settings);

    // Appends one picture that lasts `frames` frames of the stream (at least
    // one): it is stored once, then repeated by empty chunks. A plain stream
    // takes a bitmap of its own format; an encoded one takes any picture,
    // drawn into `where` of the frame.
    Done write(const PictureView &picture, const Placement &where, std::uint32_t frames = 1);

    // Shows the picture written last for `count` more frames of the stream,
    // as empty chunks.
    Done repeat(std::uint32_t count);

    // Appends the rows of one frame to a plain stream, as given (a shorter
    // buffer is stored as it is), flagged as a key frame or not.
    Done writeRows(std::span<const std::uint8_t> rows, bool keyFrame);

    // Stores the frames an encoder still holds. Nothing to do for plain
    // frames.
    Done finish();

    const CodecPlan *plan() const { return plan_ ? &*plan_ : nullptr; }

private:
    explicit VideoStream(AviRiffWriter &riff) : riff_(riff) {}

    AviRiffWriter &riff_;
    std::optional<DibFormat> plainFormat_;
    std::optional<DibFormat> unpackTo24_; // plain frames whose masks readers do not take
    std::optional<CodecPlan> plan_;
    std::unique_ptr<FrameEncoder> encoder_;
    // For each picture the encoder holds, how many empty chunks follow it.
    std::deque<std::uint32_t> repeatsAfter_;

    Done storePacket(std::span<const std::uint8_t> packet, bool keyFrame);
};

// The format block of a plain stream of `format`: its header, the three
// masks with bit fields, and its colour table.
std::vector<std::uint8_t> DibFormatBlock(const DibFormat &format);
