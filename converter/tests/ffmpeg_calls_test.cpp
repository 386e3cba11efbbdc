// SPDX-License-Identifier: MIT
// FFmpeg's libraries are loaded when first needed: an uncompressed run of
// BMP files never loads them, and where they cannot be loaded the reason is
// given in words.
#include "BmpFixtures.h"
#include "ToolWrappers.h"
#include "ffmpeg/FfmpegCalls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FfmpegCalls, MissingLibrariesAndCallsAreNamed)
{
    const char *missing[] = {"libavcodec.so.1"};
    const Result<FfmpegCalls> none = LoadFfmpegCalls(missing);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.failure().text.rfind("FFmpeg is not installed: libavcodec.so.1: ", 0), 0u) << none.failure().text;

    const char *notFfmpeg[] = {"libm.so.6"};
    const Result<FfmpegCalls> wrong = LoadFfmpegCalls(notFfmpeg);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.failure().text, "the installed FFmpeg has no av_audio_fifo_alloc()");
}

// The dynamic loader names every library it loads (LD_DEBUG=files), those
// loaded later with dlopen() included.
TEST(FfmpegCalls, OnlyRunsThatEncodeLoadThemAndOnlyMuxersLoadLibavformat)
{
    const TempDir dir;
    WriteFile(dir / "a.bmp", EncodeBmp(RandomImage(16, 8, 24, 1)));
    WriteFile(dir / "b.bmp", EncodeBmp(RandomImage(16, 8, 8, 2)));
    const struct {
        const char *options;
        bool libavcodec;
        bool libavformat;
    } cases[] = {
        {"--output o.avi", false, false},
        {"--codec divx --output o.avi", true, false},
        {"--codec divx --output o.mkv", true, true},
    };
    for (const auto &c : cases) {
        const CommandResult run = RunCommand("cd " + Quoted(dir.path()) + " && LD_DEBUG=files " +
                                             std::string(BITREEL_CLI) + " --quiet " + c.options + " a.bmp b.bmp 2>&1");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("file=libavcodec.so") != std::string::npos, c.libavcodec) << c.options;
        EXPECT_EQ(run.output.find("file=libavformat.so") != std::string::npos, c.libavformat) << c.options;
    }
}

} // namespace
