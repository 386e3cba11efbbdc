// SPDX-License-Identifier: MIT
// A picture file is handed to its FFmpeg decoder whole, as one packet; no
// demuxer is needed for single pictures.
#include "image/ImageDecoder.h"

#include "bmp/BmpDecoder.h"
#include "image/FrameToDib.h"
#include "image/JpegCoding.h"
#include "image/JpegEnd.h"
#include "image/PictureFormat.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>

namespace {

Failure refuse(FailureKind kind, std::string why)
{
    return {kind, std::move(why)};
}

AVCodecID decoderFor(PictureFormat format, std::span<const std::uint8_t> head)
{
    switch (format) {
    case PictureFormat::Png:
        return AV_CODEC_ID_PNG;
    case PictureFormat::Jpeg:
        return AV_CODEC_ID_MJPEG;
    case PictureFormat::Tiff:
        return AV_CODEC_ID_TIFF;
    case PictureFormat::WebP:
        return AV_CODEC_ID_WEBP;
    case PictureFormat::Gif:
        return AV_CODEC_ID_GIF; // given the whole file, it decodes the first frame
    case PictureFormat::Tga:
        return AV_CODEC_ID_TARGA;
    case PictureFormat::Pnm:
        // "P1"/"P4" bitmaps, "P2"/"P5" grey maps, "P3"/"P6" pixel maps, "P7" PAM.
        switch (head[1]) {
        case '1':
        case '4':
            return AV_CODEC_ID_PBM;
        case '2':
        case '5':
            return AV_CODEC_ID_PGM;
        case '3':
        case '6':
            return AV_CODEC_ID_PPM;
        default:
            return AV_CODEC_ID_PAM;
        }
    case PictureFormat::Bmp:
        break;
    }
    return AV_CODEC_ID_NONE;
}

// Whether the decoder's own picture of `frame` stays within the limit on
// pixel data. It may be larger than the bitmap made of it: 16-bit channels
// take twice the bytes.
Done decoderPictureFits(const AVFrame &frame)
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const int bytes = Ffmpeg().av_image_get_buffer_size(format, frame.width, frame.height, 1);
    if (bytes >= 0 && static_cast<std::uint64_t>(bytes) <= kMaxDibImageBytes)
        return {};
    const AVPixFmtDescriptor *desc = Ffmpeg().av_pix_fmt_desc_get(format);
    return refuse(FailureKind::BadFormat, "the picture is too large to decode: " + std::to_string(frame.width) + " x " +
                                        std::to_string(frame.height) + " pixels of FFmpeg's " +
                                        (desc ? desc->name : "unknown") + " are " +
                                        (bytes < 0 ? std::string("more than 2 GiB") : std::to_string(bytes >> 20) + " MiB") +
                                        " (at most " + std::to_string(kMaxDibImageBytes >> 20) + " MiB)");
}

// Every decoder takes its picture memory here, once it knows the size and
// pixel format and before it has taken any: a picture beyond the limits, as
// a bitmap or in the decoder's own format, is refused at this point, and
// why is kept in the context's opaque failure.
int getCheckedBuffer(AVCodecContext *context, AVFrame *frame, int flags)
{
    Done fits = CheckDibSize(static_cast<std::uint64_t>(std::max(frame->width, 0)),
                             static_cast<std::uint64_t>(std::max(frame->height, 0)),
                             DibBitCountOf(static_cast<AVPixelFormat>(frame->format)));
    if (fits)
        fits = decoderPictureFits(*frame);
    if (!fits) {
        *static_cast<std::optional<Failure> *>(context->opaque) = fits.failure();
        return AVERROR(ERANGE);
    }
    return Ffmpeg().avcodec_default_get_buffer2(context, frame, flags);
}

// FFmpeg's GIF decoder gives 32-bit pixels with alpha for every GIF, with or
// without a transparent colour. A picture that is opaque throughout is
// relabelled as having no alpha, so that it becomes a 24-bit frame like any
// opaque picture.
void dropUnusedGifAlpha(AVFrame &frame)
{
    if (frame.format != AV_PIX_FMT_BGRA)
        return;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t *row = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        for (int x = 0; x < frame.width; ++x)
            if (row[4 * x + 3] != 0xFF)
                return;
    }
    frame.format = AV_PIX_FMT_BGR0;
}

