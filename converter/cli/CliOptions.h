// SPDX-License-Identifier: MIT
// The command line of bitreel-cli.
#pragma once

#include "Conversion.h"
#include "Codecs.h"
#include "FrameSources.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct CliOptions {
    FrameRate rate;                         // --fps N is N/1, --rate N/D as given; 1/1 unless told
    std::optional<std::int32_t> framePeriod; // --period: whole milliseconds a frame, in place of `rate`
    bool rateGiven = false;                 // by --fps, --rate or --period
    std::optional<std::uint32_t> hold;      // --hold: milliseconds each picture stays
    std::optional<RequestedSize> size;      // --size, with --crop
    bool dryRun = false;
    const CodecInfo *codec = nullptr;       // "dib" unless --codec
    std::optional<std::uint32_t> quality;   // 0 to kHighestQuality; none: the codec's default
    std::uint32_t keyFrameEvery = 0;        // 0: the codec's default
    std::string output;                     // "qvd1.avi" for dib, "qvd.avi" else, unless --output
    std::string audio;                      // --audio: the sound file, or ""
    bool fitAudio = false;                  // --fit-audio: the pictures last as long as the sound
    bool quiet = false;
    bool listCodecs = false;
    bool help = false;
    bool version = false;
    std::vector<FrameSource> frameSources;  // in the order given
};

struct ParsedCommandLine {
    std::optional<CliOptions> options; // none: a usage error, told by `error`
    std::string error;
};

// Reads the arguments (without the program name). What the FRAME arguments
// stand for is left to ExpandFrameSources.
ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments);

// The --help text.
std::string UsageText();
