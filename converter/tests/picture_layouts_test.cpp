// SPDX-License-Identifier: MIT
// Pictures as people have them: TIFFs in tiles or with JPEG compression,
// photos that record how they stand, files of several frames or pages, and
// pictures the converter cannot take, each with what it says about them.
// Fixtures are made here by ffmpeg, libtiff's tiffcp and tiffset, exiftool,
// or written byte by byte; pixels are checked against ffmpeg's decode.
#include "BmpFixtures.h"
#include "ToolWrappers.h"
#include "Conversion.h"
#include "image/ImageDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

bool haveTool(const char *name) { return RunCommand(std::string("command -v ") + name + " >/dev/null").exitCode == 0; }

// Makes `file` from one frame of the lavfi `graph` with ffmpeg's `options`.
void makeWithFfmpeg(const std::filesystem::path &file, const std::string &graph, const std::string &options)
{
    ASSERT_EQ(RunCommand(std::string(FFMPEG) + " -v error -y -f lavfi -i '" + graph + "' " + options + " " + Quoted(file))
                  .exitCode,
              0)
        << file;
}

void run(const std::string &command) { ASSERT_EQ(RunCommand(command + " >/dev/null 2>&1").exitCode, 0) << command; }

// ffmpeg's decode of `file`'s first frame, through the filter `filter`
// (turning it as a photo viewer would), as raw `pixelFormat` rows.
std::vector<std::uint8_t> reference(const std::filesystem::path &file, const std::string &filter,
                                    const std::string &pixelFormat)
{
    const CommandResult decoded =
        RunCommand(std::string(FFMPEG) + " -v error -noautorotate -i " + Quoted(file) + kReferenceScaling +
                   " -frames:v 1 -vf " + filter + " -f rawvideo -pix_fmt " + pixelFormat + " -");
    return {decoded.output.begin(), decoded.output.end()};
}

// What a conversion of `frames` said: skip reasons and notes, in order.
struct Said {
    ConversionResult result;
    std::vector<std::string> skipped;
    std::vector<std::string> notes;
};

Said convert(const std::vector<std::filesystem::path> &frames, const std::filesystem::path &output)
{
    ConversionRequest request;
    for (const auto &frame : frames)
        request.frames.push_back(frame.string());
    request.output = output.string();
    Said said;
    ConversionObserver observer;
    observer.skipped = [&said](const std::string &, const std::string &reason) { said.skipped.push_back(reason); };
    observer.noted = [&said](const std::string &, const std::string &note) { said.notes.push_back(note); };
    said.result = RunConversion(request, observer);
    return said;
}

// --- Tiled and JPEG-compressed TIFF --------------------------------------

struct TiffCase {
    const char *name;
    bool alpha;
    const char *tiffcp; // how tiffcp rewrites the plain TIFF
    int tolerance;      // against libtiff's own decode of the same file
};
void PrintTo(const TiffCase &c, std::ostream *os) { *os << c.name; }

class TiffLayouts : public testing::TestWithParam<TiffCase> {};

TEST_P(TiffLayouts, ConvertToThePixelsLibtiffDecodes)
{
    const TiffCase &c = GetParam();
    if (!haveTool("tiffcp"))
        GTEST_SKIP() << "tiffcp is not installed (scripts/install-deps installs libtiff-tools)";
    const TempDir dir;
    makeWithFfmpeg(dir / "plain.tif", c.alpha ? kColourAndAlpha : kColour,
                   c.alpha ? "-frames:v 1 -pix_fmt rgba" : "-frames:v 1 -pix_fmt rgb24");
    run("tiffcp " + std::string(c.tiffcp) + " " + Quoted(dir / "plain.tif") + " " + Quoted(dir / "case.tif"));
    // The reference: libtiff decodes the case into a plain TIFF, which
    // FFmpeg's decoder reads right.
    run("tiffcp -s -c none " + Quoted(dir / "case.tif") + " " + Quoted(dir / "decoded.tif"));
    const Said said = convert({dir / "case.tif"}, dir / "out.avi");
    ASSERT_EQ(said.result.written, 1u) << (said.skipped.empty() ? "" : said.skipped[0]);
    const std::string pixelFormat = c.alpha ? "bgra" : "bgr24";
    const std::vector<std::uint8_t> expected = reference(dir / "decoded.tif", "null", pixelFormat);
    const std::vector<std::uint8_t> converted = DecodeWithFfmpeg(dir / "out.avi", pixelFormat);
    ASSERT_EQ(expected.size(), 37u * 21u * (c.alpha ? 4 : 3));
    ASSERT_EQ(converted.size(), expected.size());
    EXPECT_LE(LargestDifference(converted, expected), c.tolerance);
    // And the picture it was made from: the same, or near it on average
    // after JPEG compression, which halves the chroma both ways and so blurs
    // the pattern's sharp colour edges (about 17 levels on average here). A
    // black frame is over 100 from it.
    const std::vector<std::uint8_t> original = reference(dir / "plain.tif", "null", pixelFormat);
    if (c.tolerance == 0)
        EXPECT_EQ(converted, original);
    else
        EXPECT_LE(MeanDifference(converted, original), 32.0);
}

