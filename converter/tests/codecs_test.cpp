// SPDX-License-Identifier: MIT
// Compressed files: every installed codec's file decodes fully in FFmpeg,
// key frames are flagged as the encoder made them, the lossless one is exact.
#include "win32/AviSequenceWriter.h"
#include "BmpFixtures.h"
#include "ToolWrappers.h"
#include "Codecs.h"
#include "bmp/BmpDecoder.h"
#include "codec/FrameEncoder.h"
#include "codec/YuvPlanes.h"
#include "ffmpeg/FfmpegCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kFrames = 7;

// Writes kFrames frames of `bitCount` bits through `codec` with a key frame
// every 3. Without `expected` every frame shows the same picture, so that no
// encoder finds a scene change that calls for an extra key frame.
void writeCompressed(const std::string &path, const CodecInfo &codec, int bitCount, std::vector<std::uint8_t> *expected)
{
    AviSequenceWriter *writer = OpenSequenceFile(path.c_str(), 40, nullptr);
    ASSERT_NE(writer, nullptr);
    for (int i = 0; i < kFrames; ++i) {
        const TestImage image = RandomImage(64, 48, bitCount, expected ? static_cast<unsigned>(i + 1) : 1u);
        const BitmapPtr bitmap(LoadBitmapFromBytes(EncodeBmp(image)));
        if (i == 0) {
            AVICOMPRESSOPTIONS options{};
            options.fccHandler = codec.fourcc;
            options.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES;
            options.dwKeyFrameEvery = 3;
            options.dwQuality = 9000;
            ASSERT_EQ(PrepareCompressedStream(writer, bitmap.get(), &options, false, nullptr), AVIERR_OK)
                << LastErrorText();
        }
        ASSERT_EQ(WriteSequenceFrame(writer, bitmap.get()), AVIERR_OK) << LastErrorText();
        if (expected) {
            const std::vector<std::uint8_t> pixels = ExpectedBgr24(image);
            expected->insert(expected->end(), pixels.begin(), pixels.end());
        }
    }
    ASSERT_EQ(CloseSequenceFile(writer), AVIERR_OK);
}

// Writes one frame, the BMP file `frame`, through `codec` with its defaults.
void writeOneFrame(const std::filesystem::path &path, const CodecInfo &codec, const std::vector<std::uint8_t> &frame)
{
    AviSequenceWriter *writer = OpenSequenceFile(path.c_str(), 40, nullptr);
    ASSERT_NE(writer, nullptr);
    const BitmapPtr bitmap(LoadBitmapFromBytes(frame));
    AVICOMPRESSOPTIONS options{};
    options.fccHandler = codec.fourcc;
    EXPECT_EQ(PrepareCompressedStream(writer, bitmap.get(), &options, false, nullptr), AVIERR_OK)
        << codec.name << ": " << LastErrorText();
    EXPECT_EQ(WriteSequenceFrame(writer, bitmap.get()), AVIERR_OK) << codec.name;
    EXPECT_EQ(CloseSequenceFile(writer), AVIERR_OK) << codec.name;
}

std::vector<const CodecInfo *> installedEncoders()
{
    std::vector<const CodecInfo *> codecs;
    for (const CodecInfo &codec : KnownCodecs())
        if (!codec.storesFramesUnchanged() && IsCodecInstalled(codec))
            codecs.push_back(&codec);
    return codecs;
}

TEST(Codecs, TableStartsWithFullFramesAndFindsHandlersInAnyCase)
{
    ASSERT_FALSE(KnownCodecs().empty());
    EXPECT_STREQ(KnownCodecs()[0].description, "Full Frames (Uncompressed)");
    EXPECT_EQ(KnownCodecs()[0].fourcc, mmioFOURCC('D', 'I', 'B', ' '));
    EXPECT_EQ(FindCodecByHandler(mmioFOURCC('d', 'i', 'v', 'x')), FindCodecByName("divx"));
    EXPECT_EQ(FindCodecByName("nope"), nullptr);
    EXPECT_EQ(FindCodecByName("DIVX"), FindCodecByName("divx"));
    for (const char *name : {"divx", "mjpg", "ffv1"})
        EXPECT_TRUE(IsCodecInstalled(*FindCodecByName(name))) << name;
}

