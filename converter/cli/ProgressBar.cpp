// SPDX-License-Identifier: MIT
#include "ProgressBar.h"

#include <cmath>
#include <cstdio>

namespace {

// "0:07", "12:34", "1:02:03".
std::string clockTime(long long seconds)
{
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

} // namespace

void ProgressBar::operator()(std::size_t done, std::size_t total) const
{
    constexpr std::size_t width = 40;
    const std::size_t filled = total ? done * width / total : width;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    std::string time;
    if (done == total) {
        time = "in " + clockTime(std::llround(elapsed));
    } else if (done > 0) {
        // Rounded up, so that the time left reads 0:00 only at the end.
        const double left = elapsed / static_cast<double>(done) * static_cast<double>(total - done);
        time = "ETA " + clockTime(static_cast<long long>(std::ceil(left)));
    }
    // Cleared to the end of the line: the time's text may have got shorter.
    std::fprintf(stderr, "\r[%s%s] %3zu%% %zu/%zu %s\33[K", std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), total ? done * 100 / total : 100, done, total,
                 time.c_str());
    if (done == total)
        std::fputc('\n', stderr);
}
