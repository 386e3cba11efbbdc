// SPDX-License-Identifier: MIT
#include "conversion/PictureCrop.h"

#include "dib/DibRows.h"
#include "image/FrameToDib.h"

#include <cstring>

namespace {

// Returned by both crops when memory for the new picture or frame reference cannot be had.
const Failure kNoMemory{FailureKind::NoMemory, "not enough memory to crop the frame"};

// Rows of 8 bits or more are cut by whole bytes and keep the source format, masks and colour table
// included. Rows below 8 bits are unpacked one row at a time to 24-bit BGR, because a pixel can
// start inside a byte.
Result<Picture> cropBitmap(const Dib &bitmap, const Placement &part)
{
    const DibFormat &source = bitmap.format;
    const bool wholeBytes = source.bitCount() >= 8;
    DibFormat cropped = wholeBytes ? source : PlainDibFormat(source.width(), source.height(), 24);
    cropped.header.biWidth = part.width;
    cropped.header.biHeight = part.height;
    cropped.header.biSizeImage = static_cast<std::uint32_t>(cropped.imageBytes());
    Dib result{cropped, AllocatePixels(static_cast<std::size_t>(cropped.imageBytes()), true)};
    // Empty when the rows are cut directly; one row of 24-bit BGR otherwise.
    std::vector<std::uint8_t> unpacked(wholeBytes ? 0 : static_cast<std::size_t>(source.width()) * 3);
    if (!result.pixels)
        return kNoMemory;
    // 1 for 8-bit rows and 3 for 24-bit ones, including unpacked rows, whose format is now 24-bit.
    const std::size_t pixelBytes = cropped.bitCount() / 8;
    const auto fromStride = static_cast<std::size_t>(source.stride());
    const auto toStride = static_cast<std::size_t>(cropped.stride());
    // Rows are stored bottom-up: the part's last row comes first.
    const int firstRow = source.height() - part.top - part.height;
    for (int y = 0; y < part.height; ++y) {
        const std::uint8_t *row = bitmap.pixels.get() + static_cast<std::size_t>(firstRow + y) * fromStride;
        if (!wholeBytes) {
            UnpackRowToBgr24(source, row, unpacked.data());
            row = unpacked.data();
        }
        std::memcpy(result.pixels.get() + static_cast<std::size_t>(y) * toStride,
                    row + static_cast<std::size_t>(part.left) * pixelBytes,
                    static_cast<std::size_t>(part.width) * pixelBytes);
    }
    return Picture(std::move(result));
}

// The same memory, its planes starting at the part's first sample.
Result<Picture> cropDecoded(const AVFrame &frame, Placement part)
{
    // The clone refers to the same buffers, so only the plane pointers and the size change, and no
    // pixels are copied.
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor &desc = *Ffmpeg().av_pix_fmt_desc_get(format);
    const bool rgb = desc.flags & AV_PIX_FMT_FLAG_RGB;
    if (!rgb) {
        // With chroma halved across (log2_chroma_w 1), a left edge of 375 becomes 374, so the
        // chroma planes start on a whole sample.
        part.left &= ~((1 << desc.log2_chroma_w) - 1);
        part.top &= ~((1 << desc.log2_chroma_h) - 1);
    }
    FramePtr cropped(Ffmpeg().av_frame_clone(&frame));
    if (!cropped)
        return kNoMemory;
    // Plane 1 of a paletted format is its palette, which is never offset.
    const int planes = (desc.flags & AV_PIX_FMT_FLAG_PAL) ? 1 : 4; // a palette stays whole
    for (int plane = 0; plane < planes && cropped->data[plane]; ++plane) {
        const bool chroma = !rgb && (plane == 1 || plane == 2);
        const int row = chroma ? part.top >> desc.log2_chroma_h : part.top;
        // av_image_get_linesize gives the bytes that `part.left` pixels take in this plane, which
        // already allows for chroma subsampling and packed layouts.
        const int columnBytes = part.left ? Ffmpeg().av_image_get_linesize(format, part.left, plane) : 0;
        cropped->data[plane] += static_cast<std::ptrdiff_t>(row) * cropped->linesize[plane] + columnBytes;
    }
    // The linesizes are kept, so each row still steps through the original buffer, and the smaller
    // width and height end the frame at the part's right and bottom.
    cropped->width = part.width;
    cropped->height = part.height;
    return Picture(std::move(cropped));
}

} // namespace

Result<Picture> CropPicture(const Picture &picture, const Placement &part)
{
    if (const Dib *bitmap = picture.dib())
        return cropBitmap(*bitmap, part);
    const AVFrame &frame = *picture.frame();
    // Formats flagged as bitstream pack pixels below byte boundaries, so their planes cannot be
    // offset by bytes; they go through a bitmap instead.
    if (!(Ffmpeg().av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format))->flags & AV_PIX_FMT_FLAG_BITSTREAM))
        return cropDecoded(frame, part);
    Result<Dib> bitmap = FrameToDib(frame);
    if (!bitmap)
        return bitmap.failure();
    return cropBitmap(*bitmap, part);
}
