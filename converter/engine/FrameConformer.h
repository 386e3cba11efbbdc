// Frames turned into the format of the stream they go into. The first frame
// written fixes the stream's size and pixel format; a later frame of another
// size, depth or colour table is scaled to fit (keeping its aspect ratio),
// centred on black and stored in the stream's pixel format, so that every
// frame of the file decodes.
#pragma once

#include "platform/DibToBgr.h"
#include "platform/SectionBitmap.h"

#include <string>
#include <vector>

class FrameConformer {
public:
    // Takes the stream's format from `first`.
    explicit FrameConformer(HBITMAP first);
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
