/*
 * Encodes bitmap frames with FFmpeg. create finds a software encoder for a codec table entry,
 * applies the Windows compression options, and sets up one reusable frame, packet and swscale
 * converter from the bitmap's pixel format to the encoder's. encode takes one bottom-up bitmap per
 * call. When swscale cannot read that format, it first unpacks the rows to 24 bits, then converts
 * and sends the frame, and gives back at most one packet. formatBlock describes the stream as a
 * BITMAPINFOHEADER followed by the encoder's extra data. All per-stream state lives in State,
 * which the encoder owns.
 */
#include "FrameEncoder.h"

#include "BmpDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <mutex>
#include <string_view>

namespace {

// FFmpeg's free calls take the address of the pointer, so each deleter hands over a local copy.
struct CodecContextFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// Gives "what: FFmpeg's text for code", for the error string callers receive.
std::string ffmpegError(const char *what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

// Maps a codec table name to an FFmpeg encoder. Any other name, "dib" included, gives null, so
// isAvailable is false for it.
const AVCodec *findEncoder(const CodecInfo &codec)
{
    const std::string_view name = codec.name;
    if (name == "divx")
        return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (name == "mjpg")
        return avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (name == "ffv1")
        return avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (name == "h264") {
        // Only software encoders: hardware ones are listed even where no
        // device exists to run them.
        for (const char *encoder : {"libx264", "libopenh264"})
            if (const AVCodec *found = avcodec_find_encoder_by_name(encoder))
                return found;
    }
    return nullptr;
}

// The encoder's input format: lossless codecs keep RGB, the others take 4:2:0.
AVPixelFormat encoderPixelFormat(const CodecInfo &codec)
{
    const std::string_view name = codec.name;
    if (name == "ffv1")
        return AV_PIX_FMT_0RGB32;
    if (name == "mjpg")
        return AV_PIX_FMT_YUVJ420P;
    return AV_PIX_FMT_YUV420P;
}

// The swscale format that reads the bitmap's rows as they are, or NONE when
// they need unpacking to 24 bits first.
AVPixelFormat directPixelFormat(const DibLayout &layout)
{
    // swscale reads 32-bit pixels as BGR0 only with the standard 8-8-8 masks or no masks, and
    // 16-bit ones as 5-5-5 or 5-6-5 little-endian. Palette depths and any other masks return NONE,
    // which sends the rows through UnpackRowToBgr24.
    const BITMAPINFOHEADER &h = layout.header;
    const DWORD *m = layout.masks;
    const bool fields = h.biCompression == BI_BITFIELDS;
    if (h.biBitCount == 24)
        return AV_PIX_FMT_BGR24;
    if (h.biBitCount == 32 && (!fields || (m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF)))
        return AV_PIX_FMT_BGR0;
    if (h.biBitCount == 16 && (!fields || (m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x1F)))
        return AV_PIX_FMT_RGB555LE;
    if (h.biBitCount == 16 && m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x1F)
        return AV_PIX_FMT_RGB565LE;
    return AV_PIX_FMT_NONE;
}

// Windows' quality (0 to 10000) as an MPEG quantiser (31 worst to 2 best).
int quantiserFor(DWORD quality) { return 31 - static_cast<int>(quality * 29 / ICQUALITY_HIGH); }

void applyOptions(AVCodecContext &context, const CodecInfo &codec, const AVICOMPRESSOPTIONS &options)
{
    // Nothing applies unless the options are marked valid. A requested data rate then wins over
    // quality, because of the early return.
    if (!(options.dwFlags & AVICOMPRESSF_VALID))
        return;
    if (codec.usesKeyFrameEvery && (options.dwFlags & AVICOMPRESSF_KEYFRAMES) && options.dwKeyFrameEvery > 0)
        context.gop_size = static_cast<int>(std::min<DWORD>(options.dwKeyFrameEvery, 100000));
    if (codec.usesDataRate && (options.dwFlags & AVICOMPRESSF_DATARATE) && options.dwBytesPerSecond > 0) {
        // Windows gives bytes a second; FFmpeg takes bits a second.
        context.bit_rate = std::int64_t{options.dwBytesPerSecond} * 8;
        return;
    }
    // A quality above ICQUALITY_HIGH leaves the encoder's own default rate control.
    if (!codec.usesQuality || options.dwQuality > ICQUALITY_HIGH)
        return;
    if (std::string_view(codec.name) == "h264") {
        // Quality maps linearly onto x264's CRF scale, best at 0: quality 10000 gives CRF 0, 5000
        // gives 25.5, and 0 gives 51.
        av_opt_set_double(context.priv_data, "crf", 51.0 * (ICQUALITY_HIGH - options.dwQuality) / ICQUALITY_HIGH, 0);
    } else {
        // For example, quality 5000 gives 31 - 145000 / 10000 = 31 - 14 = 17. Setting qmin and
        // qmax to that value, with QSCALE and global_quality in lambda units, pins every frame to
        // that one quantiser.
        const int q = quantiserFor(options.dwQuality);
        context.flags |= AV_CODEC_FLAG_QSCALE;
        context.global_quality = q * FF_QP2LAMBDA;
        context.qmin = context.qmax = q;
    }
}

} // namespace

// Everything one encoder needs between frames. nextPts counts the frames sent, from 0, in the
// context's time base.
struct FrameEncoder::State {
    const CodecInfo *codec = nullptr;
    DibLayout input;
    std::vector<RGBQUAD> colours;
    std::uint64_t inputStride = 0;
    AVPixelFormat sourceFormat = AV_PIX_FMT_NONE;
    CodecContextPtr context;
    SwsPtr scaler;
    FramePtr picture;
    PacketPtr packet;
    std::vector<std::uint8_t> unpacked; // 24-bit top-down rows, for formats swscale cannot read
    std::int64_t nextPts = 0;
};

bool FrameEncoder::isAvailable(const CodecInfo &codec) { return findEncoder(codec) != nullptr; }

FrameEncoder::FrameEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

FrameEncoder::~FrameEncoder() = default;

std::unique_ptr<FrameEncoder> FrameEncoder::create(const CodecInfo &codec, const AVICOMPRESSOPTIONS &options,
                                                   const DibLayout &input, DWORD scale, DWORD rate, std::string &error)
{
    // Failures come back as results with FFmpeg's words; its log would only
    // add encoder statistics to the caller's standard error.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    const AVCodec *encoder = findEncoder(codec);
    if (!encoder) {
        error = std::string("no encoder for ") + codec.name + " in this FFmpeg";
        return nullptr;
    }
    auto s = std::make_unique<State>();
    s->codec = &codec;
    // The palette is copied here and the layout's colours are pointed at that copy, so the layout
    // no longer depends on the caller's palette storage.
    s->colours.assign(input.colours.begin(), input.colours.end());
    s->input = input;
    s->input.colours = s->colours;
    const int width = input.header.biWidth;
    const int height = input.header.biHeight;
    s->inputStride = DibStride(static_cast<std::uint64_t>(width), input.header.biBitCount);
    s->sourceFormat = directPixelFormat(input);
    // Formats swscale cannot read get a buffer of 3 bytes a pixel for the whole picture, and are
    // then read as BGR24.
    if (s->sourceFormat == AV_PIX_FMT_NONE) {
        s->unpacked.resize(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
        s->sourceFormat = AV_PIX_FMT_BGR24;
    }

    s->context.reset(avcodec_alloc_context3(encoder));
    s->picture.reset(av_frame_alloc());
    s->packet.reset(av_packet_alloc());
    if (!s->context || !s->picture || !s->packet) {
        error = "out of memory for the encoder";
        return nullptr;
    }
    AVCodecContext &c = *s->context;
    c.width = width;
    c.height = height;
    c.pix_fmt = encoderPixelFormat(codec);
    // One tick of the time base is one frame. For example, scale 1 and rate 25 give ticks of 1/25
    // s, which matches pts stepping by 1 per frame.
    c.time_base = AVRational{static_cast<int>(scale), static_cast<int>(rate)};
    c.framerate = AVRational{static_cast<int>(rate), static_cast<int>(scale)};
    c.codec_tag = codec.fourcc;
    // Without B-frames, packets come out in the order frames go in.
    c.max_b_frames = 0;
    // Slice threads only: frame threads would hold packets back.
    c.thread_type = FF_THREAD_SLICE;
    // A count of 0 lets FFmpeg choose the number of slice threads.
    c.thread_count = 0;
    if (std::string_view(codec.name) == "ffv1")
        c.level = 3; // carries its set-up in extra data, and allows slices
    // libx264's zerolatency tuning stops it holding frames back for lookahead, so a packet can
    // come out for each frame sent.
    if (std::string_view(encoder->name) == "libx264")
        av_opt_set(c.priv_data, "tune", "zerolatency", 0);
    applyOptions(c, codec, options);

    if (const int rc = avcodec_open2(&c, encoder, nullptr); rc < 0) {
        error = ffmpegError("cannot open the encoder", rc);
        return nullptr;
    }
    // The picture buffer is allocated once, in the encoder's format and size, and reused for every
    // frame.
    s->picture->format = c.pix_fmt;
    s->picture->width = width;
    s->picture->height = height;
    if (const int rc = av_frame_get_buffer(s->picture.get(), 0); rc < 0) {
        error = ffmpegError("cannot allocate a picture", rc);
        return nullptr;
    }
    // The converter changes only the pixel format: source and destination sizes are the same.
    s->scaler.reset(sws_getContext(width, height, s->sourceFormat, width, height, c.pix_fmt, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr));
    if (!s->scaler) {
        error = "cannot convert the bitmap's pixels for the encoder";
        return nullptr;
    }
    return std::unique_ptr<FrameEncoder>(new FrameEncoder(std::move(s)));
}

// biSize counts the extra data, so the header and the data after it read as one format block. The
// bit count and image size always describe 24-bit frames: 640 by 480 gives 921600.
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

// Converts and sends one frame and receives at most one packet. It returns false with FFmpeg's
// words in error, and true with packet either empty or holding the encoded frame.
bool FrameEncoder::encode(const std::uint8_t *pixels, std::vector<std::uint8_t> &packet, bool &keyFrame,
                          std::string &error)
{
    State &s = *state_;
    const int height = s.context->height;
    // Bottom-up rows: start at the last one and step backwards.
    const std::uint8_t *top = pixels + (static_cast<std::uint64_t>(height) - 1) * s.inputStride;
    int stride = -static_cast<int>(s.inputStride);
    // The unpacked copy is already top-down, so swscale reads it with a positive stride.
    if (!s.unpacked.empty()) {
        const std::size_t rowBytes = static_cast<std::size_t>(s.context->width) * 3;
        for (int y = 0; y < height; ++y)
            UnpackRowToBgr24(s.input, top - static_cast<std::int64_t>(y) * s.inputStride, s.unpacked.data() + y * rowBytes);
        top = s.unpacked.data();
        stride = static_cast<int>(rowBytes);
    }
    // The encoder may still hold a reference to the last frame's buffer. Making the frame writable
    // gives it a buffer of its own before swscale overwrites it.
    if (const int rc = av_frame_make_writable(s.picture.get()); rc < 0) {
        error = ffmpegError("cannot reuse the picture", rc);
        return false;
    }
    const std::uint8_t *planes[4] = {top, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    sws_scale(s.scaler.get(), planes, strides, 0, height, s.picture->data, s.picture->linesize);
    s.picture->pts = s.nextPts++;

    if (const int rc = avcodec_send_frame(s.context.get(), s.picture.get()); rc < 0) {
        error = ffmpegError("the encoder refused a frame", rc);
        return false;
    }
    const int rc = avcodec_receive_packet(s.context.get(), s.packet.get());
    if (rc == AVERROR(EAGAIN)) { // held back after all: an empty chunk keeps the frame's place
        packet.clear();
        keyFrame = false;
        return true;
    }
    if (rc < 0) {
        error = ffmpegError("the encoder failed", rc);
        return false;
    }
    // The packet is copied out and then unreferenced, so the same AVPacket can take the next
    // frame's output.
    packet.assign(s.packet->data, s.packet->data + s.packet->size);
    keyFrame = (s.packet->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(s.packet.get());
    return true;
}
