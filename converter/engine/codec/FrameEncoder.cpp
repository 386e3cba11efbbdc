// SPDX-License-Identifier: MIT
#include "codec/FrameEncoder.h"

#include "codec/EncoderThread.h"
#include "codec/PicturePool.h"
#include "codec/PictureScaler.h"
#include "dib/DibFormat.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

namespace {

// Tries the names in `codec.encoders` in order, skipping null entries, and returns the first one
// the loaded libavcodec has; nullptr when none matches. isAvailable() and create() both use it, so
// a codec reported available is the one create() opens.
const AVCodec *findEncoder(const CodecInfo &codec)
{
    for (const char *name : codec.encoders)
        if (name)
            if (const AVCodec *found = Ffmpeg().avcodec_find_encoder_by_name(name))
                return found;
    return nullptr;
}

// Quality (0 to 10000) as an MPEG quantiser (31 worst to 2 best).
int quantiserFor(std::uint32_t quality) { return 31 - static_cast<int>(quality * 29 / kHighestQuality); }

// Quality (0 to 10000) as an H.264 rate factor (51 worst to 1 best).
// A rate factor of 0 would be lossless H.264, in the High 4:4:4 Predictive
// profile that many players and devices cannot play, so the best quality
// stops just short of it.
double rateFactorFor(std::uint32_t quality)
{
    // Worked values: at quality 0 the factor is 51, at half of kHighestQuality it is 25.5, and at
    // kHighestQuality the formula gives 0, which max() lifts to 1.
    return std::max(1.0, 51.0 * (kHighestQuality - quality) / kHighestQuality);
}

void applyQuality(AVCodecContext &context, QualityScale scale, std::uint32_t quality)
{
    switch (scale) {
    // The codec takes no quality setting, so `quality` is dropped and the encoder keeps its
    // default.
    case QualityScale::None:
        return;
    case QualityScale::Quantiser: {
        // Integer division rounds the subtracted amount down, so between steps the quantiser leans
        // to the worse side: quality 0 gives 31 and kHighestQuality gives 2.
        const int q = quantiserFor(quality);
        // With the QSCALE flag the encoder takes global_quality, counted in lambda units, hence
        // the FF_QP2LAMBDA factor; pinning qmin and qmax to the same q keeps every frame at that
        // quantiser.
        context.flags |= AV_CODEC_FLAG_QSCALE;
        context.global_quality = q * FF_QP2LAMBDA;
        context.qmin = context.qmax = q;
        return;
    }
    case QualityScale::RateFactor:
        // "crf" is set on the encoder's private options; the result is not checked, so an encoder
        // without that option keeps its own rate control.
        Ffmpeg().av_opt_set_double(context.priv_data, "crf", rateFactorFor(quality), 0);
        return;
    }
}

void applySettings(AVCodecContext &context, const CodecInfo &codec, const CompressionSettings &settings)
{
    // The interval is only set when the codec uses it and it is above zero; the cap of 100000
    // keeps the cast to int in range.
    if (codec.usesKeyFrameEvery && settings.keyFrameEvery.value_or(0) > 0)
        context.gop_size = static_cast<int>(std::min<std::uint32_t>(*settings.keyFrameEvery, 100000));
    // A data rate takes precedence over quality: bytes become bits, so 250000 bytes a second gives
    // a bit_rate of 2000000, and the early return keeps a quality setting from being applied on
    // top.
    if (codec.usesDataRate && settings.bytesPerSecond.value_or(0) > 0) {
        context.bit_rate = std::int64_t{*settings.bytesPerSecond} * 8;
        return;
    }
    // A quality above kHighestQuality is ignored, as is a missing one, leaving the codec's
    // default.
    if (settings.quality && *settings.quality <= kHighestQuality)
        applyQuality(context, codec.quality, *settings.quality);
}

// Fills the columns and rows of `picture` beyond the `filled` ones by
// repeating the last filled column and row, plane by plane.
void repeatEdges(AVFrame &picture, FrameSize filled)
{
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const AVPixFmtDescriptor *layout = Ffmpeg().av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 4 && picture.data[plane]; ++plane) {
        // Planes 1 and 2 are subsampled only in YUV formats; in planar RGB every plane is full
        // size, so no shift applies.
        const bool chroma = (plane == 1 || plane == 2) && !(layout->flags & AV_PIX_FMT_FLAG_RGB);
        const int shiftW = chroma ? layout->log2_chroma_w : 0;
        const int shiftH = chroma ? layout->log2_chroma_h : 0;
        // `step` is the bytes of one sample in this plane: the line size of one chroma block,
        // which gives 1 for a 4:2:0 chroma plane and 3 for BGR24.
        const int step = Ffmpeg().av_image_get_linesize(format, 1 << shiftW, plane);
        // For 4:2:0 with 100 of 112 columns filled, the luma plane fills bytes 100 to 111 and each
        // chroma plane fills bytes 50 to 55; rounding up keeps a half-covered chroma sample
        // counted as filled.
        const int usedBytes = Ffmpeg().av_image_get_linesize(format, filled.width, plane);
        const int allBytes = Ffmpeg().av_image_get_linesize(format, picture.width, plane);
        const int usedRows = AV_CEIL_RSHIFT(filled.height, shiftH);
        const int allRows = AV_CEIL_RSHIFT(picture.height, shiftH);
        std::uint8_t *data = picture.data[plane];
        const int stride = picture.linesize[plane];
        // Each filled row first copies its last filled sample rightwards across the margin.
        for (int y = 0; y < usedRows; ++y)
            for (int x = usedBytes; x < allBytes; x += step)
                std::memcpy(data + y * stride + x, data + y * stride + usedBytes - step, static_cast<std::size_t>(step));
        // The rows below then copy the whole last filled row, margin included, so the bottom-right
        // corner also gets the corner sample; reversing the two loops would leave that corner
        // unfilled.
        for (int y = usedRows; y < allRows; ++y)
            std::memcpy(data + y * stride, data + (usedRows - 1) * stride, static_cast<std::size_t>(allBytes));
    }
}

