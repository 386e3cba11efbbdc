// SPDX-License-Identifier: MIT
#include "codec/EncoderThread.h"

#include <algorithm>
#include <iterator>
#include <utility>

bool SendAndReceive(AVCodecContext &context, const AVFrame *picture, std::deque<PacketPtr> &packets,
                    std::string &failure)
{
    if (const int rc = Ffmpeg().avcodec_send_frame(&context, picture); rc < 0) {
        failure = FfmpegFailure(picture ? "the encoder refused a frame" : "the encoder could not finish", rc);
        return false;
    }
    for (;;) {
        PacketPtr packet(Ffmpeg().av_packet_alloc());
        if (!packet) {
            failure = "out of memory for a packet";
            return false;
        }
        const int rc = Ffmpeg().avcodec_receive_packet(&context, packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            failure = FfmpegFailure("the encoder failed", rc);
            return false;
        }
        packets.push_back(std::move(packet));
    }
}

EncoderThread::EncoderThread(AVCodecContext &context) : context_(context), thread_(&EncoderThread::run, this) {}

EncoderThread::~EncoderThread()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool EncoderThread::send(const AVFrame &picture, std::deque<PacketPtr> &packets, std::string &failure)
{
    FramePtr job(Ffmpeg().av_frame_clone(&picture));
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    if (!collect(packets, failure))
        return false;
    if (!job) {
        failure = failure_ = "out of memory for a picture";
        return false;
    }
    job_ = std::move(job);
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool EncoderThread::finish(std::deque<PacketPtr> &packets, std::string &failure)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    return collect(packets, failure);
}

bool EncoderThread::collect(std::deque<PacketPtr> &packets, std::string &failure)
{
    std::move(ready_.begin(), ready_.end(), std::back_inserter(packets));
    ready_.clear();
    failure = failure_;
    return failure_.empty();
}

void EncoderThread::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || job_; });
        if (!job_)
            return;
        // The context and the job are this thread's until the job is
        // cleared; the caller only waits for that meanwhile.
        lock.unlock();
        std::deque<PacketPtr> made;
        std::string failure;
        const bool sent = SendAndReceive(context_, job_.get(), made, failure);
        lock.lock();
        std::move(made.begin(), made.end(), std::back_inserter(ready_));
        if (!sent && failure_.empty())
            failure_ = std::move(failure);
        job_.reset();
        changed_.notify_all();
        if (!failure_.empty() || stopping_)
            return;
    }
}
