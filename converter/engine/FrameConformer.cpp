// SPDX-License-Identifier: MIT
#include "FrameConformer.h"

#include "LastError.h"
#include "ffmpeg/FfmpegHandles.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

// A bitmap's layout, with its colour table in `colours`.
DibLayout layoutOf(HBITMAP bitmap, std::vector<RGBQUAD> &colours)
{
    // GetObjectA fills the zeroed DIBSECTION, so a handle it cannot read gives an all-zero header.
    // The colour table is read into the caller's vector, sized by biClrUsed, so a header with
    // biClrUsed of 0 gives an empty table.
    DIBSECTION section{};
    GetObjectA(bitmap, sizeof section, &section);
    DibLayout layout;
    layout.header = section.dsBmih;
    std::copy(std::begin(section.dsBitfields), std::end(section.dsBitfields), layout.masks);
    colours.resize(section.dsBmih.biClrUsed);
    GetDIBColorTable(bitmap, 0, section.dsBmih.biClrUsed, colours.data());
    layout.colours = colours;
    return layout;
}

// The pointer belongs to the bitmap's section and is only usable while that bitmap lives.
const std::uint8_t *pixelsOf(HBITMAP bitmap)
{
    DIBSECTION section{};
    GetObjectA(bitmap, sizeof section, &section);
    return static_cast<const std::uint8_t *>(section.dsBm.bmBits);
}

// The row size in bytes, as DibStride works it out from the width and the depth; stored rows are
// addressed with this, never with width times bytes per pixel.
std::size_t strideOf(const BITMAPINFOHEADER &h)
{
    return static_cast<std::size_t>(DibStride(static_cast<std::uint64_t>(h.biWidth), h.biBitCount));
}

// Whether rows of `layout` hold 8 bits a colour: 24 bits, or 32 with the
// usual byte order.
bool isFullColour(const DibLayout &layout)
{
    // A 32-bit bitfields frame with masks 0xFF0000, 0x00FF00 and 0x0000FF counts as full colour.
    // The same depth with any other mask order, and every 16-bit or paletted frame, does not, so a
    // codec stream built from it gets 24 bits.
    const BITMAPINFOHEADER &h = layout.header;
    const DWORD *m = layout.masks;
    return h.biBitCount == 24 ||
           (h.biBitCount == 32 &&
            (h.biCompression == BI_RGB || (m[0] == 0xFF0000 && m[1] == 0x00FF00 && m[2] == 0x0000FF)));
}

// `layout`'s size in 24 bits a pixel.
DibLayout trueColourOf(const DibLayout &layout)
{
    // Only the header is carried over: width and height stay as they are, the colour table is
    // dropped, and biSizeImage is the row size times biHeight.
    DibLayout full;
    full.header = layout.header;
    full.header.biBitCount = 24;
    full.header.biCompression = BI_RGB;
    full.header.biClrUsed = 0;
    full.header.biClrImportant = 0;
    full.header.biSizeImage = static_cast<DWORD>(strideOf(full.header) * static_cast<std::size_t>(full.header.biHeight));
    return full;
}

// Blue-green-red pixels of size `from` scaled to `to`; null, with the reason
// recorded, when there is no memory for it or no FFmpeg to scale.
PixelBuffer scaledBgr24(const std::uint8_t *bgr, std::array<int, 2> from, std::array<int, 2> to)
{
    // Without FFmpeg this returns null at once, before any buffer is taken.
    if (!FfmpegLoaded())
        return nullptr;
    // Both buffers hold packed rows of width times 3 bytes with no padding; a 10-pixel row takes
    // 30 bytes.
    const std::size_t fromRow = static_cast<std::size_t>(from[0]) * 3, toRow = static_cast<std::size_t>(to[0]) * 3;
    PixelBuffer scaled = AllocatePixels(toRow * static_cast<std::size_t>(to[1]), false);
    // Input and output are both BGR24, so only the size changes, averaged by area. SwsPtr frees
    // the context on every return.
    const SwsPtr scaler(Ffmpeg().sws_getContext(
        from[0], from[1], AV_PIX_FMT_BGR24, to[0], to[1], AV_PIX_FMT_BGR24, SWS_AREA, nullptr, nullptr, nullptr));
    // A scaler that could not be made is reported the same way as a buffer that could not be had.
    if (!scaled || !scaler) {
        RecordFailure(AVIERR_MEMORY, "not enough memory to scale the frame");
        return nullptr;
    }
    // Packed BGR24 uses only the first plane; the other three pointers and strides stay zero.
    const std::uint8_t *source[4] = {bgr};
    const int sourceStride[4] = {static_cast<int>(fromRow)};
    std::uint8_t *target[4] = {scaled.get()};
    const int targetStride[4] = {static_cast<int>(toRow)};
    // One call scales every source row, from row 0 to from[1].
    Ffmpeg().sws_scale(scaler.get(), source, sourceStride, 0, from[1], target, targetStride);
    return scaled;
}

} // namespace

// colours_ is declared before stream_, so it exists when layoutOf fills it from the first frame
// during stream_'s construction.
FrameConformer::FrameConformer(HBITMAP first, Colours colours) : stream_(layoutOf(first, colours_))
{
    // A codec stream whose first frame is paletted, 16-bit or oddly masked becomes 24-bit BGR with
    // no colour table.
    if (colours == Colours::Full && !isFullColour(stream_)) {
        stream_ = trueColourOf(stream_);
        colours_.clear();
    }
    // Set again because trueColourOf returns a layout whose colours do not come from colours_.
    stream_.colours = colours_;
}

