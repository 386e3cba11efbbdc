// SPDX-License-Identifier: MIT
#include "conversion/FrameLoader.h"

FrameLoader::FrameLoader(FramePreparer &preparer, std::size_t total, bool ahead)
    : preparer_(preparer), total_(total)
{
    if (ahead && total > 1)
        thread_ = std::thread(&FrameLoader::loadAhead, this);
}

FrameLoader::~FrameLoader()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

PreparedFrame FrameLoader::next()
{
    if (!thread_.joinable())
        return preparer_.prepare(given_++);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty() || error_; });
    if (queue_.empty())
        std::rethrow_exception(error_);
    PreparedFrame frame = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= frame.pixelBytes();
    ++given_;
    lock.unlock();
    changed_.notify_all();
    return frame;
}

bool FrameLoader::hasRoomFor(const PreparedFrame &frame) const
{
    return queue_.empty() || (queue_.size() < kQueuedFrames && queuedBytes_ + frame.pixelBytes() <= kQueuedBytes);
}

void FrameLoader::loadAhead()
{
    try {
        for (std::size_t index = 0; index < total_; ++index) {
            PreparedFrame frame = preparer_.prepare(index);
            const bool endsRun = std::holds_alternative<Failure>(frame.outcome);
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || hasRoomFor(frame); });
            if (stopping_)
                return;
            queuedBytes_ += frame.pixelBytes();
            queue_.push_back(std::move(frame));
            lock.unlock();
            changed_.notify_all();
            if (endsRun)
                return;
        }
    } catch (...) {
        {
            const std::lock_guard lock(mutex_);
            error_ = std::current_exception();
        }
        changed_.notify_all();
    }
}
