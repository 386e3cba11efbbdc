// SPDX-License-Identifier: MIT
// bitreel-cli: picture files to a video (AVI, MP4 or Matroska), from the command line.
#include "CliOptions.h"
#include "Conversion.h"
#include "DryRun.h"
#include "FrameSources.h"
#include "FrameTiming.h"
#include "ProgressBar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// The exit statuses of run and main. 0 means written. 1 means a failure at run time. 2 means the
// command line or its frames were refused before any conversion began.
constexpr int kExitWritten = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSkipped = 3; // written, but without some of the frames

// The name column is as wide as the longest known codec, installed or not. Only installed codecs
// are printed.
void listCodecs()
{
    int nameWidth = 0;
    for (const CodecInfo &codec : KnownCodecs())
        nameWidth = std::max(nameWidth, static_cast<int>(std::strlen(codec.name)));
    for (const CodecInfo &codec : KnownCodecs()) {
        if (!IsCodecInstalled(codec))
            continue;
        // The fifth, zero byte ends the string. The four-character code is unpacked from its
        // lowest byte upwards.
        char fourcc[5] = {};
        for (int i = 0; i < 4; ++i)
            fourcc[i] = static_cast<char>(codec.fourcc >> (8 * i));
        std::printf("%-*s \"%s\"  %s\n", nameWidth, codec.name, fourcc, codec.description);
    }
}

// "1 frame", "2 frames".
std::string frameCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " frame" : " frames"); }

int usageFailure(const std::string &error)
{
    std::fprintf(stderr, "bitreel-cli: %s\nTry 'bitreel-cli --help'.\n", error.c_str());
    return kExitUsage;
}

// The keyframe interval is copied only when it is not zero, so a zero leaves the default in the
// settings.
CompressionSettings compressionSettings(const CliOptions &options)
{
    CompressionSettings settings{options.codec};
    settings.quality = options.quality;
    if (options.keyFrameEvery)
        settings.keyFrameEvery = options.keyFrameEvery;
    return settings;
}

// Each picture's duration (its list line's, else --hold's) as frames of the
// rate given, or of one chosen to fit them, or spread over the sound they
// fit (--fit-audio); "" or why they cannot be kept.
std::string holdFrames(const CliOptions &options, std::vector<std::optional<std::uint32_t>> durations,
                       const std::optional<SoundLength> &fitted, ConversionRequest &request)
{
    // The durations are taken by value, so filling in --hold here leaves the caller's list as it
    // was. A picture whose list line gives no time takes --hold, which may itself be none.
    bool timed = false;
    for (std::optional<std::uint32_t> &duration : durations) {
        if (!duration)
            duration = options.hold;
        timed = timed || duration.has_value();
    }
    // With no time for any picture and no sound to fit, the request keeps the rate or period that
    // run set, and gets no holds.
    if (!timed && !fitted)
        return {};
    std::optional<FrameRate> given;
    // A frame period in milliseconds becomes the rate 1000/period, so 40 gives 1000/40, which is
    // 25 frames a second.
    if (options.rateGiven)
        given = options.framePeriod ? FrameRate{1000, static_cast<std::uint32_t>(*options.framePeriod)}
                                    : options.rate;
    FrameTiming timing = fitted ? FitFramesToSound(durations, *fitted, options.audio, given.value_or(kFittingRate))
                                : TimeFrames(durations, request.frames, given);
    if (!timing.error.empty())
        return timing.error;
    request.holds = std::move(timing.holds);
    // A given rate or period stays as run set it. Otherwise the rate chosen to fit the durations,
    // or the fitting rate of 25/1, replaces it.
    if (!options.rateGiven)
        request.exactRate = timing.rate;
    return {};
}