INSTANTIATE_TEST_SUITE_P(
    Tiff, TiffLayouts,
    testing::Values(TiffCase{"tiled_rgb", false, "-t -w 16 -l 16", 0},
                    TiffCase{"tiled_rgba", true, "-t -w 16 -l 16", 0},
                    TiffCase{"tiled_deflate", false, "-t -w 32 -l 16 -c zip", 0},
                    TiffCase{"jpeg_strips", false, "-c jpeg:90 -r 16", 1},
                    TiffCase{"jpeg_tiles", false, "-c jpeg:90 -t -w 16 -l 16", 1}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Orientation ----------------------------------------------------------

struct OrientationCase {
    const char *name;
    const char *make;     // ffmpeg options of the picture, by its file name
    const char *file;
    int orientation;      // recorded by exiftool, or by tiffset for TIFF
    const char *filter;   // ffmpeg's filter that turns it the same way
    const char *turnedPixelFormat; // the decoder's format after turning; "" for a bitmap
    int tolerance;
};
void PrintTo(const OrientationCase &c, std::ostream *os) { *os << c.name; }

class Orientations : public testing::TestWithParam<OrientationCase> {};

TEST_P(Orientations, PictureStandsAsRecorded)
{
    const OrientationCase &c = GetParam();
    const bool tiff = std::string(c.file).ends_with(".tif");
    if (!haveTool(tiff ? "tiffset" : "exiftool"))
        GTEST_SKIP() << (tiff ? "tiffset" : "exiftool") << " is not installed (scripts/install-deps installs it)";
    const TempDir dir;
    const std::filesystem::path picture = dir / c.file;
    makeWithFfmpeg(picture, kColour, std::string("-frames:v 1 ") + c.make);
    // ffmpeg ignores the orientation, and reads no tiled TIFF.
    const std::vector<std::uint8_t> expected = reference(picture, c.filter, "bgr24");
    if (std::string(c.file).starts_with("tiled"))
        run("tiffcp -t -w 16 -l 16 " + Quoted(picture) + " " + Quoted(dir / "t.tif") + " && mv " +
            Quoted(dir / "t.tif") + " " + Quoted(picture));
    run(tiff ? "tiffset -s 274 " + std::to_string(c.orientation) + " " + Quoted(picture)
             : "exiftool -q -overwrite_original -n -Orientation=" + std::to_string(c.orientation) + " " +
                   Quoted(picture));
    const Said said = convert({picture}, dir / "out.avi");
    ASSERT_EQ(said.result.written, 1u) << (said.skipped.empty() ? "" : said.skipped[0]);
    const bool sideways = c.orientation >= 5;
    EXPECT_EQ(ProbeStream(dir / "out.avi", "width"), sideways ? "21" : "37");
    EXPECT_EQ(ProbeStream(dir / "out.avi", "height"), sideways ? "37" : "21");
    const std::vector<std::uint8_t> converted = DecodeWithFfmpeg(dir / "out.avi");
    ASSERT_EQ(converted.size(), expected.size());
    EXPECT_LE(LargestDifference(converted, expected), c.tolerance);

    // A decoder's picture keeps its kind of pixels where the turn allows.
    const Result<Picture> decoded = DecodePicture(ReadFile(picture));
    ASSERT_TRUE(decoded) << decoded.failure().text;
    const AVFrame *frame = decoded->frame();
    EXPECT_EQ(frame ? Ffmpeg().av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format))->name : "",
              std::string(c.turnedPixelFormat));
}

