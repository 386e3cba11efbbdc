// SPDX-License-Identifier: MIT
#include "win32/AviSequenceWriter.h"

#include "win32/SaveOptions.h"

#include <cstring>
#include <vector>

namespace {

// The bitmap's description, when it is a section bitmap.
bool describe(HBITMAP bitmap, DIBSECTION &section)
{
    // GetObjectA fills the whole DIBSECTION only for a section bitmap. A device-dependent bitmap
    // gives just a BITMAP, so a count below sizeof(DIBSECTION) means there are no section pixels
    // to read.
    return bitmap && GetObjectA(bitmap, sizeof(DIBSECTION), &section) == static_cast<int>(sizeof(DIBSECTION));
}

// The header, the colour table of biClrUsed entries, and for BI_BITFIELDS
// the three masks that belong between them, so readers can decode the pixels.
std::vector<std::uint8_t> formatBlock(HBITMAP bitmap, const DIBSECTION &section)
{
    const BITMAPINFOHEADER &header = section.dsBmih;
    // The 12 mask bytes follow the header, the layout parseFormat expects for a 40-byte header. A
    // 256-colour 8-bit section gives 40 + 0 + 1024 = 1064 bytes.
    const std::size_t masks = header.biCompression == BI_BITFIELDS ? sizeof section.dsBitfields : 0;
    std::vector<std::uint8_t> block(header.biSize + masks + 4 * std::size_t{header.biClrUsed});
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + header.biSize, section.dsBitfields, masks);
    // The colour table is read from the bitmap itself, since DIBSECTION holds none; with biClrUsed
    // 0 no entry is read.
    GetDIBColorTable(bitmap, 0, header.biClrUsed, reinterpret_cast<RGBQUAD *>(block.data() + header.biSize + masks));
    return block;
}

HRESULT setFormat(AviSequenceWriter &writer, HBITMAP bitmap)
{
    DIBSECTION section{};
    // Callers have already described the bitmap through checkFrameCall, so the result is not
    // tested again here.
    describe(bitmap, section);
    std::vector<std::uint8_t> block = formatBlock(bitmap, section);
    return AVIStreamSetFormat(writer.compressingStream, 0, block.data(), static_cast<LONG>(block.size()));
}

HRESULT failed(AviSequenceWriter &writer, HRESULT result)
{
    // The flag makes every later frame call fail with AVIERR_ERROR and keeps CloseSequenceFile
    // from finishing the file.
    writer.failed = true;
    return result;
}

HRESULT createVideoStream(AviSequenceWriter &writer, const DIBSECTION &section)
{
    AVISTREAMINFOA info{};
    info.fccType = mmioFOURCC('v', 'i', 'd', 's');
    info.fccHandler = 0;
    // The period and tick rate come from the open call: OpenSequenceFile with a 40 ms period gives
    // scale 40 at rate 1000, that is 25 frames a second.
    info.dwScale = static_cast<DWORD>(writer.framePeriod);
    info.dwRate = writer.ticksPerSecond;
    // The first bitmap's image size sets the suggested buffer, and its width and height set the
    // frame rectangle.
    info.dwSuggestedBufferSize = section.dsBmih.biSizeImage;
    SetRect(&info.rcFrame, 0, 0, section.dsBmih.biWidth, section.dsBmih.biHeight);
    const HRESULT result = AVIFileCreateStreamA(writer.file, &writer.videoStream, &info);
    return result == AVIERR_OK ? result : failed(writer, result);
}

// The checks both frame calls start with: a writer, a usable bitmap (whose
// description lands in `section`) and no earlier failure.
HRESULT checkFrameCall(const AviSequenceWriter *writer, HBITMAP bitmap, DIBSECTION &section)
{
    // The writer is checked first, then the bitmap, so a bad bitmap is reported before an earlier
    // failure.
    if (!writer)
        return RecordFailure(AVIERR_BADHANDLE, "no writer");
    if (!describe(bitmap, section))
        return RecordFailure(AVIERR_BADPARAM, "the frame is not a usable section bitmap");
    if (writer->failed)
        return RecordFailure(AVIERR_ERROR, "the writer failed before");
    return AVIERR_OK;
}

HRESULT ensureVideoStream(AviSequenceWriter &writer, const DIBSECTION &section)
{
    // The first bitmap of either frame call makes the stream, so its size fixes the stream header
    // for the whole file.
    return writer.videoStream ? AVIERR_OK : createVideoStream(writer, section);
}

void release(PAVISTREAM &stream)
{
    // Nulled after the release, so the writer's field never points at a released stream.
    if (stream) {
        AVIStreamRelease(stream);
        stream = nullptr;
    }
}

} // namespace

AviSequenceWriter *OpenSequenceFile(const char *fileName, LONG framePeriod, const WAVEFORMATEX *audioFormat)
{
    // A period in milliseconds is a scale against 1000 ticks a second.
    return OpenSequenceFileAtRate(fileName, 1000, static_cast<DWORD>(framePeriod), audioFormat);
}