int run(int argc, char **argv)
{
    // The program name is left out.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.options)
        return usageFailure(parsed.error);
    const CliOptions &options = *parsed.options;
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitWritten;
    }
    if (options.version) {
        std::printf("bitreel-cli %s\n", BITREEL_VERSION);
        return kExitWritten;
    }
    if (options.listCodecs) {
        listCodecs();
        return kExitWritten;
    }

    // Standard input is read only for a list named "-".
    ExpandedFrames expanded = ExpandFrameSources(options.frameSources, std::cin);
    if (!expanded.error.empty())
        return usageFailure(expanded.error);
    if (expanded.frames.empty()) // standard input or a list file named none
        return usageFailure("no frames given");
    ConversionRequest request;
    request.frames = std::move(expanded.frames);
    // A period and an exact rate exclude each other here. holdFrames may later put a chosen rate
    // in exactRate.
    if (options.framePeriod)
        request.framePeriod = *options.framePeriod;
    else
        request.exactRate = options.rate;
    std::optional<SoundLength> fitted;
    // The sound is measured before holdFrames, which needs its length to spread the pictures. A
    // sound that cannot be measured exits with 1, not 2.
    if (options.fitAudio) {
        std::string why;
        fitted = MeasureSound(options.audio, why);
        if (!fitted) {
            std::fprintf(stderr, "bitreel-cli: %s; nothing was written\n", why.c_str());
            return kExitFailed;
        }
    }
    if (const std::string problem = holdFrames(options, expanded.durations, fitted, request); !problem.empty())
        return usageFailure(problem);
    request.size = options.size;
    request.output = options.output;
    request.audio = options.audio;
    if (!options.codec->storesFramesUnchanged())
        request.compression = compressionSettings(options);
    // The dry run comes after every check, before any output is opened. What it returns is the
    // exit status.
    if (options.dryRun)
        return PrintDryRun(request);

    ConversionObserver observer;
    // The bar is drawn only when standard error is a terminal and --quiet is not given, so
    // redirected logs get no carriage returns.
    const bool showProgress = !options.quiet && isatty(STDERR_FILENO);
    if (showProgress)
        observer.progress = ProgressBar();
    // What is said while the bar is drawn, and after it, starts on a line of
    // its own: the bar's line is cleared first.
    const char *const lineStart = showProgress ? "\r\33[K" : "";
    // Each message goes to standard error, so standard output keeps only the final summary.
    observer.skipped = [lineStart](const std::string &frame, const std::string &reason) {
        std::fprintf(stderr, "%sbitreel-cli: warning: skipped %s: %s\n", lineStart, frame.c_str(), reason.c_str());
    };
    observer.converted = [lineStart](const std::string &frame, const std::string &how) {
        std::fprintf(stderr, "%sbitreel-cli: warning: %s is %s\n", lineStart, frame.c_str(), how.c_str());
    };
    observer.noted = [lineStart](const std::string &frame, const std::string &note) {
        std::fprintf(stderr, "%sbitreel-cli: note: %s: %s\n", lineStart, frame.c_str(), note.c_str());
    };
    observer.notice = [lineStart](const std::string &text) {
        std::fprintf(stderr, "%sbitreel-cli: note: %s\n", lineStart, text.c_str());
    };

    const ConversionResult result = RunConversion(request, observer);
    // Every failure leaves the output as it was.
    const std::string nothingWritten = "nothing was written; " + options.output +
                                       (result.outputExisted ? " is unchanged" : " was not created");
    using Status = ConversionResult::Status;
    switch (result.status) {
    case Status::CannotCreate:
    case Status::OutputIsFrame:
        std::fprintf(stderr, "%sbitreel-cli: %s; %s\n", lineStart, result.error.c_str(), nothingWritten.c_str());
        return kExitFailed;
    case Status::WriteFailed:
        std::fprintf(stderr, "%sbitreel-cli: writing %s failed after %s: %s; %s\n", lineStart, options.output.c_str(),
                     frameCount(result.written).c_str(), result.error.c_str(), nothingWritten.c_str());
        return kExitFailed;
    case Status::NoFrames:
        std::fprintf(stderr, "%sbitreel-cli: none of the frames could be loaded; %s\n", lineStart,
                     nothingWritten.c_str());
        return kExitFailed;
    case Status::Cancelled: // only a chooser cancels, and bitreel-cli shows none
        std::fprintf(stderr, "%sbitreel-cli: cancelled; %s\n", lineStart, nothingWritten.c_str());
        return kExitFailed;
    case Status::Written:
        break;
    }
    // The summary goes to standard output even when frames were skipped. The count of skipped
    // frames goes to standard error.
    if (!options.quiet)
        std::printf("wrote %s to %s (%zu skipped)\n", frameCount(result.written).c_str(), options.output.c_str(),
                    result.skipped);
    if (result.skipped == 0)
        return kExitWritten;
    std::fprintf(stderr, "bitreel-cli: %zu of %zu frames were skipped\n", result.skipped,
                 result.written + result.skipped);
    // Written, but with some frames skipped, the exit status is 3.
    return kExitSkipped;
}

} // namespace

// What escapes the run (memory running out, above all) ends it with the
// general failure. An output still being written keeps its old contents.
int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "bitreel-cli: out of memory\n");
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bitreel-cli: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "bitreel-cli: unexpected failure\n");
    }
    return kExitFailed;
}
