// SPDX-License-Identifier: MIT
#include "image/DecoderBuffers.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace {

// FFmpeg's SIMD code reads and writes whole 64-byte words, and somewhat
// past the end of a plane.
constexpr std::size_t kAlignment = 64;
constexpr std::size_t kSlackAfterPlane = 16 + kAlignment - 1;

// Pools of a few buffer sizes: a list of photos mostly holds one or two.
// Buffers of a pool dropped here are freed once the pictures holding them
// are done with them.
constexpr std::size_t kPoolsKept = 4;

class SharedPools {
public:
    AVBufferRef *get(std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        auto found = std::find_if(pools_.begin(), pools_.end(), [bytes](const Entry &e) { return e.bytes == bytes; });
        if (found == pools_.end()) {
            AVBufferPool *pool = Ffmpeg().av_buffer_pool_init(bytes, Ffmpeg().av_buffer_alloc);
            if (!pool)
                return nullptr;
            if (pools_.size() == kPoolsKept) {
                Ffmpeg().av_buffer_pool_uninit(&pools_.front().pool);
                pools_.pop_front();
            }
            pools_.push_back({bytes, pool});
            found = std::prev(pools_.end());
        }
        return Ffmpeg().av_buffer_pool_get(found->pool);
    }

private:
    struct Entry {
        std::size_t bytes;
        AVBufferPool *pool;
    };
    std::mutex mutex_;
    std::deque<Entry> pools_;
};

// Kept for the life of the process, and never torn down: pictures may still
// hold its buffers while the program ends.
SharedPools &sharedPools()
{
    static SharedPools *const pools = new SharedPools;
    return *pools;
}

std::size_t aligned(std::size_t bytes) { return (bytes + kAlignment - 1) / kAlignment * kAlignment; }

} // namespace

namespace {

// Gives `frame` pooled memory for planes of `linesizes` and `height` rows,
// each plane followed by slack; AVERROR(ENOMEM) when there is none.
int fillFromPool(AVFrame &frame, const int (&linesizes)[4], int height)
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const ptrdiff_t strides[4] = {linesizes[0], linesizes[1], linesizes[2], linesizes[3]};
    std::size_t planeBytes[4] = {};
    if (const int error = Ffmpeg().av_image_fill_plane_sizes(planeBytes, format, height, strides); error < 0)
        return error;
    std::size_t offsets[4] = {}, total = 0;
    for (int plane = 0; plane < 4 && planeBytes[plane] > 0; ++plane) {
        offsets[plane] = total;
        total = aligned(total + planeBytes[plane] + kSlackAfterPlane);
    }
    AVBufferRef *buffer = sharedPools().get(total);
    if (!buffer)
        return AVERROR(ENOMEM);
    frame.buf[0] = buffer;
    for (int plane = 0; plane < 4; ++plane) {
        frame.data[plane] = planeBytes[plane] > 0 ? buffer->data + offsets[plane] : nullptr;
        frame.linesize[plane] = linesizes[plane];
    }
    frame.extended_data = frame.data;
    return 0;
}

} // namespace

int GetReusedPictureBuffer(AVCodecContext *context, AVFrame *frame)
{
    const auto format = static_cast<AVPixelFormat>(frame->format);
    int width = frame->width, height = frame->height;
    int rowAlignment[AV_NUM_DATA_POINTERS] = {};
    Ffmpeg().avcodec_align_dimensions2(context, &width, &height, rowAlignment);
    // Widened until every plane's rows are aligned, as FFmpeg's own does.
    int linesizes[4] = {};
    for (bool unaligned = true; unaligned;) {
        if (const int error = Ffmpeg().av_image_fill_linesizes(linesizes, format, width); error < 0)
            return error;
        width += width & ~(width - 1);
        unaligned = false;
        for (int plane = 0; plane < 4; ++plane)
            unaligned = unaligned || (rowAlignment[plane] > 0 && linesizes[plane] % rowAlignment[plane] != 0);
    }
    return fillFromPool(*frame, linesizes, height);
}

Done TakeReusedPicture(AVFrame &frame, int width, int height)
{
    int linesizes[4] = {};
    if (Ffmpeg().av_image_fill_linesizes(linesizes, static_cast<AVPixelFormat>(frame.format), width) < 0)
        return Failure{FailureKind::BadParameter, "a picture format without a known layout"};
    for (int &linesize : linesizes)
        linesize = static_cast<int>(aligned(static_cast<std::size_t>(linesize)));
    if (fillFromPool(frame, linesizes, height) < 0)
        return Failure{FailureKind::NoMemory, "out of memory for the picture"};
    return {};
}
