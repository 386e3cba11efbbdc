// SPDX-License-Identifier: MIT
#include "codec/FrameEncoder.h"

#include "LastError.h"
#include "bmp/BmpDecoder.h"
#include "codec/EncoderThread.h"
#include "codec/PicturePool.h"
#include "ffmpeg/FfmpegHandles.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

namespace {

const AVCodec *findEncoder(const CodecInfo &codec)
{
    for (const char *name : codec.encoders)
        if (name)
            if (const AVCodec *found = Ffmpeg().avcodec_find_encoder_by_name(name))
                return found;
    return nullptr;
}

// Whether frames of `layout` carry an alpha channel: the fourth byte of
// 32-bit BI_RGB rows is the alpha of pictures that have one, as the loader
// gives them and as uncompressed files keep it.
bool carriesAlpha(const DibLayout &layout)
{
    return layout.header.biBitCount == 32 && layout.header.biCompression == BI_RGB;
}

// The swscale format that reads the bitmap's rows as they are, or NONE when
// they need unpacking to 24 bits first.
AVPixelFormat directPixelFormat(const DibLayout &layout)
{
    const BITMAPINFOHEADER &h = layout.header;
    const DWORD *m = layout.masks;
    const bool fields = h.biCompression == BI_BITFIELDS;
    if (h.biBitCount == 24)
        return AV_PIX_FMT_BGR24;
    if (carriesAlpha(layout))
        return AV_PIX_FMT_BGRA;
    if (h.biBitCount == 32 && m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF)
        return AV_PIX_FMT_BGR0;
    if (h.biBitCount == 16 && (!fields || (m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x1F)))
        return AV_PIX_FMT_RGB555LE;
    if (h.biBitCount == 16 && m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x1F)
        return AV_PIX_FMT_RGB565LE;
    return AV_PIX_FMT_NONE;
}

// Windows' quality (0 to 10000) as an MPEG quantiser (31 worst to 2 best).
int quantiserFor(DWORD quality) { return 31 - static_cast<int>(quality * 29 / ICQUALITY_HIGH); }

// Windows' quality (0 to 10000) as an H.264 rate factor (51 worst to 1 best).
// A rate factor of 0 would be lossless H.264, in the High 4:4:4 Predictive
// profile that many players and devices cannot play, so the best quality
// stops just short of it.
double rateFactorFor(DWORD quality) { return std::max(1.0, 51.0 * (ICQUALITY_HIGH - quality) / ICQUALITY_HIGH); }

void applyQuality(AVCodecContext &context, QualityScale scale, DWORD quality)
{
    switch (scale) {
    case QualityScale::None:
        return;
    case QualityScale::Quantiser: {
        const int q = quantiserFor(quality);
        context.flags |= AV_CODEC_FLAG_QSCALE;
        context.global_quality = q * FF_QP2LAMBDA;
        context.qmin = context.qmax = q;
        return;
    }
    case QualityScale::RateFactor:
        Ffmpeg().av_opt_set_double(context.priv_data, "crf", rateFactorFor(quality), 0);
        return;
    }
}

void applyOptions(AVCodecContext &context, const CodecInfo &codec, const AVICOMPRESSOPTIONS &options)
{
    if (!(options.dwFlags & AVICOMPRESSF_VALID))
        return;
    if (codec.usesKeyFrameEvery && (options.dwFlags & AVICOMPRESSF_KEYFRAMES) && options.dwKeyFrameEvery > 0)
        context.gop_size = static_cast<int>(std::min<DWORD>(options.dwKeyFrameEvery, 100000));
    if (codec.usesDataRate && (options.dwFlags & AVICOMPRESSF_DATARATE) && options.dwBytesPerSecond > 0) {
        context.bit_rate = std::int64_t{options.dwBytesPerSecond} * 8;
        return;
    }
    if (options.dwQuality <= ICQUALITY_HIGH)
        applyQuality(context, codec.quality, options.dwQuality);
}

// Fills the columns and rows of `picture` beyond the `filled` ones by
// repeating the last filled column and row, plane by plane.
void repeatEdges(AVFrame &picture, FrameSize filled)
{
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const AVPixFmtDescriptor *layout = Ffmpeg().av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 4 && picture.data[plane]; ++plane) {
        const bool chroma = (plane == 1 || plane == 2) && !(layout->flags & AV_PIX_FMT_FLAG_RGB);
        const int shiftW = chroma ? layout->log2_chroma_w : 0;
        const int shiftH = chroma ? layout->log2_chroma_h : 0;
        const int step = Ffmpeg().av_image_get_linesize(format, 1 << shiftW, plane);
        const int usedBytes = Ffmpeg().av_image_get_linesize(format, filled.width, plane);
        const int allBytes = Ffmpeg().av_image_get_linesize(format, picture.width, plane);
        const int usedRows = AV_CEIL_RSHIFT(filled.height, shiftH);
        const int allRows = AV_CEIL_RSHIFT(picture.height, shiftH);
        std::uint8_t *data = picture.data[plane];
        const int stride = picture.linesize[plane];
        for (int y = 0; y < usedRows; ++y)
            for (int x = usedBytes; x < allBytes; x += step)
                std::memcpy(data + y * stride + x, data + y * stride + usedBytes - step, static_cast<std::size_t>(step));
        for (int y = usedRows; y < allRows; ++y)
            std::memcpy(data + y * stride, data + (usedRows - 1) * stride, static_cast<std::size_t>(allBytes));
    }
}

