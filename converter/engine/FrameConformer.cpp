#include "FrameConformer.h"

#include "platform/LastError.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct SwsFree {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};

// A bitmap's layout, with its colour table in `colours`.
DibLayout layoutOf(HBITMAP bitmap, std::vector<RGBQUAD> &colours)
{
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

const std::uint8_t *pixelsOf(HBITMAP bitmap)
{
    DIBSECTION section{};
    GetObjectA(bitmap, sizeof section, &section);
    return static_cast<const std::uint8_t *>(section.dsBm.bmBits);
}

std::size_t strideOf(const BITMAPINFOHEADER &h)
{
    return static_cast<std::size_t>(DibStride(static_cast<std::uint64_t>(h.biWidth), h.biBitCount));
}

} // namespace

FrameConformer::FrameConformer(HBITMAP first) : stream_(layoutOf(first, colours_)) { stream_.colours = colours_; }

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

std::string FrameConformer::describe(HBITMAP frame)
{
    DIBSECTION section{};
    GetObjectA(frame, sizeof section, &section);
    return std::to_string(section.dsBmih.biWidth) + " x " + std::to_string(section.dsBmih.biHeight) + " at " +
           std::to_string(section.dsBmih.biBitCount) + " bits";
}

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
    const int fittedWidth = std::clamp(static_cast<int>(width * scale + 0.5), 1, canvasWidth);
    const int fittedHeight = std::clamp(static_cast<int>(height * scale + 0.5), 1, canvasHeight);
    const std::size_t fittedRow = static_cast<std::size_t>(fittedWidth) * 3;
    const PixelBuffer fitted = AllocatePixels(fittedRow * static_cast<std::size_t>(fittedHeight), false);
    const std::size_t canvasRow = static_cast<std::size_t>(canvasWidth) * 3;
    const PixelBuffer canvas = AllocatePixels(canvasRow * static_cast<std::size_t>(canvasHeight), true);
    DecodedDib picture;
    picture.header = stream_.header;
    picture.colours = colours_;
    std::copy(std::begin(stream_.masks), std::end(stream_.masks), picture.masks);
    picture.pixels = AllocatePixels(picture.header.biSizeImage, false);
    if (!bgr || !fitted || !canvas || !picture.pixels) {
        RecordFailure(AVIERR_MEMORY, "not enough memory to convert the frame");
        return nullptr;
    }

    const std::uint8_t *rows = pixelsOf(frame);
    for (int y = 0; y < height; ++y)
        UnpackRowToBgr24(source, rows + static_cast<std::size_t>(y) * strideOf(source.header), bgr.get() + y * sourceRow);
    const std::unique_ptr<SwsContext, SwsFree> scaler(sws_getContext(
        width, height, AV_PIX_FMT_BGR24, fittedWidth, fittedHeight, AV_PIX_FMT_BGR24, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler) {
        RecordFailure(AVIERR_MEMORY, "cannot scale the frame");
        return nullptr;
    }
    const std::uint8_t *from[4] = {bgr.get()};
    const int fromStride[4] = {static_cast<int>(sourceRow)};
    std::uint8_t *to[4] = {fitted.get()};
    const int toStride[4] = {static_cast<int>(fittedRow)};
    sws_scale(scaler.get(), from, fromStride, 0, height, to, toStride);

    const int left = (canvasWidth - fittedWidth) / 2, bottom = (canvasHeight - fittedHeight) / 2;
    for (int y = 0; y < fittedHeight; ++y)
        std::memcpy(canvas.get() + (bottom + y) * canvasRow + static_cast<std::size_t>(left) * 3,
                    fitted.get() + y * fittedRow, fittedRow);
    const std::size_t stride = strideOf(stream_.header);
    for (int y = 0; y < canvasHeight; ++y) {
        std::uint8_t *row = picture.pixels.get() + y * stride;
        std::memset(row, 0, stride);
        PackRowFromBgr24(stream_, canvas.get() + y * canvasRow, row);
    }
    return BitmapPtr(CreateSectionBitmap(std::move(picture)));
}
