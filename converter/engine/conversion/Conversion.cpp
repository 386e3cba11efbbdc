// SPDX-License-Identifier: MIT
#include "Containers.h"
#include "Conversion.h"

#include "audio/SoundTrack.h"
#include "avi/AviRiffWriter.h"
#include "conversion/FrameLoader.h"
#include "conversion/FramePreparer.h"
#include "conversion/StreamNotices.h"
#include "files/FileIdentity.h"
#include "image/FrameToDib.h"
#include "image/PictureFile.h"
#include "mux/FormatMuxer.h"
#include "video/VideoStream.h"

#include <cstdio>
#include <new>

namespace {

// The frame that is the output file itself and a picture, or null. Writing
// would destroy that picture. A frame that is the output but no picture (the
// last run's video) is skipped like any frame that does not load.
const std::string *pictureThatIsOutput(const ConversionRequest &request)
{
    const std::optional<FileIdentity> output = IdentifyFile(request.output);
    if (!output)
        return nullptr;
    for (const std::string &frame : request.frames)
        if (IdentifyFile(frame) == output && LoadPictureFile(frame))
            return &frame;
    return nullptr;
}

// Bytes of one frame of `picture`'s kind as a full-colour bitmap of the
// stream's size: what the stream header suggests as a reader's buffer.
std::uint32_t fullColourBytesOf(const PictureView &picture, FrameSize stream)
{
    const unsigned bits = picture.frame ? DibBitCountOf(*picture.frame)
                                        : FullColourFormatOf(*picture.format).bitCount();
    return static_cast<std::uint32_t>(DibStride(static_cast<std::uint64_t>(stream.width), bits) *
                                      static_cast<std::uint64_t>(stream.height));
}

class Conversion {
public:
    Conversion(const ConversionRequest &request, const ConversionObserver &observer)
        : request_(request), observer_(observer)
    {
    }

    ConversionResult run()
    {
        result_.outputExisted = IdentifyFile(request_.output).has_value();
        if (const std::string *frame = pictureThatIsOutput(request_)) {
            result_.status = Status::OutputIsFrame;
            result_.error = "the output " + request_.output + " is the frame " + *frame;
            return result_;
        }
        Done created = createContainer();
        if (created)
            created = openSound();
        if (!created) {
            result_.status = Status::CannotCreate;
            result_.error = created.failure().text;
            return result_;
        }
        writeFrames();
        finish();
        return result_;
    }

private:
    using Status = ConversionResult::Status;

    // The file the output's extension names; AVI where it names none.
    Done createContainer()
    {
        const ContainerInfo *found = FindContainerForOutput(request_.output);
        const ContainerInfo &container = found ? *found : KnownContainers().front();
        const CodecInfo &codec = request_.compression ? *request_.compression->codec : KnownCodecs().front();
        if (const std::string problem = ContainerCodecProblem(container, codec); !problem.empty())
            return Failure{FailureKind::Unsupported, problem};
        soundEncoder_ = container.soundEncoder;
        if (!container.muxer) {
            Result<std::unique_ptr<AviRiffWriter>> riff = AviRiffWriter::create(request_.output.c_str());
            if (!riff)
                return riff.failure();
            riff_ = riff->get();
            container_ = std::move(*riff);
            return {};
        }
        Result<std::unique_ptr<FormatMuxer>> muxer =
            FormatMuxer::create(request_.output.c_str(), container.muxer, container.muxerOptions);
        if (!muxer)
            return muxer.failure();
        container_ = std::move(*muxer);
        return {};
    }

    // The sound file, opened before any frame is read: one that cannot be
    // decoded ends the run at once.
    Done openSound()
    {
        if (request_.audio.empty())
            return {};
        Result<std::unique_ptr<SoundTrack>> sound =
            SoundTrack::open(request_.audio, soundEncoder_, container_->wantsSetUpApart());
        if (!sound)
            return sound.failure();
        sound_ = std::move(*sound);
        return {};
    }

    // Where the frames written so far end, in seconds.
    double videoSeconds() const { return static_cast<double>(framesShown_) * rate_.scale / rate_.rate; }

    SoundTrack::PacketSink intoContainer()
    {
        return [this](const AVPacket &packet) { return container_->writeSound(packet); };
    }