// Width, height (sign included), depth and compression must match. The masks count only for a
// bitfields stream. Colour tables must have the same length and the same blue, green and red in
// each entry, while the reserved byte is ignored. For example, two 8-bit frames whose tables
// differ in one entry do not fit, and the later one is conformed.
bool FrameConformer::fits(HBITMAP frame) const
{
    std::vector<RGBQUAD> colours;
    const DibLayout layout = layoutOf(frame, colours);
    const BITMAPINFOHEADER &a = layout.header, &b = stream_.header;
    const bool fields = b.biCompression == BI_BITFIELDS;
    return a.biWidth == b.biWidth && a.biHeight == b.biHeight && a.biBitCount == b.biBitCount &&
           a.biCompression == b.biCompression &&
           (!fields || std::equal(std::begin(layout.masks), std::end(layout.masks), std::begin(stream_.masks))) &&
           std::equal(colours.begin(), colours.end(), colours_.begin(), colours_.end(), [](RGBQUAD x, RGBQUAD y) {
               return x.rgbBlue == y.rgbBlue && x.rgbGreen == y.rgbGreen && x.rgbRed == y.rgbRed;
           });
}

// Values are printed as stored, so a top-down bitmap shows a negative height, and a handle
// GetObjectA cannot read shows zeros.
std::string FrameConformer::describe(HBITMAP frame)
{
    DIBSECTION section{};
    GetObjectA(frame, sizeof section, &section);
    return std::to_string(section.dsBmih.biWidth) + " x " + std::to_string(section.dsBmih.biHeight) + " at " +
           std::to_string(section.dsBmih.biBitCount) + " bits";
}

// The frame is unpacked to BGR24, scaled to the largest size of its aspect ratio that fits,
// centred on a canvas of the stream's size, then packed row by row into the stream's format and
// wrapped in a new section bitmap.
BitmapPtr FrameConformer::conform(HBITMAP frame) const
{
    std::vector<RGBQUAD> colours;
    const DibLayout source = layoutOf(frame, colours);
    const int width = source.header.biWidth, height = source.header.biHeight;
    const int canvasWidth = stream_.header.biWidth, canvasHeight = stream_.header.biHeight;

    // The source in blue-green-red, rows bottom-up as they are stored.
    const std::size_t sourceRow = static_cast<std::size_t>(width) * 3;
    const PixelBuffer bgr = AllocatePixels(sourceRow * static_cast<std::size_t>(height), false);
    // The largest size of the same aspect ratio that fits the stream.
    const double scale = std::min(static_cast<double>(canvasWidth) / width, static_cast<double>(canvasHeight) / height);
    // Rounding could pass the canvas by a pixel or reach 0 for a very thin frame; the clamp keeps
    // each side from 1 up to the canvas size.
    const int fittedWidth = std::clamp(static_cast<int>(width * scale + 0.5), 1, canvasWidth);
    const int fittedHeight = std::clamp(static_cast<int>(height * scale + 0.5), 1, canvasHeight);
    const std::size_t fittedRow = static_cast<std::size_t>(fittedWidth) * 3;
    const std::size_t canvasRow = static_cast<std::size_t>(canvasWidth) * 3;
    // The canvas is the only buffer asked for with true. The fitted picture is copied onto it and
    // its borders are never written, so they keep its starting contents.
    const PixelBuffer canvas = AllocatePixels(canvasRow * static_cast<std::size_t>(canvasHeight), true);
    DecodedDib picture;
    // The picture gets the stream's header, colour table and masks, so the rows PackRowFromBgr24
    // writes decode as the stream's format. biSizeImage sizes its pixel buffer.
    picture.header = stream_.header;
    picture.colours = colours_;
    std::copy(std::begin(stream_.masks), std::end(stream_.masks), picture.masks);
    picture.pixels = AllocatePixels(picture.header.biSizeImage, false);
    // The three buffers are checked together after all are asked for; one reason covers any of
    // them.
    if (!bgr || !canvas || !picture.pixels) {
        RecordFailure(AVIERR_MEMORY, "not enough memory to convert the frame");
        return nullptr;
    }

    const std::uint8_t *rows = pixelsOf(frame);
    // Each stored row, padding included, is stepped over with the source stride, while the BGR
    // copy is packed tight in the same bottom-up order.
    for (int y = 0; y < height; ++y)
        UnpackRowToBgr24(source, rows + static_cast<std::size_t>(y) * strideOf(source.header), bgr.get() + y * sourceRow);
    // A frame that keeps its size only changes its pixel format: its pixels
    // are taken as they are, without the scaler's rounding.
    PixelBuffer scaled;
    if (fittedWidth != width || fittedHeight != height) {
        scaled = scaledBgr24(bgr.get(), {width, height}, {fittedWidth, fittedHeight});
        if (!scaled)
            return nullptr;
    }
    const std::uint8_t *fitted = scaled ? scaled.get() : bgr.get();

    // Integer halving puts an odd spare pixel on the right and top. In the 533-wide example, 107
    // spare columns give 53 on the left and 54 on the right. Rows are bottom-up, so `bottom`
    // counts from the last stored row.
    const int left = (canvasWidth - fittedWidth) / 2, bottom = (canvasHeight - fittedHeight) / 2;
    for (int y = 0; y < fittedHeight; ++y)
        std::memcpy(canvas.get() + (bottom + y) * canvasRow + static_cast<std::size_t>(left) * 3,
                    fitted + y * fittedRow, fittedRow);
    const std::size_t stride = strideOf(stream_.header);
    // Each row is cleared first so padding bytes and any bits the packer leaves are zero.
    for (int y = 0; y < canvasHeight; ++y) {
        std::uint8_t *row = picture.pixels.get() + y * stride;
        std::memset(row, 0, stride);
        PackRowFromBgr24(stream_, canvas.get() + y * canvasRow, row);
    }
    // The new section takes ownership of the picture's pixels and header.
    return BitmapPtr(CreateSectionBitmap(std::move(picture)));
}
