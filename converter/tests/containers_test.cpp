// SPDX-License-Identifier: MIT
// bitreel-cli writing MP4 and Matroska files, and sound tracks in every kind
// of file: what ffprobe, ffmpeg and the players make of them, and the output
// rules they keep.
#include "BmpFixtures.h"
#include "CliRun.h"
#include "ToolWrappers.h"
#include "Codecs.h"
#include "Players.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 6;

// Each test gets its own TempDir holding six random 32 x 16 24-bit BMPs, f0.bmp to f5.bmp, and
// keeps the images so later checks can compute the pixels they expect.
class Containers : public testing::Test {
protected:
    Containers()
    {
        for (int i = 0; i < kFrames; ++i) {
            // Seeds 1 to 6 make every frame different, so a lost, repeated or reordered frame
            // changes the decoded bytes in LosslessFramesComeBackAsTheyWent.
            images.push_back(RandomImage(32, 16, 24, static_cast<unsigned>(i + 1)));
            WriteFile(dir / framePath(i), EncodeBmp(images.back()));
        }
    }
    // Names are relative and are resolved against `dir` by RunCli; the output names passed with -o
    // work the same way.
    static std::string framePath(int i) { return "f" + std::to_string(i) + ".bmp"; }
    // Runs the program on the frames in the test's folder; standard error
    // joins the output.
    CommandResult run(const std::string &arguments, const std::string &before = "")
    {
        // The frames go after `arguments`, so options always come first. `before` goes through to
        // RunCli unchanged; the failed-run test uses it for its shell prefix.
        std::string frames;
        for (int i = 0; i < kFrames; ++i)
            frames += " " + framePath(i);
        return RunCli(dir, arguments + frames, before);
    }
    // ffprobe's value of a format entry ("format_name", "duration").
    std::string probeFormat(const std::string &file, const std::string &entry)
    {
        std::string value = RunCommand(std::string(FFPROBE) + " -v error -show_entries format=" + entry +
                                       " -of default=noprint_wrappers=1:nokey=1 " + Quoted(dir / file))
                                .output;
        // ffprobe ends its value with a newline; stripping it lets the value compare equal to
        // plain strings such as kMatroska, or pass to atof.
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }
    TempDir dir;
    std::vector<TestImage> images;
};

// One container case: the codec name given to --codec, the output name whose extension picks the
// container, and what ffprobe should report for the file.
struct ContainerCase {
    const char *codec;
    const char *output;
    const char *formatName; // as ffprobe names the file's format
    const char *codecName;  // and the stream's codec
};
// GoogleTest calls this to name a failing case, e.g. "h264 in out.mkv", instead of dumping the
// struct's bytes.
void PrintTo(const ContainerCase &c, std::ostream *os) { *os << c.codec << " in " << c.output; }

class EachContainer : public Containers, public testing::WithParamInterface<ContainerCase> {
protected:
    void SetUp() override
    {
        // The codec is looked up and dereferenced without a check, so every codec named in the
        // cases must exist in the codec table; only a missing encoder skips.
        if (!IsCodecInstalled(*FindCodecByName(GetParam().codec)))
            GTEST_SKIP() << "no " << GetParam().codec << " encoder in this FFmpeg";
    }
    // 6 frames at NTSC's rate: 0.2002 s.
    CommandResult write() { return run(std::string("--quiet --rate 30000/1001 --codec ") + GetParam().codec +
                                       " -o " + GetParam().output); }
    // 6 x 1001 / 30000 = 0.2002 s, the length both the container and GStreamer must report.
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
    // ffmpeg's standard error is folded into the output and decoding goes to the null muxer, so
    // any warning it prints while decoding every packet fails the next check.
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
    // Each player is checked only when it is present; a player that could not run fills its
    // `missing` text instead.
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
    // The skip comes after the checks, so a present player is still tested and the run is only
    // marked skipped. The "; " joins the two texts only when both players are missing.
    if (!mpv.missing.empty() || !gstreamer.missing.empty())
        GTEST_SKIP() << mpv.missing << (mpv.missing.empty() || gstreamer.missing.empty() ? "" : "; ")
                     << gstreamer.missing;
}