INSTANTIATE_TEST_SUITE_P(
    Photos, Orientations,
    testing::Values(
        OrientationCase{"png_1", "-pix_fmt rgb24", "p1.png", 1, "null", "rgb24", 0},
        OrientationCase{"png_2", "-pix_fmt rgb24", "p2.png", 2, "hflip", "rgb24", 0},
        OrientationCase{"png_3", "-pix_fmt rgb24", "p3.png", 3, "hflip,vflip", "rgb24", 0},
        OrientationCase{"png_4", "-pix_fmt rgb24", "p4.png", 4, "vflip", "rgb24", 0},
        OrientationCase{"png_5", "-pix_fmt rgb24", "p5.png", 5, "transpose=cclock_flip", "rgb24", 0},
        OrientationCase{"png_6", "-pix_fmt rgb24", "p6.png", 6, "transpose=clock", "rgb24", 0},
        OrientationCase{"png_7", "-pix_fmt rgb24", "p7.png", 7, "transpose=clock_flip", "rgb24", 0},
        OrientationCase{"png_8", "-pix_fmt rgb24", "p8.png", 8, "transpose=cclock", "rgb24", 0},
        OrientationCase{"png_palette_6", "-pix_fmt pal8", "pal.png", 6, "transpose=clock", "pal8", 0},
        OrientationCase{"jpeg_420_6", "-pix_fmt yuvj420p -q:v 2", "j420.jpg", 6, "transpose=clock", "yuvj420p", 2},
        // Turned, 4:2:2 chroma becomes 4:4:0, which swscale interpolates
        // down the columns a little differently from 4:2:2 along the rows.
        OrientationCase{"jpeg_422_8", "-pix_fmt yuvj422p -q:v 2", "j422.jpg", 8, "transpose=cclock", "yuvj440p", 8},
        OrientationCase{"jpeg_444_7", "-pix_fmt yuvj444p -q:v 2", "j444.jpg", 7, "transpose=clock_flip", "yuvj444p", 2},
        OrientationCase{"webp_lossless_6", "-c:v libwebp -lossless 1", "l.webp", 6, "transpose=clock", "argb", 0},
        OrientationCase{"tiff_6", "-pix_fmt rgb24", "plain.tif", 6, "transpose=clock", "rgb24", 0},
        OrientationCase{"tiff_tiled_8", "-pix_fmt rgb24", "tiled.tif", 8, "transpose=cclock", "", 0}),
    [](const auto &info) { return std::string(info.param.name); });

// --- What the converter says about special pictures ---------------------