static_assert(kPixelPadding >= AV_INPUT_BUFFER_PADDING_SIZE, "pixel buffers must be padded as FFmpeg reads them");

} // namespace

// Everything an encoder keeps between calls; `picture` is the one frame reused for every call and
// refilled from `pictures` each time.
struct FrameEncoder::State {
    explicit State(const CodecPlan &plan) : plan(plan) {}

    CodecPlan plan;
    CodecContextPtr context;
    CodecParametersPtr parameters;
    std::unique_ptr<PicturePool> pictures;
    PictureScaler scaler;
    FramePtr picture; // the next one to send
    std::unique_ptr<EncoderThread> thread; // null: the caller's thread encodes
    std::deque<PacketPtr> packets;          // made, not yet handed on
    // Counts frames from 0; with a time base of scale/rate, one pts step is one frame.
    std::int64_t nextPts = 0;
    // Makes flush() run its work at most once.
    bool flushed = false;
};

// Checks that FFmpeg is loaded first, because findEncoder() calls into it.
bool FrameEncoder::isAvailable(const CodecInfo &codec) { return FfmpegLoaded() && findEncoder(codec) != nullptr; }

bool IsCodecInstalled(const CodecInfo &codec)
{
    // Codecs that store frames unchanged need no encoder, so they count as installed without
    // FFmpeg.
    return codec.storesFramesUnchanged() || FrameEncoder::isAvailable(codec);
}

FrameEncoder::FrameEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

FrameEncoder::~FrameEncoder() = default;

Result<std::unique_ptr<FrameEncoder>> FrameEncoder::create(const CodecPlan &plan, const CompressionSettings &settings,
                                                           std::uint32_t scale, std::uint32_t rate, Encoding encoding,
                                                           SetUp setUp)
{
    const CodecInfo &codec = *plan.codec;
    const AVCodec *encoder = findEncoder(codec);
    if (!encoder)
        return Failure{FailureKind::NoCompressor, std::string("no encoder for ") + codec.name + " in this FFmpeg"};
    auto s = std::make_unique<State>(plan);
    const Failure noMemory{FailureKind::NoMemory, "out of memory for the encoder"};
    s->context.reset(Ffmpeg().avcodec_alloc_context3(encoder));
    s->picture.reset(Ffmpeg().av_frame_alloc());
    s->parameters.reset(Ffmpeg().avcodec_parameters_alloc());
    if (!s->context || !s->picture || !s->parameters)
        return noMemory;
    AVCodecContext &c = *s->context;
    c.width = plan.encoded.width;
    c.height = plan.encoded.height;
    c.pix_fmt = plan.pixelFormat;
    // With scale 1001 and rate 30000 each frame lasts 1001/30000 s, and the frame rate is the
    // inverse, 30000/1001, about 29.97.
    c.time_base = AVRational{static_cast<int>(scale), static_cast<int>(rate)};
    c.framerate = AVRational{static_cast<int>(rate), static_cast<int>(scale)};
    c.codec_tag = codec.fourcc;
    // Without B-frames the encoder does not reorder, so packets leave in the order their frames
    // went in.
    c.max_b_frames = 0;
    // Packets that threads hold back come out later; encode() and flush()
    // collect them. Frame threads give the packets one thread would; slice
    // threads cut each picture into as many slices as the machine has cores,
    // so the file would depend on the machine. Where frame threads are not
    // offered, the encoder's own thread beside the caller's is the overlap.
    c.thread_type = FF_THREAD_FRAME;
    // A thread count of 0 lets libavcodec choose the number of threads; plans that store JPEG as
    // is use exactly one.
    c.thread_count = plan.storesJpegAsIs ? 1 : 0;
    // Set before the encoder opens, so that opening writes the set-up into extradata, where
    // parameters() and formatBlock() pick it up.
    if (setUp == SetUp::Apart)
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    applySettings(c, codec, settings);

    AVDictionary *options = nullptr;
    // The codec's options are "key=value" pairs joined by ':'; options the encoder leaves unused
    // stay in the dictionary and are freed without an error.
    Ffmpeg().av_dict_parse_string(&options, codec.encoderOptions, "=", ":", 0);
    const int opened = Ffmpeg().avcodec_open2(&c, encoder, &options);
    Ffmpeg().av_dict_free(&options);
    if (opened < 0)
        return Failure{FailureKind::CannotCompress, FfmpegFailure("cannot open the encoder", opened)};
    // Read from the opened context, so the extradata that opening produced is included.
    if (const int described = Ffmpeg().avcodec_parameters_from_context(s->parameters.get(), &c); described < 0)
        return Failure{FailureKind::NoMemory, FfmpegFailure("cannot describe the encoder's packets", described)};
    Result<std::unique_ptr<PicturePool>> pool = PicturePool::create(c.pix_fmt, c.width, c.height);
    if (!pool)
        return pool.failure();
    s->pictures = std::move(*pool);
    // Without this thread, encode() calls SendAndReceive on the caller's thread.
    if (encoding == Encoding::OnItsOwnThread && !plan.storesJpegAsIs)
        s->thread = std::make_unique<EncoderThread>(*s->context);
    return std::unique_ptr<FrameEncoder>(new FrameEncoder(std::move(s)));
}

