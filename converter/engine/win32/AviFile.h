// SPDX-License-Identifier: MIT
// The AVI file layer: the AVIFile calls the sequence writer makes, over the
// engine's own streaming RIFF writer and video stream.
//
// A file holds one video stream. Frames go through a compressing stream made
// by AVIMakeCompressedStream, which takes uncompressed frames in the format
// given to AVIStreamSetFormat and stores them unchanged ("DIB ") or encodes
// them with the chosen codec. Files stay plain AVI up to 1 GiB and continue as
// OpenDML (AVI 2.0) beyond. Memory stays constant apart from the index
// (16 bytes a frame).
//
// Files and streams are reference counted: AVIFileOpenA and AVIFileCreateStreamA
// and AVIMakeCompressedStream each give one reference that the caller drops
// with AVIFileRelease / AVIStreamRelease. A stream keeps its file alive, a
// compressing stream its video stream. When the last reference to a file is
// dropped the file is finished (index and headers written) and closed.
//
// Every call gives 0 or an AVIERR_ code; LastErrorText() then says what went
// wrong in words (the system's or FFmpeg's message), for the calling thread.
#pragma once

#include "win32/LastError.h"
#include "win32/WinTypes.h"

#include <cstdint>

struct AviFileObject;
struct AviStreamObject;
using PAVIFILE = AviFileObject *;
using PAVISTREAM = AviStreamObject *;

// Set-up and tear-down of the layer; calls nest, one pair per user.
void AVIFileInit();
void AVIFileExit();

// Starts the file `name` for writing; it replaces whatever is at that name
// once AVIFileFinish completes it. `mode` must contain OF_WRITE | OF_CREATE;
// `handler` must be null. Gives AVIERR_FILEOPEN when the file cannot be
// created there (also when the name is not a regular file).
HRESULT AVIFileOpenA(PAVIFILE *file, const char *name, UINT mode, void *handler);

// Adds the video stream described by `info` (fccType "vids"; dwScale / dwRate
// is the frame period; rcFrame the picture size) to a file that has none yet.
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM *stream, AVISTREAMINFOA *info);

// Makes a stream that takes uncompressed frames and writes them to `stream`
// through the codec named by options->fccHandler ("DIB ": unchanged). Gives
// AVIERR_NOCOMPRESSOR for a codec that is unknown or not installed.
// `handler` must be null.
HRESULT AVIMakeCompressedStream(PAVISTREAM *compressed, PAVISTREAM stream, AVICOMPRESSOPTIONS *options,
                                void *handler);

// Sets the input format of a compressing stream: a BITMAPINFOHEADER followed by
// its colour table (and, for BI_BITFIELDS, its three masks). Only position 0,
// only once, before the first frame.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, void *format, LONG formatSize);

// Appends one frame of `size` bytes at `start`, which must be the next
// position. `samples` must be 1. An encoder reads kPixelPadding bytes past
// the buffer's end, which section bitmaps' pixels always have. With the uncompressed handler the frame is
// stored as given and flagged as `flags` says. An encoder may hold frames
// back; every packet it gives becomes the next chunk, flagged as the encoder
// says. Out-values may be null; *bytesWritten counts the bytes stored by this
// call.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, void *buffer, LONG size, DWORD flags,
                       LONG *samplesWritten, LONG *bytesWritten);

// Ends the frames of a compressing stream: the encoder gives up every packet
// it still holds, and each is stored as the next chunk. 0 for other streams.
HRESULT AVIStreamEndStreaming(PAVISTREAM stream);

// Writes the index and the final headers and closes the file, whose last
// frame has been written, and gives it its name; gives 0, or AVIERR_FILEWRITE
// when that fails. Later calls give the same result. A file released without
// it (or whose finish failed) is removed, and whatever was at its name stays.
HRESULT AVIFileFinish(PAVIFILE file);

// Drop one reference; give the references left.
ULONG AVIStreamRelease(PAVISTREAM stream);
ULONG AVIFileRelease(PAVIFILE file);
