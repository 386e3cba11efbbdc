// SPDX-License-Identifier: MIT
#include "conversion/FramePreparer.h"

#include "conversion/PictureCrop.h"
#include "image/FrameToDib.h"
#include "image/PictureFile.h"

#include <algorithm>
#include <new>

// A decoder's picture counts when DibBitCountOf gives 32 for it; a bitmap counts only when it
// classifies as Bgra (32-bit BI_RGB), so 32-bit rows with bit fields never do.
bool CarriesAlpha(const PictureView &picture)
{
    if (picture.frame)
        return DibBitCountOf(*picture.frame) == 32;
    return Classify(*picture.format) == DibKind::Bgra;
}

// Skipped frames and failures hold no picture, so they count as 0 bytes.
std::uint64_t PreparedFrame::pixelBytes() const
{
    const LoadedFrame *loaded = std::get_if<LoadedFrame>(&outcome);
    return loaded ? loaded->picture.pixelBytes() : 0;
}

// codecPending_ starts true only when the request names a compression; a plain stream has no codec
// to wait for.
FramePreparer::FramePreparer(const ConversionRequest &request)
    : request_(request), codecPending_(request.compression.has_value())
{
}

// The index is stamped on the result so frames prepared on several threads can be put back in list
// order. Only std::bad_alloc is turned into a skipped frame; any other exception thrown while
// loading leaves prepare.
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

static_assert(RequestedSize::kLargestSide == kMaxDibSide, "a size asked for is a picture's size");

namespace {

// For example "640 x 480".
std::string sizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// Copies the whole format (masks and colour table too) and recomputes biSizeImage for the new
// size: a 24-bit format resized to 640 x 480 has a stride of 1920 and 921600 bytes.
DibFormat resized(const DibFormat &format, FrameSize size)
{
    DibFormat result = format;
    result.header.biWidth = size.width;
    result.header.biHeight = size.height;
    result.header.biSizeImage = static_cast<std::uint32_t>(result.imageBytes());
    return result;
}

// How a picture of `width` x `height` goes into a frame of `stream`'s size,
// fitted or `filling` it.
std::string fittingText(int width, int height, FrameSize stream, bool filling)
{
    // When filling, or when fitting already covers the whole frame, the picture is only scaled,
    // and the text is "" if it already had the stream's size; otherwise it names both the fitted
    // size and the frame it is centred in.
    const Placement fitted = FitCentred(width, height, stream.width, stream.height);
    if (filling || fitted == Placement{0, 0, stream.width, stream.height}) {
        const bool kept = width == stream.width && height == stream.height;
        return kept ? "" : "scaled to " + sizeText(stream.width, stream.height);
    }
    return "scaled to " + sizeText(fitted.width, fitted.height) + ", centred on black in " +
           sizeText(stream.width, stream.height);
}

// "scaled to 640 x 480" after "cut to its middle 3000 x 2250".
std::string joined(const std::string &first, const std::string &then)
{
    // An empty part is dropped, so two empty parts give "".
    return first.empty() ? then : then.empty() ? first : first + ", " + then;
}

} // namespace

std::variant<LoadedFrame, SkippedFrame, Failure> FramePreparer::load(std::size_t index)
{
    Result<Picture> picture = LoadPictureFile(request_.frames[index], undecodedJpegs_);
    // The codec is set up with the first picture that loads, or with the very first frame under
    // WithFirstFrame. In that case, if the first file fails, codecPending_ clears with toCodec_
    // false and every frame of the run goes to a plain stream.
    const bool setUpCodecNow =
        codecPending_ && (picture || request_.policy.codecSetUp == ConversionPolicy::CodecSetUp::WithFirstFrame);
    if (setUpCodecNow) {
        codecPending_ = false;
        toCodec_ = picture.operator bool();
    }
    // The skip comes after the codec decision, so under WithFirstFrame a first file that fails
    // still settles the codec.
    if (!picture)
        return SkippedFrame{picture.failure().text};
    // plain_ and codecFrame_ are set only by the first picture that gets this far, so this holds
    // for exactly that frame. If its asked size fails, neither is set, and the Failure ends the
    // run.
    const bool first = !plain_ && !codecFrame_;
    std::string loaded = DescribePicture(picture->view());
    std::string cut;
    // asked_ is fixed from the first picture alone; every later picture is cut to that size's
    // proportions.
    if (request_.size) {
        if (first) {
            Result<FrameSize> size = askedSize(*picture);
            if (!size)
                return size.failure();
            asked_ = *size;
        }
        Result<Picture> filled = cutToFill(std::move(*picture), cut);
        if (!filled)
            return SkippedFrame{filled.failure().text};
        picture = std::move(*filled);
    }
    // The note is read before the picture is moved away.
    if (!toCodec_) {
        std::string note = picture->note();
        std::variant<LoadedFrame, SkippedFrame, Failure> frame = forPlainStream(std::move(*picture), first);
        if (LoadedFrame *made = std::get_if<LoadedFrame>(&frame)) {
            made->loaded = std::move(loaded);
            made->fitted = joined(cut, made->fitted);
            made->note = std::move(note);
        }
        return frame;
    }
    std::string note = picture->note();
    LoadedFrame frame = forCodec(std::move(*picture), first);
    frame.setsUpCodec = setUpCodecNow;
    frame.loaded = std::move(loaded);
    frame.note = std::move(note);
    frame.fitted = joined(cut, frame.fitted);
    // The plan is made here, with the first frame, so that a size the codec
    // cannot take ends the run before more frames are loaded. A chooser may
    // pick another codec: then the writer plans once it has answered.
    if (setUpCodecNow && !request_.policy.chooser) {
        // The plan is made only once, by the frame that set up the codec, and it uses that frame's
        // stream size and whether its picture carries alpha.
        Result<CodecPlan> plan = PlanCodec(*request_.compression, frame.stream, CarriesAlpha(frame.picture.view()));
        if (!plan)
            return plan.failure();
        frame.plan = *plan;
        // A picture of the frame's size fills it (cut to fill, it keeps all
        // of itself), so a JPEG stored as it is needs none of its pixels.
        if (plan->storesJpegAsIs && !plan->padded())
            undecodedJpegs_ = plan->frame;
    }
    return frame;
}

