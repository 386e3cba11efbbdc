// SPDX-License-Identifier: MIT
// Loading BMP files as section bitmaps: every supported layout comes out as
// a bottom-up DIB in the file's own pixel format; anything else does not load.
#include "BmpFixtures.h"
#include "ToolWrappers.h"
#include "win32/SectionBitmap.h"

#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <cstring>
#include <memory>

namespace {

// Wraps the handle from LoadBitmapFromBytes in a BitmapPtr; an empty pointer means the bytes did
// not load, which the ASSERT_TRUE and EXPECT_FALSE checks below rely on.
BitmapPtr load(const std::vector<std::uint8_t> &bytes) { return BitmapPtr(LoadBitmapFromBytes(bytes)); }

// Zero-initialised, so a failed GetObjectA leaves zeros for the later checks to report rather than
// stack garbage. The expectation requires the full DIBSECTION size back, which only a DIB section
// fills.
DIBSECTION describe(const BitmapPtr &bitmap)
{
    DIBSECTION section{};
    EXPECT_EQ(GetObjectA(bitmap.get(), sizeof section, &section), static_cast<int>(sizeof section));
    return section;
}

// Copies biSizeImage bytes from the pixel memory, padding included, bottom row first, so the
// result compares byte for byte with TestImage::rows.
std::vector<std::uint8_t> pixelsOf(const DIBSECTION &section)
{
    const auto *p = static_cast<const std::uint8_t *>(section.dsBm.bmBits);
    return {p, p + section.dsBmih.biSizeImage};
}

// masks is read only when bitfields is true; the {} in the non-bitfield cases leaves it zeroed.
struct LayoutCase {
    const char *name;
    int bitCount;
    HeaderKind header;
    bool topDown;
    bool bitfields;
    DWORD masks[3];
};
// Test names in ctest's listing instead of the parameter's bytes.
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }


class LoadsLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(LoadsLayout, KeepsFormatTableAndBottomUpRows)
{
    const LayoutCase &c = GetParam();
    TestImage image = RandomImage(13, 7, c.bitCount, 42); // odd width: rows need padding
    image.bitfields = c.bitfields;
    std::copy(std::begin(c.masks), std::end(c.masks), image.masks);
    // The file carries the case's header kind and row order, yet every check below expects a
    // 40-byte info header, a positive height and the encoder's bottom-up rows.
    const BitmapPtr bitmap = load(EncodeBmp(image, c.header, c.topDown));
    ASSERT_TRUE(bitmap);
    const DIBSECTION s = describe(bitmap);
    EXPECT_EQ(s.dsBmih.biSize, 40u);
    EXPECT_EQ(s.dsBmih.biWidth, 13);
    EXPECT_EQ(s.dsBmih.biHeight, 7);
    EXPECT_EQ(s.dsBmih.biBitCount, c.bitCount);
    EXPECT_EQ(s.dsBmih.biCompression, c.bitfields ? BI_BITFIELDS : BI_RGB);
    // With 13 pixels a row, 24 bits need 39 bytes padded to 40, so 7 rows give 280; at 1 bit, 2
    // bytes pad to 4, giving 28.
    EXPECT_EQ(s.dsBmih.biSizeImage, image.rows.size());
    EXPECT_EQ(s.dsBm.bmWidthBytes, static_cast<LONG>(image.stride()));
    EXPECT_EQ(pixelsOf(s), image.rows);
    if (c.bitfields) {
        EXPECT_EQ(std::memcmp(s.dsBitfields, c.masks, sizeof c.masks), 0);
    }

