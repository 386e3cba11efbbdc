// SPDX-License-Identifier: MIT
// The AVIFile calls over AviRiffWriter (the file) and FrameEncoder (codecs).
#include "win32/AviFile.h"

#include "avi/AviRiffWriter.h"
#include "bmp/BmpDecoder.h"
#include "Codecs.h"
#include "bmp/DibToBgr.h"
#include "codec/FrameEncoder.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

struct AviFileObject {
    ULONG references = 1;
    std::unique_ptr<AviRiffWriter> riff;
};

struct AviStreamObject {
    ULONG references = 1;
    AviFileObject *file = nullptr;
    // A compressing stream's target, and what it writes there.
    AviStreamObject *target = nullptr;
    const CodecInfo *codec = nullptr;
    AVICOMPRESSOPTIONS options{};
    std::unique_ptr<FrameEncoder> encoder;
    std::uint64_t inputImageSize = 0; // bytes of one picture in the input format
    PixelBuffer scratch;
    // A plain stream whose input masks readers do not take: frames are stored
    // as 24-bit rows unpacked from this layout.
    std::optional<DibLayout> unpackTo24;
    bool formatSet = false;
    LONG nextPosition = 0;
};

namespace {

std::atomic<std::uint64_t> riffLimit{AviRiffWriter::kDefaultRiffLimit};

// What a format block says, checked against its length.
struct ParsedFormat {
    DibLayout layout;
    std::vector<RGBQUAD> colours;
};

std::optional<ParsedFormat> parseFormat(const void *format, LONG size)
{
    if (!format || size < static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
        return std::nullopt;
    ParsedFormat parsed;
    BITMAPINFOHEADER &h = parsed.layout.header;
    std::memcpy(&h, format, sizeof h);
    const auto *bytes = static_cast<const std::uint8_t *>(format);
    const std::uint64_t fields = h.biCompression == BI_BITFIELDS && h.biSize == sizeof h ? 12 : 0;
    const std::uint64_t needed = std::uint64_t{h.biSize} + fields + 4 * std::uint64_t{h.biClrUsed};
    const bool knownDepth = h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 16 ||
                            h.biBitCount == 24 || h.biBitCount == 32;
    if (h.biSize < sizeof h || needed > static_cast<std::uint64_t>(size) || h.biWidth <= 0 || h.biHeight <= 0 ||
        !knownDepth || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) ||
        DibStride(static_cast<std::uint64_t>(h.biWidth), h.biBitCount) * static_cast<std::uint64_t>(h.biHeight) >
            kMaxDibImageBytes)
        return std::nullopt;
    if (h.biCompression == BI_BITFIELDS) {
        if (h.biBitCount != 16 && h.biBitCount != 32)
            return std::nullopt;
        std::memcpy(parsed.layout.masks, bytes + sizeof h, sizeof parsed.layout.masks);
    }
    parsed.colours.resize(h.biClrUsed);
    if (h.biClrUsed > 0)
        std::memcpy(parsed.colours.data(), bytes + h.biSize + fields, 4 * std::size_t{h.biClrUsed});
    return parsed;
}

void addFileReference(AviFileObject *file) { ++file->references; }

// How a plain stream stores frames of a layout. Readers of AVI files take
// BI_BITFIELDS only for 16-bit 5-6-5 rows: 32-bit ones come out as garbage
// (the masks are ignored and the rows not turned the right way up).
enum class PlainStorage {
    AsGiven,     // BI_RGB, or the 5-6-5 bit fields readers know
    AsRgb,       // bit fields with BI_RGB's own masks: the same bytes, stored as BI_RGB
    UnpackTo24,  // other bit fields: 24-bit BI_RGB rows unpacked from them
};

PlainStorage plainStorageOf(const DibLayout &layout)
{
    const BITMAPINFOHEADER &h = layout.header;
    const DWORD *m = layout.masks;
    const auto masksAre = [m](DWORD red, DWORD green, DWORD blue) { return m[0] == red && m[1] == green && m[2] == blue; };
    if (h.biCompression != BI_BITFIELDS || (h.biBitCount == 16 && masksAre(0xF800, 0x07E0, 0x001F)))
        return PlainStorage::AsGiven;
    if ((h.biBitCount == 16 && masksAre(0x7C00, 0x03E0, 0x001F)) ||
        (h.biBitCount == 32 && masksAre(0xFF0000, 0x00FF00, 0x0000FF)))
        return PlainStorage::AsRgb;
    return PlainStorage::UnpackTo24;
}

// The format block a plain stream stores for frames of `layout`, given as
// `given`.
std::vector<std::uint8_t> plainFormatBlock(const DibLayout &layout, std::span<const std::uint8_t> given)
{
    const PlainStorage storage = plainStorageOf(layout);
    if (storage == PlainStorage::AsGiven)
        return {given.begin(), given.end()};
    BITMAPINFOHEADER h = layout.header;
    h.biSize = sizeof h;
    h.biCompression = BI_RGB;
    if (storage == PlainStorage::UnpackTo24) {
        h.biBitCount = 24;
        h.biSizeImage = static_cast<DWORD>(DibStride(static_cast<std::uint64_t>(h.biWidth), 24) *
                                           static_cast<std::uint64_t>(h.biHeight));
    }
    std::vector<std::uint8_t> block(sizeof h);
    std::memcpy(block.data(), &h, sizeof h);
    return block;
}

// The rows of `frame`, in `layout`, as 24-bit rows; rows the frame is too
// short for stay black.
std::vector<std::uint8_t> unpackFrame(const DibLayout &layout, std::span<const std::uint8_t> frame)
{
    const auto width = static_cast<std::uint64_t>(layout.header.biWidth);
    const auto height = static_cast<std::size_t>(layout.header.biHeight);
    const auto from = static_cast<std::size_t>(DibStride(width, layout.header.biBitCount));
    const auto to = static_cast<std::size_t>(DibStride(width, 24));
    std::vector<std::uint8_t> rows(to * height);
    for (std::size_t y = 0; y < height && (y + 1) * from <= frame.size(); ++y)
        UnpackRowToBgr24(layout, frame.data() + y * from, rows.data() + y * to);
    return rows;
}

// Stores each packet an encoder gives as the next chunk, counting its bytes
// into `stored`.
FrameEncoder::PacketSink storePackets(AviRiffWriter &riff, std::uint64_t &stored)
{
    return [&riff, &stored](std::span<const std::uint8_t> packet, bool keyFrame) {
        stored += packet.size();
        return riff.writeFrame(packet, keyFrame);
    };
}

} // namespace

