// SPDX-License-Identifier: MIT
// How the frames of one run are encoded, decided once from the codec and the
// first frame: everything the encoder, the stream and the messages need.
#pragma once

#include "CompressionSettings.h"
#include "dib/Picture.h"
#include "dib/Placement.h"
#include "ffmpeg/FfmpegCalls.h"
#include "support/Failure.h"

struct CodecPlan {
    const CodecInfo *codec;
    FrameSize frame;           // the stream's picture: the first frame's size
    FrameSize encoded;         // padded to what the codec takes
    AVPixelFormat pixelFormat; // the encoder's picture
    // swscale's flags for a picture of the stream's size, and for one scaled
    // to fit. Accurate rounding throughout: without it swscale takes a
    // shortcut from 24-bit rows into YUV that shifts flat colours by up to 5
    // levels.
    int convertFlags;
    int scaleFlags;
    // Sequential JPEG frames of the stream's size in 4:2:0 or 4:2:2 go in
    // as they are; the encoder then works on the caller's thread alone, so
    // that its packets and the stored ones keep the frames' order.
    bool storesJpegAsIs;

    bool padded() const { return !(encoded == frame); }
};

// The plan for frames of `frame`'s size with `settings`; `keepsAlpha`: they
// carry an alpha channel, which the codec stores where it can. Fails when
// the codec is not
// installed, cannot take frames of that size even padded, or its picture of
// them would be larger than pictures may be (kMaxDibImageBytes).
Result<CodecPlan> PlanCodec(const CompressionSettings &settings, FrameSize frame, bool keepsAlpha);

// Whether `picture`, drawn into `where`, goes into a stream of `plan` as
// the coded data it came with.
bool StoresAsIs(const CodecPlan &plan, const PictureView &picture, const Placement &where);
