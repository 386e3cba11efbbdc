// SPDX-License-Identifier: MIT
// bitreel-cli writing MP4 and Matroska files: what ffprobe, ffmpeg and the
// players make of them, and the output rules they keep.
#include "BmpFixtures.h"
#include "Codecs.h"
#include "Players.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 6;

class Containers : public testing::Test {
protected:
    Containers()
    {
        for (int i = 0; i < kFrames; ++i) {
            images.push_back(RandomImage(32, 16, 24, static_cast<unsigned>(i + 1)));
            WriteFile(dir / framePath(i), EncodeBmp(images.back()));
        }
    }
    static std::string framePath(int i) { return "f" + std::to_string(i) + ".bmp"; }
    // Runs the program on the frames in the test's folder; standard error
    // joins the output.
    CommandResult run(const std::string &arguments, const std::string &before = "")
    {
        std::string frames;
        for (int i = 0; i < kFrames; ++i)
            frames += " " + framePath(i);
        return RunCommand("cd " + Quoted(dir.path()) + " && " + before + "timeout 120 " + BITREEL_CLI + " " +
                          arguments + frames + " 2>&1");
    }
    // ffprobe's value of a format entry ("format_name", "duration").
    std::string probeFormat(const std::string &file, const std::string &entry)
    {
        std::string value = RunCommand(std::string(FFPROBE) + " -v error -show_entries format=" + entry +
                                       " -of default=noprint_wrappers=1:nokey=1 " + Quoted(dir / file))
                                .output;
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }
    TempDir dir;
    std::vector<TestImage> images;
};

struct ContainerCase {
    const char *codec;
    const char *output;
    const char *formatName; // as ffprobe names the file's format
    const char *codecName;  // and the stream's codec
};
void PrintTo(const ContainerCase &c, std::ostream *os) { *os << c.codec << " in " << c.output; }

class EachContainer : public Containers, public testing::WithParamInterface<ContainerCase> {
protected:
    void SetUp() override
    {
        if (!IsCodecInstalled(*FindCodecByName(GetParam().codec)))
            GTEST_SKIP() << "no " << GetParam().codec << " encoder in this FFmpeg";
    }
    // 6 frames at NTSC's rate: 0.2002 s.
    CommandResult write() { return run(std::string("--quiet --rate 30000/1001 --codec ") + GetParam().codec +
                                       " -o " + GetParam().output); }
    static constexpr double kSeconds = kFrames * 1001.0 / 30000.0;
};

TEST_P(EachContainer, FfmpegReadsEveryFrameAtItsTime)
{
    const ContainerCase &c = GetParam();
    const CommandResult written = write();
    ASSERT_EQ(written.exitCode, 0) << written.output;
    EXPECT_EQ(probeFormat(c.output, "format_name"), c.formatName);
    EXPECT_EQ(ProbeStream(dir / c.output, "codec_name"), c.codecName);
    EXPECT_EQ(ProbeStream(dir / c.output, "r_frame_rate"), "30000/1001");
    EXPECT_EQ(ProbeStream(dir / c.output, "nb_read_frames", true), std::to_string(kFrames));
    // Matroska keeps whole milliseconds.
    EXPECT_NEAR(std::atof(probeFormat(c.output, "duration").c_str()), kSeconds, 0.001);
    const CommandResult decoded =
        RunCommand(std::string(FFMPEG) + " -v error -i " + Quoted(dir / c.output) + " -f null - 2>&1");
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.output, "") << "ffmpeg's complaints";
}

TEST_P(EachContainer, PlaysInMpvAndGstreamer)
{
    const ContainerCase &c = GetParam();
    const CommandResult written = write();
    ASSERT_EQ(written.exitCode, 0) << written.output;
    const Playback mpv = PlayWithMpv(dir / c.output);
    const Playback gstreamer = PlayWithGstreamer(dir / c.output);
    if (mpv.missing.empty()) {
        EXPECT_EQ(mpv.exitCode, 0);
        EXPECT_EQ(mpv.complaints, "") << "mpv's complaints";
    }
    if (gstreamer.missing.empty()) {
        EXPECT_EQ(gstreamer.exitCode, 0);
        EXPECT_EQ(gstreamer.complaints, "") << "GStreamer's complaints";
        EXPECT_EQ(gstreamer.frames, std::size_t{kFrames});
        EXPECT_NEAR(gstreamer.endSeconds, kSeconds, 0.001);
    }
    if (!mpv.missing.empty() || !gstreamer.missing.empty())
        GTEST_SKIP() << mpv.missing << (mpv.missing.empty() || gstreamer.missing.empty() ? "" : "; ")
                     << gstreamer.missing;
}

