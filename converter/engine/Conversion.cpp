#include "Conversion.h"

#include "AviSequenceWriter.h"
#include "FrameConformer.h"
#include "codec/Codecs.h"
#include "files/FileIdentity.h"

#include <new>

namespace {

BitmapPtr loadFrame(const std::string &path)
{
    return BitmapPtr(static_cast<HBITMAP>(
        LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE)));
}

// The frame that is the output file itself and a picture, or null. Writing
// would destroy that picture. A frame that is the output but no picture (the
// last run's video) is skipped like any frame that does not load.
const std::string *pictureThatIsOutput(const ConversionRequest &request)
{
    const std::optional<FileIdentity> output = IdentifyFile(request.output);
    if (!output)
        return nullptr;
    for (const std::string &frame : request.frames)
        if (IdentifyFile(frame) == output && loadFrame(frame))
            return &frame;
    return nullptr;
}

// The words for a failed call, taken right after it; the code's name only
// where there are no words.
std::string failure(HRESULT result)
{
    const std::string &detail = LastErrorText();
    return detail.empty() ? AviResultName(result) : detail;
}

class Conversion {
public:
    Conversion(const ConversionRequest &request, const ConversionObserver &observer)
        : request_(request), observer_(observer), codecPending_(request.compression.has_value())
    {
    }

    ConversionResult run()
    {
        if (const std::string *frame = pictureThatIsOutput(request_)) {
            result_.status = Status::OutputIsFrame;
            result_.error = "the output " + request_.output + " is the frame " + *frame + "; nothing was written";
            return result_;
        }
        AviSequenceWriter *writer =
            request_.exactRate ? OpenSequenceFileAtRate(request_.output.c_str(), request_.exactRate->rate,
                                                        request_.exactRate->scale, nullptr)
                               : OpenSequenceFile(request_.output.c_str(), request_.framePeriod, nullptr);
        if (!writer) {
            result_.status = Status::CannotCreate;
            result_.error = LastErrorText();
            return result_;
        }
        const std::size_t total = request_.frames.size();
        for (std::size_t i = 0; i < total && failed_ == AVIERR_OK; ++i) {
            try {
                convertFrame(*writer, request_.frames[i]);
            } catch (const std::bad_alloc &) {
                // Declared sizes are checked before memory is taken; this is
                // a machine that has less than a checked frame needs.
                skip(request_.frames[i], "not enough memory to convert it");
            }
            if (observer_.progress)
                observer_.progress(i + 1, total);
        }
        const HRESULT closed = CloseSequenceFile(writer);
        if (failed_ == AVIERR_OK && closed != AVIERR_OK)
            fail(closed);
        if (failed_ == AVIERR_USERABORT)
            result_.status = Status::Cancelled;
        else if (failed_ != AVIERR_OK)
            result_.status = Status::WriteFailed;
        else if (result_.written == 0)
            result_.status = Status::NoFrames;
        return result_;
    }

private:
    using Status = ConversionResult::Status;

    void convertFrame(AviSequenceWriter &writer, const std::string &frame)
    {
        const BitmapPtr bitmap = loadFrame(frame);
        if (!bitmap)
            skip(frame, LastErrorText());
        const bool setUpCodecNow =
            codecPending_ && (bitmap || request_.policy.codecSetUp == ConversionPolicy::CodecSetUp::WithFirstFrame);
        if (setUpCodecNow)
            codecPending_ = false;
        if (!bitmap)
            return;
        if (setUpCodecNow && !codecTakesSizeOf(bitmap.get()))
            return;
        // The first frame that loads fixes the stream's format: its own for
        // plain frames, in full colour for a codec.
        const bool first = !streamFormat_;
        if (first)
            streamFormat_.emplace(bitmap.get(), setUpCodecNow ? FrameConformer::Colours::Full
                                                              : FrameConformer::Colours::OfTheFirstFrame);
        BitmapPtr conformed;
        HBITMAP stored = bitmap.get();
        if (!streamFormat_->fits(stored)) {
            conformed = streamFormat_->conform(stored);
            if (!conformed) {
                skip(frame, LastErrorText());
                return;
            }
            // Turning the first frame into full colour loses nothing.
            if (!first && observer_.converted)
                observer_.converted(frame, FrameConformer::describe(stored) + "; converted to the stream's " +
                                               FrameConformer::describe(conformed.get()));
            stored = conformed.get();
        }
        if (setUpCodecNow && !setUpCodec(writer, stored))
            return;
        if (const HRESULT written = WriteSequenceFrame(&writer, stored); written != AVIERR_OK) {
            fail(written);
            return;
        }
        ++result_.written;
    }

    void skip(const std::string &frame, const std::string &reason)
    {
        ++result_.skipped;
        if (observer_.skipped)
            observer_.skipped(frame, reason);
    }

    // Refuses a frame size the codec given cannot take, before the frame is
    // turned into full colour for it. A chooser may still pick another codec:
    // then the encoder checks when it opens.
    bool codecTakesSizeOf(HBITMAP bitmap)
    {
        const CodecInfo *codec = FindCodecByHandler(request_.compression->fccHandler);
        DIBSECTION section{};
        if (request_.policy.showChooser || !codec || GetObjectA(bitmap, sizeof section, &section) != sizeof section)
            return true;
        const std::string problem = FrameSizeProblem(*codec, {section.dsBmih.biWidth, section.dsBmih.biHeight});
        if (problem.empty())
            return true;
        fail(RecordFailure(AVIERR_BADSIZE, problem));
        return false;
    }

    bool setUpCodec(AviSequenceWriter &writer, HBITMAP bitmap)
    {
        AVICOMPRESSOPTIONS options = *request_.compression;
        const HRESULT prepared =
            PrepareCompressedStream(&writer, bitmap, &options, request_.policy.showChooser, nullptr);
        if (prepared != AVIERR_OK) {
            fail(prepared);
            return false;
        }
        notePadding(options, bitmap);
        return true;
    }

    void notePadding(const AVICOMPRESSOPTIONS &options, HBITMAP bitmap)
    {
        const CodecInfo *codec = FindCodecByHandler(options.fccHandler);
        DIBSECTION section{};
        if (!codec || !observer_.notice || GetObjectA(bitmap, sizeof section, &section) != sizeof section)
            return;
        const FrameSize frame{section.dsBmih.biWidth, section.dsBmih.biHeight};
        const FrameSize encoded = EncodedFrameSize(*codec, frame);
        if (encoded == frame)
            return;
        observer_.notice(SizeRuleText(*codec) + ": frames of " + std::to_string(frame.width) + " x " +
                         std::to_string(frame.height) + " are padded to " + std::to_string(encoded.width) + " x " +
                         std::to_string(encoded.height));
    }

    void fail(HRESULT result)
    {
        failed_ = result;
        if (result != AVIERR_USERABORT)
            result_.error = failure(result);
    }

    const ConversionRequest &request_;
    const ConversionObserver &observer_;
    bool codecPending_;
    std::optional<FrameConformer> streamFormat_; // from the first frame that loads
    HRESULT failed_ = AVIERR_OK;
    ConversionResult result_;
};

} // namespace

ConversionResult RunConversion(const ConversionRequest &request, const ConversionObserver &observer)
{
    return Conversion(request, observer).run();
}
