// SPDX-License-Identifier: MIT
// bitreel-cli as scripts use it: exit codes, messages, defaults.
#include "BmpFixtures.h"
#include "CliRun.h"
#include "ToolWrappers.h"
#include "Codecs.h"

#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <utility>

#include <sys/stat.h>

namespace {

class Cli : public testing::Test {
protected:
    Cli()
    {
        WriteFile(dir / "a.bmp", EncodeBmp(RandomImage(16, 8, 24, 1)));
        WriteFile(dir / "b.bmp", EncodeBmp(RandomImage(16, 8, 24, 2)));
    }
    // Runs the program in the test's folder; standard error joins the output.
    CommandResult run(const std::string &arguments, const std::string &input = "")
    {
        return RunCli(dir, arguments, input.empty() ? "" : "printf '" + input + "' | ");
    }
    TempDir dir;
};

class CliUsage : public Cli, public testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, ExitsWithTwoAndSaysWhy)
{
    std::filesystem::create_directory(dir / "empty");
    WriteFile(dir / "empty" / "notes.txt", {'x'});
    const CommandResult result = run(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find(GetParam().message), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Args, CliUsage,
    testing::Values(UsageCase{"fps_zero", "--fps 0 a.bmp", "--fps takes a whole number from 1 to 1000"},
                    UsageCase{"fps_negative", "--fps -1 a.bmp", "not \"-1\""},
                    UsageCase{"fps_too_high", "--fps 1001 a.bmp", "not \"1001\""},
                    UsageCase{"fps_text", "--fps abc a.bmp", "not \"abc\""},
                    UsageCase{"fps_missing", "a.bmp --fps", "--fps needs a value"},
                    UsageCase{"unknown_codec", "--codec xvid a.bmp", "unknown codec \"xvid\""},
                    UsageCase{"unknown_option", "--fast a.bmp", "unknown option"},
                    UsageCase{"no_frames", "--fps 5", "no frames given"},
                    UsageCase{"quality_range", "--quality 101 a.bmp", "--quality"},
                    UsageCase{"rate_zero_scale", "--rate 30000/0 a.bmp", "--rate takes N or N/D"},
                    UsageCase{"rate_fraction_text", "--rate 29.97 a.bmp", "not \"29.97\""},
                    UsageCase{"rate_above_1000", "--rate 2001/2 a.bmp", "at most 1000 frames per second"},
                    UsageCase{"rate_empty_scale", "--rate 25/ a.bmp", "not \"25/\""},
                    UsageCase{"rate_and_fps", "--fps 25 --rate 25 a.bmp", "--fps and --rate cannot both be given"},
                    UsageCase{"period_and_fps", "--period 40 --fps 25 a.bmp", "--period and --fps cannot both be given"},
                    UsageCase{"period_zero", "--period 0 a.bmp", "--period takes a whole number from 1 to 1000000"},
                    UsageCase{"short_output_missing", "a.bmp -o", "-o needs a value"},
                    UsageCase{"output_of_no_known_kind", "-o movie.mov a.bmp",
                              "the output movie.mov must end in .avi, .mp4, .mkv"},
                    UsageCase{"output_without_extension", "-o movie a.bmp", "the output movie must end in"},
                    UsageCase{"ffv1_in_mp4", "--codec ffv1 -o x.mp4 a.bmp",
                              "mp4 files hold h264 or divx, not ffv1: choose one of them with --codec"},
                    UsageCase{"audio_missing", "a.bmp --audio", "--audio needs a value"},
                    UsageCase{"uncompressed_in_mp4", "-o x.mp4 a.bmp", "mp4 files hold h264 or divx, not dib"},
                    UsageCase{"uncompressed_in_mkv", "-o x.mkv a.bmp",
                              "mkv files hold h264, divx, mjpg, ffv1 or h264-lossless, not dib"},
                    UsageCase{"list_missing", "--list nolist.txt", "cannot read the list nolist.txt: No such file"},
                    UsageCase{"list_is_a_folder", "--list .", "cannot read the list .: it is a folder"},
                    UsageCase{"empty_list", "--list /dev/null", "no frames given"},
                    UsageCase{"folder_without_pictures", "a.bmp empty", "the folder empty holds no pictures"},
                    UsageCase{"pattern_without_matches", "'shots/*.png'", "nothing matches \"shots/*.png\""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Cli, WritesTheDefaultFileAndReportsSkippedFrames)
{
    const CommandResult result = run("--fps 25 a.bmp missing.bmp b.bmp");
    EXPECT_EQ(result.exitCode, 3) << result.output;
    EXPECT_NE(result.output.find("warning: skipped missing.bmp"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("wrote 2 frames to qvd1.avi (1 skipped)"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("1 of 3 frames were skipped"), std::string::npos) << result.output;
    EXPECT_EQ(ProbeStream(dir / "qvd1.avi", "r_frame_rate,nb_frames"), "25/1\n2");
}

std::uint32_t fieldAt(const std::vector<std::uint8_t> &file, std::size_t offset)
{
    return file.at(offset) | file.at(offset + 1) << 8 | file.at(offset + 2) << 16 | std::uint32_t{file.at(offset + 3)} << 24;
}

// The AVI headers' timing: dwMicroSecPerFrame of 'avih', dwScale and dwRate
// of the stream's 'strh'.
struct AviTiming {
    std::uint32_t microSecPerFrame, scale, rate;
    bool operator==(const AviTiming &) const = default;
};
void PrintTo(const AviTiming &t, std::ostream *os)
{
    *os << t.microSecPerFrame << " us, " << t.rate << "/" << t.scale;
}
AviTiming readTiming(const std::filesystem::path &avi)
{
    const std::vector<std::uint8_t> file = ReadFile(avi);
    const auto chunk = [&file](const char *id) {
        return static_cast<std::size_t>(std::search(file.begin(), file.end(), id, id + 4) - file.begin()) + 8;
    };
    const std::size_t avih = chunk("avih"), strh = chunk("strh");
    return {fieldAt(file, avih), fieldAt(file, strh + 20), fieldAt(file, strh + 24)};
}

TEST_F(Cli, RatesAreStoredExactlyAndPeriodsInWholeMilliseconds)
{
    const struct {
        const char *options;
        const char *frameRate; // ffprobe's r_frame_rate and avg_frame_rate
        AviTiming timing;
    } cases[] = {
        {"", "1/1", {1000000, 1, 1}},
        {"--fps 30", "30/1", {33333, 1, 30}},
        {"--fps 7", "7/1", {142857, 1, 7}},
        {"--fps 24 --codec mjpg", "24/1", {41667, 1, 24}},
        {"--rate 30000/1001", "30000/1001", {33367, 1001, 30000}}, // 33366.67 us rounded
        {"--rate 30000/1001 --codec mjpg", "30000/1001", {33367, 1001, 30000}},
        {"--rate 25", "25/1", {40000, 1, 25}},
        {"--rate 24000/1001", "24000/1001", {41708, 1001, 24000}}, // 41708.33 us
        // The window's 30 and 7 frames per second.
        {"--period 33", "1000/33", {33000, 33, 1000}},
        {"--period 142", "500/71", {142000, 142, 1000}},
    };
    for (const auto &c : cases) {
        const CommandResult result = run(std::string(c.options) + " --output rate.avi a.bmp b.bmp a.bmp");
        ASSERT_EQ(result.exitCode, 0) << c.options << ": " << result.output;
        EXPECT_EQ(ProbeStream(dir / "rate.avi", "r_frame_rate,avg_frame_rate"),
                  std::string(c.frameRate) + "\n" + c.frameRate)
            << c.options;
        EXPECT_EQ(readTiming(dir / "rate.avi"), c.timing) << c.options;
    }
}

// What a user times: 120 frames at 24 a second last 5 seconds, and at the
// window's 33 ms a frame 3.96 seconds.
TEST_F(Cli, VideoLastsAsLongAsItsFramesAtTheRateGiven)
{
    std::string list;
    for (int i = 0; i < 120; ++i)
        list += i % 2 ? "a.bmp\\n" : "b.bmp\\n";
    for (const auto &[options, seconds] : {std::pair{"--fps 24", "5.000000"}, std::pair{"--period 33", "3.960000"}}) {
        const CommandResult result = run(std::string(options) + " --quiet -o long.avi -", list);
        ASSERT_EQ(result.exitCode, 0) << options << ": " << result.output;
        EXPECT_EQ(ProbeStream(dir / "long.avi", "duration,nb_read_frames", true), std::string(seconds) + "\n120")
            << options;
    }
}

// Rates a codec cannot store are refused as usage errors before anything is
// written; the same rates in the other codecs, and rates just within the
// limits, are written as given.
TEST_F(Cli, RatesACodecCannotStoreAreRefusedUpFront)
{
    const char *const tooManyTicks = "divx stores N/D frames per second with N at most 65535 in lowest terms";
    const char *const framesTooFarApart =
        "divx stores frames at most 3600 seconds apart (at least 1/3600 frames per second)";
    const struct {
        const char *codec;
        const char *rate;
        const char *refusal;   // null: written
        const char *frameRate; // ffprobe's avg_frame_rate when written
    } cases[] = {
        {"divx", "120000/1001", tooManyTicks, nullptr},
        {"divx", "100000/1001", tooManyTicks, nullptr},
        {"divx", "65537/65536", tooManyTicks, nullptr},
        {"divx", "1/10000", framesTooFarApart, nullptr},
        {"divx", "2/7201", framesTooFarApart, nullptr},
        {"divx", "65535/1001", nullptr, "65535/1001"},
        {"divx", "131070/131072", nullptr, "65535/65536"},
        {"divx", "1/3600", nullptr, "1/3600"},
        {"mjpg", "120000/1001", nullptr, "120000/1001"},
        {"mjpg", "1/10000", nullptr, "1/10000"},
        {"ffv1", "120000/1001", nullptr, "120000/1001"},
        {"ffv1", "1/10000", nullptr, "1/10000"},
        {"h264", "120000/1001", nullptr, "120000/1001"},
        {"h264", "1/10000", nullptr, "1/10000"},
    };
    for (const auto &c : cases) {
        if (!IsCodecInstalled(*FindCodecByName(c.codec)))
            continue;
        const std::string options = std::string("--codec ") + c.codec + " --rate " + c.rate;
        const CommandResult result = run(options + " --output rate.avi a.bmp b.bmp a.bmp");
        if (c.refusal) {
            EXPECT_EQ(result.exitCode, 2) << options << ": " << result.output;
            EXPECT_NE(result.output.find(std::string(c.refusal) + ", not " + c.rate), std::string::npos)
                << options << ": " << result.output;
            EXPECT_FALSE(std::filesystem::exists(dir / "rate.avi")) << options;
        } else {
            ASSERT_EQ(result.exitCode, 0) << options << ": " << result.output;
            EXPECT_EQ(ProbeStream(dir / "rate.avi", "avg_frame_rate,nb_read_frames", true),
                      std::string(c.frameRate) + "\n3")
                << options;
            std::filesystem::remove(dir / "rate.avi");
        }
    }
}

// The pixels of frames made from these seeds, in this order.
std::vector<std::uint8_t> framesOfSeeds(std::initializer_list<unsigned> seeds)
{
    std::vector<std::uint8_t> pixels;
    for (unsigned seed : seeds) {
        const std::vector<std::uint8_t> frame = ExpectedBgr24(RandomImage(16, 8, 24, seed));
        pixels.insert(pixels.end(), frame.begin(), frame.end());
    }
    return pixels;
}

// Folders and patterns give their pictures in natural order; a list, and the
// arguments themselves, keep theirs. Checked on the decoded frames.
TEST_F(Cli, FoldersAndPatternsComeInNaturalOrderAndListsInTheirOwn)
{
    const std::filesystem::path shots = dir / "shots";
    std::filesystem::create_directories(shots / "sub.png");
    for (const auto &[name, seed] : {std::pair{"img10.bmp", 110u}, std::pair{"img2.bmp", 102u},
                                     std::pair{"IMG1.BMP", 101u}, std::pair{"img3.jpg", 103u},
                                     std::pair{".img0.bmp", 100u}, std::pair{"sub.png/img4.bmp", 104u}})
        WriteFile(shots / name, EncodeBmp(RandomImage(16, 8, 24, seed)));
    WriteFile(shots / "notes.txt", {'n', 'o'});
    ASSERT_EQ(::mkfifo((shots / "pipe.png").c_str(), 0600), 0);
    WriteFile(dir / "a[1].bmp", EncodeBmp(RandomImage(16, 8, 24, 7)));
    WriteFile(dir / "a1.bmp", EncodeBmp(RandomImage(16, 8, 24, 8)));

    const struct {
        const char *what;
        const char *arguments;
        const char *input;
        std::vector<std::uint8_t> frames;
    } cases[] = {
        // Hidden files, other files, FIFOs and subfolders are left out.
        {"folder", "shots", "", framesOfSeeds({101, 102, 103, 110})},
        {"folder with a slash", "shots/", "", framesOfSeeds({101, 102, 103, 110})},
        {"pattern", "'shots/img*'", "", framesOfSeeds({102, 103, 110})},
        {"pattern matching a folder", "'sh?ts'", "", framesOfSeeds({101, 102, 103, 110})},
        {"a name that is there is no pattern", "'a[1].bmp' 'a[1]*'", "", framesOfSeeds({7, 8})},
        {"list", "--list -", "shots/img10.bmp\\nshots/IMG1.BMP\\nb.bmp\\n", framesOfSeeds({110, 101, 2})},
        {"arguments in their order", "b.bmp 'shots/img1*' - a.bmp", "shots/img3.jpg\\n",
         framesOfSeeds({2, 110, 103, 1})},
    };
    for (const auto &c : cases) {
        const CommandResult result = run(std::string("-o order.avi ") + c.arguments, c.input);
        ASSERT_EQ(result.exitCode, 0) << c.what << ": " << result.output;
        EXPECT_EQ(DecodeWithFfmpeg(dir / "order.avi"), c.frames) << c.what;
    }
}

TEST_F(Cli, CompressedDefaultNameFramesFromStandardInputAndQuiet)
{
    // Blank lines name no frame: they are neither frames nor missing ones.
    const CommandResult result = run("--codec mjpg --quiet --fps 30 -", "a.bmp\\n\\nb.bmp\\n  \\t\\na.bmp\\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(ProbeStream(dir / "qvd.avi", "codec_name,nb_read_frames", true), "mjpeg\n3");
}

TEST_F(Cli, OutputProblemsExitWithOne)
{
    std::filesystem::create_symlink("/dev/full", dir / "full.avi");
    const struct {
        const char *arguments;
        const char *message;
    } cases[] = {
        {"--output no/such/dir.avi a.bmp", "cannot create no/such/dir.avi"},
        {"--output full.avi a.bmp b.bmp", "cannot create full.avi: not a regular file"},
        {"--output x.avi missing.bmp", "none of the frames could be loaded"},
    };
    for (const auto &c : cases) {
        const CommandResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.arguments << ": " << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
}

TEST_F(Cli, RefusesAnOutputThatIsOneOfTheFrames)
{
    const std::vector<std::uint8_t> frame = ReadFile(dir / "b.bmp");
    std::filesystem::create_symlink("b.bmp", dir / "link.avi");
    std::filesystem::create_hard_link(dir / "b.bmp", dir / "hard.avi");
    for (const char *output : {"link.avi", "hard.avi"}) {
        const CommandResult result = run(std::string("--output ") + output + " a.bmp b.bmp");
        EXPECT_EQ(result.exitCode, 1) << output << ": " << result.output;
        EXPECT_NE(result.output.find("is the frame b.bmp; nothing was written; "), std::string::npos)
            << result.output;
        EXPECT_EQ(result.output.find("nothing was written; nothing"), std::string::npos) << result.output;
        EXPECT_EQ(ReadFile(dir / "b.bmp"), frame) << output;
    }
}

// AddressSanitizer reserves terabytes of address space: a cap on it cannot
// be tested in such a build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// A kilobyte of RLE data may declare a picture of gigabytes. Declared sizes
// are checked against the loader's and the codec's limits before memory is
// taken, so even with little memory the run ends with words, not an abort.
TEST_F(Cli, OversizedPicturesAreRefusedBeforeMemoryIsTaken)
{
    const std::vector<std::uint8_t> endOfPicture = {0, 1};
    WriteFile(dir / "bomb.bmp", EncodeRleBmp(32768, 32768, 8, std::vector<RGBQUAD>(2), endOfPicture));
    WriteFile(dir / "wide.bmp", EncodeRleBmp(16384, 16384, 8, std::vector<RGBQUAD>(2), endOfPicture));
    const std::string memoryCap = kAddressSanitizer ? "" : "ulimit -v 700000; ";
    const auto runCapped = [&](const std::string &arguments) {
        return RunCommand("cd " + Quoted(dir.path()) + " && " + memoryCap + "timeout 120 " + BITREEL_CLI + " " +
                          arguments + " 2>&1");
    };

    const CommandResult bomb = runCapped("--codec divx --output out.avi bomb.bmp a.bmp");
    EXPECT_EQ(bomb.exitCode, 3) << bomb.output;
    EXPECT_NE(bomb.output.find("skipped bomb.bmp: the picture is too large: 32768 x 32768"), std::string::npos)
        << bomb.output;

    const CommandResult wide = runCapped("--codec divx --output out.avi wide.bmp");
    EXPECT_EQ(wide.exitCode, 1) << wide.output;
    EXPECT_NE(wide.output.find("width 16384 is above what divx supports"), std::string::npos) << wide.output;

    // 16-bit channels: the bitmap would be 256 MiB, within the limit, but the
    // decoder's own picture is twice that.
    ASSERT_EQ(RunCommand(std::string(FFMPEG) + " -v error -f lavfi -i color=s=16384x4096 -frames:v 1 -pix_fmt rgba64be " +
                         Quoted(dir / "deep.png"))
                  .exitCode,
              0);
    const CommandResult deep = runCapped("--output out.avi deep.png a.bmp");
    EXPECT_EQ(deep.exitCode, 3) << deep.output;
    EXPECT_NE(deep.output.find("skipped deep.png: the picture is too large to decode: 16384 x 4096 pixels of FFmpeg's "
                               "rgba64be are 512 MiB (at most 256 MiB)"),
              std::string::npos)
        << deep.output;

    // A palette picture within the limit whose encoder picture is not: ffv1
    // would hold it as 32-bit pixels.
    WriteFile(dir / "palette.bmp", EncodeRleBmp(11000, 11000, 8, std::vector<RGBQUAD>(2), endOfPicture));
    const CommandResult palette = runCapped("--codec ffv1 --output palette.avi palette.bmp");
    EXPECT_EQ(palette.exitCode, 1) << palette.output;
    EXPECT_NE(palette.output.find("11000 x 11000 frames in ffv1's bgr0 pixels take 461 MiB a picture (at most 256 MiB)"),
              std::string::npos)
        << palette.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "palette.avi"));
}

// Memory that runs out where no size was checked (here a frame list larger
// than the memory left) ends the run with the general failure and words, not
// an abort.
TEST_F(Cli, RunningOutOfMemoryExitsWithOneAndSaysSo)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap leaves";
    const CommandResult result =
        RunCommand("cd " + Quoted(dir.path()) + " && yes \"$(head -c 4000 /dev/zero | tr '\\0' a)\" | head -n 60000 | " +
                   "(ulimit -v 200000; timeout 120 " + BITREEL_CLI + " - 2>&1)");
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("bitreel-cli: out of memory"), std::string::npos) << result.output;
}

// Why valgrind cannot check bitreel-cli here, or "" when it can. Some
// processors' instructions stop valgrind (FFmpeg's libraries probe for
// AVX-512 as they load), so it is tried on the program first, listing the
// codecs, which loads FFmpeg.
// TW_ASSUME_MISSING=valgrind makes it answer as on such a machine.
std::string valgrindProblem()
{
    if (std::string(VALGRIND).empty())
        return "valgrind is not installed";
    if (kAddressSanitizer)
        return "valgrind cannot run a build with AddressSanitizer";
    if (const char *missing = std::getenv("TW_ASSUME_MISSING"); missing && std::strstr(missing, "valgrind"))
        return "TW_ASSUME_MISSING names valgrind";
    const CommandResult probe =
        RunCommand(std::string("timeout 120 ") + VALGRIND + " -q --error-exitcode=99 " + BITREEL_CLI +
                   " --list-codecs 2>&1");
    if (probe.exitCode != 0)
        return "valgrind cannot run bitreel-cli on this processor (exit " + std::to_string(probe.exitCode) + ")";
    return "";
}

// An extra to the guard-page test, where valgrind runs: memcheck also sees
// reads past buffers that FFmpeg's own allocations and the program's other
// memory hold, which AddressSanitizer cannot see in assembly.
TEST_F(Cli, EncodersReadNothingPastThePixelBuffers)
{
    if (const std::string problem = valgrindProblem(); !problem.empty())
        GTEST_SKIP() << problem;
    WriteFile(dir / "rgb.bmp", EncodeBmp(RandomImage(16, 8, 24, 5)));
    WriteFile(dir / "indexed.bmp", EncodeBmp(RandomImage(33, 17, 8, 6)));
    for (const char *codec : {"divx", "mjpg", "ffv1"}) {
        const CommandResult result =
            RunCommand("cd " + Quoted(dir.path()) + " && timeout 300 " + VALGRIND + " -q --error-exitcode=99 " +
                       BITREEL_CLI + " --quiet --codec " + codec + " --output out.avi rgb.bmp indexed.bmp 2>&1");
        EXPECT_EQ(result.exitCode, 0) << codec << ": " << result.output;
    }
}

TEST_F(Cli, FifosAreSkippedWithoutWaitingAndRefusedAsOutput)
{
    ASSERT_EQ(::mkfifo((dir / "pipe.bmp").c_str(), 0600), 0);
    const CommandResult frames = run("--output out.avi a.bmp pipe.bmp /dev/zero b.bmp");
    EXPECT_EQ(frames.exitCode, 3) << frames.output;
    EXPECT_NE(frames.output.find("skipped pipe.bmp: not a regular file"), std::string::npos) << frames.output;
    EXPECT_NE(frames.output.find("skipped /dev/zero: not a regular file"), std::string::npos) << frames.output;
    EXPECT_NE(frames.output.find("wrote 2 frames"), std::string::npos) << frames.output;

    ASSERT_EQ(::mkfifo((dir / "pipe.avi").c_str(), 0600), 0);
    const CommandResult output = run("--output pipe.avi a.bmp");
    EXPECT_EQ(output.exitCode, 1) << output.output;
    EXPECT_NE(output.output.find("not a regular file"), std::string::npos) << output.output;
}

TEST_F(Cli, FramesArePaddedToTheSizesACodecTakes)
{
    if (!IsCodecInstalled(*FindCodecByName("h264")))
        GTEST_SKIP() << "no H.264 encoder in this FFmpeg";
    WriteFile(dir / "odd.bmp", EncodeBmp(RandomImage(33, 17, 24, 7)));
    const CommandResult result = run("--codec h264 --output odd.avi odd.bmp odd.bmp");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string note = "note: h264 needs an even width and height: frames of 33 x 17 are padded to 34 x 18";
    const std::size_t first = result.output.find(note);
    EXPECT_NE(first, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(note, first + 1), std::string::npos) << "said once: " << result.output;
    EXPECT_EQ(ProbeStream(dir / "odd.avi", "codec_name,width,height,nb_read_frames", true), "h264\n34\n18\n2");
}

// The best quality stays in a profile that every H.264 player decodes; a
// rate factor of 0 would switch x264 to lossless High 4:4:4 Predictive.
TEST_F(Cli, BestH264QualityStaysInAProfileEveryPlayerDecodes)
{
    if (!IsCodecInstalled(*FindCodecByName("h264")))
        GTEST_SKIP() << "no H.264 encoder in this FFmpeg";
    const CommandResult result = run("--codec h264 --quality 100 --output best.avi a.bmp b.bmp");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string stream = ProbeStream(dir / "best.avi", "profile,pix_fmt");
    EXPECT_EQ(stream.find("4:4:4"), std::string::npos) << stream;
    EXPECT_NE(stream.find("yuv420p"), std::string::npos) << stream;
}

// Lossless H.264 is there when asked for by its name, in the profile it needs.
TEST_F(Cli, LosslessH264WhenAskedForByName)
{
    if (!IsCodecInstalled(*FindCodecByName("h264-lossless")))
        GTEST_SKIP() << "no libx264 in this FFmpeg";
    WriteFile(dir / "odd.bmp", EncodeBmp(RandomImage(33, 17, 24, 7)));
    const CommandResult result = run("--codec h264-lossless --output lossless.avi odd.bmp odd.bmp");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(ProbeStream(dir / "lossless.avi", "codec_name,codec_tag_string,profile,pix_fmt,width,height"),
              "h264\nHigh 4:4:4 Predictive\nX264\n33\n17\nyuv444p"); // in ffprobe's order
}

// Every frame of a file must decode at the stream's size and format, in
// every mode: later frames of another size are scaled to fit and centred on
// black, other depths and colour tables converted. Plain frames are stored
// in the first frame's format, and every change of it is told; an encoder
// converts every frame into its own picture anyway, so only a change of size
// is.
TEST_F(Cli, LaterFramesOfAnotherSizeOrDepthAreConvertedToTheFirstOnes)
{
    TestImage red;
    red.width = 32;
    red.height = 8;
    for (std::size_t pixel = 0; pixel < 32 * 8; ++pixel)
        red.rows.insert(red.rows.end(), {0, 0, 255});
    WriteFile(dir / "wide.bmp", EncodeBmp(red));
    WriteFile(dir / "small.bmp", EncodeBmp(RandomImage(8, 8, 8, 3)));
    WriteFile(dir / "deep.bmp", EncodeBmp(RandomImage(16, 8, 32, 4)));
    WriteFile(dir / "indexed.bmp", EncodeBmp(RandomImage(16, 8, 4, 5)));
    constexpr std::size_t frameBytes = 16 * 8 * 3;

    for (const char *codec : {"dib", "divx"}) {
        const CommandResult result =
            run(std::string("--codec ") + codec + " --output mixed.avi a.bmp wide.bmp small.bmp deep.bmp indexed.bmp");
        EXPECT_EQ(result.exitCode, 0) << codec << ": " << result.output;
        const bool plain = std::string(codec) == "dib";
        EXPECT_NE(result.output.find(plain ? "warning: wide.bmp is 32 x 8 at 24 bits; converted to the stream's 16 x 8 "
                                             "at 24 bits"
                                           : "warning: wide.bmp is 32 x 8 at 24 bits; scaled to the stream's 16 x 8"),
                  std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("small.bmp is 8 x 8 at 8 bits"), std::string::npos) << codec;
        for (const char *frame : {"deep.bmp is 16 x 8 at 32 bits", "indexed.bmp is 16 x 8 at 4 bits"})
            EXPECT_EQ(result.output.find(frame) != std::string::npos, plain) << codec << ": " << frame;
        EXPECT_EQ(ProbeStream(dir / "mixed.avi", "width,height,nb_read_frames", true), "16\n8\n5") << codec;
        const std::vector<std::uint8_t> decoded = DecodeWithFfmpeg(dir / "mixed.avi");
        ASSERT_EQ(decoded.size(), 5 * frameBytes) << codec;
        if (std::string(codec) == "dib") {
            // 32 x 8 fits as 16 x 4: two black rows above and below.
            const auto wide = decoded.begin() + frameBytes;
            const std::vector<std::uint8_t> row(wide + 16 * 3 * 4, wide + 16 * 3 * 5);
            EXPECT_EQ(std::count(wide, wide + 16 * 3 * 2, 0), 16 * 3 * 2);
            EXPECT_EQ(row[2], 255);
            EXPECT_EQ(std::count(wide + 16 * 3 * 6, wide + 16 * 3 * 8, 0), 16 * 3 * 2);
        }
    }

    // A palettised first frame takes later true-colour ones through its table.
    const CommandResult indexedFirst = run("--output indexed.avi indexed.bmp a.bmp wide.bmp");
    EXPECT_EQ(indexedFirst.exitCode, 0) << indexedFirst.output;
    EXPECT_EQ(DecodeWithFfmpeg(dir / "indexed.avi").size(), 3 * frameBytes);
}

// A codec takes later frames in full colour after a palettised first one:
// the lossless one gives back every pixel of every frame.
TEST_F(Cli, CodecTakesLaterFramesInFullColourAfterAPalettisedFirstOne)
{
    const TestImage indexed = RandomImage(16, 8, 8, 5);
    WriteFile(dir / "indexed.bmp", EncodeBmp(indexed));
    const CommandResult result = run("--codec ffv1 --output full.avi indexed.bmp a.bmp b.bmp");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("converted"), std::string::npos) << result.output;
    std::vector<std::uint8_t> expected = ExpectedBgr24(indexed);
    for (unsigned seed : {1u, 2u}) {
        const std::vector<std::uint8_t> pixels = ExpectedBgr24(RandomImage(16, 8, 24, seed));
        expected.insert(expected.end(), pixels.begin(), pixels.end());
    }
    EXPECT_EQ(DecodeWithFfmpeg(dir / "full.avi"), expected);
}

TEST_F(Cli, SizesNoEncoderTakesAreRefusedInWords)
{
    const std::vector<std::uint8_t> endOfPicture = {0, 1};
    WriteFile(dir / "huge.bmp", EncodeRleBmp(16384, 16384, 8, std::vector<RGBQUAD>(2), endOfPicture));
    for (const char *codec : {"ffv1", "mjpg", "h264"}) {
        if (!IsCodecInstalled(*FindCodecByName(codec)))
            continue;
        const CommandResult result = run(std::string("--codec ") + codec + " --output huge.avi huge.bmp");
        EXPECT_EQ(result.exitCode, 1) << codec << ": " << result.output;
        EXPECT_NE(result.output.find(std::string("16384 x 16384 is more than FFmpeg's ") + codec + " encoder takes"),
                  std::string::npos)
            << result.output;
    }
}

// Whatever way a run fails, an existing file at the output's name keeps its
// bytes and no temporary file stays behind.
TEST_F(Cli, FailedRunLeavesTheExistingOutputAlone)
{
    WriteFile(dir / "big.bmp", EncodeBmp(RandomImage(128, 128, 24, 3))); // 48 KiB of pixels
    WriteFile(dir / "wide.bmp", EncodeBmp(RandomImage(9000, 2, 24, 4)));
    const struct {
        const char *name;
        const char *limits; // shell commands before the program starts
        const char *arguments;
        const char *reason;
    } cases[] = {
        {"no frame loads", "", "missing.bmp", "none of the frames could be loaded"},
        {"file size limit", "ulimit -f 16; ", "big.bmp big.bmp", "File too large"},
        {"codec refuses the size", "", "--codec divx wide.bmp", "width 9000 is above"},
    };
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
    for (const auto &c : cases) {
        WriteFile(dir / "out.avi", precious);
        const CommandResult result = RunCommand("cd " + Quoted(dir.path()) + " && " + c.limits + BITREEL_CLI +
                                                " --output out.avi " + c.arguments + " 2>&1");
        EXPECT_EQ(result.exitCode, 1) << c.name << ": " << result.output;
        EXPECT_NE(result.output.find("nothing was written; out.avi is unchanged\n"), std::string::npos)
            << c.name << ": " << result.output;
        EXPECT_NE(result.output.find(c.reason), std::string::npos) << c.name << ": " << result.output;
        EXPECT_EQ(ReadFile(dir / "out.avi"), precious) << c.name;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << c.name << ": " << entry.path();
    }
}

// Runs the program on a terminal, which script(1) gives it, after the shell
// commands in `limits`; standard error joins the output.
CommandResult runOnTerminal(const TempDir &dir, const std::string &limits, const std::string &arguments)
{
    return RunCommand("cd " + Quoted(dir.path()) + " && " + limits + "script -qec '" + BITREEL_CLI + " " + arguments +
                      "' /dev/null 2>&1");
}

bool hasScript() { return RunCommand("command -v script").exitCode == 0; }

// On a terminal the progress bar is redrawn in place; a final error after it
// starts on a cleared line instead of being glued onto the bar.
TEST_F(Cli, AnErrorAfterTheProgressBarStartsOnALineOfItsOwn)
{
    if (!hasScript())
        GTEST_SKIP() << "no script(1) here to give the program a terminal";
    WriteFile(dir / "big.bmp", EncodeBmp(RandomImage(128, 128, 24, 3)));
    const CommandResult result = runOnTerminal(dir, "ulimit -f 16 && ", "--output out.avi big.bmp big.bmp big.bmp");
    ASSERT_NE(result.output.find("] "), std::string::npos) << "no progress bar: " << result.output;
    EXPECT_NE(result.output.find("\r\33[Kbitreel-cli: writing out.avi failed"), std::string::npos) << result.output;
}

// The bar says how long is left while frames remain, and how long it took
// at the end. (What the times are depends on the machine.)
TEST_F(Cli, ProgressBarShowsTheTimeLeftAndTheTimeTaken)
{
    if (!hasScript())
        GTEST_SKIP() << "no script(1) here to give the program a terminal";
    const CommandResult result = runOnTerminal(dir, "", "--output out.avi a.bmp b.bmp a.bmp");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(" 1/3 ETA 0:"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(" 3/3 in 0:"), std::string::npos) << result.output;
}

TEST_F(Cli, SaysWhatHappenedInWords)
{
    WriteFile(dir / "-x.bmp", EncodeBmp(RandomImage(16, 8, 24, 8)));
    WriteFile(dir / "wide.bmp", EncodeBmp(RandomImage(9000, 2, 24, 9)));
    const struct {
        const char *arguments;
        int exitCode;
        const char *message;
    } cases[] = {
        {"--output one.avi -- -x.bmp", 0, "wrote 1 frame to one.avi (0 skipped)\n"},
        {"--output two.avi a.bmp missing.bmp b.bmp", 3, "warning: skipped missing.bmp: no such file\n"},
        {"-o two.avi a.bmp b.bmp", 0, "wrote 2 frames to two.avi"},
        {"--codec divx --output w.avi wide.bmp", 1,
         "writing w.avi failed after 0 frames: width 9000 is above what divx supports; nothing was written; "
         "w.avi was not created\n"},
    };
    for (const auto &c : cases) {
        const CommandResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << ": " << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.arguments << ": " << result.output;
    }
}

TEST_F(Cli, CodecNamesIgnoreLetterCase)
{
    for (const char *codec : {"DIVX", "Mjpg", "DIB"}) {
        const CommandResult result = run(std::string("--quiet --codec ") + codec + " --output c.avi a.bmp");
        EXPECT_EQ(result.exitCode, 0) << codec << ": " << result.output;
    }
    EXPECT_EQ(ProbeStream(dir / "c.avi", "codec_name"), "rawvideo");
}

TEST_F(Cli, ListsCodecsNameFirstAndDocumentsItself)
{
    const CommandResult list = run("--list-codecs");
    EXPECT_EQ(list.exitCode, 0);
    // The handlers line up under the longest name, h264-lossless.
    EXPECT_EQ(list.output.rfind("dib           \"DIB \"  Full Frames (Uncompressed)\n", 0), 0u) << list.output;
    EXPECT_NE(list.output.find("\ndivx          \"DIVX\""), std::string::npos) << list.output;
    const CommandResult help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char *mentioned : {"--fps", "--rate N[/D]", "30000/1001", "--period MS", "--codec", "--quality",
                                  "--keyframe", "--output FILE", "-o FILE", "--quiet", "--list FILE", "--list-codecs",
                                  "--version", "natural order", "*.jpg", "Examples:", "Exit status",
                                  "  3  the file was written, but some frames were skipped", "hard links"})
        EXPECT_NE(help.output.find(mentioned), std::string::npos) << mentioned;
    const CommandResult version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "bitreel-cli " BITREEL_VERSION "\n");
}

