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
    EXPECT_EQ(wrong.failure().text, "the installed FFmpeg has no av_buffer_allocz()");
}

// The dynamic loader names every library it loads (LD_DEBUG=files), those
// loaded later with dlopen() included.
TEST(FfmpegCalls, OnlyRunsThatEncodeLoadThem)
{
    const TempDir dir;
    WriteFile(dir / "a.bmp", EncodeBmp(RandomImage(16, 8, 24, 1)));
    WriteFile(dir / "b.bmp", EncodeBmp(RandomImage(16, 8, 8, 2)));
    const auto loadsLibavcodec = [&dir](const std::string &options) {
        const CommandResult run =
            RunCommand("LD_DEBUG=files " + std::string(BITREEL_CLI) + " --quiet " + options + " --output " +
                       Quoted((dir / "o.avi").string()) + " " + Quoted((dir / "a.bmp").string()) + " " +
                       Quoted((dir / "b.bmp").string()) + " 2>&1");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output.find("file=libavcodec.so") != std::string::npos;
    };
    EXPECT_FALSE(loadsLibavcodec(""));
    EXPECT_TRUE(loadsLibavcodec("--codec divx"));
}

} // namespace
