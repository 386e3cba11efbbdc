// SPDX-License-Identifier: MIT
#include "audio/SoundTrack.h"

#include "audio/SampleConversion.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Frees the sample queue with FFmpeg's own call.
struct FifoFree {
    void operator()(AVAudioFifo *fifo) const { Ffmpeg().av_audio_fifo_free(fifo); }
};

// PCM encoders take any number of samples a frame; these many keep packets
// small.
constexpr int kAnyFrameSamples = 4096;

} // namespace

// Sound flows from the decoder through ConvertSamples into the queue, then out in encoder-sized
// frames to the encoder, and as packets to the sink. queuedFrom counts the samples already taken
// out, which is also the next frame's pts.
struct SoundTrack::State {
    std::unique_ptr<SoundDecoder> decoder;
    CodecContextPtr encoder;
    CodecParametersPtr parameters;
    EncoderSamples samples = EncoderSamples::FloatPlanes;
    std::unique_ptr<AVAudioFifo, FifoFree> queue; // decoded, not yet encoded
    FramePtr frame;
    PacketPtr packet;
    // Replaced at open by the encoder's fixed frame size, when it has one.
    int frameSamples = kAnyFrameSamples;
    std::int64_t queuedFrom = 0; // the sample the queue starts at
    bool soundEnded = false;     // the decoder has nothing more
    bool finished = false;
};

SoundTrack::SoundTrack(std::unique_ptr<State> state) : state_(std::move(state)) {}

SoundTrack::~SoundTrack() = default;

// The encoder takes the decoder's rate and channel count unchanged. Its time base is one sample,
// so a frame's pts is its first sample's index.
Result<std::unique_ptr<SoundTrack>> SoundTrack::open(const std::string &path, const char *encoderName, bool setUpApart)
{
    Result<std::unique_ptr<SoundDecoder>> decoder = SoundDecoder::open(path);
    if (!decoder)
        return decoder.failure();
    const AVCodec *encoder = Ffmpeg().avcodec_find_encoder_by_name(encoderName);
    if (!encoder)
        return Failure{FailureKind::NoCompressor, std::string("no ") + encoderName + " sound encoder in this FFmpeg"};
    auto s = std::make_unique<State>();
    s->decoder = std::move(*decoder);
    s->encoder.reset(Ffmpeg().avcodec_alloc_context3(encoder));
    s->parameters.reset(Ffmpeg().avcodec_parameters_alloc());
    s->frame.reset(Ffmpeg().av_frame_alloc());
    s->packet.reset(Ffmpeg().av_packet_alloc());
    const Failure noMemory{FailureKind::NoMemory, "out of memory for the sound's encoder"};
    if (!s->encoder || !s->parameters || !s->frame || !s->packet)
        return noMemory;
    // AAC takes float planes; FLAC and PCM 16-bit integers.
    s->samples = std::string(encoderName) == "aac" ? EncoderSamples::FloatPlanes : EncoderSamples::Interleaved16;
    AVCodecContext &c = *s->encoder;
    c.sample_fmt = SampleFormatOf(s->samples);
    c.sample_rate = s->decoder->sampleRate();
    // Only the channel count is taken from the decoder; the encoder gets FFmpeg's default layout
    // for that count.
    Ffmpeg().av_channel_layout_default(&c.ch_layout, s->decoder->channels());
    c.time_base = AVRational{1, c.sample_rate};
    // With the flag, the encoder puts its set-up data in the context's extradata rather than in
    // the packets.
    if (setUpApart)
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int opened = Ffmpeg().avcodec_open2(&c, encoder, nullptr); opened < 0)
        return Failure{FailureKind::CannotCompress,
                       FfmpegFailure(std::string("cannot encode the sound as ") + encoderName, opened)};
    if (const int described = Ffmpeg().avcodec_parameters_from_context(s->parameters.get(), &c); described < 0)
        return noMemory;
    // AAC with a frame size of 1024 is fed frames of 1024 samples. An encoder that reports 0 keeps
    // kAnyFrameSamples.
    if (c.frame_size > 0)
        s->frameSamples = c.frame_size;
    // The queue starts with room for one frame and grows as av_audio_fifo_write needs.
    s->queue.reset(Ffmpeg().av_audio_fifo_alloc(c.sample_fmt, c.ch_layout.nb_channels, s->frameSamples));
    if (!s->queue)
        return noMemory;
    return std::unique_ptr<SoundTrack>(new SoundTrack(std::move(s)));
}

int SoundTrack::sampleRate() const { return state_->encoder->sample_rate; }

const AVCodecParameters &SoundTrack::parameters() const { return *state_->parameters; }

