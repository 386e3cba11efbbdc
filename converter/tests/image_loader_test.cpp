// SPDX-License-Identifier: MIT
// Frames in other still-picture formats than BMP, made by ffmpeg itself and
// checked against its own decoder: each converts to the pixels ffmpeg decodes
// from the same file (exactly for lossless formats, within 2 levels for JPEG,
// lossy WebP and 16-bit sources), colour and alpha alike.
#include "BmpFixtures.h"
#include "ToolWrappers.h"
#include "Conversion.h"
#include "GuardPages.h"
#include "PicturePreview.h"
#include "image/JpegDecoder.h"
#include "win32/LastError.h"
#include "win32/SectionBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <utility>

namespace {

// The kinds of input makePicture feeds to ffmpeg. Colour and ColourAndAlpha come from lavfi filter
// graphs. The three sixteen-bit kinds come from a PNM file written by randomSixteenBitPnm, which
// picks 1, 3 or 4 channels from the kind.
enum class Source { Colour, ColourAndAlpha, SixteenBitRgb, SixteenBitGrey, SixteenBitRgba };

// One parameterised case: how ffmpeg makes the picture, and how closely the converted frame must
// match ffmpeg's own decode of it. The compare format is also the pixel format the output stream
// is expected to carry, so "bgra" marks the cases whose alpha must reach the file.
struct FormatCase {
    const char *name;
    Source source;
    const char *encode;  // ffmpeg's output options
    const char *file;    // its name tells ffmpeg the format; the loader looks at the content
    const char *compare; // pixel format both decodes are compared in
    int tolerance;       // largest difference of any sample
    bool progressive = false; // rewritten by jpegtran as a progressive JPEG
};
// Lets gtest show a failing case by its name rather than by its bytes.
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

// A PNM file of pseudo-random 16-bit samples (maxval 65535), so that the low
// bytes matter when they are rounded.
std::vector<std::uint8_t> randomSixteenBitPnm(Source source, int width, int height)
{
    // Grey gives 1 channel, Rgb 3, and anything else 4. Only the three sixteen-bit kinds reach
    // this function, so the 4 means SixteenBitRgba.
    const int channels = source == Source::SixteenBitGrey ? 1 : source == Source::SixteenBitRgb ? 3 : 4;
    // P5 and P6 carry width, height and maxval after the magic line, and those are added just
    // below. P7 carries them in its own keyword header, so it alone is built in one piece.
    std::string header = channels == 1   ? "P5\n"
                         : channels == 3 ? "P6\n"
                                         : "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                                               "\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    if (channels != 4)
        header += std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    std::vector<std::uint8_t> file(header.begin(), header.end());
    // A fixed seed gives the same samples on every run. Each random value supplies one byte and
    // each sample takes two, so a 37 x 21 RGB file has 37 * 21 * 3 * 2 = 4662 bytes after its
    // header.
    std::mt19937 random(7);
    for (int i = 0; i < width * height * channels * 2; ++i)
        file.push_back(static_cast<std::uint8_t>(random()));
    return file;
}

// Makes the case's picture file in `dir`; gives its path.
std::filesystem::path makePicture(const TempDir &dir, const FormatCase &c)
{
    std::string input;
    // The default branch writes every sixteen-bit kind to source.pam, the P5 and P6 ones included.
    // It uses the fixed 37 x 21 size that the tests check both decodes against.
    switch (c.source) {
    case Source::Colour:
        input = std::string("-f lavfi -i '") + kColour + "'";
        break;
    case Source::ColourAndAlpha:
        input = std::string("-f lavfi -i '") + kColourAndAlpha + "'";
        break;
    default:
        WriteFile(dir / "source.pam", randomSixteenBitPnm(c.source, 37, 21));
        input = "-i " + Quoted(dir / "source.pam");
        break;
    }
    const std::filesystem::path picture = dir / c.file;
    // The case's encode options follow -frames:v 1 on the command line; gif_three_frames passes
    // its own -frames:v 3 there.
    const CommandResult made =
        RunCommand(std::string(FFMPEG) + " -v error -y " + input + " -frames:v 1 " + c.encode + " " + Quoted(picture));
    EXPECT_EQ(made.exitCode, 0) << c.name;
    // Progressive cases are rewritten by jpegtran under a second name, and that path is returned.
    // The conversion and the reference decode therefore both read the progressive file, never the
    // baseline one ffmpeg wrote.
    if (!c.progressive)
        return picture;
    const std::filesystem::path progressive = dir / ("progressive-" + std::string(c.file));
    EXPECT_EQ(RunCommand("jpegtran -progressive " + Quoted(picture) + " > " + Quoted(progressive)).exitCode, 0);
    return progressive;
}

// Decodes only the first frame of `file` to raw pixels in `pixelFormat`, written to standard
// output. The source picture and the AVI both go through this same command with the same
// kReferenceScaling options, so they are compared under equal terms.
std::vector<std::uint8_t> decodeWithFfmpeg(const std::filesystem::path &file, const std::string &pixelFormat)
{
    const CommandResult decoded = RunCommand(std::string(FFMPEG) + " -v error -i " + Quoted(file) + kReferenceScaling +
                                             " -frames:v 1 -f rawvideo -pix_fmt " + pixelFormat + " -");
    return {decoded.output.begin(), decoded.output.end()};
}

// Converts `frames` into one AVI at `output`, with default options apart from the frame period.
// Each frame the converter skips has its reason appended to `reasons` when a vector is given. The
// lambda captures the pointer by value, so a null pointer just drops the reasons.
ConversionResult convert(const std::vector<std::filesystem::path> &frames, const std::filesystem::path &output,
                         std::vector<std::string> *reasons = nullptr)
{
    ConversionRequest request;
    for (const auto &frame : frames)
        request.frames.push_back(frame.string());
    request.framePeriod = 40;
    request.output = output.string();
    ConversionObserver observer;
    observer.skipped = [reasons](const std::string &, const std::string &reason) {
        if (reasons)
            reasons->push_back(reason);
    };
    return RunConversion(request, observer);
}

class PictureFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(PictureFormats, ConvertToThePixelsFfmpegDecodes)
{
    const FormatCase &c = GetParam();
    // Only the progressive case needs jpegtran. Without it that case is skipped instead of
    // failing, and the other cases still run.
    if (c.progressive && RunCommand("command -v jpegtran").exitCode != 0)
        GTEST_SKIP() << "jpegtran is not installed (scripts/install-deps installs it)";
    const TempDir dir;
    const std::filesystem::path picture = makePicture(dir, c);
    {
        // Every pixel buffer ends against an inaccessible page: a conversion
        // that writes or reads past a row's padding faults here.
        const ScopedPixelAllocator guarded(GuardPageAllocator());
        // The block ends the guarded allocator's scope before ffmpeg reads the output, so only the
        // conversion's own buffers lie against the inaccessible pages. Exactly one frame must be
        // written, or the error text says why.
        const ConversionResult result = convert({picture}, dir / "out.avi");
        ASSERT_EQ(result.written, 1u) << LastErrorText();
    }
    const std::vector<std::uint8_t> expected = decodeWithFfmpeg(picture, c.compare);
    const std::vector<std::uint8_t> converted = decodeWithFfmpeg(dir / "out.avi", c.compare);
    // The reference must hold every pixel of the 37 x 21 source: 2331 bytes for bgr24 or 3108 for
    // bgra. This keeps a failed or empty decode from passing as a match of two empty vectors.
    ASSERT_EQ(expected.size(), 37u * 21u * (std::string(c.compare) == "bgra" ? 4 : 3));
    ASSERT_EQ(converted.size(), expected.size());
    // A tolerance of 0 demands identical bytes, which is what the lossless cases set.
    EXPECT_LE(LargestDifference(converted, expected), c.tolerance);
    // Alpha goes into the file as 32-bit pixels; without it frames are 24-bit.
    EXPECT_EQ(ProbeStream(dir / "out.avi", "pix_fmt"), c.compare);
}

// The window's preview reads the picture as a conversion does.
TEST_P(PictureFormats, PreviewShowsThePixelsFfmpegDecodes)
{
    const FormatCase &c = GetParam();
    if (c.progressive && RunCommand("command -v jpegtran").exitCode != 0)
        GTEST_SKIP() << "jpegtran is not installed (scripts/install-deps installs it)";
    const TempDir dir;
    const std::filesystem::path picture = makePicture(dir, c);
    std::string why;
    // If no preview comes back, the assertion prints the words left in `why`.
    const std::optional<PreviewImage> preview = LoadPreview(picture.string(), why);
    ASSERT_TRUE(preview) << why;
    EXPECT_EQ(preview->width, 37);
    EXPECT_EQ(preview->height, 21);
    // The preview's pixels are compared with an rgba decode, four bytes per pixel in red, green,
    // blue, alpha order, within the same tolerance as the conversion test.
    EXPECT_LE(LargestDifference(preview->rgba, decodeWithFfmpeg(picture, "rgba")), c.tolerance);
}

// Every case runs both tests above, and the lambda names each instance after its case. Sixteen-bit
// sources, JPEG and lossy WebP allow a difference of 2; the lossless formats allow none.
INSTANTIATE_TEST_SUITE_P(
    Images, PictureFormats,
    testing::Values(
        FormatCase{"png_rgb", Source::Colour, "-pix_fmt rgb24", "rgb.png", "bgr24", 0},
        FormatCase{"png_palette", Source::Colour, "-pix_fmt pal8", "palette.png", "bgr24", 0},
        FormatCase{"png_grey", Source::Colour, "-pix_fmt gray", "grey.png", "bgr24", 0},
        FormatCase{"png_grey_alpha", Source::ColourAndAlpha, "-pix_fmt ya8", "greyalpha.png", "bgra", 0},
        FormatCase{"png_rgba", Source::ColourAndAlpha, "-pix_fmt rgba", "rgba.png", "bgra", 0},
        FormatCase{"png_rgb_16bit", Source::SixteenBitRgb, "-pix_fmt rgb48be", "rgb48.png", "bgr24", 2},
        FormatCase{"png_grey_16bit", Source::SixteenBitGrey, "-pix_fmt gray16be", "grey16.png", "bgr24", 2},
        FormatCase{"png_rgba_16bit", Source::SixteenBitRgba, "-pix_fmt rgba64be", "rgba64.png", "bgra", 2},
        FormatCase{"jpeg_baseline", Source::Colour, "-pix_fmt yuvj420p -q:v 2", "base.jpg", "bgr24", 2},
        FormatCase{"jpeg_progressive", Source::Colour, "-pix_fmt yuvj420p -q:v 2", "prog.jpg", "bgr24", 2, true},
        FormatCase{"tiff_rgb", Source::Colour, "-pix_fmt rgb24", "rgb.tif", "bgr24", 0},
        FormatCase{"tiff_rgba", Source::ColourAndAlpha, "-pix_fmt rgba", "rgba.tif", "bgra", 0},
        FormatCase{"tiff_rgb_16bit", Source::SixteenBitRgb, "-pix_fmt rgb48le", "rgb48.tif", "bgr24", 2},
        FormatCase{"webp_lossless_alpha", Source::ColourAndAlpha, "-c:v libwebp -lossless 1", "lossless.webp", "bgra",
                   0},
        FormatCase{"webp_lossy", Source::Colour, "-c:v libwebp -quality 90", "lossy.webp", "bgr24", 2},
        // A GIF of several frames goes in as its first frame.
        FormatCase{"gif", Source::Colour, "", "one.gif", "bgr24", 0},
        FormatCase{"gif_three_frames", Source::Colour, "-frames:v 3", "three.gif", "bgr24", 0},
        FormatCase{"gif_transparent", Source::ColourAndAlpha,
                   "-vf 'split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse=alpha_threshold=128'",
                   "alpha.gif", "bgra", 0},
        FormatCase{"tga_bgr", Source::Colour, "-pix_fmt bgr24", "bgr.tga", "bgr24", 0},
        FormatCase{"tga_bgra", Source::ColourAndAlpha, "-pix_fmt bgra", "bgra.tga", "bgra", 0},
        FormatCase{"ppm", Source::Colour, "-pix_fmt rgb24", "rgb.ppm", "bgr24", 0},
        FormatCase{"ppm_16bit", Source::SixteenBitRgb, "-c:v ppm -pix_fmt rgb48be", "rgb48.ppm", "bgr24", 2},
        FormatCase{"pgm", Source::Colour, "-pix_fmt gray", "grey.pgm", "bgr24", 0},
        FormatCase{"pbm", Source::Colour, "-pix_fmt monob", "mono.pbm", "bgr24", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PictureFiles, MixedListOfBmpPngNamedBmpAndTextConvertsThePictures)
{
    const TempDir dir;
    const TestImage bmp = RandomImage(37, 21, 24, 3);
    WriteFile(dir / "a.bmp", EncodeBmp(bmp));
    // A PNG under a BMP's name: the content decides.
    ASSERT_EQ(RunCommand(std::string(FFMPEG) + " -v error -f lavfi -i '" + kColour + "' -frames:v 1 -f image2 -c:v png " +
                         Quoted(dir / "b.bmp"))
                  .exitCode,
              0);
    // A text file in the middle of the list must be skipped with a reason, not end the run. The
    // pictures on either side of it are still written.
    WriteFile(dir / "notes.txt", {'f', 'r', 'a', 'm', 'e', 's', ' ', '1', '-', '9', '\n'});

    std::vector<std::string> reasons;
    // Exactly one reason is expected, for notes.txt; both .bmp names convert, whatever their
    // content.
    const ConversionResult result = convert({dir / "a.bmp", dir / "notes.txt", dir / "b.bmp"}, dir / "out.avi", &reasons);
    EXPECT_EQ(result.status, ConversionResult::Status::Written);
    EXPECT_EQ(result.written, 2u);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("not a picture file"), std::string::npos) << reasons[0];

    // The expected stream is the BMP's pixels followed by the PNG's, in list order with the text
    // file dropped.
    std::vector<std::uint8_t> expected = ExpectedBgr24(bmp);
    const std::vector<std::uint8_t> png = decodeWithFfmpeg(dir / "b.bmp", "bgr24");
    expected.insert(expected.end(), png.begin(), png.end());
    EXPECT_EQ(DecodeWithFfmpeg(dir / "out.avi"), expected);
}

TEST(PictureFiles, OpaqueFramesAfterOneWithAlphaStayOpaque)
{
    const TempDir dir;
    // The frame with alpha comes first, so it fixes the stream's format before the opaque frame
    // arrives.
    for (const auto &[graph, name] : {std::pair{kColourAndAlpha, "alpha.png"}, std::pair{kColour, "opaque.png"}})
        ASSERT_EQ(RunCommand(std::string(FFMPEG) + " -v error -f lavfi -i '" + graph + "' -frames:v 1 " +
                             Quoted(dir / name))
                      .exitCode,
                  0);
    ASSERT_EQ(convert({dir / "alpha.png", dir / "opaque.png"}, dir / "out.avi").written, 2u);

    // The stream is 32-bit from the first frame; the second, converted to
    // it, keeps its colours and is opaque.
    std::vector<std::uint8_t> expected = decodeWithFfmpeg(dir / "alpha.png", "bgra");
    const std::vector<std::uint8_t> opaque = decodeWithFfmpeg(dir / "opaque.png", "bgra");
    expected.insert(expected.end(), opaque.begin(), opaque.end());
    // Unlike decodeWithFfmpeg, this command decodes every frame of the AVI, so its output must
    // equal both frames' bgra pixels end to end.
    const CommandResult decoded = RunCommand(std::string(FFMPEG) + " -v error -i " + Quoted(dir / "out.avi") +
                                             " -f rawvideo -pix_fmt bgra -");
    EXPECT_EQ(std::vector<std::uint8_t>(decoded.output.begin(), decoded.output.end()), expected);
}

// Appends the low `size` bytes of `value`, lowest first; for example, 0x0102 with size 2 gives
// 0x02 then 0x01.
void appendLe(std::vector<std::uint8_t> &bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The palette pictures below are 4 x 2 pixels, pixel (x, y) of colour
// (x + y) % colours.size().
constexpr int kPaletteWidth = 4;
constexpr int kPaletteHeight = 2;

// A colour-mapped TGA whose colour map holds only `colours`: 32-bit entries
// keeping their alpha (rgbReserved), or 24-bit ones, which are opaque.
std::vector<std::uint8_t> shortPaletteTga(const std::vector<RGBQUAD> &colours, bool withAlpha)
{
    std::vector<std::uint8_t> file = {0, 1, 1}; // no id, a colour map, colour-mapped pixels
    appendLe(file, 0, 2);                       // first entry
    appendLe(file, static_cast<std::uint32_t>(colours.size()), 2);
    // This is the colour map's entry size in bits. 32-bit entries carry blue, green, red and
    // alpha, and 24-bit ones only blue, green and red, written below in that order.
    file.push_back(withAlpha ? 32 : 24);
    appendLe(file, 0, 4); // origin
    appendLe(file, kPaletteWidth, 2);
    appendLe(file, kPaletteHeight, 2);
    file.push_back(8);    // bits per pixel
    file.push_back(0x20); // top-down rows
    for (const RGBQUAD &c : colours) {
        file.insert(file.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed});
        if (withAlpha)
            file.push_back(c.rgbReserved);
    }
    // Pixels hold the index (x + y) % n. With two colours the rows read 0 1 0 1 and 1 0 1 0, so
    // every colour in the map is in use.
    for (int y = 0; y < kPaletteHeight; ++y)
        for (int x = 0; x < kPaletteWidth; ++x)
            file.push_back(static_cast<std::uint8_t>((x + y) % colours.size()));
    return file;
}

// A little-endian TIFF of 4-bit palette pixels: a colour map of 16 entries,
// the first ones `colours`, the rest black.
std::vector<std::uint8_t> fourBitPaletteTiff(const std::vector<RGBQUAD> &colours)
{
    // A TIFF directory entry: tag, field type, count, and either the value itself or an offset to
    // the values.
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    constexpr std::uint16_t kShort = 3, kLong = 4;
    constexpr std::uint32_t kEntries = 10;
    // The directory starts at offset 8, right after the header. It holds a two-byte count, ten
    // 12-byte entries and a four-byte next offset, so the colour map starts at 8 + 2 + 120 + 4 =
    // 134. Its 48 two-byte values take 96 bytes, which puts the pixels at 230. A 4-pixel row at 4
    // bits fills (16 + 7) / 8 = 2 bytes.
    constexpr std::uint32_t kColourMapAt = 8 + 2 + 12 * kEntries + 4;
    constexpr std::uint32_t kPixelsAt = kColourMapAt + 3 * 16 * 2;
    constexpr std::uint32_t kRowBytes = (kPaletteWidth * 4 + 7) / 8;
    // The tags, in order, are TIFF's width, height, bits per sample (4), compression (1, none),
    // photometric interpretation (3, palette), strip offset, samples per pixel, rows per strip,
    // strip byte count (2 * 2 = 4) and colour map. The colour map's 48 values cannot fit inside
    // the entry, so its value is the offset 134.
    const Entry entries[kEntries] = {
        {256, kShort, 1, kPaletteWidth},  {257, kShort, 1, kPaletteHeight}, {258, kShort, 1, 4},
        {259, kShort, 1, 1},              {262, kShort, 1, 3},              {273, kLong, 1, kPixelsAt},
        {277, kShort, 1, 1},              {278, kShort, 1, kPaletteHeight}, {279, kLong, 1, kRowBytes * kPaletteHeight},
        {320, kShort, 3 * 16, kColourMapAt},
    };
    // "II" marks little-endian byte order and 42 is TIFF's magic number. The next four bytes give
    // the offset of the first directory, 8.
    std::vector<std::uint8_t> file = {'I', 'I', 42, 0};
    appendLe(file, 8, 4);
    appendLe(file, kEntries, 2);
    for (const Entry &e : entries) {
        appendLe(file, e.tag, 2);
        appendLe(file, e.type, 2);
        appendLe(file, e.count, 4);
        // A single SHORT sits in the first two bytes of the entry's four-byte value field, so it
        // is followed by two zero bytes. Every other value is written as four bytes.
        appendLe(file, e.value, e.count == 1 && e.type == kShort ? 2 : 4);
        if (e.count == 1 && e.type == kShort)
            appendLe(file, 0, 2);
    }
    appendLe(file, 0, 4); // no further pictures
    // The colour map: all reds, then all greens, then all blues, 16 bits each.
    for (BYTE RGBQUAD::*channel : {&RGBQUAD::rgbRed, &RGBQUAD::rgbGreen, &RGBQUAD::rgbBlue})
        for (std::size_t i = 0; i < 16; ++i)
            appendLe(file, i < colours.size() ? colours[i].*channel * 257u : 0u, 2);
    for (int y = 0; y < kPaletteHeight; ++y)
        for (int x = 0; x < kPaletteWidth; x += 2)
            file.push_back(static_cast<std::uint8_t>((x + y) % colours.size() << 4 | (x + 1 + y) % colours.size()));
    return file;
}

TEST(PictureFiles, PalettePicturesHaveAlphaOnlyWhenAColourInUseIsTransparent)
{
    // RGBQUAD's order is blue, green, red, reserved. red and blue have 255 in the reserved byte
    // and clear has 0, so clear is the only transparent colour.
    const RGBQUAD red{0, 0, 255, 255}, blue{255, 0, 0, 255}, clear{0, 255, 0, 0};
    struct Case {
        const char *file;
        std::vector<std::uint8_t> bytes;
        const char *pixelFormat; // of the stream, and to compare in
    };
    // The second case writes 32-bit map entries whose alpha is all 255 and still expects bgr24. An
    // alpha channel in the map is not enough; only a transparent colour in use makes the stream
    // 32-bit.
    const Case cases[] = {
        {"two-colours.tga", shortPaletteTga({red, blue}, false), "bgr24"},
        {"two-opaque-colours-with-alpha.tga", shortPaletteTga({red, blue}, true), "bgr24"},
        {"transparent-colour.tga", shortPaletteTga({red, clear}, true), "bgra"},
        {"two-colours.tif", fourBitPaletteTiff({red, blue}), "bgr24"},
    };
    for (const Case &c : cases) {
        // Each case gets its own TempDir, so one case's out.avi never carries over into the next.
        const TempDir dir;
        WriteFile(dir / c.file, c.bytes);
        ASSERT_EQ(convert({dir / c.file}, dir / "out.avi").written, 1u) << c.file << ": " << LastErrorText();
        EXPECT_EQ(ProbeStream(dir / "out.avi", "pix_fmt"), c.pixelFormat) << c.file;
        const std::vector<std::uint8_t> expected = decodeWithFfmpeg(dir / c.file, c.pixelFormat);
        const std::size_t pixelBytes = std::string(c.pixelFormat) == "bgra" ? 4 : 3;
        // The reference must cover all 4 * 2 pixels: 24 bytes for bgr24, 32 for bgra.
        ASSERT_EQ(expected.size(), std::size_t{kPaletteWidth * kPaletteHeight} * pixelBytes) << c.file;
        EXPECT_EQ(decodeWithFfmpeg(dir / "out.avi", c.pixelFormat), expected) << c.file;
    }
}

// Counts the pixel buffers asked for.
std::size_t pixelRequests = 0;
// Installed below as the pixel allocator. Every request raises the count; zeroed requests go
// through calloc, the rest through malloc.
void *countingAllocate(std::size_t bytes, bool zeroed)
{
    ++pixelRequests;
    return zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
}

TEST(PictureFiles, OversizedPictureIsRefusedBeforeAnyPixelMemory)
{
    const TempDir dir;
    ASSERT_EQ(RunCommand(std::string(FFMPEG) + " -v error -f lavfi -i color=s=16400x2:d=1 -frames:v 1 " +
                         Quoted(dir / "wide.png"))
                  .exitCode,
              0);
    const PixelAllocator counting{countingAllocate, std::free};
    const ScopedPixelAllocator scoped(counting);
    // The count is reset after the allocator is installed and just before the load, so only
    // requests made by this load are counted.
    pixelRequests = 0;
    const BitmapPtr bitmap(static_cast<HBITMAP>(
        LoadImageA(nullptr, (dir / "wide.png").c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE)));
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_NE(LastErrorText().find("too large: 16400 x 2 pixels"), std::string::npos) << LastErrorText();
    // No requests at all means the picture was refused on its stated size, before any pixel buffer
    // was asked for.
    EXPECT_EQ(pixelRequests, 0u);
}

TEST(PictureFiles, DamagedOrForeignFilesAreRefusedWithTheReason)
{
    const TempDir dir;
    ASSERT_EQ(RunCommand(std::string(FFMPEG) + " -v error -f lavfi -i '" + kColour + "' -frames:v 1 " +
                         Quoted(dir / "whole.png"))
                  .exitCode,
              0);
    const std::vector<std::uint8_t> png = ReadFile(dir / "whole.png");
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        const char *reason;
    };
    // A PNG cut in half, and one holding only its 8-byte signature, are recognised as PNG but
    // cannot be decoded. Plain text and an empty file are not recognised as any picture.
    const Case cases[] = {
        {"cut.png", {png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)}, "cannot decode the PNG picture"},
        {"signature-only.png", {png.begin(), png.begin() + 8}, "cannot decode the PNG picture"},
        {"text.txt", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, "not a picture file"},
        {"empty.png", {}, "not a picture file"},
    };
    // All cases share one directory under different names. LastErrorText is read right after each
    // load, so it describes that file.
    for (const Case &c : cases) {
        WriteFile(dir / c.name, c.bytes);
        const BitmapPtr bitmap(static_cast<HBITMAP>(
            LoadImageA(nullptr, (dir / c.name).c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE)));
        EXPECT_EQ(bitmap, nullptr) << c.name;
        EXPECT_NE(LastErrorText().find(c.reason), std::string::npos) << c.name << ": " << LastErrorText();
    }
}

} // namespace