    // ASSERT rather than EXPECT, so a table of the wrong size stops the test before entries are
    // read into a buffer sized from the palette; each entry is compared as its 4 bytes: blue,
    // green, red, reserved.
    ASSERT_EQ(s.dsBmih.biClrUsed, image.palette.size());
    std::vector<RGBQUAD> table(image.palette.size());
    EXPECT_EQ(GetDIBColorTable(bitmap.get(), 0, static_cast<UINT>(table.size()), table.data()), table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(std::memcmp(&table[i], &image.palette[i], 4), 0) << "entry " << i;
}

// Covers each bit depth with the 40-byte header, top-down rows at 8 and 24 bits, core, V4 and V5
// headers, and bitfield masks at 16 and 32 bits; the lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(Bmp, LoadsLayout,
                         testing::Values(LayoutCase{"rgb1", 1, HeaderKind::Info, false, false, {}},
                                         LayoutCase{"rgb4", 4, HeaderKind::Info, false, false, {}},
                                         LayoutCase{"rgb8", 8, HeaderKind::Info, false, false, {}},
                                         LayoutCase{"rgb16", 16, HeaderKind::Info, false, false, {}},
                                         LayoutCase{"rgb24", 24, HeaderKind::Info, false, false, {}},
                                         LayoutCase{"rgb32", 32, HeaderKind::Info, false, false, {}},
                                         LayoutCase{"topdown24", 24, HeaderKind::Info, true, false, {}},
                                         LayoutCase{"topdown8", 8, HeaderKind::Info, true, false, {}},
                                         LayoutCase{"core8", 8, HeaderKind::Core, false, false, {}},
                                         LayoutCase{"core24", 24, HeaderKind::Core, false, false, {}},
                                         LayoutCase{"v4_24", 24, HeaderKind::V4, false, false, {}},
                                         LayoutCase{"v5_topdown32", 32, HeaderKind::V5, true, false, {}},
                                         LayoutCase{"fields565", 16, HeaderKind::Info, false, true, {0xF800, 0x07E0, 0x001F}},
                                         LayoutCase{"fields32", 32, HeaderKind::Info, false, true, {0xFF0000, 0xFF00, 0xFF}},
                                         LayoutCase{"v5_fields565", 16, HeaderKind::V5, false, true, {0xF800, 0x07E0, 0x001F}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BmpRle, Rle8ExpandsRunsLiteralsEndsAndDeltas)
{
    // 6 x 3 picture, bottom row first: a run of 3, a literal of 3 (padded),
    // end of line; then a delta of (2, 1) which skips the middle row to x=2
    // of the top row, a run of 2, end of picture.
    const std::vector<std::uint8_t> data = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 2, 1, 2, 5, 0, 1};
    const BitmapPtr bitmap = load(EncodeRleBmp(6, 3, 8, std::vector<RGBQUAD>(8), data));
    ASSERT_TRUE(bitmap);
    const DIBSECTION s = describe(bitmap);
    // The runs are expanded on loading, so the section is plain BI_RGB with all 8 palette entries
    // kept.
    EXPECT_EQ(s.dsBmih.biCompression, BI_RGB);
    EXPECT_EQ(s.dsBmih.biClrUsed, 8u);
    // Rows of 6 bytes pad to 8. After the first end of line x is 0, so the delta lands at x=2 of
    // the top row, and the run of 2 fills x=2 and x=3; pixels never written stay 0.
    const std::vector<std::uint8_t> expected = {1, 1, 1, 2, 3, 4, 0, 0, // bottom row, padded to 8
                                                0, 0, 0, 0, 0, 0, 0, 0, // skipped
                                                0, 0, 5, 5, 0, 0, 0, 0};
    EXPECT_EQ(pixelsOf(s), expected);
}

TEST(BmpRle, Rle4ExpandsAlternatingNibblesAndClipsOverlongRuns)
{
    // 5 x 2: a run of 5 alternating 1 and 2, end of line; a literal of 3
    // pixels (3, 4, 5), then a run of 9 that runs past the right edge.
    const std::vector<std::uint8_t> data = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 9, 0x66, 0, 1};
    const BitmapPtr bitmap = load(EncodeRleBmp(5, 2, 4, std::vector<RGBQUAD>(16), data));
    ASSERT_TRUE(bitmap);
    const DIBSECTION s = describe(bitmap);
    EXPECT_EQ(s.dsBmih.biBitCount, 4);
    // Five 4-bit pixels take 3 bytes, padded to 4. The run 0x12 gives 1,2,1,2,1, so 0x12 0x12
    // 0x10; the top row is 3,4,5 then the run of 9 starting at x=3, of which only two 6s fit
    // before x=5.
    const std::vector<std::uint8_t> expected = {0x12, 0x12, 0x10, 0, 0x34, 0x56, 0x60, 0};
    EXPECT_EQ(pixelsOf(s), expected);
}

// Every broken case starts from this file; the offsets patched below follow the 14-byte file
// header and the 40-byte info header: 10 pixel offset, 14 header size, 18 width, 22 height, 26
// planes, 28 bit count, 30 compression, 54 first mask.
std::vector<std::uint8_t> valid24() { return EncodeBmp(RandomImage(4, 4, 24, 1)); }

