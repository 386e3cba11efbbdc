// SPDX-License-Identifier: MIT
// Uncompressed files as FFmpeg's readers see them: stream values, every
// frame's pixels, palettes and frames of another size.
#include "win32/AviSequenceWriter.h"
#include "BmpFixtures.h"
#include "ToolWrappers.h"

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

namespace {

// Writes the images as frames, as the window does: load, write, delete.
void writeFrames(const std::string &path, LONG period, const std::vector<std::vector<std::uint8_t>> &files)
{
    // A fatal assertion in this helper returns only from the helper, not from the test that called
    // it.
    AviSequenceWriter *writer = OpenSequenceFile(path.c_str(), period, nullptr);
    ASSERT_NE(writer, nullptr);
    for (const auto &file : files) {
        // BitmapPtr deletes each bitmap when the loop turns. Bytes that do not load give null,
        // which the writer refuses; the result is not checked, so such a frame is simply left out.
        const BitmapPtr bitmap(LoadBitmapFromBytes(file));
        WriteSequenceFrame(writer, bitmap.get());
    }
    ASSERT_EQ(CloseSequenceFile(writer), AVIERR_OK);
}

// `period` is the frame time passed to OpenSequenceFile. The writer stores it as scale over a rate
// of 1000, so period 40 means 25 frames a second.
struct RateCase {
    LONG period;
    const char *frameRate;
    const char *timeBase;
};
// Test names in ctest's listing instead of the parameter's bytes.
void PrintTo(const RateCase &c, std::ostream *os) { *os << "period " << c.period; }


class ReferenceRate : public testing::TestWithParam<RateCase> {};

// ffprobe reduces 1000 / period, so 1000/142 becomes 500/71, and the time base is its inverse.
TEST_P(ReferenceRate, FfprobeReadsScaleOverRate)
{
    const TempDir dir;
    const std::string out = (dir / "rate.avi").string();
    writeFrames(out, GetParam().period, {EncodeBmp(RandomImage(320, 240, 24, 1)), EncodeBmp(RandomImage(320, 240, 24, 2))});
    EXPECT_EQ(ProbeStream(out, "r_frame_rate"), GetParam().frameRate);
    EXPECT_EQ(ProbeStream(out, "time_base"), GetParam().timeBase);
    // The stream must stay uncompressed and count both frames.
    EXPECT_EQ(ProbeStream(out, "codec_name,width,height,nb_frames"), "rawvideo\n320\n240\n2");
}

INSTANTIATE_TEST_SUITE_P(Avi, ReferenceRate,
                         testing::Values(RateCase{1000, "1/1", "1/1"}, RateCase{40, "25/1", "1/25"},
                                         RateCase{33, "1000/33", "33/1000"}, RateCase{142, "500/71", "71/500"}),
                         [](const auto &info) { return "period" + std::to_string(info.param.period); });

TEST(ReferenceDecode, TrueColourFramesDecodeToTheBmpPixelsExactly)
{
    const TempDir dir;
    std::vector<std::vector<std::uint8_t>> files;
    std::vector<std::uint8_t> expected;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        // 33 pixels of 3 bytes make 99-byte rows padded to 100, so the padding must not reach the
        // decode.
        const TestImage image = RandomImage(33, 17, 24, seed); // rows padded to 4 bytes
        // Even seeds are written top-down. ExpectedBgr24 ignores the file's row order, so both
        // orders must decode to the same pixels.
        files.push_back(EncodeBmp(image, HeaderKind::Info, seed % 2 == 0));
        const std::vector<std::uint8_t> pixels = ExpectedBgr24(image);
        expected.insert(expected.end(), pixels.begin(), pixels.end());
    }
    writeFrames((dir / "true.avi").string(), 40, files);
    EXPECT_EQ(DecodeWithFfmpeg(dir / "true.avi"), expected);
    // MediaInfo is a third reader. The template prints size, frame rate and frame count, and
    // period 40 gives 25.000.
    const CommandResult info = RunCommand(std::string(MEDIAINFO) + " --Inform='Video;%Width%x%Height% %FrameRate% %FrameCount%' " +
                                          Quoted(dir / "true.avi"));
    EXPECT_EQ(info.output, "33x17 25.000 4\n");
}