namespace {

// Loads `file` as the converter does; gives the reason when it is refused.
std::optional<std::string> refusalOf(const std::filesystem::path &file)
{
    const BitmapPtr bitmap(static_cast<HBITMAP>(
        LoadImageA(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE)));
    if (bitmap)
        return std::nullopt;
    // Read only after a failed load, so the text belongs to this call.
    return LastErrorText();
}

TEST(PictureFiles, CutOrDamagedJpegIsRefusedWithTheReasonAndTheWholeOneLoads)
{
    const TempDir dir;
    ASSERT_EQ(RunCommand(std::string(FFMPEG) + " -v error -f lavfi -i testsrc2=s=160x120:d=1 -frames:v 1 " +
                         Quoted(dir / "whole.jpg"))
                  .exitCode,
              0);
    const std::vector<std::uint8_t> jpeg = ReadFile(dir / "whole.jpg");
    EXPECT_EQ(refusalOf(dir / "whole.jpg"), std::nullopt);
    // Bytes after the end-of-image marker, as some cameras leave, are no cut.
    std::vector<std::uint8_t> trailed = jpeg;
    // The trailing bytes even include a start-of-image marker (0xFF 0xD8), and the file must still
    // load.
    trailed.insert(trailed.end(), {0x00, 0xFF, 0xD8, 'x', 'y'});
    WriteFile(dir / "trailed.jpg", trailed);
    EXPECT_EQ(refusalOf(dir / "trailed.jpg"), std::nullopt);

    for (const int percent : {10, 50, 90, 99}) {
        const std::filesystem::path cut = dir / ("cut" + std::to_string(percent) + ".jpg");
        // Each cut keeps size * percent / 100 bytes, rounded down. Every cut, 99 % included, must
        // be refused for ending before the end-of-image marker.
        WriteFile(cut, {jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * percent / 100)});
        const std::optional<std::string> reason = refusalOf(cut);
        ASSERT_TRUE(reason) << percent << " %";
        EXPECT_NE(reason->find("ends before its end-of-image marker"), std::string::npos) << percent << " %: " << *reason;
    }

