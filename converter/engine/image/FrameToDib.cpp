// SPDX-License-Identifier: MIT
#include "image/FrameToDib.h"


#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

bool isPalette(const AVPixFmtDescriptor &desc) { return (desc.flags & AV_PIX_FMT_FLAG_PAL) != 0; }
bool hasAlpha(const AVPixFmtDescriptor &desc) { return (desc.flags & AV_PIX_FMT_FLAG_ALPHA) != 0; }

// RGB and grey samples of up to 16 bits, which av_read_image_line2 reads
// one component at a time; everything else goes through swscale.
bool readsComponents(const AVPixFmtDescriptor &desc)
{
    // Float, hardware, palette and Bayer layouts are left to swscale even at shallow depths.
    if (desc.flags & (AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER))
        return false;
    for (int c = 0; c < desc.nb_components; ++c)
        if (desc.comp[c].depth > 16)
            return false;
    // Alpha is not a colour: a grey format with alpha has two components and one colour. A YUV
    // format has three components but no RGB flag, so 3 != 1 sends it to swscale.
    const int colours = desc.nb_components - (hasAlpha(desc) ? 1 : 0);
    return (desc.flags & AV_PIX_FMT_FLAG_RGB) ? colours == 3 : colours == 1;
}

// The 0-255 value nearest to `value` of `depth` bits: unchanged at 8 bits,
// rounded from deeper samples, scaled up from shallower ones.
std::uint8_t toEightBits(std::uint32_t value, int depth)
{
    if (depth == 8)
        return static_cast<std::uint8_t>(value);
    // Deeper samples round to the nearest level, for example 16-bit 32768 gives
    // (32768*255+32767)/65535 = 128. Shallower ones scale up, for example 1-bit 1 gives 255. At
    // most 16 bits reach here, so value*255 fits in 32 bits.
    const std::uint32_t top = (std::uint32_t{1} << depth) - 1;
    return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

// Whether a palette entry some pixel uses is not fully opaque. Only entries
// in use count: the TGA and TIFF decoders leave the entries past a short
// colour map at alpha 0.
bool usedPaletteHasTransparency(const AVFrame &frame)
{
    // A byte index can name any of 256 entries. Each entry a pixel uses is marked, reading width
    // bytes per row at linesize steps.
    std::array<bool, 256> used{};
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t *indexes = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        for (int x = 0; x < frame.width; ++x)
            used[indexes[x]] = true;
    }
    const auto *palette = reinterpret_cast<const std::uint32_t *>(frame.data[1]);
    for (std::size_t i = 0; i < used.size(); ++i)
        if (used[i] && palette[i] >> 24 != 0xFF)
            return true;
    return false;
}

// A bottom-up bitmap of the frame's size, its rows not yet filled in.
Result<Dib> emptyDib(const AVFrame &frame, unsigned bitCount)
{
    // Empty or negative sizes are refused here, before they are cast to unsigned for CheckDibSize.
    if (frame.width <= 0 || frame.height <= 0)
        return Failure{FailureKind::BadFormat, "the picture has no usable size"};
    if (const Done fits = CheckDibSize(static_cast<std::uint64_t>(frame.width),
                                       static_cast<std::uint64_t>(frame.height), bitCount);
        !fits)
        return fits.failure();
    Dib dib{PlainDibFormat(frame.width, frame.height, bitCount), nullptr};
    dib.pixels = AllocatePixels(static_cast<std::size_t>(dib.format.imageBytes()), false);
    if (!dib.pixels)
        return Failure{FailureKind::NoMemory, "out of memory for the picture"};
    return dib;
}

// Where picture row `y` (counted from the top) starts in the bitmap.
std::uint8_t *dibRow(Dib &dib, int y)
{
    const std::uint64_t stride = DibStride(static_cast<std::uint64_t>(dib.format.header.biWidth), dib.format.header.biBitCount);
    // The bitmap stores its bottom row first, so with a height of 3, picture row 0 is stored row
    // 2, at 2*stride.
    return dib.pixels.get() + stride * static_cast<std::uint64_t>(dib.format.header.biHeight - 1 - y);
}

void copyPaletteRows(const AVFrame &frame, Dib &dib)
{
    const auto *palette = reinterpret_cast<const std::uint32_t *>(frame.data[1]);
    // Either 3 or 4 bytes per pixel, from a bit count of 24 or 32. The alpha byte is written only
    // at 4.
    const int bytes = dib.format.header.biBitCount / 8;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t *indexes = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        std::uint8_t *out = dibRow(dib, y);
        for (int x = 0; x < frame.width; ++x, out += bytes) {
            const std::uint32_t argb = palette[indexes[x]];
            // The palette word is stored as ARGB in a 32-bit value, so its bytes from the lowest
            // are blue, green, red and alpha, the order of a bitmap pixel.
            out[0] = static_cast<std::uint8_t>(argb);
            out[1] = static_cast<std::uint8_t>(argb >> 8);
            out[2] = static_cast<std::uint8_t>(argb >> 16);
            if (bytes == 4)
                out[3] = static_cast<std::uint8_t>(argb >> 24);
        }
    }
}

