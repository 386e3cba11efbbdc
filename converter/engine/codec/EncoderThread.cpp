// SPDX-License-Identifier: MIT
#include "codec/EncoderThread.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

Failure encoderFailure(std::string text) { return {FailureKind::CannotCompress, std::move(text)}; }

} // namespace

Done SendAndReceive(AVCodecContext &context, const AVFrame *picture, std::deque<PacketPtr> &packets)
{
    // A null picture starts the encoder draining; only the message differs from that for a refused
    // frame.
    if (const int rc = Ffmpeg().avcodec_send_frame(&context, picture); rc < 0)
        return encoderFailure(FfmpegFailure(picture ? "the encoder refused a frame" : "the encoder could not finish", rc));
    for (;;) {
        // A new packet is made each turn, because each filled one is moved into packets.
        PacketPtr packet(Ffmpeg().av_packet_alloc());
        if (!packet)
            return Failure{FailureKind::NoMemory, "out of memory for a packet"};
        const int rc = Ffmpeg().avcodec_receive_packet(&context, packet.get());
        // EAGAIN means the encoder wants another picture and EOF means it has drained; both end a
        // successful call with every packet received so far.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return {};
        if (rc < 0)
            return encoderFailure(FfmpegFailure("the encoder failed", rc));
        packets.push_back(std::move(packet));
    }
}

EncoderThread::EncoderThread(AVCodecContext &context) : context_(context), thread_(&EncoderThread::run, this) {}

EncoderThread::~EncoderThread()
{
    {
        // stopping_ is set under the lock so that the wait in run() sees it; a job already being
        // encoded is finished first, and join() waits for that.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

Done EncoderThread::send(const AVFrame &picture, std::deque<PacketPtr> &packets)
{
    // The clone is made before locking; a failed clone is reported only after earlier packets have
    // been handed over, and it is kept in failure_ so later calls fail too.
    FramePtr job(Ffmpeg().av_frame_clone(&picture));
    std::unique_lock lock(mutex_);
    // At most one job is in flight, which keeps pictures and packets in the order they were sent.
    changed_.wait(lock, [this] { return !job_; });
    if (Done collected = collect(packets); !collected)
        return collected;
    if (!job) {
        failure_ = Failure{FailureKind::NoMemory, "out of memory for a picture"};
        return *failure_;
    }
    job_ = std::move(job);
    lock.unlock();
    changed_.notify_all();
    return {};
}

Done EncoderThread::finish(std::deque<PacketPtr> &packets)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    return collect(packets);
}

Done EncoderThread::collect(std::deque<PacketPtr> &packets)
{
    // Packets are handed over even when a failure is returned.
    std::move(ready_.begin(), ready_.end(), std::back_inserter(packets));
    ready_.clear();
    if (failure_)
        return *failure_;
    return {};
}

void EncoderThread::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || job_; });
        // Waking with no job means the thread is stopping.
        if (!job_)
            return;
        // The context and the job are this thread's until the job is
        // cleared; the caller only waits for that meanwhile.
        lock.unlock();
        std::deque<PacketPtr> made;
        const Done sent = SendAndReceive(context_, job_.get(), made);
        lock.lock();
        std::move(made.begin(), made.end(), std::back_inserter(ready_));
        // Only the first failure is kept.
        if (!sent && !failure_)
            failure_ = sent.failure();
        job_.reset();
        changed_.notify_all();
        // After a failure the thread takes no more jobs; job_ is already null, so send() and
        // finish() return instead of waiting.
        if (failure_ || stopping_)
            return;
    }
}
