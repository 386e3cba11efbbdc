// SPDX-License-Identifier: MIT
// bitreel-cli for slideshows and photos: how long each picture stays, the
// size every picture is fitted to or cut to fill, and the dry run. Checked
// by decoding the files with FFmpeg's tools (and GStreamer and mpv where
// installed), as a user would.
#include "BmpFixtures.h"
#include "CliRun.h"
#include "ToolWrappers.h"
#include "Codecs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int red, green, blue;
};
constexpr Rgb kBlack{0, 0, 0}, kRed{220, 30, 30}, kBlue{30, 30, 220}, kGreen{30, 200, 30};

// A 24-bit picture in three upright bands: `left` in its first quarter,
// `middle` in the half between, `right` in its last quarter.
TestImage bandedImage(int width, int height, Rgb left, Rgb middle, Rgb right)
{
    TestImage image;
    image.width = width;
    image.height = height;
    image.rows.assign(image.stride() * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = x < width / 4 ? left : x < width * 3 / 4 ? middle : right;
            std::uint8_t *pixel = image.rows.data() + static_cast<std::size_t>(y) * image.stride() + x * 3;
            pixel[0] = static_cast<std::uint8_t>(c.blue);
            pixel[1] = static_cast<std::uint8_t>(c.green);
            pixel[2] = static_cast<std::uint8_t>(c.red);
        }
    return image;
}

class CliSlideshow : public testing::Test {
protected:
    CliSlideshow()
    {
        for (const char *name : {"a.bmp", "b b.bmp", "c.bmp"})
            WriteFile(dir / name, EncodeBmp(RandomImage(32, 16, 24, static_cast<unsigned>(name[0]))));
        WriteFile(dir / "wide.bmp", EncodeBmp(bandedImage(128, 64, kBlue, kRed, kGreen)));
    }
    // Runs the program in the test's folder; standard error joins the output.
    CommandResult run(const std::string &arguments)
    {
        return RunCli(dir, arguments);
    }
    // When each picture of the video starts, in seconds, as ffprobe decodes it.
    std::string pictureTimes(const std::string &avi)
    {
        return RunCommand(std::string(FFPROBE) + " -v error -show_entries frame=best_effort_timestamp_time" +
                          " -of csv=p=0 " + Quoted(dir / avi) + " | cut -d, -f1 | grep . | tr '\\n' ' '")
            .output;
    }
    TempDir dir;
};

bool installed(const char *codec) { return IsCodecInstalled(*FindCodecByName(codec)); }

struct DurationCase {
    const char *name;
    const char *codec;
    const char *rate;         // rate options, or "" to let the durations choose
    const char *frameRate;    // ffprobe's avg_frame_rate
    const char *frames;       // frames of the stream
    const char *times;        // when each stored picture starts, in seconds
};
void PrintTo(const DurationCase &c, std::ostream *os) { *os << c.name; }

// The pictures start at 0, 2 and 2.4 s; the last one is stored again as the
// video's last frame, so that readers show it to the end.
constexpr const char *kAt25 = "0.000000 2.000000 2.400000 3.360000 ";
constexpr const char *kAt5 = "0.000000 2.000000 2.400000 3.200000 ";

class CliDurations : public CliSlideshow, public testing::WithParamInterface<DurationCase> {};

// The list gives a (2 s) and "b b.bmp" (0.4 s) their own durations; c takes
// --hold's second.
TEST_P(CliDurations, PicturesStayAsLongAsTheListAndHoldSay)
{
    const DurationCase &c = GetParam();
    if (!installed(c.codec))
        GTEST_SKIP() << c.codec << " is not installed";
    WriteFile(dir / "show.txt", {'a', '.', 'b', 'm', 'p', '\t', '2', '\n', 'b', ' ', 'b', '.', 'b', 'm', 'p', '\t',
                                 '0', '.', '4', '\n', 'c', '.', 'b', 'm', 'p', '\n'});
    const CommandResult result =
        run(std::string(c.rate) + " --hold 1 --codec " + c.codec + " --list show.txt -o show.avi");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(ProbeStream(dir / "show.avi", "avg_frame_rate"), c.frameRate);
    EXPECT_EQ(ProbeStream(dir / "show.avi", "nb_frames"), c.frames);
    EXPECT_EQ(ProbeStream(dir / "show.avi", "duration"), "3.400000");
    EXPECT_EQ(pictureTimes("show.avi"), c.times);
    EXPECT_EQ(RunCommand(std::string(FFMPEG) + " -v error -i " + Quoted(dir / "show.avi") + " -f null - 2>&1").output,
              "");
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CliDurations,
    testing::Values(DurationCase{"dib_at_25", "dib", "--fps 25", "25/1", "85", kAt25},
                    DurationCase{"dib_rate_chosen", "dib", "", "5/1", "17", kAt5},
                    DurationCase{"divx_at_25", "divx", "--fps 25", "25/1", "85", kAt25},
                    DurationCase{"mjpg_at_25", "mjpg", "--fps 25", "25/1", "85", kAt25},
                    DurationCase{"ffv1_rate_chosen", "ffv1", "", "5/1", "17", kAt5},
                    DurationCase{"h264_at_25", "h264", "--fps 25", "25/1", "85", kAt25},
                    DurationCase{"h264_period_40", "h264", "--period 40", "25/1", "85", kAt25}),
    [](const testing::TestParamInfo<DurationCase> &info) { return std::string(info.param.name); });

