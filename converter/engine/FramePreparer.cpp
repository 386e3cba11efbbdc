// SPDX-License-Identifier: MIT
#include "FramePreparer.h"

#include "Codecs.h"
#include "LastError.h"

#include <new>

std::size_t PreparedFrame::pixelBytes() const
{
    DIBSECTION section{};
    return GetObjectA(bitmap.get(), sizeof section, &section) == sizeof section ? section.dsBmih.biSizeImage : 0;
}

FramePreparer::FramePreparer(const ConversionRequest &request)
    : request_(request), codecPending_(request.compression.has_value())
{
}

PreparedFrame FramePreparer::prepare(std::size_t index)
{
    PreparedFrame frame;
    frame.index = index;
    try {
        load(frame);
    } catch (const std::bad_alloc &) {
        // Declared sizes are checked before memory is taken; this is a
        // machine that has less than a checked frame needs.
        frame.bitmap.reset();
        frame.skipped = "not enough memory to convert it";
    }
    return frame;
}

void FramePreparer::load(PreparedFrame &frame)
{
    const std::string &path = request_.frames[frame.index];
    BitmapPtr bitmap = LoadFrameFile(path);
    if (!bitmap)
        frame.skipped = LastErrorText();
    const bool setUpCodecNow =
        codecPending_ && (bitmap || request_.policy.codecSetUp == ConversionPolicy::CodecSetUp::WithFirstFrame);
    if (setUpCodecNow)
        codecPending_ = false;
    if (!bitmap || (setUpCodecNow && !codecTakesSizeOf(bitmap.get(), frame)))
        return;
    // The first frame that loads fixes the stream's format: its own for
    // plain frames, in full colour for a codec.
    const bool first = !streamFormat_;
    if (first)
        streamFormat_.emplace(bitmap.get(), setUpCodecNow ? FrameConformer::Colours::Full
                                                          : FrameConformer::Colours::OfTheFirstFrame);
    if (!streamFormat_->fits(bitmap.get())) {
        BitmapPtr conformed = streamFormat_->conform(bitmap.get());
        if (!conformed) {
            frame.skipped = LastErrorText();
            return;
        }
        // Turning the first frame into full colour loses nothing.
        if (!first)
            frame.converted = FrameConformer::describe(bitmap.get()) + "; converted to the stream's " +
                              FrameConformer::describe(conformed.get());
        bitmap = std::move(conformed);
    }
    frame.bitmap = std::move(bitmap);
    frame.setsUpCodec = setUpCodecNow;
}

// Refuses a frame size the codec given cannot take, before the frame is
// turned into full colour for it. A chooser may still pick another codec:
// then the encoder checks when it opens.
bool FramePreparer::codecTakesSizeOf(HBITMAP bitmap, PreparedFrame &frame) const
{
    const CodecInfo *codec = request_.compression->codec;
    DIBSECTION section{};
    if (request_.policy.chooser || !codec || GetObjectA(bitmap, sizeof section, &section) != sizeof section)
        return true;
    std::string problem = FrameSizeProblem(*codec, {section.dsBmih.biWidth, section.dsBmih.biHeight});
    if (problem.empty())
        return true;
    frame.failure = AVIERR_BADSIZE;
    frame.failureText = std::move(problem);
    return false;
}
