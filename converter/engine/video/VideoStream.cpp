// SPDX-License-Identifier: MIT
#include "video/VideoStream.h"

#include "dib/DibRows.h"

#include <cstring>

namespace {

// How a plain stream stores frames of a format.
enum class PlainStorage {
    AsGiven,    // BI_RGB, or the 5-6-5 bit fields readers know
    AsRgb,      // bit fields with BI_RGB's own masks: the same bytes, stored as BI_RGB
    UnpackTo24, // other bit fields: 24-bit BI_RGB rows unpacked from them
};

PlainStorage plainStorageOf(const DibFormat &format)
{
    if (!format.hasBitFields())
        return PlainStorage::AsGiven;
    switch (Classify(format)) {
    case DibKind::Rgb565:
        return PlainStorage::AsGiven;
    case DibKind::Rgb555:
    case DibKind::Bgr0:
        return PlainStorage::AsRgb;
    default:
        return PlainStorage::UnpackTo24;
    }
}

// The format a plain stream declares for frames of `format`.
DibFormat storedFormatOf(const DibFormat &format)
{
    const PlainStorage storage = plainStorageOf(format);
    if (storage == PlainStorage::AsGiven)
        return format;
    DibFormat stored;
    stored.header = format.header;
    stored.header.biSize = sizeof(DibHeader);
    stored.header.biCompression = kDibRgb;
    if (storage == PlainStorage::UnpackTo24) {
        stored.header.biBitCount = 24;
        stored.header.biSizeImage = static_cast<std::uint32_t>(stored.imageBytes());
    }
    return stored;
}

// The rows of `frame`, in `format`, as 24-bit rows; rows the frame is too
// short for stay black.
std::vector<std::uint8_t> unpackFrame(const DibFormat &format, std::span<const std::uint8_t> frame)
{
    const auto height = static_cast<std::size_t>(format.height());
    const auto from = static_cast<std::size_t>(format.stride());
    const auto to = static_cast<std::size_t>(DibStride(static_cast<std::uint64_t>(format.width()), 24));
    std::vector<std::uint8_t> rows(to * height);
    for (std::size_t y = 0; y < height && (y + 1) * from <= frame.size(); ++y)
        UnpackRowToBgr24(format, frame.data() + y * from, rows.data() + y * to);
    return rows;
}

} // namespace

std::vector<std::uint8_t> DibFormatBlock(const DibFormat &format)
{
    const DibHeader &header = format.header;
    const std::size_t masks = format.hasBitFields() ? sizeof format.masks : 0;
    const std::size_t colours = 4 * std::size_t{header.biClrUsed};
    std::vector<std::uint8_t> block(header.biSize + masks + colours);
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + header.biSize, format.masks.data(), masks);
    // An empty table's data() may be null, which memcpy must never get.
    if (!format.colours.empty())
        std::memcpy(block.data() + header.biSize + masks, format.colours.data(),
                    std::min(colours, 4 * format.colours.size()));
    return block;
}

Result<std::unique_ptr<VideoStream>> VideoStream::plain(VideoContainer &container, const DibFormat &format,
                                                        TrackRate rate)
{
    std::unique_ptr<VideoStream> stream(new VideoStream(container));
    stream->plainFormat_ = format;
    if (plainStorageOf(format) == PlainStorage::UnpackTo24)
        stream->unpackTo24_ = format;
    const std::vector<std::uint8_t> bitmapInfo = DibFormatBlock(storedFormatOf(format));
    if (Done described = container.setTrack({rate, bitmapInfo, 0, false, nullptr}); !described)
        return described.failure();
    return stream;
}

Result<std::unique_ptr<VideoStream>> VideoStream::encoded(VideoContainer &container, const CodecPlan &plan,
                                                          const CompressionSettings &settings, TrackRate rate)
{
    const FrameEncoder::SetUp setUp =
        container.wantsSetUpApart() ? FrameEncoder::SetUp::Apart : FrameEncoder::SetUp::InPackets;
    Result<std::unique_ptr<FrameEncoder>> encoder = FrameEncoder::create(plan, settings, rate.scale, rate.rate,
                                                                         FrameEncoder::Encoding::OnItsOwnThread, setUp);
    if (!encoder)
        return encoder.failure();
    std::unique_ptr<VideoStream> stream(new VideoStream(container));
    stream->plan_ = plan;
    stream->encoder_ = std::move(*encoder);
    const std::vector<std::uint8_t> bitmapInfo = stream->encoder_->formatBlock();
    if (Done described = container.setTrack({rate, bitmapInfo, plan.codec->fourcc, true,
                                             &stream->encoder_->parameters()});
        !described)
        return described.failure();
    return stream;
}

// A picture that stays is stored once and repeated, encoded or not.
// Encoding it again would cost an intra-only codec (mjpg, ffv1) the whole
// picture each frame.
Done VideoStream::write(const PictureView &picture, const Placement &where, std::uint32_t frames)
{
    const std::uint32_t repeats = frames > 0 ? frames - 1 : 0;
    // Stored as they are, pictures keep their order: such a plan's encoder
    // hands on each packet before the call that made it returns.
    if (plan_ && StoresAsIs(*plan_, picture, where)) {
        repeatsAfter_.push_back(repeats);
        return storePacket({picture.coded->data, static_cast<std::size_t>(picture.coded->size)}, true);
    }
    if (encoder_) {
        repeatsAfter_.push_back(repeats);
        return encoder_->encode(picture, where, [this](std::span<const std::uint8_t> packet, bool keyFrame) {
            return storePacket(packet, keyFrame);
        });
    }
    repeatsAfter_.push_back(repeats);
    return writeRows({picture.rows, static_cast<std::size_t>(picture.format->imageBytes())}, true);
}

Done VideoStream::repeat(std::uint32_t count)
{
    // A packet the encoder still holds takes them along when it comes out.
    if (!repeatsAfter_.empty()) {
        repeatsAfter_.back() += count;
        return {};
    }
    nextFrame_ += count;
    return container_.repeatFrames(count);
}

// The encoder makes no B-frames, so it hands on one packet per picture, in
// the order sent: each picture's repeats follow its packet.
Done VideoStream::storePacket(std::span<const std::uint8_t> packet, bool keyFrame)
{
    const std::uint32_t repeats = repeatsAfter_.empty() ? 0 : repeatsAfter_.front();
    if (!repeatsAfter_.empty())
        repeatsAfter_.pop_front();
    if (Done written = container_.writePacket(packet, nextFrame_, keyFrame); !written)
        return written;
    nextFrame_ += 1 + repeats;
    return container_.repeatFrames(repeats);
}

Done VideoStream::writeRows(std::span<const std::uint8_t> rows, bool keyFrame)
{
    if (!unpackTo24_)
        return storePacket(rows, keyFrame);
    return storePacket(unpackFrame(*unpackTo24_, rows), keyFrame);
}

Done VideoStream::finish()
{
    if (!encoder_)
        return {};
    return encoder_->flush([this](std::span<const std::uint8_t> packet, bool keyFrame) {
        return storePacket(packet, keyFrame);
    });
}
