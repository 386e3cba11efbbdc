// SPDX-License-Identifier: MIT
#include "image/OrientPicture.h"

#include "image/FrameToDib.h"

#include <cstring>
#include <optional>
#include <utility>

namespace {

// Where a stored sample comes from for each place in the shown picture:
// with `swapsSides` the shown picture's rows are the stored columns; the
// flips then count from the far end of the stored columns and rows.
struct Turn {
    bool swapsSides;
    bool flipsColumns;
    bool flipsRows;
};

Turn turnFor(Orientation orientation)
{
    switch (orientation) {
    case Orientation::Upright:
        return {false, false, false};
    case Orientation::MirroredLeftRight:
        return {false, true, false};
    case Orientation::UpsideDown:
        return {false, true, true};
    case Orientation::MirroredTopBottom:
        return {false, false, true};
    case Orientation::Transposed:
        return {true, false, false};
    case Orientation::TurnedRight:
        return {true, false, true};
    case Orientation::Transversed:
        return {true, true, true};
    case Orientation::TurnedLeft:
        return {true, true, false};
    }
    return {false, false, false};
}

// A plane of `width` x `height` samples of `sampleBytes` each, its top row
// at `top` and each next row `stride` bytes on (negative for bottom-up).
struct Plane {
    std::uint8_t *top;
    std::ptrdiff_t stride;
    int width;
    int height;
    int sampleBytes;

    std::uint8_t *at(int x, int y) const { return top + y * stride + static_cast<std::ptrdiff_t>(x) * sampleBytes; }
};

void turnPlane(const Plane &from, const Plane &to, Turn turn)
{
    for (int y = 0; y < to.height; ++y) {
        for (int x = 0; x < to.width; ++x) {
            int column = turn.swapsSides ? y : x;
            int row = turn.swapsSides ? x : y;
            if (turn.flipsColumns)
                column = from.width - 1 - column;
            if (turn.flipsRows)
                row = from.height - 1 - row;
            std::memcpy(to.at(x, y), from.at(column, row), static_cast<std::size_t>(to.sampleBytes));
        }
    }
}

// The pixel format of a turned picture of `format`: itself when its chroma
// is subsampled alike both ways, its twin with the subsampling the other
// way round, or none.
AVPixelFormat twinFormat(AVPixelFormat format, const AVPixFmtDescriptor &desc)
{
    if (desc.log2_chroma_w == desc.log2_chroma_h)
        return format;
    static constexpr std::pair<AVPixelFormat, AVPixelFormat> kTwins[] = {
        {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV440P},
        {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ440P},
        {AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV440P10LE},
        {AV_PIX_FMT_YUV422P12LE, AV_PIX_FMT_YUV440P12LE},
    };
    for (const auto &[wide, tall] : kTwins) {
        if (format == wide)
            return tall;
        if (format == tall)
            return wide;
    }
    return AV_PIX_FMT_NONE;
}

// A decoder's picture that can be turned in its own kind of pixels: the
// bytes of one sample in each plane (packed formats keep a whole pixel in
// plane 0, palette pictures their colours in plane 1) and the format of the
// turned picture. None when samples share bytes or the subsampling has no
// turned form.
struct TurnablePlanes {
    int sampleBytes[4] = {};
    AVPixelFormat turnedFormat = AV_PIX_FMT_NONE;
};

std::optional<TurnablePlanes> turnablePlanes(const AVPixFmtDescriptor &desc, AVPixelFormat format)
{
    if (desc.flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER))
        return std::nullopt;
    TurnablePlanes planes;
    planes.turnedFormat = twinFormat(format, desc);
    if (planes.turnedFormat == AV_PIX_FMT_NONE)
        return std::nullopt;
    for (int c = 0; c < desc.nb_components; ++c)
        planes.sampleBytes[desc.comp[c].plane] = desc.comp[c].step;
    return planes;
}

Result<Picture> turnFrame(const AVFrame &frame, const AVPixFmtDescriptor &desc, const TurnablePlanes &planes,
                          Turn turn)
{
    FramePtr turned(Ffmpeg().av_frame_alloc());
    if (!turned || Ffmpeg().av_frame_copy_props(turned.get(), &frame) < 0)
        return Failure{FailureKind::NoMemory, "out of memory for the turned picture"};
    turned->format = planes.turnedFormat;
    turned->width = turn.swapsSides ? frame.height : frame.width;
    turned->height = turn.swapsSides ? frame.width : frame.height;
    if (Ffmpeg().av_frame_get_buffer(turned.get(), 0) < 0)
        return Failure{FailureKind::NoMemory, "out of memory for the turned picture"};
    const AVPixFmtDescriptor &to = *Ffmpeg().av_pix_fmt_desc_get(planes.turnedFormat);
    for (int plane = 0; plane < 4 && planes.sampleBytes[plane]; ++plane) {
        // Planes 1 and 2 are the ones subsampling shrinks (rounding up);
        // luma, alpha and RGB planes are whole.
        const bool chroma = plane == 1 || plane == 2;
        const auto side = [chroma](int length, int log2) { return chroma ? -(-length >> log2) : length; };
        const Plane from{frame.data[plane], frame.linesize[plane], side(frame.width, desc.log2_chroma_w),
                         side(frame.height, desc.log2_chroma_h), planes.sampleBytes[plane]};
        const Plane into{turned->data[plane], turned->linesize[plane], side(turned->width, to.log2_chroma_w),
                         side(turned->height, to.log2_chroma_h), planes.sampleBytes[plane]};
        turnPlane(from, into, turn);
    }
    if (desc.flags & AV_PIX_FMT_FLAG_PAL)
        std::memcpy(turned->data[1], frame.data[1], 256 * 4);
    return Picture(std::move(turned));
}

Result<Picture> turnDib(const Dib &dib, Turn turn)
{
    const DibFormat &format = dib.format;
    const int width = turn.swapsSides ? format.height() : format.width();
    const int height = turn.swapsSides ? format.width() : format.height();
    const unsigned bitCount = format.header.biBitCount;
    Dib turned{PlainDibFormat(width, height, bitCount), nullptr};
    turned.pixels = AllocatePixels(static_cast<std::size_t>(turned.format.imageBytes()), false);
    if (!turned.pixels)
        return Failure{FailureKind::NoMemory, "out of memory for the turned picture"};
    // Bottom-up rows: the top row is the last in memory.
    const auto plane = [bitCount](const Dib &of) {
        const auto stride = static_cast<std::ptrdiff_t>(DibStride(static_cast<std::uint64_t>(of.format.width()), bitCount));
        return Plane{of.pixels.get() + stride * (of.format.height() - 1), -stride, of.format.width(),
                     of.format.height(), static_cast<int>(bitCount / 8)};
    };
    turnPlane(plane(dib), plane(turned), turn);
    return Picture(std::move(turned));
}

} // namespace

Result<Picture> OrientPicture(Picture picture, Orientation orientation)
{
    if (orientation == Orientation::Upright)
        return picture;
    const Turn turn = turnFor(orientation);
    const AVFrame *frame = picture.frame();
    if (!frame)
        return turnDib(*picture.dib(), turn);
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor *desc = Ffmpeg().av_pix_fmt_desc_get(format);
    if (desc)
        if (const std::optional<TurnablePlanes> planes = turnablePlanes(*desc, format))
            return turnFrame(*frame, *desc, *planes, turn);
    Result<Dib> dib = FrameToDib(*frame);
    if (!dib)
        return dib.failure();
    return turnDib(*dib, turn);
}
