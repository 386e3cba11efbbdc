// SPDX-License-Identifier: MIT
// A picture file is handed to its FFmpeg decoder whole, as one packet; no
// demuxer is needed for single pictures.
#include "image/ImageDecoder.h"

#include "bmp/BmpDecoder.h"
#include "image/DecoderBuffers.h"
#include "image/FrameToDib.h"
#include "image/JpegCoding.h"
#include "image/JpegDecoder.h"
#include "image/JpegEnd.h"
#include "image/OrientPicture.h"
#include "image/PictureFormat.h"
#include "image/PictureHeaders.h"
#include "image/TiffFile.h"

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
    // Decoders that cannot draw into memory of ours take FFmpeg's own.
    if (!(context->codec->capabilities & AV_CODEC_CAP_DR1))
        return Ffmpeg().avcodec_default_get_buffer2(context, frame, flags);
    return GetReusedPictureBuffer(context, frame);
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

// Why a decoder failed, in words for the user: FFmpeg's own for the common
// cases say "Invalid data found when processing input", "Generic error in an
// external library" and "Not yet implemented in FFmpeg, patches welcome".
std::string decoderFailureWords(int error)
{
    // The decoders' external library is zlib, which fails only on damage.
    if (error == AVERROR_INVALIDDATA || error == AVERROR_EXTERNAL)
        return "the file is damaged or cut short";
    if (error == AVERROR_PATCHWELCOME)
        return "it uses a feature of the format that this build's FFmpeg cannot decode";
    return FfmpegWords(error);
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
        return refuse(FailureKind::BadFormat, std::string("cannot decode the ") + formatName + " picture: " +
                                                  decoderFailureWords(result));
    if (frame->flags & AV_FRAME_FLAG_CORRUPT)
        return refuse(FailureKind::BadFormat, std::string("the ") + formatName + " picture is damaged");
    if (format == PictureFormat::Gif)
        dropUnusedGifAlpha(*frame);
    return frame;
}

Result<Picture> pictureOf(Result<FramePtr> frame)
{
    if (!frame)
        return frame.failure();
    return Picture(std::move(*frame));
}

// What a file holds beyond the picture taken from it, said to the user.
std::string leftOutNote(PictureFormat format, std::uint32_t frames, bool stillPictureOutsideAnimation)
{
    if (frames <= 1)
        return {};
    const std::string count = std::to_string(frames);
    switch (format) {
    case PictureFormat::Tiff:
        return "the TIFF file has " + count + " pages; only the first page is used";
    case PictureFormat::Png:
        return stillPictureOutsideAnimation
                   ? "an animated PNG of " + count + " frames; only its still picture is used, not the animation"
                   : "an animated PNG of " + count + " frames; only the first frame is used";
    default:
        return std::string("a ") + PictureFormatName(format) + " of " + count + " frames; only the first frame is used";
    }
}

// A TIFF's first picture: from libtiff for the layouts FFmpeg decodes wrong,
// from FFmpeg otherwise. What libtiff finds in the file's first directory
// (size, orientation, pages) goes into `headers`, as other formats' headers
// give it.
Result<Picture> decodeTiff(const AVCodec &decoder, const AVPacket &packet, PictureHeaders &headers)
{
    Result<std::unique_ptr<TiffFile>> tiff = TiffFile::open({packet.data, static_cast<std::size_t>(packet.size)});
    if (!tiff)
        return tiff.failure();
    const TiffLayout &layout = (*tiff)->layout();
    headers.size = DeclaredSize{layout.width, layout.height};
    headers.orientation = layout.orientation;
    headers.frames = layout.pages;
    if (layout.floatSamples)
        return refuse(FailureKind::Unsupported,
                      "the TIFF picture has floating-point samples (" + std::to_string(layout.bitsPerSample) +
                          "-bit, as HDR and scientific images use), which are not read; save it with 8 or 16 bits "
                          "a channel");
    if (const Done fits = CheckDibSize(layout.width, layout.height, 24); !fits)
        return fits.failure();
    if (!layout.needsLibtiff)
        return pictureOf(decodePacket(decoder, PictureFormat::Tiff, packet));
    Result<Dib> dib = (*tiff)->decode();
    if (!dib)
        return dib.failure();
    return Picture(std::move(*dib));
}

