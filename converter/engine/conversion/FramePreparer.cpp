// SPDX-License-Identifier: MIT
#include "conversion/FramePreparer.h"

#include "image/FrameToDib.h"
#include "image/PictureFile.h"

#include <new>

std::uint64_t PreparedFrame::pixelBytes() const
{
    const LoadedFrame *loaded = std::get_if<LoadedFrame>(&outcome);
    return loaded ? loaded->picture.pixelBytes() : 0;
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
        frame.outcome = load(index);
    } catch (const std::bad_alloc &) {
        // Declared sizes are checked before memory is taken; this is a
        // machine that has less than a checked frame needs.
        frame.outcome = SkippedFrame{"not enough memory to convert it"};
    }
    return frame;
}

std::variant<LoadedFrame, SkippedFrame, Failure> FramePreparer::load(std::size_t index)
{
    Result<Picture> picture = LoadPictureFile(request_.frames[index]);
    const bool setUpCodecNow =
        codecPending_ && (picture || request_.policy.codecSetUp == ConversionPolicy::CodecSetUp::WithFirstFrame);
    if (setUpCodecNow) {
        codecPending_ = false;
        toCodec_ = picture.operator bool();
    }
    if (!picture)
        return SkippedFrame{picture.failure().text};
    const bool first = !plain_ && !codecFrame_;
    if (!toCodec_) {
        std::string note = picture->note();
        auto prepared = forPlainStream(std::move(*picture), first);
        if (LoadedFrame *frame = std::get_if<LoadedFrame>(&prepared))
            frame->note = std::move(note);
        return prepared;
    }
    // Refuses a frame size the codec cannot take, before anything is
    // written. A chooser may still pick another codec: then the plan checks.
    if (first && !request_.policy.chooser) {
        const FrameSize size{picture->width(), picture->height()};
        if (std::string problem = FrameSizeProblem(*request_.compression->codec, size); !problem.empty())
            return Failure{FailureKind::BadSize, std::move(problem)};
    }
    std::string note = picture->note();
    LoadedFrame frame = forCodec(std::move(*picture), first);
    frame.setsUpCodec = setUpCodecNow;
    frame.note = std::move(note);
    return frame;
}

std::variant<LoadedFrame, SkippedFrame, Failure> FramePreparer::forPlainStream(Picture picture, bool first)
{
    // A plain stream stores bitmaps: a decoder's picture becomes one here.
    if (const AVFrame *decoded = picture.frame()) {
        Result<Dib> dib = FrameToDib(*decoded);
        if (!dib)
            return SkippedFrame{dib.failure().text};
        picture = Picture(std::move(*dib));
    }
    LoadedFrame frame{std::move(picture), {}, first, false, {}, {}};
    const Dib &dib = *frame.picture.dib();
    if (first)
        plain_.emplace(dib.format);
    frame.where = {0, 0, plain_->format().width(), plain_->format().height()};
    if (plain_->fits(dib.format))
        return frame;
    Result<Dib> conformed = plain_->conform(dib);
    if (!conformed)
        return SkippedFrame{conformed.failure().text};
    frame.converted = DescribePicture(frame.picture.view()) + "; converted to the stream's " +
                      DescribePicture({&conformed->format, conformed->pixels.get(), nullptr});
    frame.picture = Picture(std::move(*conformed));
    return frame;
}

LoadedFrame FramePreparer::forCodec(Picture picture, bool first)
{
    if (first)
        codecFrame_ = FrameSize{picture.width(), picture.height()};
    const FrameSize stream = *codecFrame_;
    LoadedFrame frame{std::move(picture), {0, 0, stream.width, stream.height}, first, false, {}, {}};
    if (frame.picture.width() == stream.width && frame.picture.height() == stream.height)
        return frame;
    // The encoder scales it into its place as it converts it.
    frame.where = FitCentred(frame.picture.width(), frame.picture.height(), stream.width, stream.height);
    frame.converted = DescribePicture(frame.picture.view()) + "; scaled to the stream's " +
                      std::to_string(stream.width) + " x " + std::to_string(stream.height);
    return frame;
}