    // The sound track ends with the video; a longer sound is cut, with a note.
    Done finishSound()
    {
        Result<bool> cut = sound_->finish(videoSeconds(), intoContainer());
        if (!cut)
            return cut.failure();
        if (*cut && observer_.notice) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.3f", videoSeconds());
            observer_.notice("the sound of " + request_.audio + " lasts longer than the video: it ends with it, at " +
                             seconds + " s");
        }
        return {};
    }

    // Frames are prepared (loaded and conformed) by the loader, written here,
    // and told to the observer here, on the calling thread, in list order.
    void writeFrames()
    {
        const std::size_t total = request_.frames.size();
        FramePreparer preparer(request_);
        FrameLoader loader(preparer, total, request_.policy.loadAhead);
        for (std::size_t i = 0; i < total && result_.status == Status::Written; ++i) {
            if (request_.stop.stop_requested()) {
                result_.status = Status::Cancelled;
                return;
            }
            PreparedFrame frame = loader.next();
            try {
                store(frame);
            } catch (const std::bad_alloc &) {
                skip(request_.frames[i], "not enough memory to convert it");
            }
            if (observer_.progress)
                observer_.progress(i + 1, total);
        }
    }

    // Only a complete file takes the output's name: frames went in and
    // nothing failed. Dropped unfinished, the file leaves the name as it was.
    void finish()
    {
        if (result_.status != Status::Written)
            return;
        if (result_.written == 0) {
            result_.status = Status::NoFrames;
            return;
        }
        Done finished = storeLastFrameOfHeldPicture();
        if (finished)
            finished = stream_->finish();
        if (finished && sound_)
            finished = finishSound();
        if (finished)
            finished = container_->finish();
        if (!finished)
            fail(finished.failure());
    }

    void store(PreparedFrame &prepared)
    {
        const std::string &path = request_.frames[prepared.index];
        if (const Failure *failure = std::get_if<Failure>(&prepared.outcome)) {
            fail(*failure);
            return;
        }
        if (const SkippedFrame *skipped = std::get_if<SkippedFrame>(&prepared.outcome)) {
            skip(path, skipped->reason);
            return;
        }
        LoadedFrame &frame = std::get<LoadedFrame>(prepared.outcome);
        if (!frame.note.empty() && observer_.noted)
            observer_.noted(path, frame.note);
        if (!frame.converted.empty() && observer_.converted)
            observer_.converted(path, frame.converted);
        if (frame.setsUpStream && !setUpStream(frame))
            return;
        if (plainInstead_) {
            if (const Done conformed = conformToPlain(frame); !conformed) {
                skip(path, conformed.failure().text);
                return;
            }
        }
        if (const Done written = storeHeld(frame, FramesOf(request_, prepared.index)); !written) {
            fail(written.failure());
            return;
        }
        ++result_.written;
        framesShown_ += FramesOf(request_, prepared.index);
        if (sound_)
            if (const Done written = sound_->writeUntil(videoSeconds(), intoContainer()); !written)
                fail(written.failure());
    }

    // A picture that lasts several frames is stored once, followed by empty
    // chunks. Its last frame is owed until the next picture comes: readers
    // end a video at its last stored picture, so a held picture that ends
    // the video is stored again as that frame, while one followed by another
    // picture just gets its last empty chunk.
    Done storeHeld(LoadedFrame &frame, std::uint32_t frames)
    {
        if (owed_) {
            owed_.reset();
            if (Done repeated = stream_->repeat(1); !repeated)
                return repeated;
        }
        if (Done written = stream_->write(frame.picture.view(), frame.where, frames > 1 ? frames - 1 : 1); !written)
            return written;
        if (frames > 1)
            owed_.emplace(OwedFrame{std::move(frame.picture), frame.where});
        return {};
    }

    Done storeLastFrameOfHeldPicture()
    {
        if (!owed_)
            return {};
        const OwedFrame last = std::move(*owed_);
        owed_.reset();
        return stream_->write(last.picture.view(), last.where);
    }

