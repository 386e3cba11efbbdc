// SPDX-License-Identifier: MIT
// Every codec encodes frames of awkward sizes and depths from pixel buffers
// whose padded ends lie against an inaccessible page: a read past FFmpeg's
// input padding by any converter or encoder kills the test with SIGSEGV, on
// every processor.
#include "win32/AviSequenceWriter.h"
#include "BmpFixtures.h"
#include "ToolWrappers.h"
#include "GuardPages.h"
#include "Codecs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

struct Shape {
    int width;
    int height;
};

class ScratchFolder {
public:
    ScratchFolder() : path_(std::filesystem::temp_directory_path() / ("bitreel-guard-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Two frames of `shape` at `bitCount` bits through `codec`; false with the
// writer's words when the codec refuses the size.
testing::AssertionResult encode(const CodecInfo &codec, Shape shape, int bitCount, const std::filesystem::path &avi)
{
    AviSequenceWriter *writer = OpenSequenceFile(avi.c_str(), 40, nullptr);
    if (!writer)
        return testing::AssertionFailure() << "cannot create the file: " << LastErrorText();
    HRESULT result = AVIERR_OK;
    for (unsigned seed = 1; seed <= 2 && result == AVIERR_OK; ++seed) {
        const BitmapPtr bitmap(LoadBitmapFromBytes(EncodeBmp(RandomImage(shape.width, shape.height, bitCount, seed))));
        if (seed == 1) {
            AVICOMPRESSOPTIONS options{};
            options.fccHandler = codec.fourcc;
            result = PrepareCompressedStream(writer, bitmap.get(), &options, false, nullptr);
        }
        if (result == AVIERR_OK)
            result = WriteSequenceFrame(writer, bitmap.get());
    }
    const std::string words = LastErrorText();
    const HRESULT closed = CloseSequenceFile(writer);
    if (result != AVIERR_OK || closed != AVIERR_OK)
        return testing::AssertionFailure() << words;
    return testing::AssertionSuccess();
}

TEST(GuardPages, EncodersReadNothingPastThePaddedPixelBuffers)
{
    const ScopedPixelAllocator guarded(GuardPageAllocator());
    const ScratchFolder folder;
    const Shape shapes[] = {{1, 1}, {33, 17}, {8191, 2}};
    // 24 and 8 bits go to the converters as they are; 16 and 4 bits are
    // unpacked to 24 first.
    const int depths[] = {4, 8, 16, 24, 32};
    int encoded = 0;
    for (const CodecInfo &codec : KnownCodecs()) {
        if (codec.storesFramesUnchanged() || !IsCodecInstalled(codec))
            continue;
        for (const Shape shape : shapes)
            for (const int bitCount : depths) {
                const auto result = encode(codec, shape, bitCount, folder.path() / "out.avi");
                // A size the codec cannot take is refused in words before any
                // pixel is read; everything else must encode.
                if (result)
                    ++encoded;
                else
                    EXPECT_NE(std::string(result.message()).find(codec.name), std::string::npos)
                        << codec.name << " " << shape.width << " x " << shape.height << " at " << bitCount
                        << " bits: " << result.message();
            }
    }
    EXPECT_GT(encoded, 0) << "no codec encoded anything";
}

} // namespace
