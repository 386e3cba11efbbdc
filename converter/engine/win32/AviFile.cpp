// SPDX-License-Identifier: MIT
// The AVIFile calls over the engine's RIFF writer and video stream: each
// translates its Win32 shapes (format blocks, option records, result codes)
// once, and the stream does the rest.
#include "win32/AviFile.h"

#include "avi/AviRiffWriter.h"
#include "video/VideoStream.h"
#include "win32/SaveOptions.h"

#include <cstring>
#include <optional>

// The object behind a PAVIFILE. It holds one reference from AVIFileOpenA plus one for each stream
// made on it, and its RIFF writer lives exactly as long as the object.
struct AviFileObject {
    ULONG references = 1;
    std::unique_ptr<AviRiffWriter> riff;
};

// The object behind a PAVISTREAM of either kind. A stream from AVIFileCreateStreamA has no target
// and no settings, so a format set on it gives a plain video stream; a compressing stream has
// both.
struct AviStreamObject {
    ULONG references = 1;
    AviFileObject *file = nullptr;
    // A compressing stream's target, and what it writes there.
    AviStreamObject *target = nullptr;
    std::optional<CompressionSettings> settings;
    std::optional<DibFormat> input; // the format frames come in, once set
    std::unique_ptr<VideoStream> video;
    // Holds the zero-completed copy of the last short frame given to an encoder, replaced at each
    // such frame.
    PixelBuffer scratch;
    // The start AVIStreamWrite expects next. It counts frames accepted, not frames stored, since
    // an encoder may hold some back.
    LONG nextPosition = 0;
};

namespace {

// What a format block says, checked against its length.
std::optional<DibFormat> parseFormat(const void *format, LONG size)
{
    // A null block, or one shorter than the 40-byte header, is refused before any byte is read.
    if (!format || size < static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
        return std::nullopt;
    DibFormat parsed;
    BITMAPINFOHEADER &h = parsed.header;
    std::memcpy(&h, format, sizeof h);
    const auto *bytes = static_cast<const std::uint8_t *>(format);
    // Only a bare 40-byte header is followed by 12 mask bytes; for a longer header the masks are
    // read below from the same offset, inside the header itself.
    const std::uint64_t fields = h.biCompression == BI_BITFIELDS && h.biSize == sizeof h ? 12 : 0;
    // Widened to 64 bits so a huge biClrUsed cannot wrap the sum. An 8-bit header with 256 colours
    // needs 40 + 0 + 1024 = 1064 bytes; a 16-bit BI_BITFIELDS one needs 40 + 12 = 52.
    const std::uint64_t needed = std::uint64_t{h.biSize} + fields + 4 * std::uint64_t{h.biClrUsed};
    const bool knownDepth = h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 16 ||
                            h.biBitCount == 24 || h.biBitCount == 32;
    // Positive sizes only, so rows are bottom-up. The image size is bounded here, and
    // AVIStreamWrite later allocates that size for short frames.
    if (h.biSize < sizeof h || needed > static_cast<std::uint64_t>(size) || h.biWidth <= 0 || h.biHeight <= 0 ||
        !knownDepth || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) ||
        parsed.imageBytes() > kMaxDibImageBytes)
        return std::nullopt;
    if (h.biCompression == BI_BITFIELDS) {
        if (h.biBitCount != 16 && h.biBitCount != 32)
            return std::nullopt;
        std::memcpy(parsed.masks.data(), bytes + sizeof h, sizeof parsed.masks);
    }
    // The table holds exactly biClrUsed entries, whose count was checked against the length above.
    // A count of 0 leaves it empty, even for an 8-bit format.
    parsed.colours.resize(h.biClrUsed);
    if (h.biClrUsed > 0)
        std::memcpy(parsed.colours.data(), bytes + h.biSize + fields, 4 * std::size_t{h.biClrUsed});
    return parsed;
}

void addFileReference(AviFileObject *file) { ++file->references; }

// The stream that stores frames of `input` as `settings` say: plain without
// a codec.
Result<std::unique_ptr<VideoStream>> videoStream(AviRiffWriter &riff, const DibFormat &input,
                                                 const std::optional<CompressionSettings> &settings)
{
    // Rate and scale come from the header AVIFileCreateStreamA stored, so the track keeps the
    // caller's frame period.
    const AviStreamHeader header = riff.streamInfo();
    const TrackRate rate{header.rate, header.scale};
    // No settings means the stream came straight from AVIFileCreateStreamA. A codec that stores
    // frames unchanged also takes the plain path, without planning a codec.
    if (!settings || settings->codec->storesFramesUnchanged())
        return VideoStream::plain(riff, input, rate);
    // The plan gets the picture size and whether Classify finds the input to be Bgra.
    Result<CodecPlan> plan = PlanCodec(*settings, {input.width(), input.height()},
                                       Classify(input) == DibKind::Bgra);
    if (!plan)
        return plan.failure();
    return VideoStream::encoded(riff, *plan, *settings, rate);
}

} // namespace