// The picture of a file other than TIFF, after what its headers declare is
// checked: a size beyond the limits is refused in words before the decoder
// sees it (FFmpeg's own limit is a little lower, and says only "Invalid
// argument"), and so is an animated WebP, which FFmpeg's decoder cannot read.
Result<Picture> decodeChecked(const AVCodec &decoder, PictureFormat format, const AVPacket &packet,
                              const PictureHeaders &headers)
{
    if (headers.size)
        if (const Done fits = CheckDibSize(headers.size->width, headers.size->height, 24); !fits)
            return fits.failure();
    if (format == PictureFormat::WebP && headers.frames > 1)
        return refuse(FailureKind::Unsupported, "an animated WebP of " + std::to_string(headers.frames) +
                                                    " frames; animated WebP files are not read, so it is skipped");
    if (format == PictureFormat::Jpeg) {
        const std::span<const std::uint8_t> file{packet.data, static_cast<std::size_t>(packet.size)};
        if (const std::optional<JpegYuvLayout> layout = ReadJpegYuvLayout(file))
            if (Result<FramePtr> planes = DecodeJpegPlanes(file, *layout))
                return Picture(std::move(*planes));
    }
    return pictureOf(decodePacket(decoder, format, packet));
}

// The JPEG in `packet` kept undecoded, when it is upright, of the size
// `wanted`, and in a layout a Motion JPEG stream stores as it is; none
// otherwise.
std::optional<Picture> keptUndecoded(PacketPtr &packet, const PictureHeaders &headers, FrameSize wanted)
{
    if (headers.orientation && *headers.orientation != Orientation::Upright)
        return std::nullopt;
    const std::optional<JpegYuvLayout> layout =
        ReadJpegYuvLayout({packet->data, static_cast<std::size_t>(packet->size)});
    if (!layout || FrameSize{layout->width, layout->height} != wanted)
        return std::nullopt;
    FramePtr described(Ffmpeg().av_frame_alloc());
    if (!described)
        return std::nullopt; // decoded instead, which says what ran out
    described->width = layout->width;
    described->height = layout->height;
    described->format = PlanesFormatOf(*layout);
    return Picture::Undecoded(std::move(described), std::move(packet));
}

Result<Picture> decodeImage(PictureFormat format, std::span<const std::uint8_t> head, std::uint64_t fileSize,
                            const ReadAt &readAt, std::optional<FrameSize> undecodedJpegs)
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
    const std::span<std::uint8_t> file{packet->data, static_cast<std::size_t>(fileSize)};
    if (!readAt(0, file))
        return refuse(FailureKind::CannotRead, "cannot read the file");
    if (format == PictureFormat::Jpeg && !JpegReachesEndOfImage(file))
        return refuse(FailureKind::BadFormat, "the JPEG data ends before its end-of-image marker: the file is cut short");
    PictureHeaders headers = ReadPictureHeaders(format, file);
    if (format == PictureFormat::Jpeg && undecodedJpegs)
        if (std::optional<Picture> kept = keptUndecoded(packet, headers, *undecodedJpegs))
            return std::move(*kept);
    Result<Picture> picture = format == PictureFormat::Tiff ? decodeTiff(*decoder, *packet, headers)
                                                            : decodeChecked(*decoder, format, *packet, headers);
    if (picture && headers.orientation && *headers.orientation != Orientation::Upright)
        picture = OrientPicture(std::move(*picture), *headers.orientation);
    else if (picture && format == PictureFormat::Jpeg && JpegIsSequentialHuffman(file))
        picture->keepCoded(std::move(packet)); // a Motion JPEG stream can store it as it is
    if (picture)
        picture->setNote(leftOutNote(format, headers.frames, headers.stillPictureOutsideAnimation));
    return picture;
}

} // namespace

Result<Picture> DecodePictureFrom(std::uint64_t fileSize, const ReadAt &readAt, std::optional<FrameSize> undecodedJpegs)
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
    return decodeImage(*format, known, fileSize, readAt, undecodedJpegs);
}

Result<Picture> DecodePicture(std::span<const std::uint8_t> file)
{
    return DecodePictureFrom(file.size(), MemoryReader(file));
}