// Sequential YCbCr JPEGs of the stream's size, 4:2:0 or 4:2:2, go into an
// mjpg stream as they are: no quality is lost and nothing is encoded (after
// the first frame, which sets up the stream, they are not even decoded).
// Every other JPEG, and any frame when a quality is asked for, is decoded
// and encoded again.
struct JpegKind {
    const char *file;
    const char *made;  // the shell command that makes it in the test's folder from frame.ppm and 420.jpg
    bool storedAsIs;
};

constexpr JpegKind kJpegKinds[] = {
    {"422.jpg", "cjpeg -sample 2x1,1x1,1x1 frame.ppm > 422.jpg", true},
    {"444.jpg", "cjpeg -sample 1x1,1x1,1x1 frame.ppm > 444.jpg", false},
    {"440.jpg", "cjpeg -sample 1x2,1x1,1x1 frame.ppm > 440.jpg", false},
    {"grey.jpg", "cjpeg -grayscale frame.ppm > grey.jpg", false},
    {"rgb.jpg", "cjpeg -rgb frame.ppm > rgb.jpg", false},
    {"progressive.jpg", "jpegtran -progressive 420.jpg > progressive.jpg", false},
    {"turned.jpg", "exiftool -q -n -Orientation=3 -o turned.jpg 420.jpg", false},
    {"cmyk.jpg", "/usr/bin/convert 420.jpg -colorspace CMYK cmyk.jpg", false},
};

