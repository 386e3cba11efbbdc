// SPDX-License-Identifier: MIT
#include "DryRun.h"

#include "FrameTiming.h"

#include <cstdio>
#include <string>

namespace {

// The stream's rate: "25 frames a second", "30000/1001 frames a second".
FrameRate rateOf(const ConversionRequest &request)
{
    // Prefers the exact rate. Otherwise a --period of 40 ms gives 1000/40, which is 25 frames a
    // second.
    return request.exactRate.value_or(FrameRate{1000, static_cast<std::uint32_t>(request.framePeriod)});
}

// "3 s", "0.04 s".
std::string seconds(std::uint64_t frames, FrameRate rate)
{
    char text[64];
    // frames * scale / rate: 120 frames at 30000/1001 gives 120 * 1001 / 30000, which prints as
    // "4.004 s". %g keeps six significant digits and drops trailing zeros.
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(frames) * rate.scale / rate.rate);
    return text;
}

} // namespace

int PrintDryRun(const ConversionRequest &request)
{
    const ConversionPlan plan = PlanConversion(request);
    const FrameRate rate = rateOf(request);
    std::printf("dry run: nothing is written to %s\n", request.output.c_str());
    // The stream line is printed only when the plan names a stream.
    if (!plan.stream.empty())
        std::printf("stream: %s, %s\n", plan.stream.c_str(), RateText(rate).c_str());
    std::size_t skipped = 0;
    std::uint64_t frames = 0;
    // Numbers frames from 1 in plan order, skipped ones included, so the numbers follow the
    // expanded frame list.
    for (std::size_t i = 0; i < plan.frames.size(); ++i) {
        const PlannedFrame &frame = plan.frames[i];
        if (frame.skipped) {
            ++skipped;
            std::printf("%zu %s: skipped: %s\n", i + 1, frame.path.c_str(), frame.what.c_str());
            continue;
        }
        // Adds up the stream frames each picture occupies, so a held picture counts every repeat.
        frames += frame.frames;
        std::string held;
        // A picture stored once with no repeats gets no "held" note.
        if (frame.frames > 1)
            held = "; held " + std::to_string(frame.frames) + " frames (" + seconds(frame.frames, rate) + ")";
        std::printf("%zu %s: %s; %s%s\n", i + 1, frame.path.c_str(), frame.picture.c_str(), frame.what.c_str(),
                    held.c_str());
    }
    for (const std::string &notice : plan.notices)
        std::printf("note: %s\n", notice.c_str());
    // The notes are still printed first. A plan error then decides the status, before any counting
    // of pictures.
    if (!plan.error.empty()) {
        std::fprintf(stderr, "bitreel-cli: %s; a run would write nothing\n", plan.error.c_str());
        return 1;
    }
    const std::size_t pictures = plan.frames.size() - skipped;
    if (pictures == 0) {
        std::fprintf(stderr, "bitreel-cli: none of the frames could be loaded; a run would write nothing\n");
        return 1;
    }
    std::printf("%zu pictures, %zu skipped: %llu frames, %s\n", pictures, skipped,
                static_cast<unsigned long long>(frames), seconds(frames, rate).c_str());
    // Matches the exit statuses of a real run: 3 when some frames were skipped, 0 when none were.
    return skipped ? 3 : 0;
}
