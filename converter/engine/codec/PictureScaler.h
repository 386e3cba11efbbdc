// SPDX-License-Identifier: MIT
// Draws a picture into a region of an encoder's picture with one swscale
// call: from the picture's own pixel format (a bitmap's rows, or a
// decoder's planes) to the encoder's, scaled to the region's size. Rows that
// swscale cannot read (1- and 4-bit indexes, unusual masks) are unpacked to
// 24 bits a few at a time and handed over in slices, so no copy of the whole
// picture is ever made.
#pragma once

#include "dib/Picture.h"
#include "dib/Placement.h"
#include "ffmpeg/FfmpegHandles.h"
#include "support/Failure.h"

#include <array>
#include <cstdint>

class PictureScaler {
public:
    // Draws `picture` into `where` of `target`, whose format and size are
    // set and whose memory is its own. `where` must start on a chroma
    // sample: ChromaAligned() gives such a region.
    Done draw(const PictureView &picture, AVFrame &target, const Placement &where, int flags);

private:
    struct Source {
        AVPixelFormat format = AV_PIX_FMT_NONE;
        const std::uint8_t *data[4] = {};
        int linesize[4] = {};
        bool fullRange = false;
    };
    struct Key {
        AVPixelFormat from;
        int fromWidth, fromHeight;
        AVPixelFormat to;
        int toWidth, toHeight, flags;
        bool fullRange;
        bool operator==(const Key &) const = default;
    };

    // How swscale reads `picture`; format NONE for rows it cannot read.
    Source sourceOf(const PictureView &picture);
    Done prepare(const Key &key);
    Done drawUnpacked(const PictureView &picture, std::uint8_t *const planes[4], const int strides[4]);

    SwsPtr context_;
    Key key_{};
    std::array<std::uint32_t, 256> palette_{}; // a bitmap's colour table as swscale reads PAL8
    PixelBuffer band_;                          // 24-bit rows unpacked for swscale
    std::size_t bandBytes_ = 0;
};

// `where` moved left and up onto the chroma grid of `format` (even columns
// and rows for 4:2:0), so that every plane of the region starts on a sample.
Placement ChromaAligned(const Placement &where, AVPixelFormat format);

// Fills `picture` with opaque black, in its own pixel format's terms
// (limited or full range for YUV).
void FillBlack(AVFrame &picture);
