// SPDX-License-Identifier: MIT
// Frames turned into the format of a plain stream. The first frame written
// fixes the stream's size and pixel format; a later frame of another size,
// depth or colour table is scaled to fit (keeping its aspect ratio),
// centred on black and stored in the stream's pixel format, so that every
// frame of the file decodes.
#pragma once

#include "dib/Picture.h"
#include "dib/Placement.h"
#include "support/Failure.h"

#include <string>

class FrameConformer {
public:
    explicit FrameConformer(DibFormat stream) : stream_(std::move(stream)) {}

    const DibFormat &format() const { return stream_; }

    // Whether a bitmap of `frame`'s format is stored as it is.
    bool fits(const DibFormat &frame) const;

    // `frame` in the stream's format: a new bitmap, or why not (no memory).
    // It is scaled into `where` of the frame, black around it; by default
    // the largest place of its own proportions, centred (FitCentred).
    Result<Dib> conform(const Dib &frame) const;
    Result<Dib> conform(const Dib &frame, const Placement &where) const;

private:
    DibFormat stream_;
};

// `format` in full colour: itself when it holds 8 bits a colour (24 bits,
// or 32 with the usual byte order), else 24 bits of the same size.
DibFormat FullColourFormatOf(const DibFormat &format);

// "32 x 16 at 24 bits": a picture's size and depth as a bitmap, for messages.
std::string DescribePicture(const PictureView &picture);