void appendBigEndian(std::vector<std::uint8_t> &bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendLittleEndian(std::vector<std::uint8_t> &bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The picture in `png` declared `side` x `side` in its header (the decoders
// read the header before the pixels; its CRC is left as it was, which none
// of them checks by default).
std::vector<std::uint8_t> withPngSide(std::vector<std::uint8_t> png, std::uint32_t side)
{
    std::vector<std::uint8_t> size;
    appendBigEndian(size, side);
    appendBigEndian(size, side);
    std::copy(size.begin(), size.end(), png.begin() + 16); // IHDR's width and height
    return png;
}

// The same for a baseline JPEG, in its start-of-frame segment.
std::vector<std::uint8_t> withJpegSide(std::vector<std::uint8_t> jpeg, std::uint16_t side)
{
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
            for (std::size_t field : {at + 5, at + 7}) {
                jpeg[field] = static_cast<std::uint8_t>(side >> 8);
                jpeg[field + 1] = static_cast<std::uint8_t>(side);
            }
            break;
        }
    }
    return jpeg;
}

// A little-endian 2 x 2 grey TIFF of 32-bit floating-point samples.
std::vector<std::uint8_t> floatTiff()
{
    constexpr std::uint16_t kShort = 3, kLong = 4;
    constexpr std::uint32_t kEntries = 10;
    constexpr std::uint32_t kPixelsAt = 8 + 2 + 12 * kEntries + 4;
    const std::uint32_t entries[kEntries][4] = {
        {256, kShort, 1, 2}, {257, kShort, 1, 2}, {258, kShort, 1, 32},   {259, kShort, 1, 1},  {262, kShort, 1, 1},
        {273, kLong, 1, kPixelsAt}, {277, kShort, 1, 1}, {278, kShort, 1, 2}, {279, kLong, 1, 16}, {339, kShort, 1, 3},
    };
    std::vector<std::uint8_t> file = {'I', 'I', 42, 0};
    appendLittleEndian(file, 8, 4);
    appendLittleEndian(file, kEntries, 2);
    for (const auto &e : entries) {
        appendLittleEndian(file, e[0], 2);
        appendLittleEndian(file, e[1], 2);
        appendLittleEndian(file, e[2], 4);
        appendLittleEndian(file, e[3], 4); // a short fits in the first two bytes
    }
    appendLittleEndian(file, 0, 4); // no further pictures
    for (const float sample : {0.0f, 0.25f, 0.5f, 1.0f}) {
        std::uint32_t bits;
        std::memcpy(&bits, &sample, sizeof bits);
        appendLittleEndian(file, bits, 4);
    }
    return file;
}

struct SpecialCase {
    const char *name;
    const char *file;
    const char *said;   // in the skip reason, or in the note when it goes in
    bool goesIn;
};
void PrintTo(const SpecialCase &c, std::ostream *os) { *os << c.name; }

class SpecialPictures : public testing::TestWithParam<SpecialCase> {};

// Makes the case's file in `dir`.
void makeSpecial(const TempDir &dir, const SpecialCase &c)
{
    const std::string name = c.name;
    const std::filesystem::path file = dir / c.file;
    if (name == "png_16384" || name == "png_damaged") {
        makeWithFfmpeg(dir / "small.png", kColour, "-frames:v 1");
        std::vector<std::uint8_t> png = ReadFile(dir / "small.png");
        if (name == "png_16384") {
            png = withPngSide(png, 16384);
        } else {
            // The compressed pixels overwritten halfway through.
            std::fill(png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2), png.end() - 12, std::uint8_t{0xA5});
        }
        WriteFile(file, png);
    } else if (name == "jpeg_16384") {
        makeWithFfmpeg(dir / "small.jpg", kColour, "-frames:v 1");
        WriteFile(file, withJpegSide(ReadFile(dir / "small.jpg"), 16384));
    } else if (name == "webp_animated") {
        makeWithFfmpeg(file, "testsrc2=s=32x32:r=5:d=0.6", "-c:v libwebp_anim -loop 0");
    } else if (name == "apng") {
        makeWithFfmpeg(file, "testsrc2=s=32x32:r=5:d=0.6", "-plays 0 -f apng");
    } else if (name == "gif_three_frames") {
        makeWithFfmpeg(file, "testsrc2=s=32x32:r=5:d=0.6", "");
    } else if (name == "tiff_two_pages") {
        makeWithFfmpeg(dir / "one.tif", kColour, "-frames:v 1");
        run("tiffcp " + Quoted(dir / "one.tif") + " " + Quoted(dir / "one.tif") + " " + Quoted(file));
    } else if (name == "tiff_tiled_damaged") {
        makeWithFfmpeg(dir / "plain.tif", kColour, "-frames:v 1");
        run("tiffcp -c zip -t -w 16 -l 16 " + Quoted(dir / "plain.tif") + " " + Quoted(dir / "tiled.tif"));
        // tiffcp writes the compressed tiles before the directory:
        // overwriting the first ones leaves the directory whole and their
        // data undecodable.
        std::vector<std::uint8_t> damaged = ReadFile(dir / "tiled.tif");
        std::fill(damaged.begin() + 8, damaged.begin() + 400, std::uint8_t{0xA5});
        WriteFile(file, damaged);
    } else if (name == "tiff_float") {
        WriteFile(file, floatTiff());
    }
}

TEST_P(SpecialPictures, SayWhatHappensToThem)
{
    const SpecialCase &c = GetParam();
    if (std::string(c.file).ends_with(".tif") && !haveTool("tiffcp"))
        GTEST_SKIP() << "tiffcp is not installed (scripts/install-deps installs libtiff-tools)";
    const TempDir dir;
    makeSpecial(dir, c);
    const Said said = convert({dir / c.file}, dir / "out.avi");
    const std::vector<std::string> &words = c.goesIn ? said.notes : said.skipped;
    EXPECT_EQ(said.result.written, c.goesIn ? 1u : 0u);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_NE(words[0].find(c.said), std::string::npos) << words[0];
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SpecialPictures,
    testing::Values(
        SpecialCase{"png_16384", "huge.png", "too large: 16384 x 16384 pixels", false},
        SpecialCase{"jpeg_16384", "huge.jpg", "too large: 16384 x 16384 pixels", false},
        SpecialCase{"png_damaged", "damaged.png", "cannot decode the PNG picture: the file is damaged", false},
        SpecialCase{"tiff_float", "float.tif", "floating-point samples (32-bit", false},
        SpecialCase{"tiff_tiled_damaged", "damaged.tif", "the TIFF picture cannot be decoded", false},
        SpecialCase{"webp_animated", "anim.webp", "an animated WebP of 3 frames; animated WebP files are not read",
                    false},
        SpecialCase{"apng", "anim.png", "an animated PNG of 3 frames; only the first frame is used", true},
        SpecialCase{"gif_three_frames", "three.gif", "a GIF of 3 frames; only the first frame is used", true},
        SpecialCase{"tiff_two_pages", "two.tif", "the TIFF file has 2 pages; only the first page is used", true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
