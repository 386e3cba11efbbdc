// SPDX-License-Identifier: MIT
// Gives the prepared frames of a list one by one, in order: prepared on the
// calling thread when asked for, or ahead of time on a thread of its own,
// through a queue of a few frames, while the caller writes the frame before.
//
// The thread stops as soon as the loader goes, at any point of the list, so
// a run that ends early (a failure, a cancelled chooser, an exception) never
// waits for the frames it will not write. Memory stays flat: the queue holds
// at most kQueuedFrames frames, and beyond the first no more than
// kQueuedBytes of pixels.
#pragma once

#include "conversion/FramePreparer.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

class FrameLoader {
public:
    static constexpr std::size_t kQueuedFrames = 3;
    static constexpr std::size_t kQueuedBytes = std::size_t{64} << 20;

    // `preparer` gives frames 0 to `total` - 1; with `ahead` on a thread of
    // its own, which starts at once.
    FrameLoader(FramePreparer &preparer, std::size_t total, bool ahead);
    ~FrameLoader();
    FrameLoader(const FrameLoader &) = delete;
    FrameLoader &operator=(const FrameLoader &) = delete;

    // The next frame of the list; there must be one. Passes on an exception
    // that preparing it threw.
    PreparedFrame next();

private:
    void loadAhead();
    bool hasRoomFor(const PreparedFrame &frame) const;

    FramePreparer &preparer_;
    std::size_t total_;
    std::size_t given_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PreparedFrame> queue_;
    std::size_t queuedBytes_ = 0;
    std::exception_ptr error_; // what stopped the thread, once the queue before it is taken
    bool stopping_ = false;
    std::thread thread_; // last: starts once everything above exists
};
