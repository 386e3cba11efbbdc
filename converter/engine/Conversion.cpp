// SPDX-License-Identifier: MIT
#include "Conversion.h"

#include "AviSequenceWriter.h"
#include "win32/SaveOptions.h"
#include "Codecs.h"
#include "files/FileIdentity.h"
#include "FrameLoader.h"
#include "FramePreparer.h"

#include <new>

namespace {

// The frame that is the output file itself and a picture, or null. Writing
// would destroy that picture. A frame that is the output but no picture (the
// last run's video) is skipped like any frame that does not load.
const std::string *pictureThatIsOutput(const ConversionRequest &request)
{
    // Files are compared by identity, not by path, so two different paths to the same file match.
    // Loading is tried only on frames that are the output. If the output does not exist, no frame
    // can be it.
    const std::optional<FileIdentity> output = IdentifyFile(request.output);
    if (!output)
        return nullptr;
    for (const std::string &frame : request.frames)
        if (IdentifyFile(frame) == output && LoadFrameFile(frame))
            return &frame;
    return nullptr;
}

// The words for a failed call, taken right after it; the code's name only
// where there are no words.
std::string failure(HRESULT result)
{
    const std::string &detail = LastErrorText();
    // If there is no text for the failure, the code's name is used instead.
    return detail.empty() ? AviResultName(result) : detail;
}

// Holds references to the request and the observer, so both must outlive run.
class Conversion {
public:
    Conversion(const ConversionRequest &request, const ConversionObserver &observer)
        : request_(request), observer_(observer)
    {
    }

    ConversionResult run()
    {
        // Taken before anything is opened, so the caller can tell whether an old file was left
        // unchanged or nothing was created.
        result_.outputExisted = IdentifyFile(request_.output).has_value();
        if (const std::string *frame = pictureThatIsOutput(request_)) {
            result_.status = Status::OutputIsFrame;
            result_.error = "the output " + request_.output + " is the frame " + *frame;
            return result_;
        }
        // An exact rate takes precedence over a frame period.
        AviSequenceWriter *writer =
            request_.exactRate ? OpenSequenceFileAtRate(request_.output.c_str(), request_.exactRate->rate,
                                                        request_.exactRate->scale, nullptr)
                               : OpenSequenceFile(request_.output.c_str(), request_.framePeriod, nullptr);
        if (!writer) {
            result_.status = Status::CannotCreate;
            result_.error = LastErrorText();
            return result_;
        }
        try {
            writeFrames(*writer);
        } catch (...) {
            // Whatever went wrong (an observer that threw), the file is not
            // complete: it must not take the output's name.
            writer->failed = true;
            CloseSequenceFile(writer);
            throw;
        }
        // The file is closed even after a failure. A closing error is recorded only if nothing
        // failed before, so the first failure's text is the one kept.
        const HRESULT closed = CloseSequenceFile(writer);
        if (failed_ == AVIERR_OK && closed != AVIERR_OK)
            fail(closed);
        // A cancellation takes precedence over a write failure, and that over having no frames.
        // Otherwise the status is left as it was when the result was made.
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

    // Frames are prepared (loaded and conformed) by the loader, written here,
    // and told to the observer here, on the calling thread, in list order.
    void writeFrames(AviSequenceWriter &writer)
    {
        const std::size_t total = request_.frames.size();
        FramePreparer preparer(request_);
        // The loader may prepare up to loadAhead frames ahead of the one being written.
        FrameLoader loader(preparer, total, request_.policy.loadAhead);
        // The loop ends at the first failure, because failed_ is then no longer OK.
        for (std::size_t i = 0; i < total && failed_ == AVIERR_OK; ++i) {
            // The stop request is checked before each frame. Marking the writer as failed keeps
            // the incomplete file from taking the output's name.
            if (request_.stop.stop_requested()) {
                failed_ = AVIERR_USERABORT;
                writer.failed = true;
                return;
            }
            PreparedFrame frame = loader.next();
            try {
                store(writer, frame);
            } catch (const std::bad_alloc &) {
                skip(request_.frames[i], "not enough memory to convert it");
            }
            // Progress counts every frame handled, whether it was written or skipped.
            if (observer_.progress)
                observer_.progress(i + 1, total);
        }
    }

    void store(AviSequenceWriter &writer, const PreparedFrame &frame)
    {
        // The path is looked up by the frame's own index.
        const std::string &path = request_.frames[frame.index];
        if (frame.failure != AVIERR_OK) {
            fail(RecordFailure(frame.failure, frame.failureText));
            return;
        }
        if (frame.skipped) {
            skip(path, *frame.skipped);
            return;
        }
        if (!frame.converted.empty() && observer_.converted)
            observer_.converted(path, frame.converted);
        // If setting up the codec fails, setUpCodec has already recorded the failure, so the frame
        // is not counted.
        if (frame.setsUpCodec && !setUpCodec(writer, frame.bitmap.get()))
            return;
        if (const HRESULT written = WriteSequenceFrame(&writer, frame.bitmap.get()); written != AVIERR_OK) {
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

    bool setUpCodec(AviSequenceWriter &writer, HBITMAP bitmap)
    {
        // The chooser works on a copy, so whatever it changes never reaches the request.
        CompressionSettings settings = *request_.compression;
        // A chooser that declines cancels: the writer is marked failed, and the user-abort code
        // makes the status Cancelled.
        if (request_.policy.chooser && !request_.policy.chooser(settings)) {
            writer.failed = true;
            fail(AVIERR_USERABORT);
            return false;
        }
        AVICOMPRESSOPTIONS options = AviCompressOptionsOf(settings);
        const HRESULT prepared = PrepareCompressedStream(&writer, bitmap, &options, false, nullptr);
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
        // Nothing is said for an unknown codec, when there is no notice callback, or when the
        // bitmap is not a section of the expected size.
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
        // A cancellation leaves the error text empty, and main prints no reason for it.
        if (result != AVIERR_USERABORT)
            result_.error = failure(result);
    }

    const ConversionRequest &request_;
    const ConversionObserver &observer_;
    HRESULT failed_ = AVIERR_OK;
    ConversionResult result_;
};

} // namespace

ConversionResult RunConversion(const ConversionRequest &request, const ConversionObserver &observer)
{
    return Conversion(request, observer).run();
}