AviSequenceWriter *OpenSequenceFileAtRate(const char *fileName, DWORD rate, DWORD scale,
                                          const WAVEFORMATEX *audioFormat)
{
    // Every AVIFileInit is matched by AVIFileExit, below on failure or else in CloseSequenceFile.
    AVIFileInit();
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, fileName, OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) {
        AVIFileExit();
        return nullptr;
    }
    // Value-initialized, so the stream pointers, the counter and the failed flag start empty.
    auto *writer = new AviSequenceWriter{};
    writer->file = file;
    if (audioFormat)
        writer->audioFormat = *audioFormat;
    writer->framePeriod = static_cast<LONG>(scale);
    writer->ticksPerSecond = rate;
    return writer;
}

HRESULT PrepareCompressedStream(AviSequenceWriter *writer, HBITMAP bitmap, AVICOMPRESSOPTIONS *options,
                                bool showDialog, HWND owner)
{
    DIBSECTION section{};
    if (const HRESULT result = checkFrameCall(writer, bitmap, section); result != AVIERR_OK)
        return result;
    // A second preparation is refused without marking the writer failed, so frames can still go to
    // the stream already made.
    if (writer->compressingStream)
        return AVIERR_COMPRESSOR;
    if (const HRESULT result = ensureVideoStream(*writer, section); result != AVIERR_OK)
        return result;

    AVICOMPRESSOPTIONS ownOptions{};
    // The dialog writes into the caller's record when there is one, else into a zeroed local one.
    AVICOMPRESSOPTIONS *record = options ? options : &ownOptions;
    // A cancelled dialog marks the writer failed, so the file will not be finished.
    if (showDialog && !AVISaveOptions(owner, 0, 1, &writer->videoStream, &record)) {
        AVISaveOptionsFree(1, &record);
        return failed(*writer, AVIERR_USERABORT);
    }
    // The compressing stream writes through the video stream made from this bitmap. Its format is
    // then set from the same bitmap, so later frames must match it.
    const HRESULT made = AVIMakeCompressedStream(&writer->compressingStream, writer->videoStream, record, nullptr);
    AVISaveOptionsFree(1, &record);
    if (made != AVIERR_OK)
        return failed(*writer, made);

    if (const HRESULT result = setFormat(*writer, bitmap); result != AVIERR_OK)
        return failed(*writer, result);
    return AVIERR_OK;
}

HRESULT WriteSequenceFrame(AviSequenceWriter *writer, HBITMAP bitmap)
{
    DIBSECTION section{};
    if (const HRESULT result = checkFrameCall(writer, bitmap, section); result != AVIERR_OK)
        return result;
    if (const HRESULT result = ensureVideoStream(*writer, section); result != AVIERR_OK)
        return result;
    // Without a prepared stream, the first frame makes one with the DIB handler, which stores
    // frames unchanged.
    if (!writer->compressingStream) {
        AVICOMPRESSOPTIONS plain{};
        plain.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
        if (const HRESULT result = AVIMakeCompressedStream(&writer->compressingStream, writer->videoStream, &plain,
                                                           nullptr);
            result != AVIERR_OK)
            return failed(*writer, result);
        if (const HRESULT result = setFormat(*writer, bitmap); result != AVIERR_OK)
            return failed(*writer, result);
    }
    // The frame counter is the start AVIStreamWrite expects. The section's biSizeImage bytes make
    // the frame, and every frame is flagged as a key frame.
    const HRESULT written =
        AVIStreamWrite(writer->compressingStream, static_cast<LONG>(writer->frameCounter), 1, section.dsBm.bmBits,
                       static_cast<LONG>(section.dsBmih.biSizeImage), AVIIF_KEYFRAME, nullptr, nullptr);
    if (written != AVIERR_OK)
        return failed(*writer, written);
    // Advanced only after a successful write, in step with the stream's own position.
    ++writer->frameCounter;
    return AVIERR_OK;
}

HRESULT CloseSequenceFile(AviSequenceWriter *writer)
{
    if (!writer)
        return AVIERR_BADHANDLE;
    // Only a complete file takes the output's name: frames went in and
    // nothing failed. Frames an encoder still holds go in before it is
    // finished. A file released unfinished leaves the name as it was.
    const bool complete = !writer->failed && writer->frameCounter > 0;
    // Frames an encoder holds are drained only for a complete file; otherwise they are dropped
    // with the streams.
    HRESULT finished = complete && writer->compressingStream ? AVIStreamEndStreaming(writer->compressingStream)
                                                             : AVIERR_OK;
    // The streams go before the file is finished. The writer's own file reference keeps the file
    // alive through AVIFileFinish and its release.
    release(writer->audioStream);
    release(writer->compressingStream);
    release(writer->videoStream);
    if (writer->file) {
        // A failed drain also keeps the file from being finished, and that failure is returned.
        if (complete && finished == AVIERR_OK)
            finished = AVIFileFinish(writer->file);
        AVIFileRelease(writer->file);
        writer->file = nullptr;
    }
    // Pairs with the AVIFileInit of the open call.
    AVIFileExit();
    delete writer;
    // A writer that wrote no frames, or failed before, returns AVIERR_OK here and leaves its file
    // unfinished.
    return finished;
}