TEST_F(CliSlideshow, AHeldPictureIsStoredOnce)
{
    ASSERT_EQ(run("--fps 25 -o once.avi a.bmp c.bmp").exitCode, 0);
    ASSERT_EQ(run("--fps 25 --hold 4 -o held.avi a.bmp c.bmp").exitCode, 0);
    EXPECT_EQ(ProbeStream(dir / "held.avi", "nb_frames"), "200");
    // Each repeat is an empty chunk: its 8-byte header and its 16-byte
    // index entry. The last picture is stored again as the video's last
    // frame, so that readers show it to the end.
    const auto once = std::filesystem::file_size(dir / "once.avi");
    const auto held = std::filesystem::file_size(dir / "held.avi");
    EXPECT_EQ(held - once, 197u * 24u + (8u + 32u * 16u * 3u + 16u));
    // Decoded as stored: a, c, and c again as the last frame.
    const CommandResult decoded = RunCommand(std::string(FFMPEG) + " -v error -i " + Quoted(dir / "held.avi") +
                                             " -fps_mode passthrough -f rawvideo -pix_fmt bgr24 -");
    const std::size_t frameBytes = 32 * 16 * 3;
    ASSERT_EQ(decoded.output.size(), 3 * frameBytes);
    EXPECT_NE(decoded.output.substr(0, frameBytes), decoded.output.substr(frameBytes, frameBytes));
    EXPECT_EQ(decoded.output.substr(frameBytes, frameBytes), decoded.output.substr(2 * frameBytes, frameBytes));
    EXPECT_EQ(pictureTimes("held.avi"), "0.000000 4.000000 7.960000 ");
}

// When each buffer starts as GStreamer's AVI reader gives them.
std::string gstreamerTimes(const std::filesystem::path &avi)
{
    return RunCommand("timeout 60 gst-launch-1.0 -v filesrc location=" + Quoted(avi) +
                      " ! avidemux ! decodebin ! fakesink silent=false 2>&1 | grep -o 'pts: [0-9:.]*' | tr '\\n' ' '")
        .output;
}

// When each picture starts as mpv plays the file, through its encoding mode.
std::string mpvTimes(const TempDir &dir, const std::string &avi)
{
    const std::filesystem::path copy = dir / (avi + ".mkv");
    RunCommand("timeout 60 mpv --no-config --really-quiet --no-audio --ovc=ffv1 --o=" + Quoted(copy) + " " +
               Quoted(dir / avi));
    return RunCommand(std::string(FFPROBE) + " -v error -show_entries frame=pts_time -of csv=p=0 " + Quoted(copy) +
                      " | tr '\\n' ' '")
        .output;
}

TEST_F(CliSlideshow, HeldPicturesKeepTheirTimesInGStreamerAndMpv)
{
    const bool gstreamer = RunCommand("command -v gst-launch-1.0").exitCode == 0;
    const bool mpv = RunCommand("command -v mpv").exitCode == 0;
    if (!gstreamer && !mpv)
        GTEST_SKIP() << "neither GStreamer's gst-launch-1.0 nor mpv is installed";
    for (const char *codec : {"dib", "mjpg", "h264"}) {
        if (!installed(codec))
            continue;
        const std::string avi = std::string(codec) + ".avi";
        const std::string arguments = std::string("--fps 25 --hold 1.2 --codec ") + codec + " -o " + avi;
        ASSERT_EQ(run(arguments + " a.bmp c.bmp a.bmp").exitCode, 0);
        if (gstreamer && RunCommand("timeout 60 gst-launch-1.0 -q filesrc location=" + Quoted(dir / avi) +
                                    " ! avidemux ! decodebin ! fakesink")
                                 .exitCode == 0) {
            EXPECT_EQ(gstreamerTimes(dir / avi), "pts: 0:00:00.000000000 pts: 0:00:01.200000000 "
                                                 "pts: 0:00:02.400000000 pts: 0:00:03.560000000 ")
                << codec;
        }
        if (mpv) {
            EXPECT_EQ(mpvTimes(dir, avi), "0.000000 1.200000 2.400000 3.560000 ") << codec;
        }
    }
}

