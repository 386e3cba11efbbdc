// SPDX-License-Identifier: MIT
// The progress bar of bitreel-cli on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// Redraws one line of standard error in place: the frames done, the time
// left at the pace so far, and at the end the time taken. The clock starts
// when the bar is made.
class ProgressBar {
public:
    void operator()(std::size_t done, std::size_t total) const;

private:
    using Clock = std::chrono::steady_clock;

    Clock::time_point start_ = Clock::now();
};
