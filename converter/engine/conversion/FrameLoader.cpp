// SPDX-License-Identifier: MIT
#include "conversion/FrameLoader.h"

#include <algorithm>

FrameLoader::FrameLoader(FramePreparer &preparer, std::size_t total, bool ahead)
    : preparer_(preparer), total_(total), end_(total)
{
    if (!ahead || total <= 1)
        return;
    for (std::size_t i = 0; i < std::min(kThreads, total); ++i)
        threads_.emplace_back(&FrameLoader::prepareAhead, this);
}

FrameLoader::~FrameLoader()
{
    if (threads_.empty())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

PreparedFrame FrameLoader::next()
{
    if (threads_.empty())
        return preparer_.prepare(given_++);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_.contains(given_) || errorAt_ == given_; });
    if (errorAt_ == given_)
        std::rethrow_exception(error_);
    auto found = ready_.find(given_);
    PreparedFrame frame = std::move(found->second);
    ready_.erase(found);
    readyBytes_ -= frame.pixelBytes();
    ++given_;
    lock.unlock();
    changed_.notify_all();
    return frame;
}

bool FrameLoader::mayStartAnother() const
{
    // Until the stream is set up, each frame may be the one that sets it up.
    if (preparing_ > 0 && (!settled_ || preparing_ >= kThreads))
        return false;
    const std::size_t waiting = ready_.size() + preparing_;
    return waiting == 0 ||
           (waiting < kQueuedFrames && readyBytes_ + (preparing_ + 1) * lastBytes_ <= kQueuedBytes);
}

void FrameLoader::prepareAhead()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || next_ >= end_ || mayStartAnother(); });
        if (stopping_ || next_ >= end_)
            return;
        const std::size_t index = next_++;
        ++preparing_;
        lock.unlock();
        PreparedFrame frame;
        std::exception_ptr error;
        try {
            frame = preparer_.prepare(index);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        keep(index, std::move(frame), error);
        changed_.notify_all();
    }
}

void FrameLoader::keep(std::size_t index, PreparedFrame frame, std::exception_ptr error)
{
    --preparing_;
    // Only one frame is prepared until then, so the preparer is not being
    // changed while it is asked.
    settled_ = settled_ || preparer_.streamIsSetUp();
    if (error || std::holds_alternative<Failure>(frame.outcome))
        end_ = std::min(end_, index + 1); // the run ends here
    if (error) {
        // The first frame that threw is the one the caller stops at.
        if (index < errorAt_) {
            error_ = error;
            errorAt_ = index;
        }
        return;
    }
    lastBytes_ = frame.pixelBytes();
    readyBytes_ += lastBytes_;
    ready_.emplace(index, std::move(frame));
}