const AVCodecParameters &FrameEncoder::parameters() const { return *state_->parameters; }

std::vector<std::uint8_t> FrameEncoder::formatBlock() const
{
    const AVCodecContext &c = *state_->context;
    const auto extra = static_cast<std::size_t>(c.extradata ? c.extradata_size : 0);
    DibHeader h{};
    // biSize counts the extra data, so a reader finds it right after the header: sizeof h plus 30
    // bytes of extradata gives sizeof h + 30.
    h.biSize = static_cast<std::uint32_t>(sizeof h + extra);
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biPlanes = 1;
    // Depth and image size describe an uncompressed 24-bit frame of the coded size, for 640 by 480
    // that is 921600 bytes.
    h.biBitCount = 24;
    h.biCompression = state_->plan.codec->fourcc;
    h.biSizeImage = static_cast<std::uint32_t>(c.width) * static_cast<std::uint32_t>(c.height) * 3;
    std::vector<std::uint8_t> block(sizeof h + extra);
    std::memcpy(block.data(), &h, sizeof h);
    if (extra)
        std::memcpy(block.data() + sizeof h, c.extradata, extra);
    return block;
}

Done FrameEncoder::encode(const PictureView &picture, const Placement &where, const PacketSink &sink)
{
    State &s = *state_;
    // Pictures kept as undecoded JPEG have no pixels to draw.
    if (!picture.hasPixels())
        return Failure{FailureKind::BadParameter, "a JPEG frame kept undecoded reached the encoder"};
    // A fresh buffer from the pool, because the previous picture may still be referenced by the
    // encoder or its thread.
    if (Done taken = s.pictures->take(*s.picture); !taken)
        return taken;
    const FrameSize frame = s.plan.frame;
    // Only a full-size picture placed at the origin covers the whole frame; it skips the black
    // fill and uses the conversion flags, while any other placement is scaled onto black.
    const bool fills = where == Placement{0, 0, frame.width, frame.height} && picture.width() == frame.width &&
                       picture.height() == frame.height;
    if (!fills)
        FillBlack(*s.picture);
    // The region is snapped onto the chroma grid so that every plane starts on a whole sample.
    const Done drawn = s.scaler.draw(picture, *s.picture, ChromaAligned(where, s.plan.pixelFormat),
                                     fills ? s.plan.convertFlags : s.plan.scaleFlags);
    if (!drawn)
        return drawn;
    // When the encoded size is larger than the frame, the margin repeats the frame's edge pixels
    // rather than keeping pixels from an earlier picture.
    if (s.plan.padded())
        repeatEdges(*s.picture, frame);
    s.picture->pts = s.nextPts++;

    // Either way, the packets that become ready are added to `s.packets`.
    const Done sent = s.thread ? s.thread->send(*s.picture, s.packets)
                               : SendAndReceive(*s.context, s.picture.get(), s.packets);
    if (!sent)
        return sent;
    return handOn(sink);
}

Done FrameEncoder::flush(const PacketSink &sink)
{
    State &s = *state_;
    if (s.flushed)
        return {};
    // Set before the work, so a flush that failed is not retried by a later call.
    s.flushed = true;
    // The thread is finished first so that every frame it holds reaches the context before the
    // null frame below starts draining it.
    if (s.thread)
        if (Done finished = s.thread->finish(s.packets); !finished)
            return finished;
    if (Done drained = SendAndReceive(*s.context, nullptr, s.packets); !drained)
        return drained;
    return handOn(sink);
}

Done FrameEncoder::handOn(const PacketSink &sink)
{
    std::deque<PacketPtr> &packets = state_->packets;
    while (!packets.empty()) {
        // The packet is taken off the queue before the sink sees it, so a failing sink drops that
        // packet and leaves the rest queued for the next call.
        const PacketPtr packet = std::move(packets.front());
        packets.pop_front();
        if (Done taken = sink({packet->data, static_cast<std::size_t>(packet->size)},
                              (packet->flags & AV_PKT_FLAG_KEY) != 0);
            !taken)
            return taken;
    }
    return {};
}