// These are the format_name strings ffprobe prints for the MP4 family and for Matroska.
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
                             // e.g. "mjpg" and "out.MKV" give "mjpg_out_MKV"; the dot is replaced
                             // because test names take letters, digits and "_" only.
                             std::string name = std::string(info.param.codec) + "_" + info.param.output;
                             for (char &ch : name)
                                 if (ch == '.')
                                     ch = '_';
                             return name;
                         });

// FFV1 is lossless, so the decoded stream must equal the six frames' BGR24 pixels joined in frame
// order.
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
    // Each box starts with a 4-byte big-endian size that counts its 8-byte header, then a 4-letter
    // type. For example 00 00 00 20 "ftyp" records "ftyp", and the next box starts 32 bytes on.
    std::vector<std::string> boxes;
    for (std::size_t at = 0; at + 8 <= file.size();) {
        const std::uint64_t size = std::uint64_t{file[at]} << 24 | std::uint64_t{file[at + 1]} << 16 |
                                   std::uint64_t{file[at + 2]} << 8 | file[at + 3];
        boxes.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        // The type is recorded before this check. A size of 0 or 1 (box runs to the end, 64-bit
        // size) or any size below the header would never advance, so the walk stops. A size past
        // the end stops it through the loop condition.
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
    // The moov index must come before mdat, so a player can start without reading to the end of
    // the file. ftyp must come first.
    EXPECT_LT(moov, mdat);
    EXPECT_EQ(boxes.front(), "ftyp");
}

// The files of the test's folder other than the frames.
std::vector<std::string> otherFiles(const std::filesystem::path &folder)
{
    // Names are returned in directory order, which has no set order; the callers compare against
    // one-name lists only.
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
        // Exit code 1 here is a write failure. The message must name the output, the system's
        // "File too large" text and that the old file is unchanged.
        EXPECT_EQ(failed.exitCode, 1) << failed.output;
        EXPECT_NE(failed.output.find(std::string("writing ") + c.output + " failed"), std::string::npos)
            << failed.output;
        EXPECT_NE(failed.output.find("File too large; nothing was written; " + std::string(c.output) + " is unchanged"),
                  std::string::npos)
            << failed.output;
        EXPECT_EQ(ReadFile(dir / c.output), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

        // Without the size limit, the same command must replace the old file with a complete one
        // of six frames.
        const CommandResult replaced = run(std::string("--quiet --codec ") + c.codec + " -o " + c.output);
        EXPECT_EQ(replaced.exitCode, 0) << replaced.output;
        EXPECT_EQ(ProbeStream(dir / c.output, "nb_read_frames", true), std::to_string(kFrames));
        // Only the output is left after both runs, so neither the failed nor the good run left a
        // partial or temporary file behind.
        EXPECT_EQ(otherFiles(dir.path()), std::vector<std::string>{c.output});
        // The file is removed so the next case again starts from the frames alone.
        std::filesystem::remove(dir / c.output);
    }
}

} // namespace

