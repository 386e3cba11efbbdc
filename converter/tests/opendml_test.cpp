// SPDX-License-Identifier: MIT
// Files past the RIFF limit continue as OpenDML extensions. The limit is
// lowered here so that a few small frames cross it several times.
#include "win32/AviSequenceWriter.h"
#include "BmpFixtures.h"
#include "ToolWrappers.h"
#include "avi/AviRiffWriter.h"
#include "testing/EngineTestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Lowers the RIFF limit for files opened while it lives, and puts the default
// back however the test ends, so a failed assertion cannot shrink the RIFF
// lists of every later test.
class RiffLimitForTest {
public:
    explicit RiffLimitForTest(std::uint64_t bytes) { SetAviRiffLimitForTesting(bytes); }
    ~RiffLimitForTest() { SetAviRiffLimitForTesting(AviRiffWriter::kDefaultRiffLimit); }
    RiffLimitForTest(const RiffLimitForTest &) = delete;
    RiffLimitForTest &operator=(const RiffLimitForTest &) = delete;
};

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
    const RiffLimitForTest smallRiffLists(64 * 1024);
    AviSequenceWriter *writer = OpenSequenceFile(out.c_str(), 40, nullptr);
    ASSERT_NE(writer, nullptr);
    std::vector<std::uint8_t> expected;
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) {
        const TestImage image = RandomImage(64, 32, 24, static_cast<unsigned>(i)); // 6 KiB a frame
        const BitmapPtr bitmap(LoadBitmapFromBytes(EncodeBmp(image)));
        ASSERT_EQ(WriteSequenceFrame(writer, bitmap.get()), AVIERR_OK);
        const std::vector<std::uint8_t> pixels = ExpectedBgr24(image);
        expected.insert(expected.end(), pixels.begin(), pixels.end());
    }
    ASSERT_EQ(CloseSequenceFile(writer), AVIERR_OK);

    const std::vector<std::uint8_t> bytes = ReadFile(out);
    EXPECT_GE(occurrences(bytes, "AVIX"), 3u);
    EXPECT_EQ(occurrences(bytes, "indx"), 1u);
    EXPECT_EQ(occurrences(bytes, "idx1"), 1u);
    EXPECT_EQ(occurrences(bytes, "ix00"), occurrences(bytes, "AVIX") + 1);

    EXPECT_EQ(ProbeStream(out, "nb_read_frames", true), std::to_string(kFrames));
    EXPECT_EQ(DecodeWithFfmpeg(out), expected);
    const CommandResult info = RunCommand(std::string(MEDIAINFO) + " --Inform='Video;%FrameCount%' " + Quoted(out));
    EXPECT_EQ(info.output, std::to_string(kFrames) + "\n");
}

} // namespace