TEST(ReferenceDecode, PalettisedFramesDecodeThroughTheColourTable)
{
    // A fresh folder for each depth.
    for (int bits : {8, 4}) {
        const TempDir dir;
        TestImage first = RandomImage(12, 5, bits, 7);
        TestImage second = RandomImage(12, 5, bits, 8);
        second.palette = first.palette; // later frames are read with the first frame's table
        writeFrames((dir / "pal.avi").string(), 40, {EncodeBmp(first), EncodeBmp(second)});
        std::vector<std::uint8_t> expected = ExpectedBgr24(first);
        const std::vector<std::uint8_t> more = ExpectedBgr24(second);
        expected.insert(expected.end(), more.begin(), more.end());
        EXPECT_EQ(DecodeWithFfmpeg(dir / "pal.avi"), expected) << bits << " bits";
    }
}

TEST(ReferenceDecode, FramesThatDoNotLoadAreLeftOut)
{
    const TempDir dir;
    const TestImage a = RandomImage(8, 8, 24, 1), b = RandomImage(8, 8, 24, 2);
    // The first and third entries are not BMP files, so the result holds only a and b.
    writeFrames((dir / "skip.avi").string(), 40, {{'n', 'o'}, EncodeBmp(a), {}, EncodeBmp(b)});
    std::vector<std::uint8_t> expected = ExpectedBgr24(a);
    const std::vector<std::uint8_t> second = ExpectedBgr24(b);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(DecodeWithFfmpeg(dir / "skip.avi"), expected);
}

TEST(ReferenceDecode, LaterFramesOfAnotherSizeAreStoredWithTheirOwnBytes)
{
    const TempDir dir;
    const TestImage first = RandomImage(16, 16, 24, 1);
    const TestImage larger = RandomImage(32, 16, 24, 2);
    const TestImage smaller = RandomImage(8, 8, 24, 3);
    writeFrames((dir / "sizes.avi").string(), 40, {EncodeBmp(first), EncodeBmp(larger), EncodeBmp(smaller)});
    // Each packet is its own frame's 24-bit pixels: 16*16*3 = 768, 32*16*3 = 1536 and 8*8*3 = 192.
    // The stream header still gives the first frame's size.
    const CommandResult packets = RunCommand(std::string(FFPROBE) +
                                             " -v error -show_entries packet=size -of csv=p=0 " + Quoted(dir / "sizes.avi"));
    EXPECT_EQ(packets.output, "768\n1536\n192\n");
    EXPECT_EQ(ProbeStream(dir / "sizes.avi", "width,height"), "16\n16");
}

TEST(ReferenceDecode, SixteenBitFieldsDecode)
{
    const TempDir dir;
    // RandomImage makes no palette above 8 bits; the masks set next make it 5-6-5.
    TestImage image = RandomImage(8, 4, 16, 5);
    image.bitfields = true;
    image.masks[0] = 0xF800;
    image.masks[1] = 0x07E0;
    image.masks[2] = 0x001F;
    writeFrames((dir / "565.avi").string(), 40, {EncodeBmp(image)});
    std::vector<std::uint8_t> expected;
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x) {
            const std::size_t at = image.stride() * static_cast<std::size_t>(y) + 2 * static_cast<std::size_t>(x);
            const unsigned p = image.rows[at] | image.rows[at + 1] << 8;
            // Each field widens by repeating its top bits: 5-bit 0x1F gives 0xF8 | 0x07 = 0xFF,
            // and 5-bit 0x10 gives 0x80 | 0x04 = 0x84.
            const unsigned b = p & 0x1F, g = (p >> 5) & 0x3F, r = p >> 11;
            expected.insert(expected.end(), {static_cast<std::uint8_t>(b << 3 | b >> 2),
                                             static_cast<std::uint8_t>(g << 2 | g >> 4),
                                             static_cast<std::uint8_t>(r << 3 | r >> 2)});
        }
    EXPECT_EQ(DecodeWithFfmpeg(dir / "565.avi"), expected);
}

