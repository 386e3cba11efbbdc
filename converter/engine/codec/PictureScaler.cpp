// SPDX-License-Identifier: MIT
#include "codec/PictureScaler.h"

#include "codec/YuvPlanes.h"
#include "dib/DibRows.h"

#include <algorithm>
#include <cstring>

namespace {

// Rows unpacked at a time for swscale: enough for its filters to work on
// whole slices, few enough to stay in the cache.
constexpr int kBandRows = 16;

// The YUVJ formats mean full range by the format alone, whatever the frame's colour range says.
bool isFullRangeYuv(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

// Palette formats count as RGB because their colours are stored as RGB; a format with no
// descriptor counts as not RGB.
bool isRgb(AVPixelFormat format)
{
    const AVPixFmtDescriptor *desc = Ffmpeg().av_pix_fmt_desc_get(format);
    return desc && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

// From YUV (a JPEG, a lossy WebP) into RGB, chroma is interpolated to full
// resolution first, with a bicubic filter: swscale's default takes the
// nearest chroma sample, which fringes every sharp colour edge.
int yuvToRgbFlags(int flags)
{
    // For example SWS_AREA with SWS_ACCURATE_RND becomes SWS_BICUBIC, SWS_ACCURATE_RND and both
    // full-chroma flags.
    return (flags & ~(SWS_BILINEAR | SWS_AREA)) | SWS_BICUBIC | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
}

// The swscale format that reads bitmap rows of `format` as they are.
AVPixelFormat directFormatOf(const DibFormat &format)
{
    // Only 8-bit indexes map onto PAL8; 1- and 4-bit indexes and other masks give NONE, which
    // sends the picture through drawUnpacked().
    switch (Classify(format)) {
    case DibKind::Indexed:
        return format.bitCount() == 8 ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_NONE;
    case DibKind::Rgb555:
        return AV_PIX_FMT_RGB555LE;
    case DibKind::Rgb565:
        return AV_PIX_FMT_RGB565LE;
    case DibKind::Bgr24:
        return AV_PIX_FMT_BGR24;
    case DibKind::Bgr0:
        return AV_PIX_FMT_BGR0;
    case DibKind::Bgra:
        return AV_PIX_FMT_BGRA;
    case DibKind::OtherMasks:
        break;
    }
    return AV_PIX_FMT_NONE;
}

// Where `plane` of the region `where` starts in `target`.
std::uint8_t *planeAt(const AVFrame &target, const AVPixFmtDescriptor &desc, int plane, const Placement &where)
{
    const bool chroma = (plane == 1 || plane == 2) && !(desc.flags & AV_PIX_FMT_FLAG_RGB);
    // Chroma rows are subsampled: with log2_chroma_h 1, a region at top 10 starts at chroma row 5.
    const int row = chroma ? where.top >> desc.log2_chroma_h : where.top;
    // The bytes of the plane's samples left of the region.
    const int columnBytes =
        where.left ? Ffmpeg().av_image_get_linesize(static_cast<AVPixelFormat>(target.format), where.left, plane) : 0;
    return target.data[plane] + static_cast<std::ptrdiff_t>(row) * target.linesize[plane] + columnBytes;
}

} // namespace

Placement ChromaAligned(const Placement &where, AVPixelFormat format)
{
    const AVPixFmtDescriptor *desc = Ffmpeg().av_pix_fmt_desc_get(format);
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_RGB))
        return where;
    Placement aligned = where;
    // The masks round down, so left 7 and top 5 become 6 and 4 in 4:2:0; width and height stay, so
    // the region moves rather than shrinks.
    aligned.left &= ~((1 << desc->log2_chroma_w) - 1);
    aligned.top &= ~((1 << desc->log2_chroma_h) - 1);
    return aligned;
}

