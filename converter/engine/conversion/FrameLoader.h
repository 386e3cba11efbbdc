// SPDX-License-Identifier: MIT
// Gives the prepared frames of a list one by one, in order: prepared on the
// calling thread when asked for, or ahead of time on threads of their own,
// while the caller writes the frame before. Once the first frame has set up
// the stream, the frames after it depend on nothing but their files, so two
// are prepared at once (decoding a photo takes as long as encoding it); they
// still come out in list order, the same on any number of cores.
//
// The threads stop as soon as the loader goes, at any point of the list, so
// a run that ends early (a failure, a cancelled chooser, an exception) never
// waits for the frames it will not write. Memory stays flat: at most
// kQueuedFrames frames wait or are being prepared, and beyond the first no
// more than kQueuedBytes of pixels.
#pragma once

#include "conversion/FramePreparer.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class FrameLoader {
public:
    static constexpr std::size_t kQueuedFrames = 3;
    static constexpr std::size_t kQueuedBytes = std::size_t{32} << 20;
    static constexpr std::size_t kThreads = 2;

    // `preparer` gives frames 0 to `total` - 1; with `ahead` on threads of
    // their own, which start at once.
    FrameLoader(FramePreparer &preparer, std::size_t total, bool ahead);
    ~FrameLoader();
    FrameLoader(const FrameLoader &) = delete;
    FrameLoader &operator=(const FrameLoader &) = delete;

    // The next frame of the list; there must be one. Passes on an exception
    // that preparing it threw.
    PreparedFrame next();

private:
    void prepareAhead();
    // Whether a thread may start on the next frame now.
    bool mayStartAnother() const;
    // Keeps what preparing frame `index` gave.
    void keep(std::size_t index, PreparedFrame frame, std::exception_ptr error);

    FramePreparer &preparer_;
    std::size_t total_;
    std::size_t given_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::size_t, PreparedFrame> ready_; // prepared and not yet given, by index
    std::uint64_t readyBytes_ = 0;
    std::size_t next_ = 0;             // the next frame to start on
    std::size_t preparing_ = 0;        // frames being prepared
    std::uint64_t lastBytes_ = 0;      // the pixels of the frame prepared last: a guess at those being prepared
    bool settled_ = false;             // the stream is set up: frames may be prepared side by side
    std::size_t end_;                  // no frame from here on is started: the list's end, or after one that ends the run
    std::exception_ptr error_;         // what preparing frame `errorAt_` threw
    std::size_t errorAt_ = std::numeric_limits<std::size_t>::max();
    bool stopping_ = false;
    std::vector<std::thread> threads_; // last: they start once everything above exists
};