// What a reader should make of bit-field pixels: each mask's bits widened
// to 8 by repeating their top bits, rows top-down.
std::vector<std::uint8_t> expectedFromMasks(const TestImage &image)
{
    const auto channel = [](std::uint32_t pixel, DWORD mask) {
        int shift = 0, bits = 0;
        // Counts the mask's trailing zeros, then its run of ones. The mask must have a set bit for
        // the first loop to end; the cases here use runs of 5 to 8 bits.
        while (!(mask >> shift & 1))
            ++shift;
        while (shift + bits < 32 && (mask >> (shift + bits) & 1))
            ++bits;
        const std::uint32_t value = (pixel & mask) >> shift;
        // Eight or more bits keep their top 8; fewer are shifted up and filled with their own top
        // bits. With 6 bits this is value << 2 | value >> 4.
        return static_cast<std::uint8_t>(bits >= 8 ? value >> (bits - 8) : (value << (8 - bits)) | (value >> (2 * bits - 8)));
    };
    const std::size_t bytes = static_cast<std::size_t>(image.bitCount) / 8;
    std::vector<std::uint8_t> pixels;
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t p = 0;
            for (std::size_t i = 0; i < bytes; ++i)
                p |= std::uint32_t{image.rows[image.stride() * static_cast<std::size_t>(y) + bytes * static_cast<std::size_t>(x) + i]} << (8 * i);
            // The output is blue, green, red, taken from masks[2], masks[1] and masks[0], since
            // masks[0] holds red.
            pixels.insert(pixels.end(), {channel(p, image.masks[2]), channel(p, image.masks[1]), channel(p, image.masks[0])});
        }
    return pixels;
}

struct BitFieldsCase {
    const char *name;
    int bitCount;
    HeaderKind header;
    DWORD masks[3];
};

// Every plain file decodes to the source pixels, whatever masks its bit
// fields have: 32-bit ones in the usual order (ImageMagick's BMP with alpha
// has a V5 header with them) are stored as BI_RGB, other orders as 24-bit.
TEST(ReferenceDecode, BitFieldFramesDecodeToTheirPixels)
{
    // Each case gives a name, bits per pixel, header kind and the red, green and blue masks.
    const BitFieldsCase cases[] = {
        {"32-bit usual masks, V5 header", 32, HeaderKind::V5, {0xFF0000, 0x00FF00, 0x0000FF}},
        {"32-bit usual masks", 32, HeaderKind::Info, {0xFF0000, 0x00FF00, 0x0000FF}},
        {"32-bit red in the low byte", 32, HeaderKind::Info, {0x0000FF, 0x00FF00, 0xFF0000}},
        {"32-bit top bytes", 32, HeaderKind::V4, {0xFF000000, 0x00FF0000, 0x0000FF00}},
        {"16-bit 5-5-5", 16, HeaderKind::Info, {0x7C00, 0x03E0, 0x001F}},
    };
    for (const BitFieldsCase &c : cases) {
        const TempDir dir;
        std::vector<std::uint8_t> expected;
        std::vector<std::vector<std::uint8_t>> files;
        // Two frames per case, so the second is read with the format stored from the first.
        for (unsigned seed : {11u, 12u}) {
            TestImage image = RandomImage(7, 5, c.bitCount, seed);
            image.bitfields = true;
            std::copy(std::begin(c.masks), std::end(c.masks), image.masks);
            files.push_back(EncodeBmp(image, c.header));
            const std::vector<std::uint8_t> pixels = expectedFromMasks(image);
            expected.insert(expected.end(), pixels.begin(), pixels.end());
        }
        writeFrames((dir / "fields.avi").string(), 40, files);
        EXPECT_EQ(DecodeWithFfmpeg(dir / "fields.avi"), expected) << c.name;
    }
}

} // namespace
