// SPDX-License-Identifier: MIT
#include "CliOptions.h"

#include "Containers.h"
#include "FrameTiming.h"
#include "FrontEndRules.h"

#include <charconv>
#include <string>
#include <utility>

namespace {

// A whole decimal number within [low, high], or nothing.
std::optional<long> parseInteger(const std::string &text, long low, long high)
{
    // std::from_chars accepts no leading whitespace or '+', and reports overflow as an error, so
    // "+5", " 5" and a value beyond long all fail. A minus sign parses, but the range test rejects
    // it whenever low is 0 or more. "007" reads as 7.
    long value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The stop != end test rejects trailing text: for "25x", from_chars stops at 'x', so the
    // result is nothing rather than 25. The empty test is kept explicit, so an empty string never
    // reaches the range check.
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// The shared form of every failure: no options, plus the message that the caller prints.
ParsedCommandLine usageError(std::string message) { return {std::nullopt, std::move(message)}; }

// The bound on each term of --rate N/D, and so also on the --period milliseconds.
constexpr long kMaxRateTerm = 1000000;
// Bounds --fps directly, and bounds --rate through N <= D * kMaxFramesPerSecond. The largest
// product, 1000000 * 1000, fits in a 32-bit long.
constexpr long kMaxFramesPerSecond = 1000;
// In milliseconds: the stream stores 1000 / period frames per second, with
// the period as a --rate term.
constexpr long kLongestFramePeriod = kMaxRateTerm;

// "N" or "N/D" with whole N and D from 1 to kMaxRateTerm, at most
// kMaxFramesPerSecond frames per second; or nothing.
std::optional<FrameRate> parseRate(const std::string &text)
{
    // substr(0, npos) is the whole text, so "25" parses as 25 over a scale of 1. With more than
    // one slash, as in "1/2/3", the denominator "2/3" fails to parse. An empty denominator, as in
    // "25/", fails in the same way.
    const std::size_t slash = text.find('/');
    const std::optional<long> rate = parseInteger(text.substr(0, slash), 1, kMaxRateTerm);
    const std::optional<long> scale =
        slash == std::string::npos ? std::optional<long>(1) : parseInteger(text.substr(slash + 1), 1, kMaxRateTerm);
    // Compares by multiplying, not dividing, so no fraction is rounded. "30000/1001" passes
    // because 30000 <= 1001000, and "2001/2" fails because 2001 > 2000.
    if (!rate || !scale || *rate > *scale * kMaxFramesPerSecond)
        return std::nullopt;
    return FrameRate{static_cast<std::uint32_t>(*rate), static_cast<std::uint32_t>(*scale)};
}

// "WxH", "W" or "xH" with sides from 1 to the largest picture side; or
// nothing. A missing side is 0.
std::optional<RequestedSize> parseSize(const std::string &text)
{
    // Only the first x or X splits the text. "1920x1080" gives 1920 and 1080, "1280" gives 1280
    // and 0, and "x720" gives 0 and 720.
    const std::size_t x = text.find_first_of("xX");
    const std::string width = text.substr(0, x);
    const std::string height = x == std::string::npos ? "" : text.substr(x + 1);
    const long largest = RequestedSize::kLargestSide;
    const std::optional<long> w = width.empty() ? std::optional<long>(0) : parseInteger(width, 1, largest);
    const std::optional<long> h = height.empty() ? std::optional<long>(0) : parseInteger(height, 1, largest);
    // Rejects "x" (both sides 0) and "1280x" (an x with nothing after it). A plain "1280" passes,
    // because no x was found.
    if (!w || !h || (*w == 0 && *h == 0) || (x != std::string::npos && height.empty()))
        return std::nullopt;
    // Crop starts as false here. ParseCommandLine sets it only after every argument is read, so
    // --crop may come before or after --size.
    return RequestedSize{static_cast<int>(*w), static_cast<int>(*h), false};
}

// The complaint about a numeric option's value outside [low, high].
ParsedCommandLine notInRange(const std::string &option, long low, long high, const std::string &value)
{
    // For example: --fps takes a whole number from 1 to 1000, not "0".
    return usageError(option + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                      ", not \"" + value + "\"");
}

// Why bitreel-cli cannot write `output` with `codec`, or "": its extension
// names the kind of file, which must hold the codec.
std::string outputProblem(const std::string &output, const CodecInfo &codec)
{
    // With no container known for the name, the message lists the extension of each known
    // container, joined as ".ext1, .ext2".
    const ContainerInfo *container = FindContainerForOutput(output);
    if (!container) {
        std::string extensions;
        for (const ContainerInfo &known : KnownContainers())
            extensions += (extensions.empty() ? "." : ", .") + std::string(known.extension);
        return "the output " + output + " must end in " + extensions + " (the kind of video it is)";
    }
    // The container's own complaint gets the hint to pick another codec appended.
    if (const std::string problem = ContainerCodecProblem(*container, codec); !problem.empty())
        return problem + ": choose one of them with --codec";
    return {};
}

} // namespace

std::string UsageText()
{
    // The fps, rate and period limits in this text repeat kMaxFramesPerSecond and kMaxRateTerm as
    // literals. Changing one of those constants means changing this text as well.
    return "Usage: bitreel-cli [--fps N | --rate N[/D] | --period MS] [--hold SECONDS]\n"
           "                   [--size WxH [--crop]] [--codec NAME] [--quality Q]\n"
           "                   [--keyframe K] [--audio FILE [--fit-audio]] [-o FILE]\n"
           "                   [--quiet] [--dry-run] [--list FILE] [--] FRAME...\n"
           "       bitreel-cli --list-codecs\n"
           "\n"
           "Turns pictures into the frames of one video, in the order given: an AVI,\n"
           "MP4 or Matroska file, as the output's name ends.\n"
           "\n"
           "  FRAME          a picture file: BMP, PNG, JPEG, TIFF, WebP, GIF (its first\n"
           "                 frame only), TGA or PBM/PGM/PPM/PAM, told by its content, not\n"
           "                 its name;\n"
           "                 or a folder: its pictures in natural order (img2 before\n"
           "                 img10, letter case aside), which are the files named *.bmp,\n"
           "                 *.dib, *.png, *.jpg, *.jpeg, *.jpe, *.jfif, *.tif, *.tiff,\n"
           "                 *.webp, *.gif, *.tga, *.pbm, *.pgm, *.ppm, *.pnm or *.pam in\n"
           "                 any letter case, not hidden ones (.name) nor subfolders;\n"
           "                 or a pattern in quotes ('shots/*.png', with * ? [...] as in\n"
           "                 the shell): its matches in the same natural order, a matching\n"
           "                 folder giving its pictures;\n"
           "                 or \"-\", the same as --list -\n"
           "  --list FILE    the frames named in FILE (\"-\": standard input), one path a\n"
           "                 line, in that order, as they are (no folders or patterns);\n"
           "                 relative paths are from the current folder, blank lines are\n"
           "                 ignored; a tab and seconds after a path (\"beach.jpg<TAB>4\")\n"
           "                 give that picture its own duration, in place of --hold (a\n"
           "                 path that holds a tab needs one)\n"
           "  --             ends the options: every argument after it is a FRAME, and\n"
           "                 \"-\" there is a file of that name\n"
           "  --fps N        exactly N frames per second, 1 to 1000 (default 1): with\n"
           "                 --fps 24, 120 frames last 5 seconds\n"
           "  --rate N[/D]   exactly N / D frames per second, stored as given: 30000/1001\n"
           "                 for NTSC video, 25 or 25/1 for PAL; N and D from 1 to 1000000,\n"
           "                 at most 1000 frames per second; divx takes N at most 65535\n"
           "                 once N / D is in lowest terms, and at least 1/3600 frames per\n"
           "                 second\n"
           "  --period MS    each frame lasts MS whole milliseconds, 1 to 1000000, as in\n"
           "                 the window, which stores its rates that way: its 30 frames\n"
           "                 per second are --period 33 (1000/33, about 30.3 frames per\n"
           "                 second, so 120 frames last 3.96 seconds); for files like the\n"
           "                 window's. Only one of --fps, --rate and --period is taken.\n"
           "  --hold SECONDS\n"
           "                 every picture stays that long (2, 2.5, 0.04; at most a day),\n"
           "                 stored once and repeated by empty frames of 24 bytes each:\n"
           "                 with a rate, each duration must be whole frames of it (--fps\n"
           "                 25 takes 0.04 s steps); without one, the slowest rate of at\n"
           "                 least 1 frame a second that makes every duration whole frames\n"
           "                 is chosen (2 and 0.5 s give 2 frames a second)\n"
           "  --size WxH     every picture scaled to fit W x H pixels, keeping its\n"
           "                 proportions, centred on black; W alone or xH alone takes the\n"
           "                 other side from the first picture's proportions; 1 to 16384\n"
           "  --crop         with --size: every picture fills the size instead, scaled to\n"
           "                 cover it, its middle kept and what sticks out cut off\n"
           "  --codec NAME   dib (uncompressed, the default), divx, mjpg, ffv1, h264 or\n"
           "                 h264-lossless, in any letter case; --list-codecs shows which\n"
           "                 this build can write; MP4 and Matroska files need one (see\n"
           "                 below)\n"
           "  --quality Q    0 (smallest) to 100 (best) for codecs that use it\n"
           "                 (default: the codec's own); h264 stops short of lossless,\n"
           "                 which h264-lossless gives in the High 4:4:4 Predictive\n"
           "                 profile that many players and devices cannot play.\n"
           "                 Without it, mjpg stores JPEG frames of the video's size as\n"
           "                 they are (baseline or extended, 4:2:0 or 4:2:2, upright):\n"
           "                 nothing is lost, encoded or even decoded, only checked to\n"
           "                 its end; with it, every frame is encoded\n"
           "  --keyframe K   a key frame at least every K stored pictures (a held picture\n"
           "                 is stored once; default: the codec's own)\n"
           "  --audio FILE   a sound track from FILE, any sound FFmpeg decodes (WAV, FLAC,\n"
           "                 MP3, AAC, Ogg, a video's sound...): 16-bit PCM in .avi, AAC\n"
           "                 in .mp4, FLAC in .mkv. It lasts as long as the video:\n"
           "                 longer sound is cut, with a note; shorter sound ends early\n"
           "  --fit-audio    with --audio: the pictures last as long as the sound, each\n"
           "                 its share in proportion to its duration (--hold's or its\n"
           "                 list line's; equal shares without them) and at least a\n"
           "                 frame, at the rate given or else 25 frames a second; the\n"
           "                 video ends within a frame after the sound. A picture that\n"
           "                 is skipped takes its share with it, and the sound is cut\n"
           "                 to the shorter video\n"
           "  --output FILE  the video to write (default qvd1.avi for dib, qvd.avi for\n"
           "                 the others), created or replaced; a link is followed. Its\n"
           "                 name ends in .avi, .mp4 or .mkv, in any letter case\n"
           "  -o FILE        the same as --output FILE\n"
           "  --quiet        no progress bar and no summary\n"
           "  --dry-run      writes nothing: prints the stream and, frame by frame, the\n"
           "                 picture's size and depth and what happens to it (stored as it\n"
           "                 is, scaled, centred on black, cut, converted, held, or\n"
           "                 skipped and why), and exits as the run would\n"
           "  --list-codecs  one codec a line: name, FourCC, description\n"
           "  --help         this text\n"
           "  --version      the version number\n"
           "\n"
           "On a terminal a progress bar shows the frames done and the time left.\n"
           "\n"
           "The output's name chooses the kind of file, and each kind holds some codecs:\n"
           "  .avi  every codec, PCM sound; what the window writes\n"
           "  .mp4  h264 or divx, AAC sound; the index comes first, so that a browser\n"
           "        starts playing before the whole file has arrived\n"
           "  .mkv  h264, h264-lossless, divx, mjpg or ffv1, FLAC sound (Matroska)\n"
           "Another ending, or a codec the kind of file does not hold, is a usage error.\n"
           "\n"
           "A frame that cannot be loaded as a picture is skipped with a warning, and\n"
           "its duration with it. Without --size the first frame that loads fixes the\n"
           "picture size; a later frame of another size is scaled to fit, centred on\n"
           "black, with a warning. h264 frames larger than 4096 pixels a side, which\n"
           "most players cannot play, get a note unless --size was given. Without a\n"
           "codec the first frame also fixes the pixel format, and later frames are\n"
           "stored in it; a codec takes every frame as it was decoded and converts it\n"
           "once, straight into its own pictures.\n"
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
           "  2  usage error (bad --fps or --rate, unknown codec, an output that is no\n"
           "     .avi, .mp4 or .mkv or cannot hold the codec, no frames, a folder without\n"
           "     pictures, a pattern that matches nothing, a list that cannot be read,\n"
           "     ...); nothing was written\n"
           "  3  the file was written, but some frames were skipped (counted on stderr)\n"
           "\n"
           "Examples:\n"
           "  bitreel-cli --fps 24 --codec h264 -o lapse.avi DCIM\n"
           "      a time-lapse of a camera's folder: IMG_9.JPG before IMG_10.JPG\n"
           "  bitreel-cli --fps 24 --codec h264 -o lapse.mp4 DCIM\n"
           "      the same for a web page or a phone\n"
           "  bitreel-cli --fps 1 --codec h264 --audio song.mp3 -o holiday.mp4 photos\n"
           "      a slideshow with music, a picture a second; the music stops with it\n"
           "  bitreel-cli --fit-audio --codec h264 --audio song.mp3 -o holiday.mp4 photos\n"
           "      the photos share the song's length, and the song plays to its end\n"
           "  bitreel-cli --fps 25 --codec ffv1 -o render.mkv 'render/f*.png'\n"
           "      a lossless render sequence in Matroska\n"
           "  bitreel-cli --fps 25 -o render.avi 'render/f*.png'\n"
           "      a render sequence: f2.png before f10.png\n"
           "  ls -tr shots/*.png | bitreel-cli --list - -o shots.avi\n"
           "      screenshots, oldest first: a list keeps its own order\n"
           "  bitreel-cli --rate 30000/1001 -o ntsc.avi frames\n"
           "      NTSC's exact 29.97 frames per second\n"
           "  bitreel-cli --period 33 -o window.avi frames\n"
           "      the timing of the window's 30 frames per second\n"
           "  bitreel-cli --hold 4 --size 1920x1080 --codec h264 -o holiday.avi Photos\n"
           "      a slideshow: each photo 4 seconds, fitted into full HD on black\n"
           "  printf 'title.png\\t6\\nbeach.jpg\\t2.5\\n' | bitreel-cli --list - -o show.avi\n"
           "      each picture as long as its line says\n"
           "  bitreel-cli --size 1280x720 --crop --fps 24 --codec h264 -o lapse.avi DCIM\n"
           "      4:3 camera photos cut to fill 16:9\n"
           "  bitreel-cli --dry-run --hold 3 --size 1280 Photos\n"
           "      what would happen to each photo, without writing anything\n";
}

ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments)
{
    CliOptions options;
    // A codec is set before any argument is read, because the checks after the loop dereference
    // options.codec. A later --codec replaces it.
    options.codec = FindCodecByName("dib");
    bool outputGiven = false;
    // Records which of --fps, --rate or --period appeared, for the conflict check and for
    // prefixing the rate problem message.
    std::string rateOption; // the option that set the rate, if any
    bool optionsEnded = false;
    bool crop = false;
    // A single pass in argument order. Checks that relate options, such as --crop with --size,
    // wait until after the loop so that the order of options does not matter.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // After "--", every argument is a frame path, even "-" or one that looks like an option.
        if (optionsEnded) {
            options.frameSources.push_back({FrameSource::Kind::Path, argument});
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The value is always the next argument, even one that starts with a dash. "--fps -3"
        // takes "-3" and fails the range test, and "-o --quiet" names the output "--quiet".
        const bool takesValue = argument == "--fps" || argument == "--rate" || argument == "--period" ||
                                argument == "--codec" || argument == "--quality" || argument == "--keyframe" ||
                                argument == "--output" || argument == "-o" || argument == "--list" ||
                                argument == "--hold" || argument == "--size" || argument == "--audio";
        // An option that needs a value but comes last is a usage error, not an out-of-bounds read.
        if (takesValue && i + 1 >= arguments.size())
            return usageError(argument + " needs a value");
        // Moves the loop past the value, so the value is never read as an option or a frame.
        const std::string value = takesValue ? arguments[++i] : std::string();

        // Repeating the same rate option is allowed, and the last one wins: "--fps 24 --fps 30"
        // gives 30. Mixing two different ones, as in "--fps 24 --period 40", fails here before
        // either value is parsed.
        const bool setsRate = argument == "--fps" || argument == "--rate" || argument == "--period";
        if (setsRate && !rateOption.empty() && rateOption != argument)
            return usageError(rateOption + " and " + argument + " cannot both be given");
        if (setsRate)
            rateOption = argument;

        if (argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--list-codecs") {
            options.listCodecs = true;
        } else if (argument == "--quiet") {
            options.quiet = true;
        } else if (argument == "--dry-run") {
            options.dryRun = true;
        } else if (argument == "--crop") {
            crop = true;
        } else if (argument == "--fit-audio") {
            options.fitAudio = true;
        } else if (argument == "--hold") {
            // The header comment says hold is in milliseconds. The limits quoted in the message
            // depend on ParseSeconds.
            options.hold = ParseSeconds(value);
            if (!options.hold)
                return usageError("--hold takes seconds, more than 0 and at most a day, with at most three "
                                  "decimals (2, 2.5, 0.04), not \"" + value + "\"");
        } else if (argument == "--size") {
            options.size = parseSize(value);
            if (!options.size)
                return usageError("--size takes WxH, W or xH, whole numbers from 1 to " +
                                  std::to_string(RequestedSize::kLargestSide) + ", not \"" + value + "\"");
        } else if (argument == "--fps") {
            const std::optional<long> fps = parseInteger(value, 1, kMaxFramesPerSecond);
            if (!fps)
                return notInRange(argument, 1, kMaxFramesPerSecond, value);
            // --fps N is stored as the exact rate N/1.
            options.rate = {static_cast<std::uint32_t>(*fps), 1};
        } else if (argument == "--rate") {
            const std::optional<FrameRate> rate = parseRate(value);
            if (!rate)
                return usageError("--rate takes N or N/D, whole numbers from 1 to " + std::to_string(kMaxRateTerm) +
                                  ", at most " + std::to_string(kMaxFramesPerSecond) + " frames per second, not \"" +
                                  value + "\"");
            // N and D are stored as given, not reduced: 50/2 stays 50/2.
            options.rate = *rate;
        } else if (argument == "--period") {
            const std::optional<long> period = parseInteger(value, 1, kLongestFramePeriod);
            if (!period)
                return notInRange(argument, 1, kLongestFramePeriod, value);
            // Stored apart from rate, which keeps its default. The check after the loop turns the
            // period into 1000/period.
            options.framePeriod = static_cast<std::int32_t>(*period);
        } else if (argument == "--codec") {
            options.codec = FindCodecByName(value);
            // An unknown name ends parsing with a message. It never leaves codec null past this
            // point.
            if (!options.codec)
                return usageError("unknown codec \"" + value + "\" (see --list-codecs)");
            // A codec can be known by name but missing from the linked FFmpeg, and this check
            // rejects that case.
            if (!IsCodecInstalled(*options.codec))
                return usageError("codec \"" + value + "\" is not available in this build's FFmpeg");
        } else if (argument == "--quality") {
            const std::optional<long> quality = parseInteger(value, 0, 100);
            if (!quality)
                return notInRange(argument, 0, 100, value);
            options.quality = QualityOfPercent(*quality);
        } else if (argument == "--keyframe") {
            // The upper bound of 100000 on --keyframe appears only here.
            const std::optional<long> every = parseInteger(value, 1, 100000);
            if (!every)
                return notInRange(argument, 1, 100000, value);
            options.keyFrameEvery = static_cast<std::uint32_t>(*every);
        } else if (argument == "--output" || argument == "-o") {
            // Catches an explicitly empty name, such as -o "", which is present as an argument but
            // names no file.
            if (value.empty())
                return usageError(argument + " needs a file name");
            options.output = value;
            outputGiven = true;
        } else if (argument == "--audio") {
            if (value.empty())
                return usageError("--audio needs a file name");
            options.audio = value;
        } else if (argument == "--list" || argument == "-") {
            // "-" alone takes no value, and the argument itself becomes the list name, which
            // FrameCollector::addList reads as standard input. "--list -" ends up the same way.
            options.frameSources.push_back({FrameSource::Kind::List, argument == "-" ? argument : value});
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usageError("unknown option \"" + argument + "\"");
        } else {
            options.frameSources.push_back({FrameSource::Kind::Path, argument});
        }
    }
    // Told before anything is written: the encoder would refuse the rate
    // when it opens, or only at the frame that goes beyond it.
    // (The default, 1/1, is a rate every codec stores.)
    if (!rateOption.empty()) {
        // With --period 33, the checked rate is 1000/33. This mirrors rateOf in DryRun.cpp. The
        // default 1/1 is never checked, because rateOption is empty then.
        const FrameRate stored = options.framePeriod
                                     ? FrameRate{1000, static_cast<std::uint32_t>(*options.framePeriod)}
                                     : options.rate;
        if (const std::string problem = FrameRateProblem(*options.codec, stored.rate, stored.scale); !problem.empty())
            return usageError(rateOption + ": " + problem);
    }
    // Checked after the loop, so "--crop --size 1280x720" is accepted.
    if (crop && !options.size)
        return usageError("--crop needs --size: it fills that size");
    if (options.fitAudio && options.audio.empty())
        return usageError("--fit-audio needs --audio FILE: it fits the pictures to that sound");
    if (options.size)
        options.size->crop = crop;
    // Lets later stages tell an explicit 1/1 apart from the default.
    options.rateGiven = !rateOption.empty();
    // Picked from the final codec, so "--codec h264" anywhere on the line changes the default
    // name.
    if (!outputGiven)
        options.output = options.codec->storesFramesUnchanged() ? kPlainOutputName : kCompressedOutputName;
    // Runs even with --help, --version or --list-codecs, so an unusable output name is reported in
    // those cases too.
    if (const std::string problem = outputProblem(options.output, *options.codec); !problem.empty())
        return usageError(problem);
    // Only the three informational options may come without frames.
    if (!options.help && !options.version && !options.listCodecs && options.frameSources.empty())
        return usageError("no frames given");
    // An empty error string marks success.
    return {std::move(options), {}};
}