static_assert(kPixelPadding >= AV_INPUT_BUFFER_PADDING_SIZE, "pixel buffers must be padded as FFmpeg reads them");

} // namespace

struct FrameEncoder::State {
    const CodecInfo *codec = nullptr;
    DibLayout input;
    std::vector<RGBQUAD> colours;
    std::uint64_t inputStride = 0;
    AVPixelFormat sourceFormat = AV_PIX_FMT_NONE;
    CodecContextPtr context;
    SwsPtr scaler;
    std::unique_ptr<PicturePool> pictures;
    FramePtr picture; // the next one to send
    std::unique_ptr<EncoderThread> thread; // null: the caller's thread encodes
    std::deque<PacketPtr> packets;          // made, not yet handed on
    PixelBuffer unpacked; // 24-bit top-down rows, for formats swscale cannot read
    FrameSize frame{};        // the bitmaps' size; the encoder's may be larger
    std::int64_t nextPts = 0;
    bool flushed = false;
};

bool FrameEncoder::isAvailable(const CodecInfo &codec) { return FfmpegLoaded() && findEncoder(codec) != nullptr; }

std::string FrameEncoder::sizeProblem(const CodecInfo &codec, FrameSize encoded)
{
    const std::string name = codec.name;
    if (encoded.width > codec.maxSide)
        return "width " + std::to_string(encoded.width) + " is above what " + name + " supports";
    if (encoded.height > codec.maxSide)
        return "height " + std::to_string(encoded.height) + " is above what " + name + " supports";
    // Every encoder opens only pictures whose rows and planes FFmpeg can
    // address with 31-bit offsets. (Without FFmpeg no encoder opens at all.)
    if (FfmpegLoaded() && Ffmpeg().av_image_check_size(static_cast<unsigned>(encoded.width),
                                                       static_cast<unsigned>(encoded.height), 0, nullptr) < 0)
        return std::to_string(encoded.width) + " x " + std::to_string(encoded.height) +
               " is more than FFmpeg's " + name + " encoder takes in one picture";
    return {};
}

FrameEncoder::FrameEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

FrameEncoder::~FrameEncoder() = default;

std::unique_ptr<FrameEncoder> FrameEncoder::create(const CodecInfo &codec, const AVICOMPRESSOPTIONS &options,
                                                   const DibLayout &input, DWORD scale, DWORD rate,
                                                   Encoding encoding)
{
    if (!FfmpegLoaded())
        return nullptr;
    const AVCodec *encoder = findEncoder(codec);
    if (!encoder) {
        RecordFailure(AVIERR_NOCOMPRESSOR, std::string("no encoder for ") + codec.name + " in this FFmpeg");
        return nullptr;
    }
    const int width = input.header.biWidth;
    const int height = input.header.biHeight;
    const CodecPlan plan = PlanCodec(codec, {width, height}, carriesAlpha(input));
    const FrameSize encoded = plan.encoded;
    if (const std::string problem = sizeProblem(codec, encoded); !problem.empty()) {
        RecordFailure(AVIERR_BADSIZE, problem);
        return nullptr;
    }
    auto s = std::make_unique<State>();
    s->codec = &codec;
    s->frame = plan.frame;
    s->colours.assign(input.colours.begin(), input.colours.end());
    s->input = input;
    s->input.colours = s->colours;
    s->inputStride = DibStride(static_cast<std::uint64_t>(width), input.header.biBitCount);
    s->sourceFormat = directPixelFormat(input);
    if (s->sourceFormat == AV_PIX_FMT_NONE) {
        s->unpacked = AllocatePixels(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height), false);
        if (!s->unpacked) {
            RecordFailure(AVIERR_MEMORY, "out of memory for the encoder");
            return nullptr;
        }
        s->sourceFormat = AV_PIX_FMT_BGR24;
    }

    s->context.reset(Ffmpeg().avcodec_alloc_context3(encoder));
    s->picture.reset(Ffmpeg().av_frame_alloc());
    if (!s->context || !s->picture) {
        RecordFailure(AVIERR_MEMORY, "out of memory for the encoder");
        return nullptr;
    }
    AVCodecContext &c = *s->context;
    c.width = encoded.width;
    c.height = encoded.height;
    c.pix_fmt = Ffmpeg().av_get_pix_fmt(plan.pixelFormat);
    c.time_base = AVRational{static_cast<int>(scale), static_cast<int>(rate)};
    c.framerate = AVRational{static_cast<int>(rate), static_cast<int>(scale)};
    c.codec_tag = codec.fourcc;
    c.max_b_frames = 0;
    // Packets that threads hold back come out later; encode() and flush()
    // collect them. Frame threads give the packets one thread would; slice
    // threads cut each picture into as many slices as the machine has cores,
    // so the file would depend on the machine. Where frame threads are not
    // offered, the encoder's own thread beside the caller's is the overlap.
    c.thread_type = FF_THREAD_FRAME;
    c.thread_count = 0;
    applyOptions(c, codec, options);

    AVDictionary *settings = nullptr;
    Ffmpeg().av_dict_parse_string(&settings, codec.encoderOptions, "=", ":", 0);
    const int opened = Ffmpeg().avcodec_open2(&c, encoder, &settings);
    Ffmpeg().av_dict_free(&settings);
    if (opened < 0) {
        RecordFailure(AVIERR_CANTCOMPRESS, FfmpegFailure("cannot open the encoder", opened));
        return nullptr;
    }
    s->pictures = PicturePool::create(c.pix_fmt, encoded.width, encoded.height);
    if (!s->pictures)
        return nullptr;
    // Without accurate rounding swscale takes a shortcut from 24-bit rows
    // into YUV that shifts flat colours by up to 5 levels.
    s->scaler.reset(Ffmpeg().sws_getContext(width, height, s->sourceFormat, width, height, c.pix_fmt,
                                            SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!s->scaler) {
        RecordFailure(AVIERR_CANTCOMPRESS, "cannot convert the bitmap's pixels for the encoder");
        return nullptr;
    }
    if (encoding == Encoding::OnItsOwnThread)
        s->thread = std::make_unique<EncoderThread>(*s->context);
    return std::unique_ptr<FrameEncoder>(new FrameEncoder(std::move(s)));
}