class EachCodec : public testing::TestWithParam<const CodecInfo *> {};

TEST_P(EachCodec, DecodesFullyWithItsFourccAndEncoderKeyFrames)
{
    const CodecInfo &codec = *GetParam();
    for (int bits : {24, 8}) {
        const TempDir dir;
        const std::string out = (dir / "c.avi").string();
        writeCompressed(out, codec, bits, nullptr);
        EXPECT_EQ(ProbeStream(out, "nb_read_frames", true), std::to_string(kFrames)) << bits;
        EXPECT_EQ(DecodeWithFfmpeg(out).size(), std::size_t{64} * 48 * 3 * kFrames) << bits;

        const CommandResult flags = RunCommand(std::string(FFPROBE) + " -v error -show_entries packet=flags -of csv=p=0 " +
                                               Quoted(out));
        const bool intraOnly = !codec.usesKeyFrameEvery;
        const std::string expected = intraOnly ? "K_\nK_\nK_\nK_\nK_\nK_\nK_\n" : "K_\n__\n__\nK_\n__\n__\nK_\n";
        EXPECT_EQ(flags.output, expected) << bits;
    }
}

// Test names take letters, digits and "_" only: "h264-lossless" is "h264_lossless".
INSTANTIATE_TEST_SUITE_P(Installed, EachCodec, testing::ValuesIn(installedEncoders()), [](const auto &info) {
    std::string name = info.param->name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// Encoders may hold packets back (look-ahead, frame threads) and give them
// up later or only when flushed: each frame must still end up as its own
// chunk, in order. Frames of distinct flat greys show any loss or shift.
TEST_P(EachCodec, HeldBackPacketsAreAllStoredInOrder)
{
    const CodecInfo &codec = *GetParam();
    const TempDir dir;
    const std::string out = (dir / "held.avi").string();
    constexpr int kGreys = 24;
    AviSequenceWriter *writer = OpenSequenceFile(out.c_str(), 40, nullptr);
    ASSERT_NE(writer, nullptr);
    for (int i = 0; i < kGreys; ++i) {
        TestImage image;
        image.width = 32;
        image.height = 16;
        image.rows.assign(image.stride() * 16, static_cast<std::uint8_t>(10 * i));
        const BitmapPtr bitmap(LoadBitmapFromBytes(EncodeBmp(image)));
        if (i == 0) {
            AVICOMPRESSOPTIONS options{};
            options.fccHandler = codec.fourcc;
            ASSERT_EQ(PrepareCompressedStream(writer, bitmap.get(), &options, false, nullptr), AVIERR_OK)
                << LastErrorText();
        }
        ASSERT_EQ(WriteSequenceFrame(writer, bitmap.get()), AVIERR_OK) << LastErrorText();
    }
    ASSERT_EQ(CloseSequenceFile(writer), AVIERR_OK) << LastErrorText();

    EXPECT_EQ(ProbeStream(out, "nb_frames"), std::to_string(kGreys));
    const std::vector<std::uint8_t> decoded = DecodeWithFfmpeg(out);
    constexpr std::size_t frameBytes = 32 * 16 * 3;
    ASSERT_EQ(decoded.size(), frameBytes * kGreys);
    for (int i = 0; i < kGreys; ++i) {
        long sum = 0;
        for (std::size_t b = 0; b < frameBytes; ++b)
            sum += decoded[static_cast<std::size_t>(i) * frameBytes + b];
        EXPECT_NEAR(static_cast<double>(sum) / frameBytes, 10.0 * i, 4.0) << "frame " << i;
    }
}

// Every packet an encoder gives over a run, with its key-frame flag, in order.
struct EncodedRun {
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<bool> keys;
};

// A frame of random pixels at `bitCount` bits, as the BMP decoder gives it.
Dib randomFrame(int width, int height, int bitCount, unsigned seed)
{
    Result<Dib> dib = DecodeBmp(EncodeBmp(RandomImage(width, height, bitCount, seed)));
    EXPECT_TRUE(dib);
    return std::move(*dib);
}

// An encoder with the codec's defaults for frames like `frame`; null, with
// a failure added, when it does not open.
std::unique_ptr<FrameEncoder> encoderFor(const CodecInfo &codec, const Dib &frame, FrameEncoder::Encoding encoding)
{
    const Result<CodecPlan> plan = PlanCodec(CompressionSettings(&codec), {frame.format.width(), frame.format.height()}, false);
    if (!plan) {
        ADD_FAILURE() << plan.failure().text;
        return nullptr;
    }
    Result<std::unique_ptr<FrameEncoder>> encoder = FrameEncoder::create(*plan, CompressionSettings(&codec), 1, 25, encoding);
    if (!encoder) {
        ADD_FAILURE() << encoder.failure().text;
        return nullptr;
    }
    return std::move(*encoder);
}

Done encode(FrameEncoder &encoder, const Dib &frame, const FrameEncoder::PacketSink &sink)
{
    return encoder.encode({&frame.format, frame.pixels.get(), nullptr}, {0, 0, frame.format.width(), frame.format.height()},
                          sink);
}

// Encodes frames of random pixels at `bitCount` bits, 30 of them so that
// key frames come round, the way a video stream drives the encoder.
EncodedRun encodeRun(const CodecInfo &codec, int bitCount, FrameEncoder::Encoding encoding)
{
    EncodedRun run;
    const FrameEncoder::PacketSink sink = [&run](std::span<const std::uint8_t> packet, bool key) {
        run.packets.emplace_back(packet.begin(), packet.end());
        run.keys.push_back(key);
        return Done();
    };
    std::unique_ptr<FrameEncoder> encoder;
    for (unsigned i = 0; i < 30; ++i) {
        const Dib frame = randomFrame(160, 96, bitCount, i / 3 + 1);
        if (!encoder && !(encoder = encoderFor(codec, frame, encoding)))
            return run;
        const Done encoded = encode(*encoder, frame, sink);
        EXPECT_TRUE(encoded) << encoded.failure().text;
    }
    const Done flushed = encoder->flush(sink);
    EXPECT_TRUE(flushed) << flushed.failure().text;
    return run;
}

// The encoder's own thread changes when packets are handed on, nothing else.
// Where the encoder's own threads make every run differ, the packets still
// come one per frame with the same key frames.
TEST_P(EachCodec, ItsOwnThreadGivesThePacketsOfTheCallersThread)
{
    const CodecInfo &codec = *GetParam();
    for (int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        const EncodedRun alone = encodeRun(codec, bits, FrameEncoder::Encoding::OnTheCallersThread);
        const EncodedRun threaded = encodeRun(codec, bits, FrameEncoder::Encoding::OnItsOwnThread);
        EXPECT_EQ(alone.packets.size(), 30u);
        EXPECT_EQ(threaded.packets.size(), alone.packets.size());
        EXPECT_EQ(threaded.keys, alone.keys);
        if (codec.repeatable) {
            EXPECT_TRUE(threaded.packets == alone.packets);
        }
    }
}

// A packet the sink refuses ends the call that handed it on, with the
// sink's result, on either thread.
TEST_P(EachCodec, ASinkFailureComesBackFromTheEncoder)
{
    for (const auto encoding : {FrameEncoder::Encoding::OnTheCallersThread, FrameEncoder::Encoding::OnItsOwnThread}) {
        const Dib frame = randomFrame(40, 24, 24, 1);
        const std::unique_ptr<FrameEncoder> encoder = encoderFor(*GetParam(), frame, encoding);
        ASSERT_NE(encoder, nullptr);
        const auto refuses = [](std::span<const std::uint8_t>, bool) -> Done {
            return Failure{FailureKind::CannotWrite, "the disk is full"};
        };
        Done result;
        for (int i = 0; i < 3 && result; ++i)
            result = encode(*encoder, frame, refuses);
        if (result)
            result = encoder->flush(refuses);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.failure().text, "the disk is full");
    }
}

TEST(Codecs, LosslessCodecKeepsEveryPixel)
{
    const TempDir dir;
    std::vector<std::uint8_t> expected;
    writeCompressed((dir / "ffv1.avi").string(), *FindCodecByName("ffv1"), 24, &expected);
    EXPECT_EQ(DecodeWithFfmpeg(dir / "ffv1.avi"), expected);
}

// Sizes at the codecs' edges are padded to what the encoder takes, or refused
// in words before any memory is taken: never an FFmpeg error code.
TEST(Codecs, SizeLimitsAreTheEncodersOwn)
{
    const CodecInfo &ffv1 = *FindCodecByName("ffv1");
    EXPECT_EQ(EncodedFrameSize(ffv1, {1, 8}), (FrameSize{3, 8}));
    EXPECT_EQ(EncodedFrameSize(ffv1, {2, 2}), (FrameSize{3, 3}));
    EXPECT_EQ(EncodedFrameSize(ffv1, {64, 1}), (FrameSize{64, 3}));
    EXPECT_EQ(EncodedFrameSize(ffv1, {3, 3}), (FrameSize{3, 3}));
    EXPECT_EQ(SizeRuleText(ffv1), "ffv1 needs a width and height of at least 3");
    for (const CodecInfo *codec : installedEncoders()) {
        EXPECT_EQ(FrameSizeProblem(*codec, {1, 8}), "") << codec->name;
        EXPECT_EQ(FrameSizeProblem(*codec, {4096, 4096}), "") << codec->name;
        EXPECT_NE(FrameSizeProblem(*codec, {16384, 16384}), "") << codec->name;
    }
    EXPECT_EQ(FrameSizeProblem(*FindCodecByName("ffv1"), {16384, 16384}),
              "16384 x 16384 is more than FFmpeg's ffv1 encoder takes in one picture");
    EXPECT_EQ(FrameSizeProblem(*FindCodecByName("dib"), {16384, 16384}), "");
}

// One pixel wide: every installed encoder writes a file FFmpeg decodes.
TEST(Codecs, NarrowestFramesAreEncoded)
{
    for (const CodecInfo *codec : installedEncoders()) {
        const TempDir dir;
        const std::string out = (dir / "narrow.avi").string();
        writeOneFrame(out, *codec, EncodeBmp(RandomImage(1, 8, 24, 3)));
        const FrameSize encoded = EncodedFrameSize(*codec, {1, 8});
        EXPECT_EQ(ProbeStream(out, "width,height,nb_read_frames", true),
                  std::to_string(encoded.width) + "\n" + std::to_string(encoded.height) + "\n1")
            << codec->name;
    }
}

// FFmpeg's FFV1 decodes pictures with a side of 1 or 2 pixels wrongly: every
// size, padded or not, must come back exactly (the padding repeats the last
// column and row), wide ones too, which FFmpeg cuts into slices.
TEST(Codecs, LosslessCodecIsExactAtTheSmallestSizes)
{
    const CodecInfo &ffv1 = *FindCodecByName("ffv1");
    for (const FrameSize size : {FrameSize{1, 1}, FrameSize{2, 64}, FrameSize{64, 2}, FrameSize{1, 8}, FrameSize{5, 1},
                                 FrameSize{2, 2}, FrameSize{3, 3}, FrameSize{400, 2}, FrameSize{64, 48}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const TempDir dir;
        writeOneFrame(dir / "small.avi", ffv1, EncodeBmp(FlatImage(size.width, size.height, {0, 0, 0xFF, 0})));
        const FrameSize encoded = EncodedFrameSize(ffv1, size);
        std::vector<std::uint8_t> red;
        for (int pixel = 0; pixel < encoded.width * encoded.height; ++pixel)
            red.insert(red.end(), {0, 0, 0xFF});
        EXPECT_EQ(DecodeWithFfmpeg(dir / "small.avi"), red);
    }
}

// Flat colours of 24-bit frames come back from the lossy codecs within 2
// levels of each channel (swscale's fast path into YUV loses up to 5).
TEST(Codecs, FlatColoursComeBackWithinTwoLevels)
{
    struct Colour {
        std::uint8_t red, green, blue;
    };
    for (const CodecInfo *codec : installedEncoders()) {
        for (const Colour colour : {Colour{0xFF, 0xFF, 0xFF}, Colour{0x80, 0x80, 0x80}, Colour{0x10, 0xA0, 0xF0}}) {
            SCOPED_TRACE(std::string(codec->name) + " " + std::to_string(colour.red) + "," +
                         std::to_string(colour.green) + "," + std::to_string(colour.blue));
            const TempDir dir;
            writeOneFrame(dir / "flat.avi", *codec, EncodeBmp(FlatImage(64, 48, {colour.blue, colour.green, colour.red, 0})));
            const std::vector<std::uint8_t> decoded = DecodeWithFfmpeg(dir / "flat.avi");
            ASSERT_EQ(decoded.size(), std::size_t{64} * 48 * 3);
            int worst = 0;
            for (std::size_t i = 0; i < decoded.size(); i += 3)
                for (const auto &[got, wanted] : {std::pair{decoded[i], colour.blue}, std::pair{decoded[i + 1], colour.green},
                                                  std::pair{decoded[i + 2], colour.red}})
                    worst = std::max(worst, std::abs(got - wanted));
            EXPECT_LE(worst, 2);
        }
    }
}

// The fourth byte of 32-bit frames is their alpha: the lossless codec keeps
// it, with every colour, as the uncompressed file does.
TEST(Codecs, LosslessCodecKeepsAlpha)
{
    const TempDir dir;
    const TestImage image = RandomImage(33, 17, 32, 9);
    writeOneFrame(dir / "alpha.avi", *FindCodecByName("ffv1"), EncodeBmp(image));
    EXPECT_EQ(ProbeStream(dir / "alpha.avi", "pix_fmt"), "bgra");
    std::vector<std::uint8_t> topDown;
    for (int y = image.height - 1; y >= 0; --y) {
        const auto row = image.rows.begin() + static_cast<std::ptrdiff_t>(image.stride() * static_cast<std::size_t>(y));
        topDown.insert(topDown.end(), row, row + image.width * 4);
    }
    EXPECT_EQ(DecodeWithFfmpeg(dir / "alpha.avi", "bgra"), topDown);
}

// A JPEG's full-range planes go into a video encoder's limited range by a
// table: every level lands where swscale's exactly rounded conversion puts
// it, or one level off.
TEST(Codecs, FullRangePlanesMapToLimitedRangeAsSwscaleDoes)
{
    ASSERT_TRUE(LoadFfmpeg());
    constexpr int kWidth = 256, kHeight = 4;
    std::vector<std::uint8_t> planes(kWidth * kHeight * 3 / 2);
    std::uint8_t *const y = planes.data(), *const u = y + kWidth * kHeight, *const v = u + kWidth * kHeight / 4;
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x)
            y[row * kWidth + x] = static_cast<std::uint8_t>(x);
    for (int i = 0; i < kWidth * kHeight / 4; ++i) {
        u[i] = static_cast<std::uint8_t>(i);
        v[i] = static_cast<std::uint8_t>(255 - i % 256);
    }
    ASSERT_TRUE(GoesPlaneByPlane(AV_PIX_FMT_YUVJ420P, false, AV_PIX_FMT_YUV420P));
    EXPECT_FALSE(GoesPlaneByPlane(AV_PIX_FMT_YUV420P, false, AV_PIX_FMT_YUVJ420P));
    EXPECT_FALSE(GoesPlaneByPlane(AV_PIX_FMT_YUVJ422P, false, AV_PIX_FMT_YUV420P));
    std::vector<std::uint8_t> mapped(planes.size());
    const std::uint8_t *const from[4] = {y, u, v};
    const int fromStrides[4] = {kWidth, kWidth / 2, kWidth / 2};
    std::uint8_t *const to[4] = {mapped.data(), mapped.data() + kWidth * kHeight,
                                 mapped.data() + kWidth * kHeight * 5 / 4};
    CopyYuvPlanes(AV_PIX_FMT_YUVJ420P, false, from, fromStrides, AV_PIX_FMT_YUV420P, to, fromStrides, kWidth, kHeight);

    const TempDir dir;
    WriteFile(dir / "full.yuv", planes);
    const CommandResult reference = RunCommand(
        std::string(FFMPEG) + " -v error -f rawvideo -pix_fmt yuvj420p -s 256x4 -i " + Quoted(dir / "full.yuv") +
        " -sws_flags bilinear+accurate_rnd+bitexact -f rawvideo -pix_fmt yuv420p -");
    ASSERT_EQ(reference.output.size(), mapped.size());
    EXPECT_LE(LargestDifference(mapped, {reference.output.begin(), reference.output.end()}), 1);
    EXPECT_EQ(mapped.front(), 16);
    EXPECT_EQ(mapped[kWidth - 1], 235);
}

} // namespace
