// SPDX-License-Identifier: MIT
#include "audio/SoundDecoder.h"

namespace {

// avformat_close_input takes the pointer's address and closes and frees the whole input context.
struct InputClose {
    void operator()(AVFormatContext *context) const { FfmpegFormats().avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;

} // namespace

// Everything the decoder holds. The input, decoder, packet and frame are freed by their handles.
// stream is the index of the chosen sound stream.
struct SoundDecoder::State {
    InputPtr input;
    CodecContextPtr decoder;
    int stream = -1;
    PacketPtr packet;
    FramePtr frame;
};

SoundDecoder::SoundDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

SoundDecoder::~SoundDecoder() = default;

// Steps run in order: load FFmpeg's format library, open the file, read its stream info, pick the
// best sound stream and its decoder, allocate, copy the stream's parameters and open the decoder.
// Any failure returns before a SoundDecoder exists, and the handles in State free what was made so
// far.
Result<std::unique_ptr<SoundDecoder>> SoundDecoder::open(const std::string &path)
{
    if (Done loaded = LoadFfmpegFormats(); !loaded)
        return loaded.failure();
    // Every file-level refusal is a BadFormat failure naming the path, with FFmpeg's text for
    // `error`.
    const auto refuse = [&path](const std::string &why, int error) {
        return Failure{FailureKind::BadFormat, FfmpegFailure("cannot read the sound " + path + ": " + why, error)};
    };
    auto s = std::make_unique<State>();
    AVFormatContext *opened = nullptr;
    if (const int error = FfmpegFormats().avformat_open_input(&opened, path.c_str(), nullptr, nullptr); error < 0)
        return refuse("cannot open it", error);
    // Owned from here on, so each later failure closes the input.
    s->input.reset(opened);
    if (const int error = FfmpegFormats().avformat_find_stream_info(opened, nullptr); error < 0)
        return refuse("cannot tell what it holds", error);
    const AVCodec *codec = nullptr;
    // The stream index, or a negative FFmpeg error when the file has no sound stream with a
    // decoder; `codec` is set to that decoder.
    s->stream = FfmpegFormats().av_find_best_stream(opened, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (s->stream < 0)
        return refuse("no sound FFmpeg decodes", s->stream);
    s->decoder.reset(Ffmpeg().avcodec_alloc_context3(codec));
    s->packet.reset(Ffmpeg().av_packet_alloc());
    s->frame.reset(Ffmpeg().av_frame_alloc());
    if (!s->decoder || !s->packet || !s->frame)
        return Failure{FailureKind::NoMemory, "out of memory for the sound's decoder"};
    // The stream's parameters must reach the context before avcodec_open2.
    if (const int error = Ffmpeg().avcodec_parameters_to_context(s->decoder.get(), opened->streams[s->stream]->codecpar);
        error < 0)
        return refuse("cannot set up its decoder", error);
    if (const int error = Ffmpeg().avcodec_open2(s->decoder.get(), codec, nullptr); error < 0)
        return refuse("cannot open its decoder", error);
    // new is used because the constructor is private to SoundDecoder.
    return std::unique_ptr<SoundDecoder>(new SoundDecoder(std::move(s)));
}

int SoundDecoder::sampleRate() const { return state_->decoder->sample_rate; }

int SoundDecoder::channels() const { return state_->decoder->ch_layout.nb_channels; }

// Frames are taken first; only when the decoder asks for more is a packet read and sent. The
// returned frame is the one State holds, so it is overwritten by the next call.
Result<const AVFrame *> SoundDecoder::next()
{
    State &s = *state_;
    for (;;) {
        const int received = Ffmpeg().avcodec_receive_frame(s.decoder.get(), s.frame.get());
        if (received == 0)
            return s.frame.get();
        if (received == AVERROR_EOF)
            return static_cast<const AVFrame *>(nullptr);
        if (received != AVERROR(EAGAIN))
            return Failure{FailureKind::BadFormat, FfmpegFailure("cannot decode the sound", received)};
        // The decoder wants more: the next packet of the sound's stream, or
        // word that there is none.
        int read = 0;
        // Packets of other streams are released and skipped.
        while ((read = FfmpegFormats().av_read_frame(s.input.get(), s.packet.get())) >= 0 && s.packet->stream_index != s.stream)
            Ffmpeg().av_packet_unref(s.packet.get());
        if (read < 0 && read != AVERROR_EOF)
            return Failure{FailureKind::CannotRead, FfmpegFailure("cannot read the sound", read)};
        // A null packet at the end of the file starts draining, after which receive gives the held
        // frames and then AVERROR_EOF, which ends the sound.
        const int sent = Ffmpeg().avcodec_send_packet(s.decoder.get(), read < 0 ? nullptr : s.packet.get());
        Ffmpeg().av_packet_unref(s.packet.get());
        // A damaged packet is skipped, as players do.
        if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR_EOF)
            return Failure{FailureKind::BadFormat, FfmpegFailure("cannot decode the sound", sent)};
    }
}