std::vector<std::uint8_t> FrameEncoder::formatBlock() const
{
    const AVCodecContext &c = *state_->context;
    const auto extra = static_cast<std::size_t>(c.extradata ? c.extradata_size : 0);
    BITMAPINFOHEADER h{};
    h.biSize = static_cast<DWORD>(sizeof h + extra);
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = state_->codec->fourcc;
    h.biSizeImage = static_cast<DWORD>(c.width) * static_cast<DWORD>(c.height) * 3;
    std::vector<std::uint8_t> block(sizeof h + extra);
    std::memcpy(block.data(), &h, sizeof h);
    if (extra)
        std::memcpy(block.data() + sizeof h, c.extradata, extra);
    return block;
}

HRESULT FrameEncoder::encode(const std::uint8_t *pixels, const PacketSink &sink)
{
    State &s = *state_;
    const int height = s.frame.height;
    // Bottom-up rows: start at the last one and step backwards.
    const std::uint8_t *top = pixels + (static_cast<std::uint64_t>(height) - 1) * s.inputStride;
    int stride = -static_cast<int>(s.inputStride);
    if (s.unpacked) {
        const std::size_t rowBytes = static_cast<std::size_t>(s.frame.width) * 3;
        for (int y = 0; y < height; ++y)
            UnpackRowToBgr24(s.input, top - static_cast<std::int64_t>(y) * s.inputStride, s.unpacked.get() + y * rowBytes);
        top = s.unpacked.get();
        stride = static_cast<int>(rowBytes);
    }
    if (const int rc = s.pictures->take(*s.picture); rc < 0)
        return RecordFailure(AVIERR_MEMORY, FfmpegFailure("cannot take a picture", rc));
    const std::uint8_t *planes[4] = {top, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    Ffmpeg().sws_scale(s.scaler.get(), planes, strides, 0, height, s.picture->data, s.picture->linesize);
    if (!(s.frame == FrameSize{s.picture->width, s.picture->height}))
        repeatEdges(*s.picture, s.frame);
    s.picture->pts = s.nextPts++;

    std::string failure;
    const bool sent = s.thread ? s.thread->send(*s.picture, s.packets, failure)
                               : SendAndReceive(*s.context, s.picture.get(), s.packets, failure);
    if (!sent)
        return RecordFailure(AVIERR_CANTCOMPRESS, failure);
    return handOn(sink);
}

HRESULT FrameEncoder::flush(const PacketSink &sink)
{
    State &s = *state_;
    if (s.flushed)
        return AVIERR_OK;
    s.flushed = true;
    std::string failure;
    if (s.thread && !s.thread->finish(s.packets, failure))
        return RecordFailure(AVIERR_CANTCOMPRESS, failure);
    if (!SendAndReceive(*s.context, nullptr, s.packets, failure))
        return RecordFailure(AVIERR_CANTCOMPRESS, failure);
    return handOn(sink);
}

HRESULT FrameEncoder::handOn(const PacketSink &sink)
{
    std::deque<PacketPtr> &packets = state_->packets;
    while (!packets.empty()) {
        const PacketPtr packet = std::move(packets.front());
        packets.pop_front();
        const HRESULT taken =
            sink({packet->data, static_cast<std::size_t>(packet->size)}, (packet->flags & AV_PKT_FLAG_KEY) != 0);
        if (taken != AVIERR_OK)
            return taken;
    }
    return AVIERR_OK;
}
