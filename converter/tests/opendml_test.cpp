// SPDX-License-Identifier: MIT
// Files past the RIFF limit continue as OpenDML extensions. The limit is
// lowered here so that a few small frames cross it several times.
#include "win32/AviSequenceWriter.h"
#include "BmpFixtures.h"
#include "Conversion.h"
#include "ToolWrappers.h"
#include "avi/AviRiffWriter.h"
#include "testing/EngineTestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Lowers the RIFF limit for files opened while it lives, and puts the default
// back however the test ends, so a failed assertion cannot shrink the RIFF
// lists of every later test.
class RiffLimitForTest {
public:
    // The limit applies to files opened after construction; the destructor restores
    // kDefaultRiffLimit even when an assertion leaves the test early.
    explicit RiffLimitForTest(std::uint64_t bytes) { SetAviRiffLimitForTesting(bytes); }
    ~RiffLimitForTest() { SetAviRiffLimitForTesting(AviRiffWriter::kDefaultRiffLimit); }
    // Copying is deleted so that only one object restores the default.
    RiffLimitForTest(const RiffLimitForTest &) = delete;
    RiffLimitForTest &operator=(const RiffLimitForTest &) = delete;
};

// Counts the matches of a tag in the bytes, restarting each search one byte after the previous
// match, so overlapping matches are counted as well.
std::size_t occurrences(const std::vector<std::uint8_t> &bytes, const std::string &what)
{
    std::size_t count = 0;
    for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), what.begin(), what.end())) != bytes.end(); ++it)
        ++count;
    return count;
}

TEST(OpenDml, ExtendedFileKeepsEveryFrameForFfmpeg)
{
    const TempDir dir;
    const std::string out = (dir / "big.avi").string();
    // A 64 KiB limit with frames of 64 × 32 × 3 = 6144 bytes puts about ten frames in each RIFF
    // list, so 40 frames cross it several times.
    const RiffLimitForTest smallRiffLists(64 * 1024);
    AviSequenceWriter *writer = OpenSequenceFile(out.c_str(), 40, nullptr);
    ASSERT_NE(writer, nullptr);
    std::vector<std::uint8_t> expected;
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) {
        const TestImage image = RandomImage(64, 32, 24, static_cast<unsigned>(i)); // 6 KiB a frame
        const BitmapPtr bitmap(LoadBitmapFromBytes(EncodeBmp(image)));
        ASSERT_EQ(WriteSequenceFrame(writer, bitmap.get()), AVIERR_OK);
        // The expected pixels of all frames, joined in order, to compare with what ffmpeg decodes
        // from the file.
        const std::vector<std::uint8_t> pixels = ExpectedBgr24(image);
        expected.insert(expected.end(), pixels.begin(), pixels.end());
    }
    ASSERT_EQ(CloseSequenceFile(writer), AVIERR_OK);

    const std::vector<std::uint8_t> bytes = ReadFile(out);
    // The first RIFF list is AVI and each later one is AVIX; about 240 KiB over 64 KiB lists gives
    // at least three.
    EXPECT_GE(occurrences(bytes, "AVIX"), 3u);
    // One super index for the single video stream, and the legacy idx1 index only once.
    EXPECT_EQ(occurrences(bytes, "indx"), 1u);
    EXPECT_EQ(occurrences(bytes, "idx1"), 1u);
    // One ix00 standard index for each RIFF list: the first AVI list plus each AVIX.
    EXPECT_EQ(occurrences(bytes, "ix00"), occurrences(bytes, "AVIX") + 1);

    // Three separate readers must agree on every frame: counting by reading, decoding the pixels,
    // and MediaInfo's frame count.
    EXPECT_EQ(ProbeStream(out, "nb_read_frames", true), std::to_string(kFrames));
    EXPECT_EQ(DecodeWithFfmpeg(out), expected);
    const CommandResult info = RunCommand(std::string(MEDIAINFO) + " --Inform='Video;%FrameCount%' " + Quoted(out));
    EXPECT_EQ(info.output, std::to_string(kFrames) + "\n");
}

TEST(OpenDml, SoundInterleavedWithTheFramesComesBackSampleForSample)
{
    const TempDir dir;
    const RiffLimitForTest smallRiffLists(64 * 1024);
    // 20 frames of 6 KiB at 10 a second, and 2 seconds of 48 kHz stereo
    // sound: 384 KiB of sound between them.
    ConversionRequest request;
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 20; ++i) {
        const TestImage image = RandomImage(64, 32, 24, static_cast<unsigned>(i));
        request.frames.push_back((dir / ("f" + std::to_string(i) + ".bmp")).string());
        WriteFile(request.frames.back(), EncodeBmp(image));
        const std::vector<std::uint8_t> pixels = ExpectedBgr24(image);
        expected.insert(expected.end(), pixels.begin(), pixels.end());
    }
    request.audio = (dir / "noise.wav").string();
    // ffmpeg's lavfi source makes 2 seconds of 48 kHz noise, made stereo by -ac 2; stderr is
    // merged so a failure shows its message.
    const CommandResult made = RunCommand(std::string(FFMPEG) + " -v error -f lavfi -i anoisesrc=d=2:r=48000 -ac 2 " +
                                          Quoted(request.audio) + " 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // At 10 frames a second the 20 frames last 2 seconds, as long as the sound.
    request.exactRate = FrameRate{10, 1};
    request.output = (dir / "big.avi").string();
    const ConversionResult result = RunConversion(request, {});
    ASSERT_EQ(result.status, ConversionResult::Status::Written) << result.error;

    const std::vector<std::uint8_t> bytes = ReadFile(request.output);
    EXPECT_GE(occurrences(bytes, "AVIX"), 3u);
    // Two super indexes, one for the video stream and one for the sound stream.
    EXPECT_EQ(occurrences(bytes, "indx"), 2u);
    // The sound stream's ix01 standard index appears once in each RIFF list, as ix00 does for
    // video.
    EXPECT_EQ(occurrences(bytes, "ix01"), occurrences(bytes, "AVIX") + 1);
    EXPECT_EQ(DecodeWithFfmpeg(request.output), expected);
    const auto soundOf = [](const std::string &file) {
        // Decodes the sound to raw signed 16-bit little-endian samples on stdout, so both files
        // compare byte for byte.
        return RunCommand(std::string(FFMPEG) + " -v error -i " + Quoted(file) + " -map 0:a -f s16le -").output;
    };
    const std::string sound = soundOf(request.output);
    // 2 seconds × 48000 samples × 2 channels × 2 bytes = 384000 bytes.
    EXPECT_EQ(sound.size(), std::size_t{2 * 48000 * 4});
    // EXPECT_TRUE with a short message rather than EXPECT_EQ, so a mismatch does not print both
    // 384000-byte strings.
    EXPECT_TRUE(sound == soundOf(request.audio)) << "the sound differs from the WAV's samples";
}

} // namespace
