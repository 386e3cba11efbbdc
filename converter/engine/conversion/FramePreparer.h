// SPDX-License-Identifier: MIT
// The part of a conversion that needs no writer: each frame of the list
// loaded, checked against the codec and made ready for the stream. Frames
// are asked for in list order, one at a time until the stream is set up and
// then several at once, on threads of their own (FrameLoader) while the
// writer stores the frame before; what it gives is the same on any thread,
// so the file is too.
//
// Frames for a plain stream come out as bitmaps of the stream's format (the
// first one's). Frames for a codec keep the pixel format their decoder gave;
// each comes with where it goes in the stream's frame, and the encoder
// converts it once, straight into its own picture.
#pragma once

#include "Conversion.h"
#include "codec/CodecPlan.h"
#include "conversion/FrameConformer.h"
#include "dib/Picture.h"
#include "dib/Placement.h"
#include "support/Failure.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

// A frame that goes into the file.
struct LoadedFrame {
    Picture picture;
    std::string loaded;     // the picture as its file gave it, in words
    Placement where;        // in the stream's frame
    FrameSize stream;       // the stream's frame
    bool setsUpStream;      // the first frame written: the stream is set up from it
    bool setsUpCodec;       // ... with the request's codec
    std::string converted;  // from what to what it was converted unasked; "" when stored as it is
    std::string fitted;     // how it was fitted to the size asked for; "" when none was
    std::string note;       // what its file held beyond it; "" when nothing
    std::optional<CodecPlan> plan; // with setsUpCodec, unless a chooser is to be asked first
};

// Whether `picture` carries an alpha channel a codec should keep: the
// fourth byte of 32-bit BI_RGB rows, as the loader gives them, or a
// decoder's picture with alpha.
bool CarriesAlpha(const PictureView &picture);

// A frame that does not go in, and why.
struct SkippedFrame {
    std::string reason;
};

// One frame of the list, ready for the writer: loaded, skipped, or a failure
// that ends the run (a size the codec cannot take).
struct PreparedFrame {
    std::size_t index = 0;
    std::variant<LoadedFrame, SkippedFrame, Failure> outcome = SkippedFrame{};

    std::uint64_t pixelBytes() const;
};

class FramePreparer {
public:
    explicit FramePreparer(const ConversionRequest &request);

    // The frame at `index`, which is one more than the one asked for before
    // (which may still be being prepared, once the stream is set up).
    // Memory that runs out skips the frame.
    PreparedFrame prepare(std::size_t index);

    // Whether a frame has set up the stream (and the codec, if any): from
    // then on preparing a frame changes nothing here, so frames may be
    // prepared on several threads at once.
    bool streamIsSetUp() const { return !codecPending_ && (plain_ || codecFrame_); }

private:
    std::variant<LoadedFrame, SkippedFrame, Failure> load(std::size_t index);
    std::variant<LoadedFrame, SkippedFrame, Failure> forPlainStream(Picture picture, bool first);
    LoadedFrame forCodec(Picture picture, bool first);
    // The size asked for, its missing side taken from the first picture.
    Result<FrameSize> askedSize(const Picture &first) const;
    // `picture` cut to the asked size's proportions when it is to fill it.
    Result<Picture> cutToFill(Picture picture, std::string &how) const;
    // Pictures fill the frame asked for (cut to its proportions first).
    bool filling() const { return request_.size && request_.size->crop; }

    const ConversionRequest &request_;
    bool codecPending_;
    bool toCodec_ = false;                  // frames go to a codec
    std::optional<FrameConformer> plain_;   // the plain stream's format, from the first frame that loads
    std::optional<FrameSize> codecFrame_;   // the codec stream's frame size, from the first frame
    std::optional<FrameSize> asked_;        // the size asked for, once the first frame fixed it
    // JPEGs of this size go into the stream as they are, so they are not
    // decoded; none until a codec plan says so.
    std::optional<FrameSize> undecodedJpegs_;
};
