// SPDX-License-Identifier: MIT
// Runs of one kind of byte in x_StrFetch's text (lines, tokens, spaces):
// where the run through a position starts and ends, asked in any order.
//
// The walks of a fetch ask about positions ahead of the cursor and behind
// each other's, so a memo of the last answer alone would scan long runs again
// and again. Here a short run is found by looking at most kNear bytes around
// the position; long runs are listed by one forward scan, carried only as far
// as the questions reach, and found by a binary search. So no byte is scanned
// twice, an answer costs at most kNear bytes and a search, and the list takes
// at most one entry per kNear bytes of text. The few long runs asked about
// last are looked at first: a group's captures ask about the same lines and
// tokens on every pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace tw::fetch {

// InRun(byte) says whether a byte belongs to a run; never for the NUL.
template <bool (*InRun)(unsigned char)>
class Runs {
public:
    explicit Runs(const unsigned char *bytes) noexcept : bytes_(bytes) {}

    // The earliest position s <= at with every byte of [s, at) in a run: the
    // start of the run that `at` continues or ends.
    std::size_t start(std::size_t at)
    {
        for (const Run &run : recent_) {
            if (run.start < at && at <= run.end)
                return run.start;
        }
        const std::size_t near = at > kNear ? at - kNear : 0;
        std::size_t k = at;
        while (k > near && InRun(bytes_[k - 1]))
            --k;
        bytes_read_ += at - k;
        return k > near || near == 0 ? k : long_run_holding(at - 1).start;
    }

    // First position at or after `at` whose byte is not in a run.
    std::size_t end(std::size_t at)
    {
        for (const Run &run : recent_) {
            if (run.start <= at && at < run.end)
                return run.end;
        }
        std::size_t k = at;
        while (k < at + kNear && InRun(bytes_[k]))
            ++k;
        bytes_read_ += k - at;
        return k < at + kNear ? k : long_run_holding(at).end;
    }

    // Bytes read so far, for the tests that hold a fetch's work to its text.
    std::size_t bytes_read() const noexcept { return bytes_read_; }

private:
    static constexpr std::size_t kNear = 256;
    static constexpr std::size_t kRecent = 4;

    struct Run {
        std::size_t start, end; // [start, end) in the run, end not
    };

    // The run holding `at`, which is known to be at least kNear bytes long.
    Run long_run_holding(std::size_t at)
    {
        while (scanned_ <= at)
            scan_next_run();
        const auto after = std::upper_bound(long_runs_.begin(), long_runs_.end(), at,
                                            [](std::size_t p, const Run &run) { return p < run.start; });
        std::copy_backward(recent_, recent_ + kRecent - 1, recent_ + kRecent);
        recent_[0] = *std::prev(after);
        return recent_[0];
    }

    // Scans on to the end of the next run, and lists it if it is long.
    void scan_next_run()
    {
        std::size_t k = scanned_;
        while (bytes_[k] != '\0' && !InRun(bytes_[k]))
            ++k;
        const std::size_t start = k;
        while (InRun(bytes_[k]))
            ++k;
        if (k - start >= kNear)
            long_runs_.push_back({start, k});
        bytes_read_ += k + 1 - scanned_;
        scanned_ = k + 1; // past the byte that ends the run; no question lies beyond a NUL
    }

    const unsigned char *bytes_;
    std::size_t scanned_ = 0; // every run starting before this is listed, if long
    std::vector<Run> long_runs_;
    Run recent_[kRecent] = {}; // most recent first; empty ones hold no position
    std::size_t bytes_read_ = 0;
};

} // namespace tw::fetch
