// SPDX-License-Identifier: MIT
// The AVI sequence writer: turns a series of section bitmaps into the frames
// of the one video stream of an AVI file.
//
// Calling order: OpenSequenceFile; optionally PrepareCompressedStream with the
// first frame's bitmap; WriteSequenceFrame once per frame, in order;
// CloseSequenceFile. The first usable bitmap fixes the stream's picture size
// and format; later bitmaps are written with their own pixel data under that
// format. Bitmaps stay the caller's; the writer only reads them.
//
// Results are AVI file-layer codes: 0, a code of the layer passed on as it
// came, or one of the writer's own (AVIERR_BADHANDLE, AVIERR_BADPARAM,
// AVIERR_ERROR, AVIERR_COMPRESSOR, AVIERR_USERABORT). A failure of the layer
// puts the writer into a failed state in which frame calls give AVIERR_ERROR
// at once; only CloseSequenceFile leaves it.
#pragma once

#include "win32/AviFile.h"
#include "win32/SectionBitmap.h"
#include "win32/WinTypes.h"

struct AviSequenceWriter {
    PAVIFILE file;
    WAVEFORMATEX audioFormat;     // carried for an audio track, which nothing creates
    LONG framePeriod;             // ticks per frame: the stream's scale
    DWORD ticksPerSecond;         // the stream's rate: 1000 (milliseconds) unless opened at an exact rate
    PAVISTREAM audioStream;
    PAVISTREAM videoStream;       // none until the first usable frame or PrepareCompressedStream
    PAVISTREAM compressingStream; // frames go here; wraps videoStream
    DWORD frameCounter;           // position of the next frame
    DWORD sampleCounter;          // for the audio track
    bool failed;
};

// Gives a writer for the file `fileName`, or null when it cannot be created
// there. The file replaces what is at that name only when it is complete. `audioFormat` may be null (zeros).
AviSequenceWriter *OpenSequenceFile(const char *fileName, LONG framePeriod, const WAVEFORMATEX *audioFormat);

// The same for a stream of exactly `rate` / `scale` frames per second
// (30000 / 1001), both stored in the stream header as given.
AviSequenceWriter *OpenSequenceFileAtRate(const char *fileName, DWORD rate, DWORD scale,
                                          const WAVEFORMATEX *audioFormat);

// Sets up a compressed stream from `bitmap`'s format with the codec in
// `options` (null: the writer's own zeroed record), first letting the
// AVISaveOptions chooser fill the record when `showDialog` is true.
// AVIERR_COMPRESSOR when a compressing stream exists already (nothing
// changes); AVIERR_USERABORT (and the failed state) when the chooser cancels.
HRESULT PrepareCompressedStream(AviSequenceWriter *writer, HBITMAP bitmap, AVICOMPRESSOPTIONS *options,
                                bool showDialog, HWND owner);

// Appends `bitmap` as the next frame (uncompressed "DIB " unless a compressed
// stream was prepared). A null or unusable bitmap gives AVIERR_BADPARAM and
// leaves the writer as it was, so the caller can skip it and go on.
HRESULT WriteSequenceFrame(AviSequenceWriter *writer, HBITMAP bitmap);

// Stores the frames an encoder still holds, finishes the file (its index and
// headers) and gives it its name, releases the streams and the file and frees
// the writer. A writer that failed or holds no frame leaves no file: whatever
// was at the name stays untouched. AVIERR_BADHANDLE for null. Gives the file
// layer's code when storing the last frames or finishing the file failed
// (e.g. the disk is full), 0 else.
HRESULT CloseSequenceFile(AviSequenceWriter *writer);