    // All there, but a stretch of the coded data in the middle overwritten.
    std::vector<std::uint8_t> damaged = jpeg;
    // The bytes from 60 % up to, but not including, 70 % become 0x55. The end-of-image marker is
    // still there, so the refusal has to come from decoding the data, not from the file's length.
    std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() * 6 / 10),
              damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() * 7 / 10), std::uint8_t{0x55});
    WriteFile(dir / "damaged.jpg", damaged);
    const std::optional<std::string> reason = refusalOf(dir / "damaged.jpg");
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("cannot decode the JPEG picture"), std::string::npos) << *reason;
}

// Photos in the layouts cameras write are decoded by libjpeg straight into
// planes: the same planes as FFmpeg's decoder gives, up to the rounding of
// its inverse DCT, at sizes that end inside a block and a row of blocks.
TEST(PictureFiles, JpegPlanesFromLibjpegMatchFfmpegs)
{
    struct PlaneCase {
        const char *size;
        const char *pixelFormat;
        AVPixelFormat format;
    };
    // Four sizes alternate between 4:2:0 and 4:2:2: two that end inside a block (37 x 21, 50 x
    // 17), one of whole blocks (64 x 48), and 1 x 1.
    for (const PlaneCase c : {PlaneCase{"37x21", "yuvj420p", AV_PIX_FMT_YUVJ420P},
                              PlaneCase{"64x48", "yuvj422p", AV_PIX_FMT_YUVJ422P},
                              PlaneCase{"1x1", "yuvj420p", AV_PIX_FMT_YUVJ420P},
                              PlaneCase{"50x17", "yuvj422p", AV_PIX_FMT_YUVJ422P}}) {
        SCOPED_TRACE(std::string(c.size) + " " + c.pixelFormat);
        const TempDir dir;
        // The size string becomes crop's width:height, so "37x21" becomes "37:21". The crop is
        // taken from the top-left corner of the rgb24 test picture, then encoded in the case's
        // layout.
        ASSERT_EQ(RunCommand(std::string(FFMPEG) + " -v error -f lavfi -i 'testsrc2=s=64x48,format=rgb24,crop=" +
                             std::string(c.size).replace(std::string(c.size).find('x'), 1, ":") +
                             ":0:0' -frames:v 1 -pix_fmt " + c.pixelFormat + " -q:v 2 " + Quoted(dir / "photo.jpg"))
                      .exitCode,
                  0);
        const std::vector<std::uint8_t> file = ReadFile(dir / "photo.jpg");
        // ReadJpegYuvLayout must recognise each of these files. Its chromaHalfHeight is what tells
        // 4:2:0 from 4:2:2 in the loop below.
        const std::optional<JpegYuvLayout> layout = ReadJpegYuvLayout(file);
        ASSERT_TRUE(layout);
        const Result<FramePtr> planes = DecodeJpegPlanes(file, *layout);
        ASSERT_TRUE(planes) << planes.failure().text;
        const AVFrame &frame = **planes;
        EXPECT_EQ(frame.format, c.format);

        const CommandResult reference = RunCommand(std::string(FFMPEG) + " -v error -i " + Quoted(dir / "photo.jpg") +
                                                   " -f rawvideo -pix_fmt " + c.pixelFormat + " -");
        std::vector<std::uint8_t> decoded;
        for (int plane = 0; plane < 3; ++plane) {
            // Chroma planes are half width rounded up and, in half-height layouts, half height
            // rounded up. For example, 37 x 21 in 4:2:0 gives 19 x 11 chroma planes, so 777 + 2 *
            // 209 = 1195 bytes in all.
            const int width = plane == 0 ? frame.width : (frame.width + 1) / 2;
            const int height = plane == 0 || !layout->chromaHalfHeight ? frame.height : (frame.height + 1) / 2;
            // Rows are copied at their pixel width, leaving out each plane's linesize padding,
            // because ffmpeg's rawvideo output is packed plane after plane with no padding.
            for (int y = 0; y < height; ++y)
                decoded.insert(decoded.end(), frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane],
                               frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane] + width);
        }
        ASSERT_EQ(decoded.size(), reference.output.size());
        // A difference of 1 allows for the rounding in the two decoders' inverse DCTs.
        EXPECT_LE(LargestDifference(decoded, {reference.output.begin(), reference.output.end()}), 1);
    }
}

} // namespace