struct SizeCase {
    const char *name;
    const char *codec;
    const char *size; // the --size and --crop options
    int width, height;
    // The colours expected along the middle column, top to bottom, and the
    // middle row, left to right, at a few points: (x or y in hundredths of
    // the side, colour).
    std::vector<std::pair<int, Rgb>> column, row;
};
void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.name; }

class CliSizes : public CliSlideshow, public testing::WithParamInterface<SizeCase> {};

bool near(const std::uint8_t *pixel, Rgb expected)
{
    return std::abs(pixel[0] - expected.red) <= 40 && std::abs(pixel[1] - expected.green) <= 40 &&
           std::abs(pixel[2] - expected.blue) <= 40;
}

// The 128 x 64 picture: blue, red, green bands of 32, 64 and 32 columns.
TEST_P(CliSizes, EveryPictureIsFittedOrCutToTheSizeAsked)
{
    const SizeCase &c = GetParam();
    if (!installed(c.codec))
        GTEST_SKIP() << c.codec << " is not installed";
    const CommandResult result = run(std::string(c.size) + " --codec " + c.codec + " -o sized.avi wide.bmp");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(ProbeStream(dir / "sized.avi", "width"), std::to_string(c.width));
    EXPECT_EQ(ProbeStream(dir / "sized.avi", "height"), std::to_string(c.height));
    const std::vector<std::uint8_t> rgb = DecodeWithFfmpeg(dir / "sized.avi", "rgb24");
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(c.width * c.height * 3));
    const auto at = [&](int x, int y) { return rgb.data() + (static_cast<std::size_t>(y) * c.width + x) * 3; };
    for (const auto &[percent, colour] : c.column)
        EXPECT_TRUE(near(at(c.width / 2, (c.height - 1) * percent / 100), colour)) << "column at " << percent << "%";
    for (const auto &[percent, colour] : c.row)
        EXPECT_TRUE(near(at((c.width - 1) * percent / 100, c.height / 2), colour)) << "row at " << percent << "%";
}

const std::vector<std::pair<int, Rgb>> kBarsAboveAndBelow = {
    {0, kBlack}, {20, kBlack}, {50, kRed}, {80, kBlack}, {100, kBlack}};
const std::vector<std::pair<int, Rgb>> kAllThreeBands = {{2, kBlue}, {50, kRed}, {98, kGreen}};
const std::vector<std::pair<int, Rgb>> kOnlyTheMiddle = {{0, kRed}, {50, kRed}, {100, kRed}};

INSTANTIATE_TEST_SUITE_P(
    Sizes, CliSizes,
    testing::Values(SizeCase{"fit_square", "dib", "--size 64x64", 64, 64, kBarsAboveAndBelow, kAllThreeBands},
                    SizeCase{"crop_square", "dib", "--size 64x64 --crop", 64, 64, kOnlyTheMiddle, kOnlyTheMiddle},
                    // Its middle, 34 x 64, would fit 22 x 41 of 22 x 42.
                    SizeCase{"crop_rounded", "dib", "--size 22x42 --crop", 22, 42, kOnlyTheMiddle, kOnlyTheMiddle},
                    SizeCase{"mjpg_crop_rounded", "mjpg", "--size 22x42 --crop", 22, 42, kOnlyTheMiddle,
                             kOnlyTheMiddle},
                    SizeCase{"width_alone", "dib", "--size 64", 64, 32, kOnlyTheMiddle, kAllThreeBands},
                    SizeCase{"height_alone", "dib", "--size x32", 64, 32, kOnlyTheMiddle, kAllThreeBands},
                    SizeCase{"enlarged", "dib", "--size 256x128", 256, 128, kOnlyTheMiddle, kAllThreeBands},
                    SizeCase{"h264_fit", "h264", "--size 64x64", 64, 64, kBarsAboveAndBelow, kAllThreeBands},
                    SizeCase{"h264_crop", "h264", "--size 64x64 --crop", 64, 64, kOnlyTheMiddle, kOnlyTheMiddle},
                    SizeCase{"mjpg_crop_tall", "mjpg", "--size 32x64 --crop", 32, 64, kOnlyTheMiddle, kOnlyTheMiddle}),
    [](const testing::TestParamInfo<SizeCase> &info) { return std::string(info.param.name); });