    bool setUpStream(const LoadedFrame &first)
    {
        const PictureView picture = first.picture.view();
        AviStreamHeader header;
        header.scale = request_.exactRate ? request_.exactRate->scale : static_cast<std::uint32_t>(request_.framePeriod);
        header.rate = request_.exactRate ? request_.exactRate->rate : 1000;
        header.suggestedBufferSize =
            first.setsUpCodec ? fullColourBytesOf(picture, first.stream) : picture.format->header.biSizeImage;
        header.right = first.stream.width;
        header.bottom = first.stream.height;
        if (header.scale == 0 || header.rate == 0 || header.scale > INT32_MAX || header.rate > INT32_MAX) {
            fail({FailureKind::BadParameter, "the frame period " + std::to_string(request_.framePeriod) +
                                                 " ms gives no usable frame rate"});
            return false;
        }
        if (riff_)
            riff_->setStreamInfo(header);
        const TrackRate rate{header.rate, header.scale};
        rate_ = rate;
        if (!first.setsUpCodec)
            return takeStream(VideoStream::plain(*container_, *picture.format, rate));
        CompressionSettings settings = *request_.compression;
        if (request_.policy.chooser && !request_.policy.chooser(settings)) {
            result_.status = Status::Cancelled;
            return false;
        }
        if (settings.codec->storesFramesUnchanged()) {
            // Chosen instead of a codec: frames are stored in full colour.
            const Dib *dib = first.picture.dib();
            plainInstead_.emplace(FullColourFormatOf(dib ? dib->format : PlainDibFormat(picture.width(), picture.height(),
                                                                                      DibBitCountOf(*picture.frame))));
            return takeStream(VideoStream::plain(*container_, plainInstead_->format(), rate));
        }
        Result<CodecPlan> plan = first.plan ? *first.plan : PlanCodec(settings, first.stream, CarriesAlpha(picture));
        if (!plan) {
            fail(plan.failure());
            return false;
        }
        if (!takeStream(VideoStream::encoded(*container_, *plan, settings, rate)))
            return false;
        if (observer_.notice)
            for (const std::string &notice : CodecNotices(*plan, request_))
                observer_.notice(notice);
        return true;
    }

    // The video stream, and the sound track beside it.
    bool takeStream(Result<std::unique_ptr<VideoStream>> stream)
    {
        if (!stream) {
            fail(stream.failure());
            return false;
        }
        stream_ = std::move(*stream);
        if (sound_)
            if (const Done added = container_->addSound(sound_->parameters()); !added) {
                fail(added.failure());
                return false;
            }
        return true;
    }

    // A frame meant for a codec, stored plain after all: as a bitmap of the
    // stream's full-colour format.
    Done conformToPlain(LoadedFrame &frame) const
    {
        if (const AVFrame *decoded = frame.picture.frame()) {
            Result<Dib> dib = FrameToDib(*decoded);
            if (!dib)
                return dib.failure();
            frame.picture = Picture(std::move(*dib));
        }
        const Dib &dib = *frame.picture.dib();
        if (plainInstead_->fits(dib.format))
            return {};
        Result<Dib> conformed = plainInstead_->conform(dib);
        if (!conformed)
            return conformed.failure();
        frame.picture = Picture(std::move(*conformed));
        frame.where = {0, 0, plainInstead_->format().width(), plainInstead_->format().height()};
        return {};
    }

    void skip(const std::string &frame, const std::string &reason)
    {
        ++result_.skipped;
        if (observer_.skipped)
            observer_.skipped(frame, reason);
    }

    void fail(const Failure &failure)
    {
        result_.status = Status::WriteFailed;
        result_.error = failure.text;
    }

    const ConversionRequest &request_;
    const ConversionObserver &observer_;
    std::unique_ptr<VideoContainer> container_;
    AviRiffWriter *riff_ = nullptr; // container_, when it is an AVI file
    std::unique_ptr<VideoStream> stream_;
    const char *soundEncoder_ = nullptr; // the container's
    std::unique_ptr<SoundTrack> sound_;
    TrackRate rate_;
    std::optional<FrameConformer> plainInstead_; // a codec was asked for, and "dib" chosen
    struct OwedFrame {
        Picture picture;
        Placement where;
    };
    std::optional<OwedFrame> owed_; // the last frame of the held picture written last
    std::uint64_t framesShown_ = 0;  // frames of the stream the pictures written last for
    ConversionResult result_;
};

} // namespace

ConversionResult RunConversion(const ConversionRequest &request, const ConversionObserver &observer)
{
    return Conversion(request, observer).run();
}
