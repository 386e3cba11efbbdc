// SPDX-License-Identifier: MIT
// Loading ahead on threads of its own: the file is the one the calling
// thread alone writes, byte for byte; the observer hears the same, in list order, on
// the calling thread; and a run that ends early stops the loader at once.
#include "BmpFixtures.h"
#include "ToolWrappers.h"
#include "Conversion.h"
#include "Codecs.h"
#include "testing/EngineTestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <thread>

namespace {

namespace fs = std::filesystem;

// What the observer heard, in order, and whether all of it came on the
// calling thread.
struct Heard {
    std::vector<std::string> events;
    bool offThread = false;

    ConversionObserver observer()
    {
        const std::thread::id caller = std::this_thread::get_id();
        const auto note = [this, caller](std::string event) {
            offThread |= std::this_thread::get_id() != caller;
            events.push_back(std::move(event));
        };
        ConversionObserver o;
        o.progress = [note](std::size_t done, std::size_t total) {
            note("progress " + std::to_string(done) + "/" + std::to_string(total));
        };
        o.skipped = [note](const std::string &frame, const std::string &why) {
            note("skipped " + fs::path(frame).filename().string() + ": " + why);
        };
        o.converted = [note](const std::string &frame, const std::string &how) {
            note("converted " + fs::path(frame).filename().string() + ": " + how);
        };
        o.notice = [note](const std::string &text) { note("notice " + text); };
        return o;
    }
};

std::size_t openDescriptors()
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

class LoadAhead : public testing::Test {
protected:
    LoadAhead()
    {
        // An odd size that codecs with size rules pad; a frame that is
        // missing, one that is no BMP, and one of another size and depth;
        // then more frames than the loader queues.
        addFrame("first.bmp", EncodeBmp(RandomImage(63, 47, 24, 1)));
        addFrame("second.bmp", EncodeBmp(RandomImage(63, 47, 24, 2)));
        frames.push_back((dir / "missing.bmp").string());
        addFrame("broken.bmp", {'B', 'M', 0, 0});
        addFrame("small8.bmp", EncodeBmp(RandomImage(20, 30, 8, 3)));
        for (unsigned i = 0; i < 8; ++i)
            addFrame("more" + std::to_string(i) + ".bmp", EncodeBmp(RandomImage(63, 47, 24, 10 + i)));
        // JPEG photos, decoded by another library and, for mjpg, stored as
        // they are without decoding: of the stream's size and of another.
        addJpeg("photo420.jpg", "63x47", "yuvj420p");
        addJpeg("photo422.jpg", "63x47", "yuvj422p");
        addJpeg("other.jpg", "40x30", "yuvj420p");
    }

    void addJpeg(const std::string &name, const std::string &size, const std::string &pixelFormat)
    {
        const CommandResult made = RunCommand(std::string(FFMPEG) + " -v error -f lavfi -i testsrc2=s=" + size +
                                              " -frames:v 1 -pix_fmt " + pixelFormat + " " + Quoted(dir / name) +
                                              " 2>&1");
        ASSERT_EQ(made.exitCode, 0) << made.output;
        frames.push_back((dir / name).string());
    }

    void addFrame(const std::string &name, const std::vector<std::uint8_t> &bytes)
    {
        WriteFile(dir / name, bytes);
        frames.push_back((dir / name).string());
    }

    ConversionRequest request(const std::string &output, const CodecInfo &codec, bool loadAhead) const
    {
        ConversionRequest r;
        r.frames = frames;
        r.framePeriod = 40;
        r.output = (dir / output).string();
        if (!codec.storesFramesUnchanged())
            r.compression = CompressionSettings{&codec};
        r.policy.loadAhead = loadAhead;
        return r;
    }

