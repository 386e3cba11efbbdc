// SPDX-License-Identifier: MIT
// Pictures of one format and size whose pixel memory is used again once
// nobody holds it. An encoder may keep a reference to a picture after it was
// sent, and the next picture is filled while the last one is encoded, so a
// picture cannot simply be overwritten; fresh memory instead would cost a
// page fault for every page of every frame.
#pragma once

#include "ffmpeg/FfmpegHandles.h"
#include "support/Failure.h"

#include <memory>

class PicturePool {
public:
    // Fails when there is no memory.
    static Result<std::unique_ptr<PicturePool>> create(AVPixelFormat format, int width, int height);

    // Makes `picture` a picture of the pool's format and size with memory
    // nobody else holds; its old reference is dropped.
    Done take(AVFrame &picture);

private:
    struct PoolFree {
        void operator()(AVBufferPool *pool) const { Ffmpeg().av_buffer_pool_uninit(&pool); }
    };
    PicturePool() = default;

    std::unique_ptr<AVBufferPool, PoolFree> pool_;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    int width_ = 0;
    int height_ = 0;
    int linesizes_[4] = {};
};
