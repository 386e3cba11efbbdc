// SPDX-License-Identifier: MIT
// Frames turned into the format of the stream they go into. The first frame
// written fixes the stream's size and pixel format; a later frame of another
// size, depth or colour table is scaled to fit (keeping its aspect ratio),
// centred on black and stored in the stream's pixel format, so that every
// frame of the file decodes. A stream that goes to a codec takes frames in
// full colour: its pixel format is the first frame's only when that is 24 or
// 32 bits a pixel, and 24 bits else, so later frames keep their colours.
#pragma once

#include "bmp/DibToBgr.h"
#include "win32/SectionBitmap.h"

#include <string>
#include <vector>

class FrameConformer {
public:
    enum class Colours {
        OfTheFirstFrame, // the first frame's pixel format, colour table included
        Full,            // 24 or 32 bits a pixel, for a codec
    };
    // Takes the stream's size from `first`, and its pixel format as `colours` says.
    FrameConformer(HBITMAP first, Colours colours);
    FrameConformer(const FrameConformer &) = delete;
    FrameConformer &operator=(const FrameConformer &) = delete;

    // Whether `frame` is stored as it is.
    bool fits(HBITMAP frame) const;

    // `frame` in the stream's format: a new bitmap (null, with the reason
    // recorded, when there is no memory for it).
    BitmapPtr conform(HBITMAP frame) const;

    // "32 x 16 at 24 bits": a frame's size and depth, for messages.
    static std::string describe(HBITMAP frame);

private:
    std::vector<RGBQUAD> colours_;
    DibLayout stream_; // its colours are colours_
};
