// SPDX-License-Identifier: MIT
#include "mux/FormatMuxer.h"

#include "ffmpeg/FfmpegHandles.h"
#include "mux/DescriptorIo.h"

namespace {

// Frees only the format context. The I/O contexts are freed through DescriptorIoFree, because the
// format context is marked as using custom I/O.
struct FormatContextFree {
    void operator()(AVFormatContext *context) const { FfmpegFormats().avformat_free_context(context); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextFree>;

// A muxer that reads back what it wrote (MP4 moving its index to the front)
// opens the output again by its name. The file has none yet, or only a
// temporary one: such a muxer gets a reader on the same descriptor instead,
// and nothing else.
int openOutputAgain(AVFormatContext *context, AVIOContext **io, const char *, int flags, AVDictionary **)
{
    // Any open for writing is refused, so the muxer cannot create files beside the output.
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EPERM);
    // opaque is the address of Context::fd, set in create. A new reader starts at offset 0 with
    // its own position, so it does not move the writer.
    const int fd = *static_cast<const int *>(context->opaque);
    Result<DescriptorIoPtr> reader = OpenDescriptorIo(fd, IoDirection::Read);
    // OpenDescriptorIo fails only when memory runs out, hence ENOMEM.
    if (!reader)
        return AVERROR(ENOMEM);
    *io = reader->release();
    return 0;
}

// Frees a reader opened above through the same deleter: its record, buffer and context, but not
// the descriptor.
void closeOutputAgain(AVFormatContext *, AVIOContext *io) { DescriptorIoFree{}(io); }

} // namespace

// Held through a unique_ptr so that fd keeps one address, which the format context keeps as its
// opaque.
struct FormatMuxer::Context {
    int fd;
    DescriptorIoPtr writer; // freed after the format context that writes through it
    FormatContextPtr format;
};

FormatMuxer::FormatMuxer(std::unique_ptr<OutputFile> file, std::unique_ptr<Context> context, std::string options)
    : file_(std::move(file)), context_(std::move(context)), options_(std::move(options))
{
}

FormatMuxer::~FormatMuxer() = default;

// Order: FFmpeg is loaded, an output context is chosen from the format name and path, the
// OutputFile is created, and a writer is opened on its descriptor. A failure at any step frees
// what already exists through the owning pointers, and leaves the output untouched.
Result<std::unique_ptr<FormatMuxer>> FormatMuxer::create(const char *path, const char *format, const char *options)
{
    if (Done loaded = LoadFfmpegFormats(); !loaded)
        return loaded.failure();
    AVFormatContext *made = nullptr;
    if (const int allocated = FfmpegFormats().avformat_alloc_output_context2(&made, nullptr, format, path); allocated < 0)
        return Failure{FailureKind::Unsupported,
                       FfmpegFailure(std::string("this FFmpeg cannot write ") + format + " files", allocated)};
    auto context = std::make_unique<Context>();
    context->format.reset(made);
    Result<std::unique_ptr<OutputFile>> file = OutputFile::create(path);
    if (!file)
        return file.failure();
    context->fd = (*file)->descriptor();
    Result<DescriptorIoPtr> writer = OpenDescriptorIo(context->fd, IoDirection::Write);
    if (!writer)
        return writer.failure();
    context->writer = std::move(*writer);
    AVFormatContext &f = *context->format;
    f.pb = context->writer.get();
    // Custom I/O tells FFmpeg that pb belongs to the caller, so FFmpeg does not close it. io_open
    // and io_close take over every further open the muxer makes.
    f.flags |= AVFMT_FLAG_CUSTOM_IO;
    f.opaque = &context->fd;
    f.io_open = openOutputAgain;
    f.io_close = closeOutputAgain;
    return std::unique_ptr<FormatMuxer>(new FormatMuxer(std::move(*file), std::move(context), options));
}

// Records the failure so every later call returns the same one.
Done FormatMuxer::fail(const std::string &what, int error)
{
    failure_ = Failure{FailureKind::CannotWrite, FfmpegFailure(what, error)};
    return *failure_;
}

Done FormatMuxer::setTrack(const VideoTrack &track)
{
    if (failure_)
        return *failure_;
    AVFormatContext &f = *context_->format;
    // A track without codec parameters holds plain frames.
    if (!track.codec) {
        failure_ = Failure{FailureKind::Unsupported, std::string(f.oformat->name) + " files hold no uncompressed frames"};
        return *failure_;
    }
    video_ = FfmpegFormats().avformat_new_stream(&f, nullptr);
    if (!video_)
        return fail("cannot add the video track", AVERROR(ENOMEM));
    if (const int copied = Ffmpeg().avcodec_parameters_copy(video_->codecpar, track.codec); copied < 0)
        return fail("cannot describe the video track", copied);
    // The tag is AVI's; each muxer chooses its own.
    video_->codecpar->codec_tag = 0;
    // Packets carry frame indices, so one tick is one frame. For example, rate 30000 and scale
    // 1001 give a time base of 1001/30000 and a frame rate of 30000/1001.
    packetTime_ = AVRational{static_cast<int>(track.rate.scale), static_cast<int>(track.rate.rate)};
    video_->time_base = packetTime_;
    video_->avg_frame_rate = video_->r_frame_rate = AVRational{packetTime_.den, packetTime_.num};
    return {};
}

Done FormatMuxer::addSound(const AVCodecParameters &sound)
{
    if (failure_)
        return *failure_;
    sound_ = FfmpegFormats().avformat_new_stream(context_->format.get(), nullptr);
    if (!sound_)
        return fail("cannot add the sound track", AVERROR(ENOMEM));
    if (const int copied = Ffmpeg().avcodec_parameters_copy(sound_->codecpar, &sound); copied < 0)
        return fail("cannot describe the sound track", copied);
    // One tick per sample.
    sound_->time_base = AVRational{1, sound.sample_rate};
    return {};
}

Done FormatMuxer::start()
{
    // The header is written at most once. The first packet or finish reaches here.
    if (started_)
        return {};
    AVFormatContext &f = *context_->format;
    AVDictionary *options = nullptr;
    // Options arrive as "key=value:key=value". Whatever the muxer leaves unused in the dictionary
    // is freed below.
    Ffmpeg().av_dict_parse_string(&options, options_.c_str(), "=", ":", 0);
    // The muxer may replace each stream's time base here, which is why write rescales only after
    // start has run.
    const int written = FfmpegFormats().avformat_write_header(&f, &options);
    Ffmpeg().av_dict_free(&options);
    if (written < 0)
        return fail(std::string("cannot start the ") + f.oformat->name + " file", written);
    started_ = true;
    return {};
}

// Hands `packet`, timed in `time`, to the muxer for `stream`.
Done FormatMuxer::write(AVPacket &packet, AVStream &stream, AVRational time)
{
    if (failure_)
        return *failure_;
    // The header must be in place before any packet.
    if (Done started = start(); !started)
        return started;
    packet.stream_index = stream.index;
    // Converts pts, dts and duration from the caller's time base into the one the stream finally
    // has.
    Ffmpeg().av_packet_rescale_ts(&packet, time, stream.time_base);
    if (const int written = FfmpegFormats().av_interleaved_write_frame(context_->format.get(), &packet); written < 0)
        return fail("cannot store a packet", written);
    return {};
}

// Needs setTrack to have succeeded, since video_ must exist. pts and dts are both the frame index,
// and each frame lasts one tick of packetTime_.
Done FormatMuxer::writePacket(std::span<const std::uint8_t> packet, std::int64_t index, bool keyFrame)
{
    PacketPtr p(Ffmpeg().av_packet_alloc());
    if (!p)
        return fail("cannot store a frame", AVERROR(ENOMEM));
    // Not reference-counted: the muxer copies what it keeps.
    p->data = const_cast<std::uint8_t *>(packet.data());
    p->size = static_cast<int>(packet.size());
    p->pts = p->dts = index;
    p->duration = 1;
    p->flags = keyFrame ? AV_PKT_FLAG_KEY : 0;
    return write(*p, *video_, packetTime_);
}

Done FormatMuxer::writeSound(const AVPacket &packet)
{
    // A new reference to the caller's packet is handed to the muxer, so
    // av_interleaved_write_frame's taking of the packet leaves the caller's own packet intact.
    PacketPtr p(Ffmpeg().av_packet_alloc());
    if (!p || Ffmpeg().av_packet_ref(p.get(), &packet) < 0)
        return fail("cannot store the sound", AVERROR(ENOMEM));
    return write(*p, *sound_, AVRational{1, sound_->codecpar->sample_rate});
}

// A header is written even when no packet came. The trailer is next; MP4 with faststart reads the
// file back through openOutputAgain at this step. The writer is then flushed and its error
// checked, since write failures inside the context are only recorded there. The file takes its
// name last, and finished_ is set only after that succeeds.
Done FormatMuxer::finish()
{
    if (failure_)
        return *failure_;
    if (finished_)
        return {};
    if (Done started = start(); !started)
        return started;
    if (const int ended = FfmpegFormats().av_write_trailer(context_->format.get()); ended < 0)
        return fail("cannot complete the file", ended);
    FfmpegFormats().avio_flush(context_->writer.get());
    if (context_->writer->error < 0)
        return fail("cannot complete the file", context_->writer->error);
    if (Done committed = file_->commit(); !committed) {
        failure_ = committed.failure();
        return committed;
    }
    finished_ = true;
    return {};
}