void FillBlack(AVFrame &picture)
{
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const AVPixFmtDescriptor &desc = *Ffmpeg().av_pix_fmt_desc_get(format);
    const bool rgb = desc.flags & AV_PIX_FMT_FLAG_RGB;
    // The range comes from a YUVJ format or from the frame's colour range.
    const bool fullRange = isFullRangeYuv(format) || picture.color_range == AVCOL_RANGE_JPEG;
    for (int component = 0; component < desc.nb_components; ++component) {
        const AVComponentDescriptor &c = desc.comp[component];
        // Alpha is component 3, or component 1 of a two-component grey-and-alpha format; it is set
        // opaque.
        const bool alpha = component == 3 || (component == 1 && desc.nb_components == 2);
        std::uint8_t value = 0;
        if (alpha)
            value = 0xFF;
        else if (!rgb)
            value = component == 0 ? (fullRange ? 0 : 16) : 128;
        const bool chroma = !rgb && (component == 1 || component == 2);
        const int rows = chroma ? AV_CEIL_RSHIFT(picture.height, desc.log2_chroma_h) : picture.height;
        const int columns = chroma ? AV_CEIL_RSHIFT(picture.width, desc.log2_chroma_w) : picture.width;
        for (int y = 0; y < rows; ++y) {
            std::uint8_t *row = picture.data[c.plane] + static_cast<std::ptrdiff_t>(y) * picture.linesize[c.plane];
            // A component of one byte per pixel is filled with memset; packed components are
            // written pixel by pixel at their offset.
            if (c.step == 1) {
                std::memset(row, value, static_cast<std::size_t>(columns));
                continue;
            }
            for (int x = 0; x < columns; ++x)
                row[x * c.step + c.offset] = value;
        }
    }
}

PictureScaler::Source PictureScaler::sourceOf(const PictureView &picture)
{
    Source source;
    if (const AVFrame *frame = picture.frame) {
        source.format = static_cast<AVPixelFormat>(frame->format);
        std::copy_n(frame->data, 4, source.data);
        std::copy_n(frame->linesize, 4, source.linesize);
        // Only frames marked full range by their colour range set the flag; the YUVJ formats
        // already carry it in the format.
        source.fullRange = frame->color_range == AVCOL_RANGE_JPEG && !isFullRangeYuv(source.format);
        return source;
    }
    const DibFormat &format = *picture.format;
    source.format = directFormatOf(format);
    if (source.format == AV_PIX_FMT_NONE)
        return source;
    // Bottom-up rows: start at the last one and step backwards.
    const auto stride = static_cast<std::ptrdiff_t>(format.stride());
    // A bitmap 480 rows high with a stride of 1920 starts reading at byte 479 × 1920, and the
    // negative line size walks upwards.
    source.data[0] = picture.rows + (format.height() - 1) * stride;
    source.linesize[0] = -static_cast<int>(stride);
    if (source.format == AV_PIX_FMT_PAL8) {
        // Entries past the colour table stay opaque black; each entry is stored as 0xAARRGGBB, so
        // red 255, green 128, blue 0 becomes 0xFF FF 80 00.
        palette_.fill(0xFF000000);
        for (std::size_t i = 0; i < format.colours.size() && i < palette_.size(); ++i) {
            const DibColour c = format.colours[i];
            palette_[i] = 0xFF000000u | std::uint32_t{c.rgbRed} << 16 | std::uint32_t{c.rgbGreen} << 8 | c.rgbBlue;
        }
        source.data[1] = reinterpret_cast<const std::uint8_t *>(palette_.data());
    }
    return source;
}

Done PictureScaler::prepare(const Key &key)
{
    // The context is reused while every field of the key matches; any change of format, size,
    // flags or range builds a new one.
    if (context_ && key == key_)
        return {};
    context_.reset(Ffmpeg().sws_getContext(key.fromWidth, key.fromHeight, key.from, key.toWidth, key.toHeight, key.to,
                                           key.flags, nullptr, nullptr, nullptr));
    if (!context_)
        return Failure{FailureKind::CannotCompress, "cannot convert the picture's pixels for the encoder"};
    key_ = key;
    // Marks the source as full range while keeping the other colour-space details, but only when
    // they can be read.
    if (key.fullRange) {
        int *inverse = nullptr, *table = nullptr;
        int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (Ffmpeg().sws_getColorspaceDetails(context_.get(), &inverse, &sourceRange, &table, &targetRange,
                                              &brightness, &contrast, &saturation) >= 0)
            Ffmpeg().sws_setColorspaceDetails(context_.get(), inverse, 1, table, targetRange, brightness, contrast,
                                              saturation);
    }
    return {};
}