void AVIFileInit() {}
void AVIFileExit() {}

HRESULT AVIFileOpenA(PAVIFILE *file, const char *name, UINT mode, void *handler)
{
    if (!file)
        return RecordFailure(AVIERR_BADPARAM, "no place for the file");
    *file = nullptr;
    if (!name || (mode & (OF_WRITE | OF_CREATE)) != (OF_WRITE | OF_CREATE) || handler)
        return RecordFailure(AVIERR_BADPARAM, "AVI files can only be created for writing");
    std::unique_ptr<AviRiffWriter> riff = AviRiffWriter::create(name, riffLimit.load());
    if (!riff)
        return AVIERR_FILEOPEN;
    *file = new AviFileObject{1, std::move(riff)};
    return AVIERR_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM *stream, AVISTREAMINFOA *info)
{
    if (!file || !stream || !info)
        return RecordFailure(AVIERR_BADPARAM, "no file, stream or stream header");
    *stream = nullptr;
    if (file->riff->hasStream())
        return RecordFailure(AVIERR_UNSUPPORTED, "an AVI file here holds one stream only");
    if (info->fccType != mmioFOURCC('v', 'i', 'd', 's'))
        return RecordFailure(AVIERR_UNSUPPORTED, "only video streams are supported");
    // A frame period of 0 (over 1000 frames a second) or a negative one
    // cannot describe a frame rate.
    if (info->dwScale == 0 || info->dwRate == 0 || info->dwScale > INT32_MAX || info->dwRate > INT32_MAX)
        return RecordFailure(AVIERR_BADPARAM, "the frame period " + std::to_string(static_cast<LONG>(info->dwScale)) +
                                             " ms gives no usable frame rate");
    file->riff->setStreamInfo(*info);
    addFileReference(file);
    *stream = new AviStreamObject;
    (*stream)->file = file;
    return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM *compressed, PAVISTREAM stream, AVICOMPRESSOPTIONS *options, void *handler)
{
    if (!compressed || !stream || !options || handler)
        return RecordFailure(AVIERR_BADPARAM, "no stream or no compression options");
    *compressed = nullptr;
    const CodecInfo *codec = FindCodecByHandler(options->fccHandler);
    if (!codec || !IsCodecInstalled(*codec)) {
        char name[5] = {};
        std::memcpy(name, &options->fccHandler, 4);
        return RecordFailure(AVIERR_NOCOMPRESSOR, std::string("no codec \"") + name + "\" is installed");
    }
    auto *result = new AviStreamObject;
    result->file = stream->file;
    result->target = stream;
    result->codec = codec;
    result->options = *options;
    result->options.lpFormat = nullptr;
    result->options.lpParms = nullptr;
    ++stream->references;
    addFileReference(stream->file);
    *compressed = result;
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, void *format, LONG formatSize)
{
    if (!stream || position != 0)
        return RecordFailure(AVIERR_BADPARAM, "the format is set once, at position 0");
    if (stream->formatSet)
        return RecordFailure(AVIERR_UNSUPPORTED, "the format of a stream cannot change");
    const std::optional<ParsedFormat> parsed = parseFormat(format, formatSize);
    if (!parsed)
        return RecordFailure(AVIERR_BADFORMAT, "the format is not a usable BITMAPINFO");
    AviRiffWriter &riff = *stream->file->riff;
    const BITMAPINFOHEADER &h = parsed->layout.header;
    stream->inputImageSize = DibStride(static_cast<std::uint64_t>(h.biWidth), h.biBitCount) * static_cast<std::uint64_t>(h.biHeight);

    if (!stream->codec || stream->codec->storesFramesUnchanged()) {
        const std::vector<std::uint8_t> block = plainFormatBlock(
            parsed->layout, {static_cast<const std::uint8_t *>(format), static_cast<std::size_t>(formatSize)});
        if (plainStorageOf(parsed->layout) == PlainStorage::UnpackTo24)
            stream->unpackTo24 = parsed->layout;
        riff.setFormat(block, 0, false);
    } else {
        DibLayout layout = parsed->layout;
        layout.colours = parsed->colours;
        const AVISTREAMINFOA info = riff.streamInfo();
        stream->encoder = FrameEncoder::create(*stream->codec, stream->options, layout, info.dwScale, info.dwRate);
        if (!stream->encoder)
            return AVIERR_CANTCOMPRESS;
        riff.setFormat(stream->encoder->formatBlock(), stream->codec->fourcc, true);
    }
    stream->formatSet = true;
    return AVIERR_OK;
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, void *buffer, LONG size, DWORD flags,
                       LONG *samplesWritten, LONG *bytesWritten)
{
    if (!stream || samples != 1 || size < 0 || (size > 0 && !buffer))
        return RecordFailure(AVIERR_BADPARAM, "one frame with its data is written at a time");
    if (!stream->formatSet)
        return RecordFailure(AVIERR_BADFORMAT, "the stream's format is not set");
    if (start != stream->nextPosition)
        return RecordFailure(AVIERR_BADPARAM, "frames are written in order, without gaps");
    AviRiffWriter &riff = *stream->file->riff;
    const std::span<const std::uint8_t> frame(static_cast<const std::uint8_t *>(buffer), static_cast<std::size_t>(size));
    std::uint64_t stored = 0;
    HRESULT result = AVIERR_OK;
    if (stream->encoder) {
        // The encoder reads a whole picture of the stream's format: a shorter
        // buffer is completed with zeros, a longer one is cut.
        const std::uint8_t *pixels = frame.data();
        if (frame.size() < stream->inputImageSize) {
            stream->scratch = AllocatePixels(static_cast<std::size_t>(stream->inputImageSize), true);
            if (!stream->scratch)
                return RecordFailure(AVIERR_MEMORY, "out of memory for a frame");
            std::copy(frame.begin(), frame.end(), stream->scratch.get());
            pixels = stream->scratch.get();
        }
        result = stream->encoder->encode(pixels, storePackets(riff, stored));
    } else if (stream->unpackTo24) {
        const std::vector<std::uint8_t> rows = unpackFrame(*stream->unpackTo24, frame);
        result = riff.writeFrame(rows, (flags & AVIIF_KEYFRAME) != 0);
        stored = rows.size();
    } else {
        result = riff.writeFrame(frame, (flags & AVIIF_KEYFRAME) != 0);
        stored = frame.size();
    }
    if (result != AVIERR_OK)
        return result;
    ++stream->nextPosition;
    if (samplesWritten)
        *samplesWritten = 1;
    if (bytesWritten)
        *bytesWritten = static_cast<LONG>(stored);
    return AVIERR_OK;
}

HRESULT AVIStreamEndStreaming(PAVISTREAM stream)
{
    if (!stream)
        return RecordFailure(AVIERR_BADHANDLE, "no stream");
    std::uint64_t stored = 0;
    return stream->encoder ? stream->encoder->flush(storePackets(*stream->file->riff, stored)) : AVIERR_OK;
}

HRESULT AVIFileFinish(PAVIFILE file)
{
    if (!file)
        return RecordFailure(AVIERR_BADHANDLE, "no file");
    return file->riff->finish();
}

ULONG AVIFileRelease(PAVIFILE file)
{
    if (!file)
        return 0;
    if (--file->references > 0)
        return file->references;
    delete file;
    return 0;
}

ULONG AVIStreamRelease(PAVISTREAM stream)
{
    if (!stream)
        return 0;
    if (--stream->references > 0)
        return stream->references;
    AviFileObject *file = stream->file;
    AviStreamObject *target = stream->target;
    delete stream;
    AVIStreamRelease(target);
    AVIFileRelease(file);
    return 0;
}

void AviSetRiffLimitForTesting(std::uint64_t bytes) { riffLimit = bytes; }