// Decodes until the queue holds at least `samples`, or the sound ends. A zero or negative
// `samples` decodes nothing.
Done SoundTrack::decodeUntil(std::int64_t samples)
{
    State &s = *state_;
    while (!s.soundEnded && Ffmpeg().av_audio_fifo_size(s.queue.get()) < samples) {
        Result<const AVFrame *> decoded = s.decoder->next();
        if (!decoded)
            return decoded.failure();
        if (!*decoded) {
            s.soundEnded = true;
            break;
        }
        const AVFrame &frame = **decoded;
        // There is no resampling, so a frame must keep the rate and channel count the encoder was
        // opened with.
        if (frame.ch_layout.nb_channels != s.encoder->ch_layout.nb_channels || frame.sample_rate != s.encoder->sample_rate)
            return Failure{FailureKind::Unsupported, "the sound changes its rate or channels on the way"};
        std::vector<std::vector<std::uint8_t>> planes;
        if (!ConvertSamples(frame, frame.nb_samples, s.samples, planes))
            return Failure{FailureKind::Unsupported, "the sound's samples are of a kind FFmpeg's decoders do not give"};
        // One pointer per plane: one for interleaved output, one per channel for float planes.
        std::vector<void *> data;
        for (std::vector<std::uint8_t> &plane : planes)
            data.push_back(plane.data());
        if (Ffmpeg().av_audio_fifo_write(s.queue.get(), data.data(), frame.nb_samples) < frame.nb_samples)
            return Failure{FailureKind::NoMemory, "out of memory for the sound"};
    }
    return {};
}

// A null frame flushes the encoder. Every packet ready is given to the sink, then released, so the
// sink must copy or reference what it keeps.
Done SoundTrack::send(const AVFrame *frame, const PacketSink &sink)
{
    State &s = *state_;
    if (const int sent = Ffmpeg().avcodec_send_frame(s.encoder.get(), frame); sent < 0)
        return Failure{FailureKind::CannotCompress, FfmpegFailure("cannot encode the sound", sent)};
    for (;;) {
        const int received = Ffmpeg().avcodec_receive_packet(s.encoder.get(), s.packet.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return {};
        if (received < 0)
            return Failure{FailureKind::CannotCompress, FfmpegFailure("cannot encode the sound", received)};
        const Done taken = sink(*s.packet);
        Ffmpeg().av_packet_unref(s.packet.get());
        if (!taken)
            return taken;
    }
}

// Encodes the queued samples up to sample `upTo`, in encoder frames; with
// `wholeFramesOnly`, a shorter rest stays queued for the next call.
Done SoundTrack::encodeQueued(std::int64_t upTo, bool wholeFramesOnly, const PacketSink &sink)
{
    State &s = *state_;
    for (;;) {
        // No frame passes upTo. With 1024-sample frames, queuedFrom 2048 and upTo 2500, 452 are
        // wanted; with wholeFramesOnly that short rest stays queued.
        const std::int64_t wanted = std::min<std::int64_t>(s.frameSamples, upTo - s.queuedFrom);
        const int count = static_cast<int>(std::min<std::int64_t>(wanted, Ffmpeg().av_audio_fifo_size(s.queue.get())));
        if (count <= 0 || (wholeFramesOnly && count < s.frameSamples))
            return {};
        AVFrame &frame = *s.frame;
        // The previous call's buffer is released and a new one of `count` samples is taken, since
        // the encoder may still hold the old one.
        Ffmpeg().av_frame_unref(&frame);
        frame.nb_samples = count;
        frame.format = s.encoder->sample_fmt;
        frame.sample_rate = s.encoder->sample_rate;
        if (Ffmpeg().av_channel_layout_copy(&frame.ch_layout, &s.encoder->ch_layout) < 0 ||
            Ffmpeg().av_frame_get_buffer(&frame, 0) < 0)
            return Failure{FailureKind::NoMemory, "out of memory for the sound"};
        // Samples leave the queue in order, and the frame is stamped with where they start.
        Ffmpeg().av_audio_fifo_read(s.queue.get(), reinterpret_cast<void **>(frame.extended_data), count);
        frame.pts = s.queuedFrom;
        s.queuedFrom += count;
        if (Done sent = send(&frame, sink); !sent)
            return sent;
    }
}

// Seconds become a sample count: 2.5 s at 48000 Hz is 120000. Only whole encoder frames are
// written; the rest waits for a later call or finish.
Done SoundTrack::writeUntil(double seconds, const PacketSink &sink)
{
    const auto upTo = static_cast<std::int64_t>(std::llround(seconds * sampleRate()));
    if (Done decoded = decodeUntil(upTo - state_->queuedFrom); !decoded)
        return decoded;
    return encodeQueued(upTo, true, sink);
}

// Runs once. A later call writes nothing and returns false.
Result<bool> SoundTrack::finish(double seconds, const PacketSink &sink)
{
    State &s = *state_;
    if (s.finished)
        return false;
    s.finished = true;
    const auto upTo = static_cast<std::int64_t>(std::llround(seconds * sampleRate()));
    // One sample more than the video needs tells whether the sound goes on.
    if (Done decoded = decodeUntil(upTo - s.queuedFrom + 1); !decoded)
        return decoded.failure();
    // True when more sound was decoded than the video needs, meaning the sound is longer; samples
    // past upTo stay queued and are never encoded.
    const bool cut = Ffmpeg().av_audio_fifo_size(s.queue.get()) > upTo - s.queuedFrom;
    if (Done encoded = encodeQueued(upTo, false, sink); !encoded)
        return encoded.failure();
    // The null frame drains the packets the encoder still holds into the sink.
    if (Done flushed = send(nullptr, sink); !flushed)
        return flushed.failure();
    return cut;
}