TEST_F(Cli, MotionJpegStoresSequentialJpegsAsTheyAre)
{
    if (!IsCodecInstalled(*FindCodecByName("mjpg")))
        GTEST_SKIP() << "no Motion JPEG encoder in this FFmpeg";
    const auto inFolder = [this](const std::string &command) {
        return RunCommand("cd " + Quoted(dir.path()) + " && " + command + " 2>&1");
    };
    ASSERT_EQ(inFolder(std::string(FFMPEG) + " -v error -f lavfi -i testsrc2=s=64x48 -frames:v 1 frame.ppm").exitCode, 0);
    ASSERT_EQ(inFolder("cjpeg frame.ppm > 420.jpg").exitCode, 0);
    std::string frames = "420.jpg";
    std::vector<const JpegKind *> made;
    for (const JpegKind &kind : kJpegKinds) {
        if (const CommandResult result = inFolder(kind.made); result.exitCode != 0) {
            std::cout << "note: " << kind.file << " is not tried: `" << kind.made << "` failed: " << result.output;
            continue;
        }
        frames += std::string(" ") + kind.file;
        made.push_back(&kind);
    }

    // The frames as the file stores them, one file each.
    const auto storedFrames = [this](const std::string &avi) {
        std::filesystem::create_directory(dir / "stored");
        EXPECT_EQ(RunCommand(std::string(FFMPEG) + " -v error -i " + Quoted(dir / avi) + " -c:v copy -f image2 " +
                             Quoted(dir / "stored" / (avi + "-%d.jpg")))
                      .exitCode,
                  0);
        return [this, avi](std::size_t frame) {
            return ReadFile(dir / "stored" / (avi + "-" + std::to_string(frame) + ".jpg"));
        };
    };

    const CommandResult copied = run("--codec mjpg --output copied.avi " + frames);
    ASSERT_EQ(copied.exitCode, 0) << copied.output;
    const auto copiedFrame = storedFrames("copied.avi");
    EXPECT_EQ(copiedFrame(1), ReadFile(dir / "420.jpg"));
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(copiedFrame(i + 2) == ReadFile(dir / made[i]->file), made[i]->storedAsIs) << made[i]->file;
    EXPECT_EQ(ProbeStream(dir / "copied.avi", "width,height,nb_read_frames", true),
              "64\n48\n" + std::to_string(made.size() + 1));
    const std::vector<std::uint8_t> decoded = DecodeWithFfmpeg(dir / "copied.avi");
    const std::vector<std::uint8_t> original = DecodeWithFfmpeg(dir / "420.jpg");
    ASSERT_EQ(decoded.size(), original.size() * (made.size() + 1));
    // Each frame decodes to what its file shows: exactly when stored as it
    // is, else within what encoding loses at mjpg's default quality (a frame
    // read wrong would be tens of levels off). The turned file shows 420.jpg
    // upside down.
    std::vector<std::uint8_t> upsideDown(original.size());
    for (std::size_t pixel = 0; pixel < original.size(); pixel += 3)
        std::copy_n(original.begin() + static_cast<std::ptrdiff_t>(pixel), 3,
                    upsideDown.end() - static_cast<std::ptrdiff_t>(pixel + 3));
    EXPECT_TRUE(std::equal(original.begin(), original.end(), decoded.begin()));
    for (std::size_t i = 0; i < made.size(); ++i) {
        const std::vector<std::uint8_t> frame(decoded.begin() + static_cast<std::ptrdiff_t>(original.size() * (i + 1)),
                                              decoded.begin() + static_cast<std::ptrdiff_t>(original.size() * (i + 2)));
        const std::vector<std::uint8_t> file = DecodeWithFfmpeg(dir / made[i]->file);
        if (made[i]->storedAsIs) {
            EXPECT_EQ(frame, file) << made[i]->file;
        } else if (std::string(made[i]->file) != "cmyk.jpg") { // FFmpeg and ImageMagick convert CMYK their own ways
            EXPECT_LT(MeanDifference(frame, std::string(made[i]->file) == "turned.jpg" ? upsideDown : file), 12.0)
                << made[i]->file;
        }
    }
    if (RunCommand("gst-inspect-1.0 avidemux >/dev/null 2>&1 && gst-inspect-1.0 jpegdec >/dev/null 2>&1").exitCode == 0) {
        EXPECT_EQ(RunCommand("gst-launch-1.0 -q filesrc location=" + Quoted(dir / "copied.avi") +
                             " ! avidemux ! jpegdec ! fakesink")
                      .exitCode,
                  0);
    } else {
        std::cout << "GStreamer's avidemux or jpegdec is missing: the file is not played with it\n";
    }

    const CommandResult planned = run("--dry-run --codec mjpg 420.jpg 422.jpg 444.jpg");
    EXPECT_NE(planned.output.find("1 420.jpg: 64 x 48 at 24 bits; stored as it is: its JPEG data, not encoded again\n"
                                  "2 422.jpg: 64 x 48 at 24 bits; stored as it is: its JPEG data, not encoded again\n"
                                  "3 444.jpg: 64 x 48 at 24 bits; encoded as it is\n"),
              std::string::npos)
        << planned.output;

    const CommandResult encoded = run("--codec mjpg --quality 50 --output encoded.avi 420.jpg 422.jpg");
    ASSERT_EQ(encoded.exitCode, 0) << encoded.output;
    EXPECT_NE(storedFrames("encoded.avi")(1), ReadFile(dir / "420.jpg"));
    EXPECT_NE(storedFrames("encoded.avi")(2), ReadFile(dir / "422.jpg"));
}

} // namespace
