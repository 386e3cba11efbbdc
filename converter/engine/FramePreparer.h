// SPDX-License-Identifier: MIT
// The part of a conversion that needs no writer: each frame of the list
// loaded, checked against the codec and turned into the stream's format, in
// list order. It may run on a thread of its own (FrameLoader) while the
// writer stores the frame before; what it gives is the same on any thread,
// so the file is too.
#pragma once

#include "Conversion.h"
#include "FrameConformer.h"
#include "win32/SectionBitmap.h"

#include <cstddef>
#include <optional>
#include <string>

// One frame of the list, ready for the writer, or why it is not.
struct PreparedFrame {
    std::size_t index = 0;
    BitmapPtr bitmap; // what goes into the file; null when the frame is skipped or ends the run
    bool setsUpCodec = false;           // the codec is set up from `bitmap` before it is written
    std::optional<std::string> skipped; // why the frame does not go in
    std::string converted;              // from what to what it was converted; "" when stored as it is
    HRESULT failure = AVIERR_OK;        // what ends the run here, said in `failureText`
    std::string failureText;
    std::size_t pixelBytes() const;
};

class FramePreparer {
public:
    explicit FramePreparer(const ConversionRequest &request);

    // The frame at `index`, which is one more than the one before. Memory
    // that runs out skips the frame.
    PreparedFrame prepare(std::size_t index);

private:
    void load(PreparedFrame &frame);
    bool codecTakesSizeOf(HBITMAP bitmap, PreparedFrame &frame) const;

    const ConversionRequest &request_;
    bool codecPending_;
    std::optional<FrameConformer> streamFormat_; // from the first frame that loads
};
