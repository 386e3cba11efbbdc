// SPDX-License-Identifier: MIT
#include "codec/YuvPlanes.h"

#include <array>
#include <cstring>

namespace {

// 8-bit planar YUV without alpha: the layouts JPEG photos and video
// encoders share.
const AVPixFmtDescriptor *planarYuv(AVPixelFormat format)
{
    // Only three separate 8-bit planes in Y, U, V order with one byte per sample pass, so each
    // plane can be copied as a plain byte array.
    const AVPixFmtDescriptor *desc = Ffmpeg().av_pix_fmt_desc_get(format);
    if (!desc || desc->nb_components != 3 || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) ||
        (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL)))
        return nullptr;
    for (int c = 0; c < 3; ++c)
        if (desc->comp[c].depth != 8 || desc->comp[c].plane != c || desc->comp[c].step != 1)
            return nullptr;
    return desc;
}

bool isFullRange(AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

using Levels = std::array<std::uint8_t, 256>;

// Full-range levels in limited range: luma 0-255 to 16-235, chroma
// 0-255 about 128 to 16-240, rounded to the nearest.
const Levels &limitedLevels(bool chroma)
{
    // The two tables are built once, on first use; initialising a static local is thread-safe in
    // C++.
    static const std::array<Levels, 2> tables = [] {
        std::array<Levels, 2> made{};
        for (int level = 0; level < 256; ++level) {
            // Level 0 gives 16 and level 255 gives 16 + 55972 / 255 = 16 + 219 = 235.
            made[0][level] = static_cast<std::uint8_t>(16 + (level * 219 + 127) / 255);
            const int centred = (level - 128) * 224;
            // Rounding away from 128 on both sides offsets C++ division truncating toward zero:
            // level 0 gives 128 − 112 = 16, level 255 gives 128 + 112 = 240, and 128 stays 128.
            made[1][level] = static_cast<std::uint8_t>(128 + (centred >= 0 ? centred + 127 : centred - 127) / 255);
        }
        return made;
    }();
    return tables[chroma ? 1 : 0];
}

} // namespace

bool GoesPlaneByPlane(AVPixelFormat from, bool fromFullRange, AVPixelFormat to)
{
    const AVPixFmtDescriptor *source = planarYuv(from);
    const AVPixFmtDescriptor *target = planarYuv(to);
    // A limited-range picture would need stretching into a full-range
    // target: swscale does that.
    const bool sourceFull = fromFullRange || isFullRange(from);
    // Copying cannot resample, so the chroma subsampling must match; full range into limited is
    // mapped through the tables, but limited into full is left to swscale.
    return source && target && source->log2_chroma_w == target->log2_chroma_w &&
           source->log2_chroma_h == target->log2_chroma_h && (sourceFull || !isFullRange(to));
}

void CopyYuvPlanes(AVPixelFormat from, bool fromFullRange, const std::uint8_t *const source[4],
                   const int sourceStrides[4], AVPixelFormat to, std::uint8_t *const target[4],
                   const int targetStrides[4], int width, int height)
{
    const AVPixFmtDescriptor &desc = *Ffmpeg().av_pix_fmt_desc_get(to);
    // For example YUVJ420P into YUV420P goes through the level tables, while YUV420P into YUV420P,
    // or full into full, is a plain copy.
    const bool toLimited = (fromFullRange || isFullRange(from)) && !isFullRange(to);
    for (int plane = 0; plane < 3; ++plane) {
        const bool chroma = plane > 0;
        // Chroma sizes round up, so a width of 101 in 4:2:0 copies 51 chroma columns.
        const int columns = chroma ? AV_CEIL_RSHIFT(width, desc.log2_chroma_w) : width;
        const int rows = chroma ? AV_CEIL_RSHIFT(height, desc.log2_chroma_h) : height;
        const Levels &levels = limitedLevels(chroma);
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t *in = source[plane] + static_cast<std::ptrdiff_t>(y) * sourceStrides[plane];
            std::uint8_t *out = target[plane] + static_cast<std::ptrdiff_t>(y) * targetStrides[plane];
            if (!toLimited) {
                std::memcpy(out, in, static_cast<std::size_t>(columns));
                continue;
            }
            for (int x = 0; x < columns; ++x)
                out[x] = levels[in[x]];
        }
    }
}