constexpr const char *kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char *kMatroska = "matroska,webm";
INSTANTIATE_TEST_SUITE_P(Files, EachContainer,
                         testing::Values(ContainerCase{"h264", "out.mp4", kMp4, "h264"},
                                         ContainerCase{"divx", "out.mp4", kMp4, "mpeg4"},
                                         ContainerCase{"h264", "out.mkv", kMatroska, "h264"},
                                         ContainerCase{"divx", "out.mkv", kMatroska, "mpeg4"},
                                         ContainerCase{"mjpg", "out.MKV", kMatroska, "mjpeg"},
                                         ContainerCase{"ffv1", "out.mkv", kMatroska, "ffv1"}),
                         [](const auto &info) {
                             std::string name = std::string(info.param.codec) + "_" + info.param.output;
                             for (char &ch : name)
                                 if (ch == '.')
                                     ch = '_';
                             return name;
                         });

TEST_F(Containers, LosslessFramesComeBackAsTheyWent)
{
    const CommandResult written = run("--quiet --codec ffv1 -o out.mkv");
    ASSERT_EQ(written.exitCode, 0) << written.output;
    std::vector<std::uint8_t> expected;
    for (const TestImage &image : images) {
        const std::vector<std::uint8_t> pixels = ExpectedBgr24(image);
        expected.insert(expected.end(), pixels.begin(), pixels.end());
    }
    EXPECT_EQ(DecodeWithFfmpeg(dir / "out.mkv"), expected);
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> topLevelBoxes(const std::vector<std::uint8_t> &file)
{
    std::vector<std::string> boxes;
    for (std::size_t at = 0; at + 8 <= file.size();) {
        const std::uint64_t size = std::uint64_t{file[at]} << 24 | std::uint64_t{file[at + 1]} << 16 |
                                   std::uint64_t{file[at + 2]} << 8 | file[at + 3];
        boxes.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (size < 8)
            break;
        at += size;
    }
    return boxes;
}

TEST_F(Containers, Mp4HasItsIndexBeforeTheFrames)
{
    const CommandResult written = run("--quiet --codec divx -o out.mp4");
    ASSERT_EQ(written.exitCode, 0) << written.output;
    const std::vector<std::string> boxes = topLevelBoxes(ReadFile(dir / "out.mp4"));
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);
    EXPECT_EQ(boxes.front(), "ftyp");
}

// The files of the test's folder other than the frames.
std::vector<std::string> otherFiles(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() != ".bmp")
            names.push_back(entry.path().filename().string());
    return names;
}

TEST_F(Containers, AFailedRunKeepsTheOldFileAndLeavesNoPart)
{
    const struct {
        const char *output;
        const char *codec;
    } cases[] = {{"out.mkv", "ffv1"}, {"out.mp4", "divx"}};
    for (const auto &c : cases) {
        WriteFile(dir / c.output, {'o', 'l', 'd'});
        // A file larger than 2 KiB cannot be written: write() fails with
        // EFBIG, and the signal that would end the process is ignored.
        const CommandResult failed =
            run(std::string("--codec ") + c.codec + " -o " + c.output, "trap '' XFSZ; ulimit -f 2; ");
        EXPECT_EQ(failed.exitCode, 1) << failed.output;
        EXPECT_NE(failed.output.find(std::string("writing ") + c.output + " failed"), std::string::npos)
            << failed.output;
        EXPECT_NE(failed.output.find("File too large; nothing was written; " + std::string(c.output) + " is unchanged"),
                  std::string::npos)
            << failed.output;
        EXPECT_EQ(ReadFile(dir / c.output), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

        const CommandResult replaced = run(std::string("--quiet --codec ") + c.codec + " -o " + c.output);
        EXPECT_EQ(replaced.exitCode, 0) << replaced.output;
        EXPECT_EQ(ProbeStream(dir / c.output, "nb_read_frames", true), std::to_string(kFrames));
        EXPECT_EQ(otherFiles(dir.path()), std::vector<std::string>{c.output});
        std::filesystem::remove(dir / c.output);
    }
}

} // namespace