Done PictureScaler::draw(const PictureView &picture, AVFrame &target, const Placement &where, int flags)
{
    const Source source = sourceOf(picture);
    const auto targetFormat = static_cast<AVPixelFormat>(target.format);
    // Unreadable rows are excluded because they are unpacked to BGR24, which is already RGB.
    if (source.format != AV_PIX_FMT_NONE && isRgb(targetFormat) && !isRgb(source.format))
        flags = yuvToRgbFlags(flags);
    // Rows swscale cannot read are described as BGR24, the format drawUnpacked() turns them into.
    const Key key{source.format == AV_PIX_FMT_NONE ? AV_PIX_FMT_BGR24 : source.format,
                  picture.width(),
                  picture.height(),
                  targetFormat,
                  where.width,
                  where.height,
                  flags,
                  source.fullRange};
    const AVPixFmtDescriptor &desc = *Ffmpeg().av_pix_fmt_desc_get(targetFormat);
    std::uint8_t *planes[4] = {};
    int strides[4] = {};
    // Each plane pointer is moved to the region's top-left corner, while the full line size keeps
    // stepping whole rows of the target.
    for (int plane = 0; plane < 4 && target.data[plane]; ++plane) {
        planes[plane] = planeAt(target, desc, plane, where);
        strides[plane] = target.linesize[plane];
    }
    // A same-size copy between matching planar YUV layouts skips swscale and needs no context.
    if (picture.width() == where.width && picture.height() == where.height &&
        GoesPlaneByPlane(source.format, source.fullRange, targetFormat)) {
        CopyYuvPlanes(source.format, source.fullRange, source.data, source.linesize, targetFormat, planes, strides,
                      where.width, where.height);
        return {};
    }
    if (Done prepared = prepare(key); !prepared)
        return prepared;
    if (source.format == AV_PIX_FMT_NONE)
        return drawUnpacked(picture, planes, strides);
    // The whole picture is passed as one slice starting at row 0.
    Ffmpeg().sws_scale(context_.get(), source.data, source.linesize, 0, picture.height(), planes, strides);
    return {};
}

Done PictureScaler::drawUnpacked(const PictureView &picture, std::uint8_t *const planes[4], const int strides[4])
{
    const DibFormat &format = *picture.format;
    const auto rowBytes = static_cast<std::size_t>(format.width()) * 3;
    // The band only grows and is kept between calls: a width of 1000 needs 3000-byte rows, so
    // 48000 bytes for 16 rows.
    if (bandBytes_ < rowBytes * kBandRows) {
        band_ = AllocatePixels(rowBytes * kBandRows, false);
        bandBytes_ = band_ ? rowBytes * kBandRows : 0;
        if (!band_)
            return Failure{FailureKind::NoMemory, "out of memory to convert the picture"};
    }
    const int height = format.height();
    const auto stride = static_cast<std::ptrdiff_t>(format.stride());
    for (int top = 0; top < height; top += kBandRows) {
        // The last band can be shorter: 100 rows give bands starting at 0, 16 and so on up to 96,
        // with 4 rows in the last one.
        const int rows = std::min(kBandRows, height - top);
        // Band row y is bitmap row height − 1 − top − y, because the bitmap's rows are stored
        // bottom-up.
        for (int y = 0; y < rows; ++y)
            UnpackRowToBgr24(format, picture.rows + (height - 1 - top - y) * stride,
                             band_.get() + static_cast<std::size_t>(y) * rowBytes);
        const std::uint8_t *band[4] = {band_.get()};
        const int bandStride[4] = {static_cast<int>(rowBytes)};
        // Slices go in from the top down with their starting row, the order sws_scale requires.
        Ffmpeg().sws_scale(context_.get(), band, bandStride, top, rows, planes, strides);
    }
    return {};
}