// A side of 0 is taken from the first picture's proportions, rounded half up and at least 1: 640 x
// 0 with a 4000 x 3000 picture gives 640 * 3000 / 4000 + 0.5, so 480. With both sides 0, width
// becomes 1 and height follows from it. The result is checked at 32 bits a pixel.
Result<FrameSize> FramePreparer::askedSize(const Picture &first) const
{
    const RequestedSize &asked = *request_.size;
    const auto proportional = [](int given, int side, int otherSide) {
        return std::max(1, static_cast<int>(static_cast<double>(given) * side / otherSide + 0.5));
    };
    FrameSize size{asked.width, asked.height};
    if (size.width == 0)
        size.width = proportional(size.height, first.width(), first.height());
    if (size.height == 0)
        size.height = proportional(size.width, first.height(), first.width());
    if (Done fits = CheckDibSize(static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height), 32);
        !fits)
        return Failure{FailureKind::BadSize, "the frame size " + sizeText(size.width, size.height) +
                                                 " that keeps the first picture's proportions is too large: " +
                                                 fits.failure().text};
    return size;
}

// Needs request_.size, and asked_ once crop is on (both are dereferenced). `how` is written only
// when a cut is actually made.
Result<Picture> FramePreparer::cutToFill(Picture picture, std::string &how) const
{
    if (!request_.size->crop)
        return picture;
    const Placement middle = MiddleForFrame(picture.width(), picture.height(), asked_->width, asked_->height);
    if (middle.width == picture.width() && middle.height == picture.height())
        return picture;
    how = "cut to its middle " + sizeText(middle.width, middle.height);
    return CropPicture(picture, middle);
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
    // setsUpStream is `first`; setsUpCodec stays false on a plain stream.
    LoadedFrame frame{std::move(picture), {}, {}, {}, first, false, {}, {}, {}, {}};
    const Dib &dib = *frame.picture.dib();
    // The stream's format is the first frame's own, resized to the asked size when there is one;
    // later frames are conformed to it.
    if (first)
        plain_.emplace(asked_ ? resized(dib.format, *asked_) : dib.format);
    frame.stream = {plain_->format().width(), plain_->format().height()};
    frame.where = {0, 0, frame.stream.width, frame.stream.height};
    // A frame already in the stream's format is stored as it is, with no conversion text.
    if (plain_->fits(dib.format))
        return frame;
    // A picture cut to the frame's proportions fills it, whatever a pixel
    // of rounding would say.
    Result<Dib> conformed = filling() ? plain_->conform(dib, frame.where) : plain_->conform(dib);
    if (!conformed)
        return SkippedFrame{conformed.failure().text};
    const std::string stored = DescribePicture({&conformed->format, conformed->pixels.get(), nullptr});
    // Without an asked size, any conversion is reported. With one, it is reported only when the
    // frame would still differ from the stream at the stream's size, so a change of size alone
    // shows up only in `fitted`.
    if (!asked_)
        frame.converted = DescribePicture(frame.picture.view()) + "; converted to the stream's " + stored;
    else if (!plain_->fits(resized(dib.format, frame.stream)))
        frame.converted = DescribePicture(frame.picture.view()) + "; stored as the stream's " + stored;
    if (asked_)
        frame.fitted = fittingText(dib.format.width(), dib.format.height(), frame.stream, filling());
    frame.picture = Picture(std::move(*conformed));
    return frame;
}

LoadedFrame FramePreparer::forCodec(Picture picture, bool first)
{
    // The codec stream's size is the asked size, or else the first picture's; frames after it keep
    // their own pixel format.
    if (first)
        codecFrame_ = asked_.value_or(FrameSize{picture.width(), picture.height()});
    const FrameSize stream = *codecFrame_;
    LoadedFrame frame{std::move(picture), {}, {0, 0, stream.width, stream.height}, stream, first, false, {}, {}, {}, {}};
    // A frame of the stream's size keeps where as the whole frame and has no texts.
    if (frame.picture.width() == stream.width && frame.picture.height() == stream.height)
        return frame;
    // The encoder scales it into its place as it converts it.
    if (!filling())
        frame.where = FitCentred(frame.picture.width(), frame.picture.height(), stream.width, stream.height);
    if (asked_)
        frame.fitted = fittingText(frame.picture.width(), frame.picture.height(), stream, filling());
    else
        frame.converted = DescribePicture(frame.picture.view()) + "; scaled to the stream's " +
                          std::to_string(stream.width) + " x " + std::to_string(stream.height);
    return frame;
}