TEST_F(CliSlideshow, H264LargerThanPlayersTakeGetsANoteUnlessASizeIsGiven)
{
    if (!installed("h264"))
        GTEST_SKIP() << "h264 is not installed";
    WriteFile(dir / "panorama.bmp", EncodeBmp(RandomImage(4100, 8, 24, 7)));
    const CommandResult large = run("--codec h264 -o large.avi panorama.bmp");
    ASSERT_EQ(large.exitCode, 0) << large.output;
    EXPECT_NE(large.output.find("note: h264 frames of 4100 x 8 are larger than most players can play (4096 pixels a "
                                "side)"),
              std::string::npos)
        << large.output;
    const CommandResult sized = run("--codec h264 --size 2048 -o sized.avi panorama.bmp");
    ASSERT_EQ(sized.exitCode, 0) << sized.output;
    EXPECT_EQ(sized.output.find("note:"), std::string::npos) << sized.output;
    EXPECT_EQ(ProbeStream(dir / "sized.avi", "width"), "2048");
}

TEST_F(CliSlideshow, DryRunTellsWhatHappensToEachFrameAndWritesNothing)
{
    WriteFile(dir / "show.txt", {'w', 'i', 'd', 'e', '.', 'b', 'm', 'p', '\t', '3', '\n', 'g', 'o', 'n', 'e', '.', 'b',
                                 'm', 'p', '\n', 'a', '.', 'b', 'm', 'p', '\n'});
    const CommandResult result = run("--dry-run --fps 5 --hold 2 --size 64x64 --list show.txt -o never.avi");
    EXPECT_EQ(result.exitCode, 3) << result.output; // as the run would: written, with a frame skipped
    EXPECT_FALSE(std::filesystem::exists(dir / "never.avi"));
    EXPECT_EQ(result.output, "dry run: nothing is written to never.avi\n"
                             "stream: 64 x 64 at 24 bits, uncompressed, 5 frames a second\n"
                             "1 wide.bmp: 128 x 64 at 24 bits; scaled to 64 x 32, centred on black in 64 x 64; "
                             "held 15 frames (3 s)\n"
                             "2 gone.bmp: skipped: no such file\n"
                             "3 a.bmp: 32 x 16 at 24 bits; scaled to 64 x 32, centred on black in 64 x 64; "
                             "held 10 frames (2 s)\n"
                             "2 pictures, 1 skipped: 25 frames, 5 s\n");
}

class CliSlideshowUsage : public CliSlideshow, public testing::WithParamInterface<UsageCase> {};

TEST_P(CliSlideshowUsage, ExitsWithTwoAndSaysWhy)
{
    WriteFile(dir / "late.txt", {'a', '.', 'b', 'm', 'p', '\t', 's', 'o', 'o', 'n', '\n'});
    const CommandResult result = run(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find(GetParam().message), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "qvd1.avi"));
}

INSTANTIATE_TEST_SUITE_P(
    Args, CliSlideshowUsage,
    testing::Values(
        UsageCase{"hold_not_whole_frames", "--fps 24 --hold 0.1 a.bmp",
                  "a.bmp lasts 0.1 s, which is 2.4 frames at 24 frames a second"},
        UsageCase{"hold_not_whole_periods", "--period 33 --hold 1 a.bmp", "which is 30.3 frames at 1000/33"},
        UsageCase{"hold_with_unit", "--hold 2s a.bmp", "--hold takes seconds"},
        UsageCase{"hold_zero", "--hold 0 a.bmp", "not \"0\""},
        UsageCase{"hold_below_a_millisecond", "--hold 0.0005 a.bmp", "not \"0.0005\""},
        UsageCase{"hold_above_a_day", "--hold 86400.001 a.bmp", "not \"86400.001\""},
        UsageCase{"list_duration_text", "--list late.txt", "line 1 of late.txt: \"soon\" after the tab is no duration"},
        UsageCase{"size_text", "--size big a.bmp", "--size takes WxH, W or xH"},
        UsageCase{"size_zero", "--size 0x10 a.bmp", "not \"0x10\""},
        UsageCase{"size_without_height", "--size 64x a.bmp", "not \"64x\""},
        UsageCase{"size_too_large", "--size 16385 a.bmp", "from 1 to 16384"},
        UsageCase{"crop_alone", "--crop a.bmp", "--crop needs --size"}),
    [](const testing::TestParamInfo<UsageCase> &info) { return std::string(info.param.name); });

} // namespace
