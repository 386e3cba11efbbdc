// SPDX-License-Identifier: MIT
#include "codec/PicturePool.h"

#include <algorithm>
#include <iterator>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
}

namespace {

// Rows start on 64-byte boundaries, as av_frame_get_buffer() lays them out,
// so that SIMD code reads and writes whole aligned words.
constexpr int kRowAlignment = 64;

} // namespace

Result<std::unique_ptr<PicturePool>> PicturePool::create(AVPixelFormat format, int width, int height)
{
    std::unique_ptr<PicturePool> pool(new PicturePool);
    pool->format_ = format;
    pool->width_ = width;
    pool->height_ = height;
    int bytes = Ffmpeg().av_image_fill_linesizes(pool->linesizes_, format, width);
    for (int &linesize : pool->linesizes_)
        linesize = FFALIGN(linesize, kRowAlignment);
    if (bytes >= 0) {
        std::uint8_t *planes[4] = {};
        bytes = Ffmpeg().av_image_fill_pointers(planes, format, height, nullptr, pool->linesizes_);
    }
    if (bytes < 0)
        return Failure{FailureKind::CannotCompress, "the encoder's pixel format has no known layout"};
    // Encoders may read up to the padding past the last row. Zeroed memory
    // makes what they read there the same on every run.
    pool->pool_.reset(Ffmpeg().av_buffer_pool_init(static_cast<std::size_t>(bytes) + AV_INPUT_BUFFER_PADDING_SIZE,
                                                   Ffmpeg().av_buffer_allocz));
    if (!pool->pool_)
        return Failure{FailureKind::NoMemory, "out of memory for the encoder's pictures"};
    return pool;
}

Done PicturePool::take(AVFrame &picture)
{
    const Failure noMemory{FailureKind::NoMemory, "out of memory for a picture to encode"};
    Ffmpeg().av_frame_unref(&picture);
    picture.buf[0] = Ffmpeg().av_buffer_pool_get(pool_.get());
    if (!picture.buf[0])
        return noMemory;
    picture.format = format_;
    picture.width = width_;
    picture.height = height_;
    std::copy(std::begin(linesizes_), std::end(linesizes_), picture.linesize);
    if (Ffmpeg().av_image_fill_pointers(picture.data, format_, height_, picture.buf[0]->data, linesizes_) < 0)
        return Failure{FailureKind::CannotCompress, "the encoder's pixel format has no known layout"};
    return {};
}
