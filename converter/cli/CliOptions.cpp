// SPDX-License-Identifier: MIT
#include "CliOptions.h"

#include "FrontEndRules.h"

#include <charconv>
#include <string>

namespace {

// A whole decimal number within [low, high], or nothing.
std::optional<long> parseInteger(const std::string &text, long low, long high)
{
    long value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

ParsedCommandLine usageError(std::string message) { return {std::nullopt, std::move(message)}; }

constexpr long kMaxRateTerm = 1000000;
constexpr long kMaxFramesPerSecond = 1000;

// "N" or "N/D" with whole N and D from 1 to kMaxRateTerm, at most
// kMaxFramesPerSecond frames per second; or nothing.
std::optional<FrameRate> parseRate(const std::string &text)
{
    const std::size_t slash = text.find('/');
    const std::optional<long> rate = parseInteger(text.substr(0, slash), 1, kMaxRateTerm);
    const std::optional<long> scale =
        slash == std::string::npos ? std::optional<long>(1) : parseInteger(text.substr(slash + 1), 1, kMaxRateTerm);
    if (!rate || !scale || *rate > *scale * kMaxFramesPerSecond)
        return std::nullopt;
    return FrameRate{static_cast<std::uint32_t>(*rate), static_cast<std::uint32_t>(*scale)};
}

// The complaint about a numeric option's value outside [low, high].
ParsedCommandLine notInRange(const std::string &option, long low, long high, const std::string &value)
{
    return usageError(option + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                      ", not \"" + value + "\"");
}

} // namespace

std::string UsageText()
{
    return "Usage: bitreel-cli [--fps N | --rate N[/D]] [--codec NAME] [--quality Q]\n"
           "                   [--keyframe K] [--output FILE] [--quiet] [--] FRAME...\n"
           "       bitreel-cli --list-codecs\n"
           "\n"
           "Turns picture files into the frames of one AVI video, in the order given.\n"
           "\n"
           "  FRAME          a picture file: BMP, PNG, JPEG, TIFF, WebP, GIF (its first\n"
           "                 frame only), TGA or PBM/PGM/PPM, told by its content, not its\n"
           "                 name; \"-\" reads file paths from standard input, one a line\n"
           "                 (blank lines are ignored)\n"
           "  --             ends the options: every argument after it is a FRAME file name\n"
           "  --fps N        frames per second, 1 to 1000 (default 1); each frame lasts\n"
           "                 1000 / N milliseconds, rounded down, as in the window\n"
           "                 (30 gives 33 ms, about 30.3 frames per second)\n"
           "  --rate N[/D]   exactly N / D frames per second, stored as given: 30000/1001\n"
           "                 for NTSC video, 25 or 25/1 for PAL; N and D from 1 to 1000000,\n"
           "                 at most 1000 frames per second; not together with --fps;\n"
           "                 divx takes N at most 65535 once N / D is in lowest terms,\n"
           "                 and at least 1/3600 frames per second\n"
           "  --codec NAME   dib (uncompressed, the default), divx, mjpg, ffv1 or h264, in\n"
           "                 any letter case; --list-codecs shows which this build can write\n"
           "  --quality Q    0 (smallest) to 100 (best) for codecs that use it\n"
           "                 (default: the codec's own); h264 stops short of lossless\n"
           "  --keyframe K   a key frame at least every K frames (default: the codec's own)\n"
           "  --output FILE  the AVI file to write (default qvd1.avi for dib, qvd.avi for\n"
           "                 the others), created or replaced; a link is followed\n"
           "  --quiet        no progress bar and no summary\n"
           "  --list-codecs  one codec a line: name, FourCC, description\n"
           "  --help         this text\n"
           "\n"
           "A frame that cannot be loaded as a picture is skipped with a warning. The\n"
           "first frame that loads fixes the picture size; a later frame of another size\n"
           "is scaled to fit, centred on black, with a warning. Without a codec the first\n"
           "frame also fixes the pixel format, and later frames are stored in it; a\n"
           "codec takes every frame in full colour.\n"
           "\n"
           "The output takes its name only when it is complete: until then, and when\n"
           "the run fails or is interrupted, whatever was there stays as it was. A\n"
           "replaced file keeps its mode, and its owner and group where allowed (root\n"
           "keeps both). The new file is a new file: other hard links to the old one\n"
           "keep the old video.\n"
           "\n"
           "Exit status:\n"
           "  0  the file was written with every frame\n"
           "  1  nothing was written (the output could not be created or written, a full\n"
           "     disk included, or no frame could be loaded); the output is unchanged\n"
           "  2  usage error (bad --fps or --rate, unknown codec, no frames, ...); nothing\n"
           "     was written\n"
           "  3  the file was written, but some frames were skipped (counted on stderr)\n";
}

ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments, std::istream &input)
{
    CliOptions options;
    options.codec = FindCodecByName("dib");
    bool outputGiven = false;
    bool fpsGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (optionsEnded) {
            options.frames.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const bool takesValue = argument == "--fps" || argument == "--rate" || argument == "--codec" || argument == "--quality" ||
                                argument == "--keyframe" || argument == "--output";
        if (takesValue && i + 1 >= arguments.size())
            return usageError(argument + " needs a value");
        const std::string value = takesValue ? arguments[++i] : std::string();

        if (argument == "--help") {
            options.help = true;
        } else if (argument == "--list-codecs") {
            options.listCodecs = true;
        } else if (argument == "--quiet") {
            options.quiet = true;
        } else if (argument == "--fps") {
            const std::optional<long> fps = parseInteger(value, kLowestFrameRate, kHighestFrameRate);
            if (!fps)
                return notInRange(argument, kLowestFrameRate, kHighestFrameRate, value);
            options.framesPerSecond = static_cast<int>(*fps);
            fpsGiven = true;
        } else if (argument == "--rate") {
            options.exactRate = parseRate(value);
            if (!options.exactRate)
                return usageError("--rate takes N or N/D, whole numbers from 1 to " + std::to_string(kMaxRateTerm) +
                                  ", at most " + std::to_string(kMaxFramesPerSecond) + " frames per second, not \"" +
                                  value + "\"");
        } else if (argument == "--codec") {
            options.codec = FindCodecByName(value);
            if (!options.codec)
                return usageError("unknown codec \"" + value + "\" (see --list-codecs)");
            if (!IsCodecInstalled(*options.codec))
                return usageError("codec \"" + value + "\" is not available in this build's FFmpeg");
        } else if (argument == "--quality") {
            const std::optional<long> quality = parseInteger(value, 0, 100);
            if (!quality)
                return notInRange(argument, 0, 100, value);
            options.quality = QualityOfPercent(*quality);
        } else if (argument == "--keyframe") {
            const std::optional<long> every = parseInteger(value, 1, 100000);
            if (!every)
                return notInRange(argument, 1, 100000, value);
            options.keyFrameEvery = static_cast<std::uint32_t>(*every);
        } else if (argument == "--output") {
            if (value.empty())
                return usageError("--output needs a file name");
            options.output = value;
            outputGiven = true;
        } else if (argument == "-") {
            for (std::string line; std::getline(input, line);) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                // Blank lines separate nothing and name no frame.
                if (line.find_first_not_of(" \t") != std::string::npos)
                    options.frames.push_back(line);
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usageError("unknown option \"" + argument + "\"");
        } else {
            options.frames.push_back(argument);
        }
    }
    if (fpsGiven && options.exactRate)
        return usageError("--fps and --rate cannot both be given");
    // Told before anything is written: the encoder would refuse the rate
    // when it opens, or only at the frame that goes beyond it.
    if (options.exactRate) {
        const std::string problem = FrameRateProblem(*options.codec, options.exactRate->rate, options.exactRate->scale);
        if (!problem.empty())
            return usageError("--rate: " + problem);
    }
    if (!outputGiven)
        options.output = options.codec->storesFramesUnchanged() ? kPlainOutputName : kCompressedOutputName;
    if (!options.help && !options.listCodecs && options.frames.empty())
        return usageError("no frames given");
    return {std::move(options), {}};
}
