// SPDX-License-Identifier: MIT
// The sequence writer's calls, result codes and state, read back from the
// file's own bytes (the reference readers have their own tests).
#include "win32/AviSequenceWriter.h"
#include "BmpFixtures.h"
#include "ToolWrappers.h"
#include "Codecs.h"
#include "win32/SaveOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include <sys/resource.h>

namespace {

// Goes through the BMP encoder and loader, so the bitmap is what the writer would get from a file.
BitmapPtr bitmapOf(const TestImage &image) { return BitmapPtr(LoadBitmapFromBytes(EncodeBmp(image))); }

std::uint32_t u32(const std::vector<std::uint8_t> &b, std::size_t at)
{
    // A little-endian 32-bit read. The top byte is cast to unsigned before its shift so it cannot
    // overflow an int.
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The four characters at `at`, such as "strh" or "00db".
std::string fourcc(const std::vector<std::uint8_t> &b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// The chunks of a plain (single RIFF) AVI file, found by walking its lists.
struct AviChunks {
    // Payloads keyed by chunk id.
    std::map<std::string, std::vector<std::uint8_t>> headers; // avih, strh, strf, ...
    // "00db" for plain frames, "00dc" for compressed ones.
    std::vector<std::pair<std::string, std::uint32_t>> frames; // id and size, in file order
    // The flags word of each idx1 entry, in index order.
    std::vector<std::uint32_t> indexFlags;                     // from idx1
};

void walk(const std::vector<std::uint8_t> &b, std::size_t at, std::size_t end, AviChunks &out)
{
    // Stops once the 8-byte id and size no longer fit before `end`.
    while (at + 8 <= end) {
        const std::string id = fourcc(b, at);
        const std::uint32_t size = u32(b, at + 4);
        if (id == "LIST" || id == "RIFF") {
            // RIFF and LIST chunks have a 4-byte form type after the size, so their children begin
            // at at + 12 and end at at + 8 + size.
            walk(b, at + 12, at + 8 + size, out);
        } else if (id.substr(0, 2) == "00") {
            out.frames.emplace_back(id, size);
        } else if (id == "idx1") {
            // Each idx1 entry is 16 bytes: id, flags, offset and size. Only the flags at +4 are
            // kept.
            for (std::size_t e = at + 8; e + 16 <= at + 8 + size; e += 16)
                out.indexFlags.push_back(u32(b, e + 4));
        } else {
            // Any other chunk's payload is stored by id; a later chunk with the same id replaces
            // the earlier one.
            out.headers[id] = std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                                        b.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
        }
        // Chunks are padded to an even length, so a 5-byte chunk moves on by 14.
        at += 8 + size + (size & 1u);
    }
}

AviChunks readChunks(const std::filesystem::path &path)
{
    // The whole file is read at once. A missing file gives no chunks, and the header look-ups then
    // throw from at().
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    AviChunks chunks;
    walk(bytes, 0, bytes.size(), chunks);
    return chunks;
}

class SequenceWriter : public testing::Test {
protected:
    // The names in the test's folder, to see that nothing was left behind.
    std::vector<std::string> folderContents() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // dir is declared before out, so it already exists when out's initializer uses it.
    TempDir dir;
    std::string out = (dir / "out.avi").string();
};

// Files may grow only to `bytes` while it lives; past that, writes fail as
// on a full disk (the signal that would end the process is ignored).
class FileSizeLimit {
public:
    // The handler is set to ignore before the limit is lowered. With SIGXFSZ ignored, a write past
    // the limit fails with an error instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit changes; the hard limit stays, so the destructor can put the old
        // soft limit back.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Puts the limit back first and only then the previous handler.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int);
};

TEST_F(SequenceWriter, StreamHeaderFollowsTheFirstBitmapAndThePeriod)
{
    for (LONG period : {1000, 40, 33}) {
        // Each round writes the same path again, so the checks read only this round's file.
        AviSequenceWriter *writer = OpenSequenceFile(out.c_str(), period, nullptr);
        ASSERT_NE(writer, nullptr);
        const BitmapPtr frame = bitmapOf(RandomImage(320, 240, 24, 1));
        EXPECT_EQ(WriteSequenceFrame(writer, frame.get()), AVIERR_OK);
        EXPECT_EQ(CloseSequenceFile(writer), AVIERR_OK);

        const AviChunks avi = readChunks(out);
        const std::vector<std::uint8_t> &strh = avi.headers.at("strh");
        EXPECT_EQ(fourcc(strh, 0), "vids");
        EXPECT_EQ(u32(strh, 4), 0u) << "handler";
        // Scale over rate is the period in thousandths of a second: scale 40 and rate 1000 make 25
        // frames a second.
        EXPECT_EQ(u32(strh, 20), static_cast<std::uint32_t>(period)) << "scale";
        EXPECT_EQ(u32(strh, 24), 1000u) << "rate";
        EXPECT_EQ(u32(strh, 32), 1u) << "length";
        // 320 * 240 * 3 = 230400 bytes, one 24-bit frame whose rows are already a multiple of 4
        // bytes.
        EXPECT_EQ(u32(strh, 36), 320u * 240 * 3) << "suggested buffer size";
        EXPECT_EQ(u32(strh, 48), 0u) << "left, top";
        // The frame rectangle stores four 16-bit values; the second pair packs right (320) in the
        // low half and bottom (240) in the high half.
        EXPECT_EQ(u32(strh, 52), 320u | 240u << 16) << "right, bottom";
        // A 40-byte format block is the bitmap header with no palette.
        EXPECT_EQ(avi.headers.at("strf").size(), 40u);
    }
}

TEST_F(SequenceWriter, FramesGetConsecutivePositionsAsKeyFramesAndBadBitmapsAreSkipped)
{
    AviSequenceWriter *writer = OpenSequenceFile(out.c_str(), 40, nullptr);
    ASSERT_NE(writer, nullptr);
    const BitmapPtr a = bitmapOf(RandomImage(16, 8, 24, 1));
    const BitmapPtr b = bitmapOf(RandomImage(16, 8, 24, 2));
    // A null bitmap is refused without failing the writer, both before and after the first frame.
    EXPECT_EQ(WriteSequenceFrame(writer, nullptr), AVIERR_BADPARAM); // before the stream exists
    EXPECT_EQ(WriteSequenceFrame(writer, a.get()), AVIERR_OK);
    EXPECT_EQ(WriteSequenceFrame(writer, nullptr), AVIERR_BADPARAM);
    EXPECT_FALSE(writer->failed);
    EXPECT_EQ(WriteSequenceFrame(writer, b.get()), AVIERR_OK);
    EXPECT_EQ(WriteSequenceFrame(writer, a.get()), AVIERR_OK);
    // Only frames actually written are counted, so the refused ones leave no gap.
    EXPECT_EQ(writer->frameCounter, 3u);
    EXPECT_EQ(CloseSequenceFile(writer), AVIERR_OK);

    const AviChunks avi = readChunks(out);
    ASSERT_EQ(avi.frames.size(), 3u);
    EXPECT_EQ(avi.frames[0].first, "00db");
    // Every frame's idx1 entry is marked as a key frame.
    EXPECT_EQ(avi.indexFlags, (std::vector<std::uint32_t>{AVIIF_KEYFRAME, AVIIF_KEYFRAME, AVIIF_KEYFRAME}));
}

TEST_F(SequenceWriter, PaletteGoesIntoTheFormatBlockAndLaterSizesKeepTheirOwnData)
{
    const TestImage first = RandomImage(10, 6, 8, 3);
    const TestImage bigger = RandomImage(20, 6, 8, 4);
    AviSequenceWriter *writer = OpenSequenceFile(out.c_str(), 100, nullptr);
    const BitmapPtr a = bitmapOf(first), b = bitmapOf(bigger);
    EXPECT_EQ(WriteSequenceFrame(writer, a.get()), AVIERR_OK);
    EXPECT_EQ(WriteSequenceFrame(writer, b.get()), AVIERR_OK);
    EXPECT_EQ(CloseSequenceFile(writer), AVIERR_OK);

    const AviChunks avi = readChunks(out);
    const std::vector<std::uint8_t> &strf = avi.headers.at("strf");
    // An 8-bit stream puts a 256-entry table of 4-byte entries after the 40-byte header. The width
    // at offset 4 and the colours used at offset 32 come from the first frame.
    ASSERT_EQ(strf.size(), 40u + 4 * 256);
    EXPECT_EQ(u32(strf, 4), 10u);
    EXPECT_EQ(u32(strf, 32), 256u);
    // RGBQUAD has the same 4-byte layout as a table entry, so the bytes compare directly.
    EXPECT_EQ(std::memcmp(strf.data() + 40, first.palette.data(), 4 * 256), 0);
    ASSERT_EQ(avi.frames.size(), 2u);
    // 8-bit rows 10 pixels wide pad to 12 bytes, giving 72 bytes, while the wider frame gives 20 *
    // 6 = 120. Each frame keeps its own size.
    EXPECT_EQ(avi.frames[0].second, first.rows.size());
    EXPECT_EQ(avi.frames[1].second, bigger.rows.size());
}

TEST_F(SequenceWriter, NullWriterGivesBadHandleEverywhere)
{
    const BitmapPtr a = bitmapOf(RandomImage(4, 4, 24, 1));
    EXPECT_EQ(WriteSequenceFrame(nullptr, a.get()), AVIERR_BADHANDLE);
    // A null writer gets AVIERR_BADHANDLE from every call, close included.
    EXPECT_EQ(PrepareCompressedStream(nullptr, a.get(), nullptr, false, nullptr), AVIERR_BADHANDLE);
    EXPECT_EQ(CloseSequenceFile(nullptr), AVIERR_BADHANDLE);
}

TEST_F(SequenceWriter, UncreatableFileGivesNoWriter)
{
    // Neither a path through folders that do not exist nor an existing folder opens as output.
    EXPECT_EQ(OpenSequenceFile((dir / "no" / "such" / "folder.avi").c_str(), 40, nullptr), nullptr);
    EXPECT_EQ(OpenSequenceFile(dir.path().c_str(), 40, nullptr), nullptr); // a folder
}

TEST_F(SequenceWriter, SecondPrepareGivesCompressorAndChangesNothing)
{
    AviSequenceWriter *writer = OpenSequenceFile(out.c_str(), 40, nullptr);
    const BitmapPtr a = bitmapOf(RandomImage(16, 16, 24, 1));
    AVICOMPRESSOPTIONS options{};
    options.fccHandler = mmioFOURCC('m', 'j', 'p', 'g');
    ASSERT_EQ(PrepareCompressedStream(writer, a.get(), &options, false, nullptr), AVIERR_OK);
    const PAVISTREAM compressing = writer->compressingStream;
    // A second prepare is refused with AVIERR_COMPRESSOR, without replacing the stream or failing
    // the writer.
    EXPECT_EQ(PrepareCompressedStream(writer, a.get(), &options, false, nullptr), AVIERR_COMPRESSOR);
    EXPECT_EQ(writer->compressingStream, compressing);
    EXPECT_FALSE(writer->failed);
    EXPECT_EQ(WriteSequenceFrame(writer, a.get()), AVIERR_OK);
    EXPECT_EQ(CloseSequenceFile(writer), AVIERR_OK);
    // Frames that pass through the compressor are stored as "00dc".
    EXPECT_EQ(readChunks(out).frames.at(0).first, "00dc");
}

TEST_F(SequenceWriter, CancelledChooserFailsTheWriterButTheFileStillCloses)
{
    AVICOMPRESSOPTIONS seen{};
    // The chooser checks it was given a stream, records the options it was offered and declines.
    const ScopedSaveOptionsChooser chooser([&](HWND, PAVISTREAM stream, AVICOMPRESSOPTIONS &options) {
        EXPECT_NE(stream, nullptr);
        seen = options;
        return false;
    });
    AviSequenceWriter *writer = OpenSequenceFile(out.c_str(), 40, nullptr);
    const BitmapPtr a = bitmapOf(RandomImage(16, 16, 24, 1));
    AVICOMPRESSOPTIONS options{};
    options.fccHandler = mmioFOURCC('d', 'i', 'v', 'x');
    // With the chooser asked and declining, preparation gives AVIERR_USERABORT and the writer
    // fails; the chooser had seen the caller's handler.
    EXPECT_EQ(PrepareCompressedStream(writer, a.get(), &options, true, nullptr), AVIERR_USERABORT);
    EXPECT_EQ(seen.fccHandler, mmioFOURCC('d', 'i', 'v', 'x'));
    EXPECT_TRUE(writer->failed);
    // After a failure, every call except close gives AVIERR_ERROR.
    EXPECT_EQ(WriteSequenceFrame(writer, a.get()), AVIERR_ERROR);
    EXPECT_EQ(PrepareCompressedStream(writer, a.get(), &options, false, nullptr), AVIERR_ERROR);
    EXPECT_EQ(CloseSequenceFile(writer), AVIERR_OK);
    EXPECT_EQ(folderContents(), std::vector<std::string>{}); // no file without frames
}

TEST(SaveOptionsChooser, AScopeInstallsItsChooserAndPutsBackTheOneBefore)
{
    // Which chooser answers: 0 for none (the record is accepted as it is).
    int answered = 0;
    // With one stream and one record, AVISaveOptions returns 1 when the record is accepted and 0
    // when a chooser declines.
    const auto ask = [&answered] {
        answered = 0;
        AVICOMPRESSOPTIONS options{};
        AVICOMPRESSOPTIONS *records[] = {&options};
        PAVISTREAM stream = nullptr;
        return AVISaveOptions(nullptr, 0, 1, &stream, records);
    };
    const auto chooserNumber = [&answered](int number, bool accepts) {
        return [&answered, number, accepts](HWND, PAVISTREAM, AVICOMPRESSOPTIONS &) {
            answered = number;
            return accepts;
        };
    };
    EXPECT_EQ(ask(), 1);
    EXPECT_EQ(answered, 0);
    {
        // Scopes stack: the inner chooser answers while it lives, then the outer one again, and
        // after both, none.
        const ScopedSaveOptionsChooser outer(chooserNumber(1, true));
        {
            const ScopedSaveOptionsChooser inner(chooserNumber(2, false));
            EXPECT_EQ(ask(), 0);
            EXPECT_EQ(answered, 2);
        }
        EXPECT_EQ(ask(), 1);
        EXPECT_EQ(answered, 1);
    }
    EXPECT_EQ(ask(), 1);
    EXPECT_EQ(answered, 0);
}

TEST_F(SequenceWriter, UnknownCodecFailsWithTheLayersCode)
{
    AviSequenceWriter *writer = OpenSequenceFile(out.c_str(), 40, nullptr);
    const BitmapPtr a = bitmapOf(RandomImage(16, 16, 24, 1));
    AVICOMPRESSOPTIONS options{};
    options.fccHandler = mmioFOURCC('n', 'o', 'p', 'e');
    // The handler names no codec, so preparation gives AVIERR_NOCOMPRESSOR and fails the writer;
    // close still succeeds.
    EXPECT_EQ(PrepareCompressedStream(writer, a.get(), &options, false, nullptr), AVIERR_NOCOMPRESSOR);
    EXPECT_TRUE(writer->failed);
    EXPECT_EQ(CloseSequenceFile(writer), AVIERR_OK);
}

TEST_F(SequenceWriter, FullDiskFailsTheFrameAndLeavesTheOldFileAlone)
{
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
    WriteFile(out, precious);
    // 64 * 64 * 3 = 12288 bytes, more than the 8192-byte limit below, so the first frame cannot be
    // written.
    const BitmapPtr a = bitmapOf(RandomImage(64, 64, 24, 1)); // 12 KiB of pixels
    {
        // The limit lives only in this block, and its destructor lifts it even when an ASSERT ends
        // the test early.
        const FileSizeLimit fullDisk(8192);
        AviSequenceWriter *writer = OpenSequenceFile(out.c_str(), 40, nullptr);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(WriteSequenceFrame(writer, a.get()), AVIERR_FILEWRITE);
        // "File too large" is the system's text for the error that a write past the size limit
        // gives.
        EXPECT_NE(LastErrorText().find("File too large"), std::string::npos) << LastErrorText();
        // A failed writer refuses later frames with AVIERR_ERROR.
        EXPECT_EQ(WriteSequenceFrame(writer, a.get()), AVIERR_ERROR);
        EXPECT_EQ(CloseSequenceFile(writer), AVIERR_OK);
    }
    // The old file keeps its bytes and the folder holds nothing else, so the partial output was
    // written elsewhere and removed.
    EXPECT_EQ(ReadFile(out), precious);
    EXPECT_EQ(folderContents(), std::vector<std::string>{"out.avi"});
}

TEST_F(SequenceWriter, CompleteFileReplacesTheOldOneOnlyAtClose)
{
    WriteFile(out, {'o', 'l', 'd'});
    AviSequenceWriter *writer = OpenSequenceFile(out.c_str(), 40, nullptr);
    const BitmapPtr a = bitmapOf(RandomImage(16, 16, 24, 1));
    EXPECT_EQ(WriteSequenceFrame(writer, a.get()), AVIERR_OK);
    // While frames are being written, the old 3-byte file is still in place.
    EXPECT_EQ(ReadFile(out).size(), 3u);
    EXPECT_EQ(CloseSequenceFile(writer), AVIERR_OK);
    EXPECT_EQ(readChunks(out).frames.size(), 1u);
    EXPECT_EQ(folderContents(), std::vector<std::string>{"out.avi"});
}

// A link keeps pointing where it did; the file it points at is replaced.
TEST_F(SequenceWriter, OutputThroughALinkReplacesTheLinkedFile)
{
    WriteFile(out, {'o', 'l', 'd'});
    const std::string link = (dir / "link.avi").string();
    // A relative link, so "out.avi" resolves inside the test folder.
    std::filesystem::create_symlink("out.avi", link);
    AviSequenceWriter *writer = OpenSequenceFile(link.c_str(), 40, nullptr);
    const BitmapPtr a = bitmapOf(RandomImage(16, 16, 24, 1));
    EXPECT_EQ(WriteSequenceFrame(writer, a.get()), AVIERR_OK);
    EXPECT_EQ(CloseSequenceFile(writer), AVIERR_OK);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readChunks(out).frames.size(), 1u);
    std::vector<std::string> names = folderContents();
    // Sorted because directory_iterator guarantees no order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.avi", "out.avi"}));
}

TEST_F(SequenceWriter, NamesThatAreNotRegularFilesAreRefused)
{
    // These device files exist but are not regular files; each is refused, and the reason is left
    // in LastErrorText.
    for (const char *name : {"/dev/full", "/dev/null"}) {
        EXPECT_EQ(OpenSequenceFile(name, 40, nullptr), nullptr) << name;
        EXPECT_NE(LastErrorText().find("not a regular file"), std::string::npos) << LastErrorText();
    }
}

TEST_F(SequenceWriter, PeriodWithoutAFrameRateIsRefused)
{
    for (LONG period : {0, -5}) {
        // A zero or negative period still gives a writer. The refusal comes with the first frame,
        // which gives AVIERR_BADPARAM and fails the writer.
        AviSequenceWriter *writer = OpenSequenceFile(out.c_str(), period, nullptr);
        const BitmapPtr a = bitmapOf(RandomImage(4, 4, 24, 1));
        EXPECT_EQ(WriteSequenceFrame(writer, a.get()), AVIERR_BADPARAM);
        EXPECT_TRUE(writer->failed);
        EXPECT_EQ(CloseSequenceFile(writer), AVIERR_OK);
    }
}

} // namespace