    TempDir dir;
    std::vector<std::string> frames;
};

TEST_F(LoadAhead, WritesTheSameFileAndTellsTheSameAsOneThread)
{
    for (const CodecInfo &codec : KnownCodecs()) {
        if (!IsCodecInstalled(codec))
            continue;
        SCOPED_TRACE(codec.name);
        Heard alone, ahead;
        const ConversionResult one = RunConversion(request("alone.avi", codec, false), alone.observer());
        const ConversionResult two = RunConversion(request("ahead.avi", codec, true), ahead.observer());
        ASSERT_EQ(one.status, ConversionResult::Status::Written) << one.error;
        ASSERT_EQ(two.status, ConversionResult::Status::Written) << two.error;
        EXPECT_EQ(two.written, one.written);
        EXPECT_EQ(two.skipped, 2u);
        EXPECT_EQ(ahead.events, alone.events);
        EXPECT_FALSE(ahead.offThread);
        if (codec.repeatable) {
            EXPECT_EQ(ReadFile(dir / "ahead.avi"), ReadFile(dir / "alone.avi"));
        }
    }
}

TEST_F(LoadAhead, ACancelledChooserStopsTheLoaderAtTheFirstFrame)
{
    const std::size_t descriptors = openDescriptors();
    ConversionRequest r = request("out.avi", *FindCodecByName("divx"), true);
    r.policy.chooser = [](CompressionSettings &) { return false; };
    Heard heard;
    EXPECT_EQ(RunConversion(r, heard.observer()).status, ConversionResult::Status::Cancelled);
    EXPECT_EQ(heard.events, std::vector<std::string>{"progress 1/" + std::to_string(frames.size())});
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_FALSE(fs::exists(dir / "out.avi"));
}

TEST_F(LoadAhead, AStopRequestedMidRunKeepsTheOldFile)
{
    WriteFile(dir / "out.avi", {'o', 'l', 'd'});
    const auto entries = [this] {
        return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    };
    const auto before = entries();
    for (bool loadAhead : {false, true}) {
        SCOPED_TRACE(loadAhead ? "ahead" : "alone");
        std::stop_source stop;
        ConversionRequest r = request("out.avi", *FindCodecByName("dib"), loadAhead);
        r.stop = stop.get_token();
        ConversionObserver observer;
        observer.progress = [&stop](std::size_t done, std::size_t) {
            if (done == 2)
                stop.request_stop();
        };
        const ConversionResult result = RunConversion(r, observer);
        EXPECT_EQ(result.status, ConversionResult::Status::Cancelled);
        EXPECT_TRUE(result.outputExisted);
        EXPECT_EQ(ReadFile(dir / "out.avi"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(entries(), before); // no part file left behind
    }
}

TEST_F(LoadAhead, AnObserverThatThrowsEndsTheRunWithoutAFileOrALeak)
{
    for (bool loadAhead : {false, true}) {
        SCOPED_TRACE(loadAhead ? "ahead" : "alone");
        const std::size_t descriptors = openDescriptors();
        ConversionObserver observer;
        observer.progress = [](std::size_t done, std::size_t) {
            if (done == 2)
                throw std::runtime_error("stop");
        };
        EXPECT_THROW(RunConversion(request("out.avi", *FindCodecByName("dib"), loadAhead), observer),
                     std::runtime_error);
        EXPECT_EQ(openDescriptors(), descriptors);
        EXPECT_FALSE(fs::exists(dir / "out.avi"));
    }
}

// The largest pixel buffer a run takes, through the engine's allocator.
class LargestPixelBuffer {
public:
    LargestPixelBuffer() : scope_(allocator_) { largest_ = 0; }
    std::size_t bytes() const { return largest_; }

private:
    static void *allocate(std::size_t bytes, bool zeroed)
    {
        largest_ = std::max(largest_.load(), bytes);
        return zeroed ? std::calloc(bytes + kPixelPadding, 1) : std::malloc(bytes + kPixelPadding);
    }
    static inline std::atomic<std::size_t> largest_{0};
    const PixelAllocator allocator_{allocate, std::free};
    const ScopedPixelAllocator scope_;
};

// A palette picture goes to an encoder as it is: no copy of it in full
// colour is made, which for the largest palette pictures would take more
// memory than a picture may.
TEST(Pipeline, PalettePicturesReachTheEncoderWithoutAFullColourCopy)
{
    const TempDir dir;
    WriteFile(dir / "palette.bmp", EncodeBmp(RandomImage(400, 300, 8, 1)));
    for (const char *name : {"ffv1", "mjpg"}) {
        const CodecInfo &codec = *FindCodecByName(name);
        if (!IsCodecInstalled(codec))
            continue;
        SCOPED_TRACE(name);
        ConversionRequest request;
        request.frames = {(dir / "palette.bmp").string()};
        request.output = (dir / "out.avi").string();
        request.compression = CompressionSettings(&codec);
        std::size_t largest = 0;
        {
            const LargestPixelBuffer measured;
            ASSERT_EQ(RunConversion(request, {}).status, ConversionResult::Status::Written);
            largest = measured.bytes();
        }
        EXPECT_LT(largest, 400u * 300u * 3u);
    }
}

} // namespace