// Both calls do nothing: every file and stream carries its own state, so nothing process-wide is
// set up or counted.
void AVIFileInit() {}
void AVIFileExit() {}

HRESULT AVIFileOpenA(PAVIFILE *file, const char *name, UINT mode, void *handler)
{
    if (!file)
        return RecordFailure(AVIERR_BADPARAM, "no place for the file");
    *file = nullptr;
    // OF_WRITE and OF_CREATE must both be set: OF_WRITE alone is refused, as is a non-null
    // handler.
    if (!name || (mode & (OF_WRITE | OF_CREATE)) != (OF_WRITE | OF_CREATE) || handler)
        return RecordFailure(AVIERR_BADPARAM, "AVI files can only be created for writing");
    // A failure of the writer is recorded with its own kind and text. On success the new object
    // holds the caller's one reference.
    Result<std::unique_ptr<AviRiffWriter>> riff = AviRiffWriter::create(name);
    if (!riff)
        return RecordFailure(riff.failure());
    *file = new AviFileObject{1, std::move(*riff)};
    return AVIERR_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM *stream, AVISTREAMINFOA *info)
{
    if (!file || !stream || !info)
        return RecordFailure(AVIERR_BADPARAM, "no file, stream or stream header");
    *stream = nullptr;
    // A second stream on the same file is refused, since the writer keeps one stream header.
    if (file->riff->hasStream())
        return RecordFailure(AVIERR_UNSUPPORTED, "an AVI file here holds one stream only");
    if (info->fccType != mmioFOURCC('v', 'i', 'd', 's'))
        return RecordFailure(AVIERR_UNSUPPORTED, "only video streams are supported");
    // A frame period of 0 (over 1000 frames a second) or a negative one
    // cannot describe a frame rate.
    if (info->dwScale == 0 || info->dwRate == 0 || info->dwScale > INT32_MAX || info->dwRate > INT32_MAX)
        return RecordFailure(AVIERR_BADPARAM, "the frame period " + std::to_string(static_cast<LONG>(info->dwScale)) +
                                             " ms gives no usable frame rate");
    // The caller's header is copied field by field into the writer's own type and stored now,
    // before any format or frame.
    AviStreamHeader header;
    header.type = info->fccType;
    header.handler = info->fccHandler;
    header.flags = info->dwFlags;
    header.priority = info->wPriority;
    header.language = info->wLanguage;
    header.initialFrames = info->dwInitialFrames;
    header.scale = info->dwScale;
    header.rate = info->dwRate;
    header.start = info->dwStart;
    header.suggestedBufferSize = info->dwSuggestedBufferSize;
    header.quality = info->dwQuality;
    header.sampleSize = info->dwSampleSize;
    header.left = info->rcFrame.left;
    header.top = info->rcFrame.top;
    header.right = info->rcFrame.right;
    header.bottom = info->rcFrame.bottom;
    file->riff->setStreamInfo(header);
    // The stream's own reference on the file, dropped in AVIStreamRelease, keeps the file alive
    // while the stream exists, even after the caller releases the file.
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
    // Settings exist only for a codec this code knows, and that codec must also be installed, so a
    // missing one fails here rather than at the first frame.
    const std::optional<CompressionSettings> settings = CompressionSettingsOf(*options);
    if (!settings || !IsCodecInstalled(*settings->codec)) {
        // The fourcc's four bytes become a C string through the zero fifth byte, so the message
        // shows the code as the caller gave it.
        char name[5] = {};
        std::memcpy(name, &options->fccHandler, 4);
        return RecordFailure(AVIERR_NOCOMPRESSOR, std::string("no codec \"") + name + "\" is installed");
    }
    // The compressing stream shares the target's file and takes a reference on both, so the caller
    // may release them in any order; AVIStreamRelease drops both.
    auto *result = new AviStreamObject;
    result->file = stream->file;
    result->target = stream;
    result->settings = settings;
    ++stream->references;
    addFileReference(stream->file);
    *compressed = result;
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, void *format, LONG formatSize)
{
    // Any position but 0 is refused, because the format applies to the whole stream.
    if (!stream || position != 0)
        return RecordFailure(AVIERR_BADPARAM, "the format is set once, at position 0");
    if (stream->input)
        return RecordFailure(AVIERR_UNSUPPORTED, "the format of a stream cannot change");
    std::optional<DibFormat> input = parseFormat(format, formatSize);
    // Any block parseFormat refuses gives AVIERR_BADFORMAT, from a short length to a compression
    // other than BI_RGB or BI_BITFIELDS.
    if (!input)
        return RecordFailure(AVIERR_BADFORMAT, "the format is not a usable BITMAPINFO");
    Result<std::unique_ptr<VideoStream>> video = videoStream(*stream->file->riff, *input, stream->settings);
    // The failure's own text is kept for LastErrorText, while the code returned says only that the
    // frames cannot be compressed.
    if (!video) {
        RecordFailure(video.failure());
        return AVIERR_CANTCOMPRESS;
    }
    // input is set only once video exists, so after a failed call the stream still accepts another
    // AVIStreamSetFormat.
    stream->video = std::move(*video);
    stream->input = std::move(input);
    return AVIERR_OK;
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, void *buffer, LONG size, DWORD flags,
                       LONG *samplesWritten, LONG *bytesWritten)
{
    // A zero-length frame may come without a buffer. Any other size needs one, and negative sizes
    // are refused.
    if (!stream || samples != 1 || size < 0 || (size > 0 && !buffer))
        return RecordFailure(AVIERR_BADPARAM, "one frame with its data is written at a time");
    if (!stream->input)
        return RecordFailure(AVIERR_BADFORMAT, "the stream's format is not set");
    // Positions must follow each other: after three frames only start 3 is taken. A failed write
    // keeps the position for a retry.
    if (start != stream->nextPosition)
        return RecordFailure(AVIERR_BADPARAM, "frames are written in order, without gaps");
    AviRiffWriter &riff = *stream->file->riff;
    const std::span<const std::uint8_t> frame(static_cast<const std::uint8_t *>(buffer), static_cast<std::size_t>(size));
    // The difference from this count afterwards is what this call stored. It includes packets of
    // earlier frames an encoder releases now, and is 0 when the encoder holds this frame back.
    const std::uint64_t storedBefore = riff.bytesStored();
    Done written;
    // A plan means an encoded stream, which takes a picture; a plain stream takes the bytes as
    // given.
    if (stream->video->plan()) {
        // The encoder reads a whole picture of the stream's format: a shorter
        // buffer is completed with zeros, a longer one is cut.
        const DibFormat &input = *stream->input;
        const std::uint8_t *pixels = frame.data();
        if (frame.size() < input.imageBytes()) {
            // Allocated zero-filled at the full picture size, with the short frame copied to its
            // start. A 100-byte frame of a 300-byte picture leaves bytes 100 to 299 at zero.
            stream->scratch = AllocatePixels(static_cast<std::size_t>(input.imageBytes()), true);
            if (!stream->scratch)
                return RecordFailure(AVIERR_MEMORY, "out of memory for a frame");
            std::copy(frame.begin(), frame.end(), stream->scratch.get());
            pixels = stream->scratch.get();
        }
        // The placement spans the whole frame, so the picture is drawn at its own size.
        written = stream->video->write({&input, pixels, nullptr}, {0, 0, input.width(), input.height()});
    } else {
        // Plain frames keep the caller's key-frame flag; encoded frames are flagged as the encoder
        // says.
        written = stream->video->writeRows(frame, (flags & AVIIF_KEYFRAME) != 0);
    }
    if (!written)
        return RecordFailure(written.failure());
    // Advanced only after a successful write.
    ++stream->nextPosition;
    if (samplesWritten)
        *samplesWritten = 1;
    if (bytesWritten)
        *bytesWritten = static_cast<LONG>(riff.bytesStored() - storedBefore);
    return AVIERR_OK;
}