namespace {

// Sound of `seconds`: silence for the first half second, then a tone, so
// that the decoded sound tells where its start went.
void writeSound(const std::filesystem::path &file, double seconds, int rate, int channels)
{
    // Commas in the aevalsrc expression are escaped so lavfi does not split the options. d, s and
    // -ac set the length, rate and channels, and ffmpeg picks the sound format from the file's
    // extension.
    const CommandResult made =
        RunCommand(std::string(FFMPEG) + " -v error -y -f lavfi -i 'aevalsrc=if(gte(t\\,0.5)\\,0.8*sin(2*PI*440*t)\\,0):d=" +
                   std::to_string(seconds) + ":s=" + std::to_string(rate) + "' -ac " + std::to_string(channels) + " " +
                   Quoted(file) + " 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
}

// The sound track as ffmpeg decodes it: 16-bit samples of its first channel.
std::vector<std::int16_t> decodedSound(const std::filesystem::path &video)
{
    // pan keeps channel 0 only, with its "|" escaped for the shell, and s16le writes raw
    // little-endian samples to standard output.
    const CommandResult decoded = RunCommand(std::string(FFMPEG) + " -v error -i " + Quoted(video) +
                                             " -map 0:a -af pan=mono\\|c0=c0 -f s16le -");
    // Halving the byte count drops a trailing odd byte, so memcpy never reads past the output.
    std::vector<std::int16_t> samples(decoded.output.size() / 2);
    std::memcpy(samples.data(), decoded.output.data(), samples.size() * 2);
    return samples;
}

struct SoundCase {
    const char *name;
    const char *codec;
    const char *output;
    const char *sound;     // the file made for it, by its extension
    double soundSeconds;   // its length
    int rate;
    int channels;
    const char *soundCodec; // as ffprobe names the track's codec
    double expectedSeconds; // the track's length: the video's 3 s at most
    double decodedSlack;    // what a decoder may add at the end (AAC's last frame)
};
void PrintTo(const SoundCase &c, std::ostream *os) { *os << c.name; }

// Reuses the six-frame fixture; each case writes its own sound file into the same folder before
// the run.
class EachSoundTrack : public Containers, public testing::WithParamInterface<SoundCase> {};

TEST_P(EachSoundTrack, LastsAsLongAsTheVideoAndStartsWithIt)
{
    const SoundCase &c = GetParam();
    if (!IsCodecInstalled(*FindCodecByName(c.codec)))
        GTEST_SKIP() << "no " << c.codec << " encoder in this FFmpeg";
    writeSound(dir / c.sound, c.soundSeconds, c.rate, c.channels);
    // 6 frames, 3 seconds.
    const CommandResult written = run(std::string("--fps 2 --codec ") + c.codec + " --audio " + c.sound + " -o " + c.output);
    ASSERT_EQ(written.exitCode, 0) << written.output;
    // The note about the sound lasting longer must appear exactly when the sound is over 3 s, and
    // never for the shorter ones.
    const bool cut = c.soundSeconds > 3;
    EXPECT_EQ(written.output.find("note: the sound of " + std::string(c.sound) +
                                  " lasts longer than the video: it ends with it, at 3.000 s") != std::string::npos,
              cut)
        << written.output;

    // With csv=p=0 the line reads e.g. "aac,48000,2".
    const std::string probed = RunCommand(std::string(FFPROBE) + " -v error -select_streams a:0 -show_entries "
                                          "stream=codec_name,sample_rate,channels -of csv=p=0 " + Quoted(dir / c.output))
                                   .output;
    EXPECT_EQ(probed, std::string(c.soundCodec) + "," + std::to_string(c.rate) + "," + std::to_string(c.channels) + "\n");
    // The file lasts exactly the video's 3 s, whether its sound was cut or is shorter.
    EXPECT_NEAR(std::atof(probeFormat(c.output, "duration").c_str()), 3.0, 0.001);

    const std::vector<std::int16_t> sound = decodedSound(dir / c.output);
    // e.g. 144000 samples at 48000 Hz is 3.0 s. An AAC decoder may add up to one 1024-sample
    // frame, so the upper bound is about 3.021 s.
    const double seconds = static_cast<double>(sound.size()) / c.rate;
    EXPECT_GE(seconds, c.expectedSeconds);
    EXPECT_LE(seconds, c.expectedSeconds + c.decodedSlack);
    // The tone starts half a second in, within a millisecond.
    const auto onset = std::find_if(sound.begin(), sound.end(), [](std::int16_t s) { return std::abs(s) > 3000; });
    ASSERT_NE(onset, sound.end());
    EXPECT_NEAR(static_cast<double>(onset - sound.begin()) / c.rate, 0.5, 0.001);

    const Playback mpv = PlayWithMpv(dir / c.output);
    const Playback gstreamer = PlayWithGstreamer(dir / c.output);
    if (mpv.missing.empty()) {
        EXPECT_EQ(mpv.complaints, "") << "mpv's complaints";
    }
    if (gstreamer.missing.empty()) {
        EXPECT_EQ(gstreamer.complaints, "") << "GStreamer's complaints";
        EXPECT_EQ(gstreamer.frames, std::size_t{kFrames});
    }
    // A missing player only prints a note here; the decode checks above already decide the result.
    if (!mpv.missing.empty() || !gstreamer.missing.empty())
        std::cout << "note: not played: " << mpv.missing << " " << gstreamer.missing << "\n";
}

// The expected track length is the shorter of the sound and 3 s. AVI stores PCM whatever the
// source, MP4 gets AAC with its one-frame slack, and Matroska gets FLAC.
INSTANTIATE_TEST_SUITE_P(
    Files, EachSoundTrack,
    testing::Values(SoundCase{"longer_wav_cut_in_avi", "dib", "out.avi", "long.wav", 5, 48000, 2, "pcm_s16le", 3, 0},
                    SoundCase{"shorter_mp3_in_avi", "divx", "out.avi", "short.mp3", 1, 44100, 1, "pcm_s16le", 1, 0},
                    SoundCase{"longer_wav_cut_in_mp4", "h264", "out.mp4", "long.wav", 5, 48000, 2, "aac", 3, 1024.0 / 48000},
                    SoundCase{"shorter_flac_in_mp4", "divx", "out.mp4", "short.flac", 1, 44100, 1, "aac", 1, 1024.0 / 44100},
                    SoundCase{"longer_mp3_cut_in_mkv", "ffv1", "out.mkv", "long.mp3", 4, 44100, 2, "flac", 3, 0},
                    SoundCase{"shorter_wav_in_mkv", "h264", "out.mkv", "short.wav", 2, 22050, 1, "flac", 2, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// --fit-audio: six pictures share a 2.5 s song at 25 frames a second, so
// the video ends with the song's last frame and none of it is cut.
TEST_F(Containers, FitAudioSpreadsThePicturesOverTheWholeSound)
{
    if (!IsCodecInstalled(*FindCodecByName("h264")))
        GTEST_SKIP() << "no h264 encoder in this FFmpeg";
    writeSound(dir / "song.mp3", 2.5, 44100, 1);
    // The song's length is measured from its decoding rather than taken as 2.5, since an MP3
    // encoder may pad it.
    const double songSeconds = static_cast<double>(decodedSound(dir / "song.mp3").size()) / 44100;
    const CommandResult written = run("--fit-audio --codec h264 --audio song.mp3 -o out.mp4");
    ASSERT_EQ(written.exitCode, 0) << written.output;
    EXPECT_EQ(written.output.find("lasts longer than the video"), std::string::npos) << written.output;

    const double videoSeconds = std::atof(ProbeStream(dir / "out.mp4", "duration").c_str());
    // The video may exceed the song by under 0.04 s, one frame at 25 frames a second.
    EXPECT_GE(videoSeconds, songSeconds - 1e-6);
    EXPECT_LT(videoSeconds, songSeconds + 0.04);
    const std::string times = RunCommand(std::string(FFPROBE) + " -v error -select_streams v -show_entries "
                                         "frame=best_effort_timestamp_time -of csv=p=0 " + Quoted(dir / "out.mp4") +
                                         " | cut -d, -f1")
                                  .output;
    std::istringstream starts(times);
    for (int picture = 0; picture < kFrames; ++picture) {
        double start = -1;
        starts >> start;
        // Picture n must start at n/6 of the video, within one frame, so the six pictures share
        // the song evenly.
        EXPECT_NEAR(start, picture * videoSeconds / kFrames, 0.04) << "picture " << picture << " of " << times;
    }
    const double soundSeconds = static_cast<double>(decodedSound(dir / "out.mp4").size()) / 44100;
    EXPECT_GE(soundSeconds, songSeconds - 1e-6) << "the sound was cut";

    // At a frame a second, 2.5 s hold three frames: too few for six pictures.
    const CommandResult tooShort = run("--fit-audio --fps 1 --codec h264 --audio song.mp3 -o short.mp4");
    // 2.5 s at 1 frame a second gives 3 frames, fewer than 6 pictures. This is refused with exit
    // code 2 before short.mp4 is ever created.
    EXPECT_EQ(tooShort.exitCode, 2) << tooShort.output;
    EXPECT_NE(tooShort.output.find("song.mp3 lasts 2.5 s, 3 frames at 1 frame a second: too short for 6 pictures"),
              std::string::npos)
        << tooShort.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "short.mp4"));
}

TEST_F(Containers, SoundThatCannotBeReadWritesNothing)
{
    // Nine bytes of text with a .wav name, which no audio decoder can read.
    WriteFile(dir / "noise.wav", {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd'});
    const CommandResult result = run("--codec ffv1 --audio noise.wav -o out.mkv");
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("cannot read the sound noise.wav"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("out.mkv was not created"), std::string::npos) << result.output;
    // Only the frames and noise.wav remain: out.mkv was neither created nor left partly written.
    EXPECT_EQ(otherFiles(dir.path()), std::vector<std::string>{"noise.wav"});
}

} // namespace