void copyComponentRows(const AVFrame &frame, const AVPixFmtDescriptor &desc, Dib &dib)
{
    const int bytes = dib.format.header.biBitCount / 8;
    const bool grey = !(desc.flags & AV_PIX_FMT_FLAG_RGB);
    // Grey pictures: component 0 is the grey level, 1 the alpha if any.
    // RGB pictures: components 0, 1, 2 are red, green and blue, 3 the alpha.
    const int alphaComponent = grey ? 1 : 3;
    // In MONOWHITE a 1 bit is black, so its level is inverted after scaling: 1 becomes 255, then
    // 0.
    const bool blackIsOne = frame.format == AV_PIX_FMT_MONOWHITE;
    // One row of one component, reused for every component and row.
    std::vector<std::uint32_t> samples(static_cast<std::size_t>(frame.width));
    for (int y = 0; y < frame.height; ++y) {
        std::uint8_t *row = dibRow(dib, y);
        // Component `component` of this row into the bytes at `offsets` of each pixel.
        auto place = [&](int component, std::initializer_list<int> offsets) {
            // Reads width samples of `component` from x 0 of row y, each into a 32-bit word.
            Ffmpeg().av_read_image_line2(samples.data(), const_cast<const std::uint8_t **>(frame.data),
                                         frame.linesize, &desc, 0, y, component, frame.width, 0, sizeof samples[0]);
            const int depth = desc.comp[component].depth;
            const bool inverted = blackIsOne && component == 0;
            std::uint8_t *pixel = row;
            for (int x = 0; x < frame.width; ++x, pixel += bytes) {
                const std::uint8_t value = toEightBits(samples[static_cast<std::size_t>(x)], depth);
                for (int offset : offsets)
                    pixel[offset] = inverted ? static_cast<std::uint8_t>(255 - value) : value;
            }
        };
        // Grey fills blue, green and red with the same level. RGB is written in bitmap order, blue
        // at byte 0 and red at byte 2.
        if (grey) {
            place(0, {0, 1, 2});
        } else {
            place(2, {0});
            place(1, {1});
            place(0, {2});
        }
        // There are 4 bytes only when the format carries alpha, so alphaComponent exists.
        if (bytes == 4)
            place(alphaComponent, {3});
    }
}

bool convertRows(const AVFrame &frame, Dib &dib)
{
    // A 32-bit bitmap is reached only when the pixel format has alpha, so BGRA keeps it.
    const AVPixelFormat target = dib.format.header.biBitCount == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    const SwsPtr scaler(Ffmpeg().sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                                frame.width, frame.height, target,
                                                SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP,
                                                nullptr, nullptr, nullptr));
    if (!scaler)
        return false;
    // A full-range picture is marked as such on the scaler, which keeps its other details. Without
    // this it would be read at the scaler's default range. If the details cannot be read, the
    // defaults stay.
    if (frame.color_range == AVCOL_RANGE_JPEG) {
        int *inverse = nullptr, *table = nullptr;
        int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (Ffmpeg().sws_getColorspaceDetails(scaler.get(), &inverse, &sourceRange, &table, &targetRange,
                                              &brightness, &contrast, &saturation) >= 0)
            Ffmpeg().sws_setColorspaceDetails(scaler.get(), inverse, 1, table, targetRange, brightness, contrast,
                                              saturation);
    }
    // Top row last: the bitmap's rows run bottom-up.
    const int stride = static_cast<int>(DibStride(static_cast<std::uint64_t>(frame.width), dib.format.header.biBitCount));
    // Starting at the top row's place, last in memory, and stepping by a negative stride writes
    // each next row one stride lower. With a height of 3 the rows go at 2*stride, stride and 0.
    std::uint8_t *const planes[4] = {dibRow(dib, 0), nullptr, nullptr, nullptr};
    const int strides[4] = {-stride, 0, 0, 0};
    // Success only when every row came out.
    return Ffmpeg().sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) ==
           frame.height;
}

} // namespace

unsigned DibBitCountOf(AVPixelFormat format)
{
    const AVPixFmtDescriptor *desc = Ffmpeg().av_pix_fmt_desc_get(format);
    // Palette formats get 24 here, as their transparency depends on the entries a frame uses. An
    // unknown format also gets 24.
    return desc && hasAlpha(*desc) && !isPalette(*desc) ? 32 : 24;
}

unsigned DibBitCountOf(const AVFrame &frame)
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor *desc = Ffmpeg().av_pix_fmt_desc_get(format);
    // A palette frame without its palette plane falls back to the format's answer, 24.
    if (desc && isPalette(*desc) && frame.data[1])
        return usedPaletteHasTransparency(frame) ? 32 : 24;
    return DibBitCountOf(format);
}

Result<Dib> FrameToDib(const AVFrame &frame)
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor *desc = Ffmpeg().av_pix_fmt_desc_get(format);
    if (!desc)
        return Failure{FailureKind::BadFormat, "the decoder gave no pixel format"};
    // Without a palette plane, readsComponents refuses a palette format, so the frame goes to
    // swscale.
    const bool palette = isPalette(*desc) && frame.data[1];
    // The frame, not just its format, sets the depth, so a palette with transparent used entries
    // gets 32 bits.
    Result<Dib> dib = emptyDib(frame, DibBitCountOf(frame));
    if (!dib)
        return dib;
    if (palette) {
        copyPaletteRows(frame, *dib);
    } else if (readsComponents(*desc)) {
        copyComponentRows(frame, *desc, *dib);
    } else if (!convertRows(frame, *dib)) {
        return Failure{FailureKind::Unsupported,
                       std::string("pictures of FFmpeg's pixel format ") + desc->name + " cannot be converted"};
    }
    return dib;
}