HRESULT AVIStreamEndStreaming(PAVISTREAM stream)
{
    if (!stream)
        return RecordFailure(AVIERR_BADHANDLE, "no stream");
    // A stream whose format was never set has no encoder to drain, so this succeeds.
    if (!stream->video)
        return AVIERR_OK;
    if (const Done finished = stream->video->finish(); !finished)
        return RecordFailure(finished.failure());
    return AVIERR_OK;
}

HRESULT AVIFileFinish(PAVIFILE file)
{
    if (!file)
        return RecordFailure(AVIERR_BADHANDLE, "no file");
    if (const Done finished = file->riff->finish(); !finished)
        return RecordFailure(finished.failure());
    return AVIERR_OK;
}

ULONG AVIFileRelease(PAVIFILE file)
{
    if (!file)
        return 0;
    // Returns the count left while other holders remain; the object goes only at zero.
    if (--file->references > 0)
        return file->references;
    // Deleting the object destroys its RIFF writer, whether or not AVIFileFinish completed the
    // file.
    delete file;
    return 0;
}

ULONG AVIStreamRelease(PAVISTREAM stream)
{
    if (!stream)
        return 0;
    if (--stream->references > 0)
        return stream->references;
    // File and target are read before the stream is deleted. Deleting the stream first destroys
    // its VideoStream, which writes into the file's RIFF writer, while the file is still held.
    AviFileObject *file = stream->file;
    AviStreamObject *target = stream->target;
    delete stream;
    // A plain stream's target is null and releases nothing. A compressing stream's target may
    // reach zero here and drop its own file reference in turn.
    AVIStreamRelease(target);
    AVIFileRelease(file);
    return 0;
}