// Writes v little-endian; at+4 must not exceed bytes.size().
void put32(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct BrokenCase {
    const char *name;
    std::vector<std::uint8_t> bytes;
};
// Test names in ctest's listing instead of the parameter's bytes.
void PrintTo(const BrokenCase &c, std::ostream *os) { *os << c.name; }


class RefusesBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(RefusesBroken, DoesNotLoad) { EXPECT_FALSE(load(GetParam().bytes)); }

std::vector<BrokenCase> brokenCases()
{
    std::vector<BrokenCase> cases;
    // Each case gets a fresh valid copy with a single change, so it fails for that one reason
    // alone.
    auto with = [&](const char *name, auto change) {
        std::vector<std::uint8_t> bytes = valid24();
        change(bytes);
        cases.push_back({name, std::move(bytes)});
    };
    cases.push_back({"empty", {}});
    with("only_file_header", [](auto &b) { b.resize(14); });
    with("not_bm", [](auto &b) { b[0] = 'X'; });
    with("truncated_pixels", [](auto &b) { b.pop_back(); });
    // Close to the 32-bit maximum, so adding any size to it in 32-bit arithmetic wraps.
    with("pixel_offset_past_end", [](auto &b) { put32(b, 10, 0xFFFFFFF0u); });
    with("unknown_header_size", [](auto &b) { put32(b, 14, 20); });
    with("header_larger_than_file", [](auto &b) { put32(b, 14, 124); b.resize(60); });
    with("zero_width", [](auto &b) { put32(b, 18, 0); });
    with("negative_width", [](auto &b) { put32(b, 18, 0xFFFFFFFFu); });
    with("zero_height", [](auto &b) { put32(b, 22, 0); });
    // INT_MIN as height: negating it to count top-down rows overflows.
    with("most_negative_height", [](auto &b) { put32(b, 22, 0x80000000u); });
    // Width and height both near 2^31 make stride times height far beyond 32 bits.
    with("huge_size_overflows", [](auto &b) { put32(b, 18, 0x7FFFFFFF); put32(b, 22, 0x7FFFFFFF); });
    with("two_planes", [](auto &b) { b[26] = 2; });
    with("seven_bits", [](auto &b) { b[28] = 7; });
    // 4 is BI_JPEG, a compression the loader does not decode.
    with("jpeg_inside", [](auto &b) { put32(b, 30, 4); });
    with("rle8_on_24_bits", [](auto &b) { put32(b, 30, BI_RLE8); });
    // Cut at 54 bytes, the file leaves no room for the three 4-byte masks that follow the info
    // header.
    with("bitfields_without_masks_room", [](auto &b) { b[28] = 32; put32(b, 30, BI_BITFIELDS); b.resize(54); });
    // Red and green both claim 0xFF00.
    with("overlapping_masks", [](auto &b) {
        b[28] = 32;
        put32(b, 30, BI_BITFIELDS);
        put32(b, 54, 0xFF00);
        put32(b, 58, 0xFF00);
        put32(b, 62, 0xFF);
    });
    {
        TestImage image = RandomImage(4, 4, 8, 2);
        std::vector<std::uint8_t> bytes = EncodeBmp(image);
        // Keeps the two headers and 100 bytes after them, dropping the pixels.
        bytes.resize(54 + 100); // cut inside the colour table
        cases.push_back({"colour_table_past_end", bytes});
    }
    {
        // The data is a run of 4 ones, then end of picture.
        std::vector<std::uint8_t> bytes = EncodeRleBmp(4, 4, 8, std::vector<RGBQUAD>(2), {4, 1, 0, 1});
        // A negative height (two's complement of 4) marks the rows as top-down.
        put32(bytes, 22, static_cast<std::uint32_t>(-4)); // RLE is always stored bottom-up
        cases.push_back({"top_down_rle", bytes});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Bmp, RefusesBroken, testing::ValuesIn(brokenCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LoadImage, LoadsFilesAndRefusesMissingOnesAndOtherRequests)
{
    const TempDir dir;
    WriteFile(dir / "a.bmp", valid24());
    const std::string path = (dir / "a.bmp").string();
    // Both flags together ask for a file loaded as a DIB section, the only request the first call
    // expects to succeed.
    const UINT flags = LR_CREATEDIBSECTION | LR_LOADFROMFILE;
    BitmapPtr loaded(static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, flags)));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(LoadImageA(nullptr, (dir / "missing.bmp").c_str(), IMAGE_BITMAP, 0, 0, flags), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, dir.path().c_str(), IMAGE_BITMAP, 0, 0, flags), nullptr); // a folder
    // A nonzero width or height asks for scaling, which is refused.
    EXPECT_EQ(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 16, 16, flags), nullptr);     // no scaling
    EXPECT_EQ(LoadImageA(nullptr, nullptr, IMAGE_BITMAP, 0, 0, flags), nullptr);
}

TEST(GetObject, GivesTheSizeItFilledAndNothingForNull)
{
    const BitmapPtr bitmap = load(valid24());
    BITMAP plain{};
    // A BITMAP-sized buffer is accepted too and gets its own size back, not the DIBSECTION's.
    EXPECT_EQ(GetObjectA(bitmap.get(), sizeof plain, &plain), static_cast<int>(sizeof plain));
    EXPECT_EQ(plain.bmWidth, 4);
    DIBSECTION section{};
    // Four bytes is smaller than either structure, so nothing is filled and 0 is returned.
    EXPECT_EQ(GetObjectA(bitmap.get(), 4, &section), 0);
    EXPECT_EQ(GetObjectA(nullptr, sizeof section, &section), 0);
    EXPECT_EQ(DeleteObject(nullptr), 0);
}

} // namespace
