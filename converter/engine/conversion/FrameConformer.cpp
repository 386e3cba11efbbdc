// SPDX-License-Identifier: MIT
#include "conversion/FrameConformer.h"

#include "dib/DibRows.h"
#include "dib/Placement.h"
#include "image/FrameToDib.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Blue-green-red pixels of size `from` scaled to `to`; why not when there
// is no memory for it or no FFmpeg to scale.
Result<PixelBuffer> scaledBgr24(const std::uint8_t *bgr, std::array<int, 2> from, std::array<int, 2> to)
{
    // FFmpeg is loaded on demand; if it cannot load, that failure is returned before anything is
    // allocated.
    if (const Done loaded = LoadFfmpeg(); !loaded)
        return loaded.failure();
    // Rows are packed at 3 bytes a pixel with no padding: a 5-pixel row takes 15 bytes.
    const std::size_t fromRow = static_cast<std::size_t>(from[0]) * 3, toRow = static_cast<std::size_t>(to[0]) * 3;
    PixelBuffer scaled = AllocatePixels(toRow * static_cast<std::size_t>(to[1]), false);
    // Both sides are BGR24, so only the size changes; SWS_AREA averages the source pixels that
    // each target pixel covers.
    const SwsPtr scaler(Ffmpeg().sws_getContext(from[0], from[1], AV_PIX_FMT_BGR24, to[0], to[1], AV_PIX_FMT_BGR24,
                                                SWS_AREA, nullptr, nullptr, nullptr));
    // A failed allocation and a scaler that could not be made are both reported as lack of memory.
    if (!scaled || !scaler)
        return Failure{FailureKind::NoMemory, "not enough memory to scale the frame"};
    // Only plane 0 is used; the other three entries are zero-initialised.
    const std::uint8_t *source[4] = {bgr};
    const int sourceStride[4] = {static_cast<int>(fromRow)};
    std::uint8_t *target[4] = {scaled.get()};
    const int targetStride[4] = {static_cast<int>(toRow)};
    // The whole source is passed as one slice from row 0. Source and target keep the same row
    // order, so bottom-up rows stay bottom-up.
    Ffmpeg().sws_scale(scaler.get(), source, sourceStride, 0, from[1], target, targetStride);
    return scaled;
}

} // namespace

// These three kinds already hold 8 bits a colour and are returned unchanged. Every other kind
// becomes 24 bits of the same size and keeps the source's pixels-per-metre.
DibFormat FullColourFormatOf(const DibFormat &format)
{
    switch (Classify(format)) {
    case DibKind::Bgr24:
    case DibKind::Bgr0:
    case DibKind::Bgra:
        return format;
    default:
        break;
    }
    DibFormat full = PlainDibFormat(format.width(), format.height(), 24);
    full.header.biXPelsPerMeter = format.header.biXPelsPerMeter;
    full.header.biYPelsPerMeter = format.header.biYPelsPerMeter;
    return full;
}

std::string DescribePicture(const PictureView &picture)
{
    // A decoded frame's depth is what it would have as a bitmap; a bitmap's depth comes from its
    // header.
    const unsigned bits = picture.frame ? DibBitCountOf(*picture.frame) : picture.format->bitCount();
    return std::to_string(picture.width()) + " x " + std::to_string(picture.height()) + " at " + std::to_string(bits) +
           " bits";
}

bool FrameConformer::fits(const DibFormat &frame) const
{
    const DibHeader &a = frame.header, &b = stream_.header;
    const auto sameColour = [](DibColour x, DibColour y) {
        return x.rgbBlue == y.rgbBlue && x.rgbGreen == y.rgbGreen && x.rgbRed == y.rgbRed;
    };
    // Masks are compared only when the stream uses bit fields. The colour tables must have the
    // same length and match in blue, green and red; no other member of a colour is compared.
    return a.biWidth == b.biWidth && a.biHeight == b.biHeight && a.biBitCount == b.biBitCount &&
           a.biCompression == b.biCompression && (!stream_.hasBitFields() || frame.masks == stream_.masks) &&
           std::equal(frame.colours.begin(), frame.colours.end(), stream_.colours.begin(), stream_.colours.end(),
                      sameColour);
}

Result<Dib> FrameConformer::conform(const Dib &frame) const
{
    return conform(frame, FitCentred(frame.format.width(), frame.format.height(), stream_.width(), stream_.height()));
}

Result<Dib> FrameConformer::conform(const Dib &frame, const Placement &fitted) const
{
    const DibFormat &source = frame.format;
    const int width = source.width(), height = source.height();
    const int canvasWidth = stream_.width(), canvasHeight = stream_.height();

    // The source in blue-green-red, rows bottom-up as they are stored.
    const std::size_t sourceRow = static_cast<std::size_t>(width) * 3;
    // bgr is left unzeroed because unpacking overwrites all of it. canvas is zeroed, and that zero
    // is the black around the fitted picture.
    const PixelBuffer bgr = AllocatePixels(sourceRow * static_cast<std::size_t>(height), false);
    const std::size_t fittedRow = static_cast<std::size_t>(fitted.width) * 3;
    const std::size_t canvasRow = static_cast<std::size_t>(canvasWidth) * 3;
    const PixelBuffer canvas = AllocatePixels(canvasRow * static_cast<std::size_t>(canvasHeight), true);
    Dib picture{stream_, AllocatePixels(static_cast<std::size_t>(stream_.imageBytes()), false)};
    // Any one of the three allocations failing ends the conversion.
    if (!bgr || !canvas || !picture.pixels)
        return Failure{FailureKind::NoMemory, "not enough memory to convert the frame"};

    const auto stride = static_cast<std::size_t>(source.stride());
    for (int y = 0; y < height; ++y)
        UnpackRowToBgr24(source, frame.pixels.get() + static_cast<std::size_t>(y) * stride, bgr.get() + y * sourceRow);
    // A frame that keeps its size only changes its pixel format: its pixels
    // are taken as they are, without the scaler's rounding.
    PixelBuffer scaled;
    // The scaler runs only when the placement's size differs from the frame's.
    if (fitted.width != width || fitted.height != height) {
        Result<PixelBuffer> made = scaledBgr24(bgr.get(), {width, height}, {fitted.width, fitted.height});
        if (!made)
            return made.failure();
        scaled = std::move(*made);
    }
    const std::uint8_t *rows = scaled ? scaled.get() : bgr.get();

    // Placement tops count from the picture's top, but rows are stored bottom-up. For example, a
    // canvas 100 high with a fitted picture 60 high at top 10 gives bottom 30, so rows 30 to 89
    // are filled.
    const int bottom = canvasHeight - fitted.top - fitted.height;
    for (int y = 0; y < fitted.height; ++y)
        std::memcpy(canvas.get() + (bottom + y) * canvasRow + static_cast<std::size_t>(fitted.left) * 3,
                    rows + y * fittedRow, fittedRow);
    const auto targetStride = static_cast<std::size_t>(stream_.stride());
    for (int y = 0; y < canvasHeight; ++y) {
        std::uint8_t *row = picture.pixels.get() + y * targetStride;
        // The row is cleared before packing, so any byte that packing leaves unwritten, such as
        // padding up to the stride, is zero.
        std::memset(row, 0, targetStride);
        PackRowFromBgr24(stream_, canvas.get() + y * canvasRow, row);
    }
    return picture;
}
