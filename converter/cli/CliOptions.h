// SPDX-License-Identifier: MIT
// The command line of bitreel-cli.
#pragma once

#include "Conversion.h"
#include "Codecs.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct CliOptions {
    int framesPerSecond = 1;
    std::optional<FrameRate> exactRate;     // --rate, in place of framesPerSecond
    const CodecInfo *codec = nullptr;       // "dib" unless --codec
    std::optional<std::uint32_t> quality;   // 0 to kHighestQuality; none: the codec's default
    std::uint32_t keyFrameEvery = 0;        // 0: the codec's default
    std::string output;                     // "qvd1.avi" for dib, "qvd.avi" else, unless --output
    bool quiet = false;
    bool listCodecs = false;
    bool help = false;
    std::vector<std::string> frames;
};

struct ParsedCommandLine {
    std::optional<CliOptions> options; // none: a usage error, told by `error`
    std::string error;
};

// Reads the arguments (without the program name). A FRAME of "-" reads frame
// paths from `input`, one a line.
ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments, std::istream &input);

// The --help text.
std::string UsageText();
