// SPDX-License-Identifier: MIT
// An opened libavcodec encoder run on a thread of its own, so that the
// caller converts the next picture while the last one is encoded. Pictures
// go in and packets come out in the same order as when the caller sends and
// receives itself (SendAndReceive), so the packets are the same byte for
// byte; only the moment a packet is handed over moves, to the next call.
// The calls come from one thread at a time.
#pragma once

#include "ffmpeg/FfmpegHandles.h"
#include "support/Failure.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

// Sends `picture` (null: no more pictures come) to `context` and appends
// every packet it then has ready to `packets`. Fails, in FFmpeg's words,
// when a step does.
Done SendAndReceive(AVCodecContext &context, const AVFrame *picture, std::deque<PacketPtr> &packets);

class EncoderThread {
public:
    // The thread uses `context` from the first send() until the next
    // finish(); the caller leaves it alone in between.
    explicit EncoderThread(AVCodecContext &context);
    // Lets the picture being encoded finish, then ends the thread.
    ~EncoderThread();
    EncoderThread(const EncoderThread &) = delete;
    EncoderThread &operator=(const EncoderThread &) = delete;

    // Waits until the thread has done with the last picture, appends the
    // packets it made to `packets` and starts it on a new reference to
    // `picture`, which the caller may then drop or replace. Fails once a
    // step has failed (this time or before).
    Done send(const AVFrame &picture, std::deque<PacketPtr> &packets);

    // Waits until the thread has done with the last picture and appends the
    // packets it made to `packets`; the context is the caller's again until
    // the next send(). Fails as send() does.
    Done finish(std::deque<PacketPtr> &packets);

private:
    void run();
    // With the lock held and the thread idle: its packets and its failure.
    Done collect(std::deque<PacketPtr> &packets);

    AVCodecContext &context_;
    std::mutex mutex_;
    std::condition_variable changed_;
    FramePtr job_; // the picture to encode next; null while idle
    std::deque<PacketPtr> ready_;
    std::optional<Failure> failure_; // the first; the thread takes no job after it
    bool stopping_ = false;
    std::thread thread_; // last, so that it starts after everything it uses
};
