// SPDX-License-Identifier: MIT
// Frames fitted to a stream, in memory: where a picture of another size goes
// (scaled to fit, centred on black), and what a plain stream's conformer
// makes of other depths, sizes and colour tables.
#include "BmpFixtures.h"
#include "ToolWrappers.h"
#include "bmp/BmpDecoder.h"
#include "conversion/FrameConformer.h"
#include "dib/DibRows.h"
#include "dib/Placement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct PlacementCase {
    const char *name;
    int pictureWidth, pictureHeight, frameWidth, frameHeight;
    Placement expected;
};
void PrintTo(const PlacementCase &c, std::ostream *os) { *os << c.name; }

class FitsCentred : public testing::TestWithParam<PlacementCase> {};

TEST_P(FitsCentred, KeepsTheAspectRatio)
{
    const PlacementCase &c = GetParam();
    EXPECT_EQ(FitCentred(c.pictureWidth, c.pictureHeight, c.frameWidth, c.frameHeight), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, FitsCentred,
    testing::Values(PlacementCase{"same_size", 4, 4, 4, 4, {0, 0, 4, 4}},
                    // The odd row left over goes to the top, counting rows from the bottom.
                    PlacementCase{"wide_into_square", 8, 2, 4, 4, {0, 2, 4, 1}},
                    PlacementCase{"small_scaled_up", 2, 1, 4, 4, {0, 1, 4, 2}},
                    PlacementCase{"tall_into_wide", 3, 3, 4, 2, {1, 0, 2, 2}},
                    // A sliver keeps at least one pixel.
                    PlacementCase{"sliver", 1000, 1, 4, 4, {0, 2, 4, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

// A 4 x 4 picture at 8 bits whose colour table is black, red, green and
// blue, every pixel index `index`.
TestImage fourColours(std::uint8_t index)
{
    TestImage image;
    image.width = 4;
    image.height = 4;
    image.bitCount = 8;
    image.palette = {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    image.rows.assign(image.stride() * 4, index);
    return image;
}

Dib decoded(const TestImage &image)
{
    Result<Dib> dib = DecodeBmp(EncodeBmp(image));
    EXPECT_TRUE(dib);
    return std::move(*dib);
}

// The rows of `dib` as 24-bit blue-green-red pixels, top-down.
std::vector<std::uint8_t> topDownBgr(const Dib &dib)
{
    const DibFormat &format = dib.format;
    const auto row = static_cast<std::size_t>(format.width()) * 3;
    std::vector<std::uint8_t> bgr(row * static_cast<std::size_t>(format.height()));
    for (int y = 0; y < format.height(); ++y)
        UnpackRowToBgr24(format, dib.pixels.get() + (format.height() - 1 - y) * format.stride(),
                         bgr.data() + static_cast<std::size_t>(y) * row);
    return bgr;
}

// `rows` of 4 pixels, each row all one of two colours: `marked` rows are
// `colour`, the others black.
std::vector<std::uint8_t> rowsOf(std::initializer_list<bool> marked, RGBQUAD colour)
{
    std::vector<std::uint8_t> bgr;
    for (bool on : marked)
        for (int x = 0; x < 4; ++x)
            bgr.insert(bgr.end(), {on ? colour.rgbBlue : std::uint8_t{0}, on ? colour.rgbGreen : std::uint8_t{0},
                                   on ? colour.rgbRed : std::uint8_t{0}});
    return bgr;
}

struct ConformCase {
    const char *name;
    TestImage stream; // the first frame, which fixes the stream's format
    TestImage frame;
    std::vector<std::uint8_t> expected; // top-down 24-bit pixels of the conformed frame
};
void PrintTo(const ConformCase &c, std::ostream *os) { *os << c.name; }

class Conforms : public testing::TestWithParam<ConformCase> {};

TEST_P(Conforms, IntoTheStreamsSizeAndFormat)
{
    const ConformCase &c = GetParam();
    const Dib first = decoded(c.stream);
    const Dib frame = decoded(c.frame);
    const FrameConformer conformer(first.format);
    ASSERT_FALSE(conformer.fits(frame.format));
    const Result<Dib> conformed = conformer.conform(frame);
    ASSERT_TRUE(conformed) << conformed.failure().text;
    EXPECT_TRUE(conformer.fits(conformed->format));
    EXPECT_EQ(topDownBgr(*conformed), c.expected);
}

constexpr RGBQUAD kWhite{255, 255, 255, 0};
constexpr RGBQUAD kRed{0, 0, 255, 0};
constexpr RGBQUAD kNearlyBlue{250, 10, 5, 0};

INSTANTIATE_TEST_SUITE_P(
    Frames, Conforms,
    testing::Values(
        // Only the depth changes: the pixels are taken as they are.
        ConformCase{"palette_frame_into_full_colour", FlatImage(4, 4, kWhite), fourColours(1),
                    rowsOf({true, true, true, true}, kRed)},
        // A palette stream takes the nearest colour of its table.
        ConformCase{"full_colour_into_palette", fourColours(0), FlatImage(4, 4, kNearlyBlue),
                    rowsOf({true, true, true, true}, {255, 0, 0, 0})},
        ConformCase{"another_colour_table", fourColours(0),
                    [] {
                        TestImage other = fourColours(0);
                        other.palette[0] = kRed;
                        return other;
                    }(),
                    rowsOf({true, true, true, true}, kRed)},
        ConformCase{"wide_frame_gets_black_above_and_below", FlatImage(4, 4, kWhite), FlatImage(8, 2, kWhite),
                    rowsOf({false, false, true, false}, kWhite)},
        ConformCase{"small_frame_scaled_up_and_centred", FlatImage(4, 4, kWhite), FlatImage(2, 1, kWhite),
                    rowsOf({false, true, true, false}, kWhite)},
        ConformCase{"scaled_into_a_palette_stream", fourColours(0), FlatImage(8, 2, kRed),
                    rowsOf({false, false, true, false}, kRed)}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