// The one picture of `packet`, a `format` file, decoded by `decoder`, in
// the decoder's own pixel format.
Result<FramePtr> decodePacket(const AVCodec &decoder, PictureFormat format, const AVPacket &packet)
{
    const char *formatName = PictureFormatName(format);
    const CodecContextPtr context(Ffmpeg().avcodec_alloc_context3(&decoder));
    FramePtr frame(Ffmpeg().av_frame_alloc());
    if (!context || !frame)
        return refuse(FailureKind::NoMemory, "out of memory for the decoder");
    std::optional<Failure> tooLarge;
    context->opaque = &tooLarge;
    context->get_buffer2 = getCheckedBuffer;
    context->thread_count = 1;
    context->max_pixels = kMaxDibSide * kMaxDibSide;
    // The JPEG decoder hides damage in the coded data (it logs it and goes
    // on); asked to, it fails on it instead.
    if (format == PictureFormat::Jpeg)
        context->err_recognition = AV_EF_EXPLODE;
    int result = Ffmpeg().avcodec_open2(context.get(), &decoder, nullptr);
    if (result >= 0)
        result = Ffmpeg().avcodec_send_packet(context.get(), &packet);
    if (result >= 0)
        result = Ffmpeg().avcodec_send_packet(context.get(), nullptr); // no more: the picture comes out now
    if (result >= 0)
        result = Ffmpeg().avcodec_receive_frame(context.get(), frame.get());
    if (tooLarge)
        return *tooLarge;
    if (result < 0)
        return refuse(FailureKind::BadFormat,
                      FfmpegFailure(std::string("cannot decode the ") + formatName + " picture", result));
    if (frame->flags & AV_FRAME_FLAG_CORRUPT)
        return refuse(FailureKind::BadFormat, std::string("the ") + formatName + " picture is damaged");
    if (format == PictureFormat::Gif)
        dropUnusedGifAlpha(*frame);
    return frame;
}

Result<Picture> decodeImage(PictureFormat format, std::span<const std::uint8_t> head, std::uint64_t fileSize,
                            const ReadAt &readAt)
{
    if (const Done loaded = LoadFfmpeg(); !loaded)
        return loaded.failure();
    const char *name = PictureFormatName(format);
    const AVCodec *decoder = Ffmpeg().avcodec_find_decoder(decoderFor(format, head));
    if (!decoder)
        return refuse(FailureKind::Unsupported, std::string("this build's FFmpeg cannot decode ") + name + " pictures");
    if (fileSize > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return refuse(FailureKind::BadFormat, "the file is too large for a picture");
    PacketPtr packet(Ffmpeg().av_packet_alloc());
    if (!packet || Ffmpeg().av_new_packet(packet.get(), static_cast<int>(fileSize)) < 0)
        return refuse(FailureKind::NoMemory, "out of memory for the file");
    if (!readAt(0, {packet->data, static_cast<std::size_t>(fileSize)}))
        return refuse(FailureKind::CannotRead, "cannot read the file");
    if (format == PictureFormat::Jpeg && !JpegReachesEndOfImage({packet->data, static_cast<std::size_t>(fileSize)}))
        return refuse(FailureKind::BadFormat, "the JPEG data ends before its end-of-image marker: the file is cut short");
    Result<FramePtr> frame = decodePacket(*decoder, format, *packet);
    if (!frame)
        return frame.failure();
    // A sequential JPEG keeps its coded data: a Motion JPEG stream can store
    // it as it is.
    const bool keepsCoding = format == PictureFormat::Jpeg &&
                             JpegIsSequentialHuffman({packet->data, static_cast<std::size_t>(packet->size)});
    return Picture(std::move(*frame), keepsCoding ? std::move(packet) : nullptr);
}

} // namespace

Result<Picture> DecodePictureFrom(std::uint64_t fileSize, const ReadAt &readAt)
{
    std::uint8_t head[kPictureHeadBytes] = {};
    const std::span<const std::uint8_t> known(head, static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, sizeof head)));
    if (!readAt(0, {head, known.size()}))
        return refuse(FailureKind::CannotRead, "cannot read the file");
    const std::optional<PictureFormat> format = IdentifyPicture(known);
    if (!format)
        return refuse(FailureKind::BadFormat, "not a picture file (BMP, PNG, JPEG, TIFF, WebP, GIF, TGA, PBM/PGM/PPM)");
    if (*format == PictureFormat::Bmp) {
        Result<Dib> dib = DecodeBmpFrom(fileSize, readAt);
        if (!dib)
            return dib.failure();
        return Picture(std::move(*dib));
    }
    return decodeImage(*format, known, fileSize, readAt);
}

Result<Picture> DecodePicture(std::span<const std::uint8_t> file)
{
    return DecodePictureFrom(file.size(), MemoryReader(file));
}
