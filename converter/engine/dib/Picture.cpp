// SPDX-License-Identifier: MIT
#include "dib/Picture.h"

// A bitmap gives its format and rows; any other picture gives its frame and whatever coded data
// was kept, which may be null.
PictureView Picture::view() const
{
    if (const Dib *bitmap = dib())
        return {&bitmap->format, bitmap->pixels.get(), nullptr};
    return {nullptr, nullptr, frame(), coded()};
}

Picture Picture::Undecoded(FramePtr described, PacketPtr coded)
{
    Picture picture(std::move(described));
    picture.keepCoded(std::move(coded));
    return picture;
}

const AVFrame *Picture::frame() const
{
    const FramePtr *frame = std::get_if<FramePtr>(&content_);
    return frame ? frame->get() : nullptr;
}

std::uint64_t Picture::pixelBytes() const
{
    if (const Dib *bitmap = dib())
        return bitmap->format.imageBytes();
    const AVFrame &f = *frame();
    std::uint64_t bytes = 0;
    // Adds the sizes of the frame's buffers, stopping at the first empty slot, then the kept coded
    // packet's size.
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && f.buf[plane]; ++plane)
        bytes += f.buf[plane]->size;
    return bytes + (coded_ ? static_cast<std::uint64_t>(coded_->size) : 0);
}
