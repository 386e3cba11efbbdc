// SPDX-License-Identifier: MIT
// libtiff, loaded when the first TIFF file needs it, as FFmpeg's libraries
// are (ffmpeg/FfmpegCalls.h): a run that reads no TIFF never loads it.
//
// Code that uses libtiff starts at an entry point that calls LoadTiff() and
// gives up when it fails; below that, Tiff() gives the calls.
#pragma once

#include "support/Failure.h"

#include <tiffio.h>

// Every libtiff function the engine calls, by its own name.
#define BITREEL_TIFF_CALLS(CALL)                                                                                     \
    CALL(TIFFClientOpenExt)                                                                                          \
    CALL(TIFFClose)                                                                                                  \
    CALL(TIFFGetField)                                                                                               \
    CALL(TIFFGetFieldDefaulted)                                                                                      \
    CALL(TIFFIsTiled)                                                                                                \
    CALL(TIFFNumberOfDirectories)                                                                                    \
    CALL(TIFFOpenOptionsAlloc)                                                                                       \
    CALL(TIFFOpenOptionsFree)                                                                                        \
    CALL(TIFFOpenOptionsSetErrorHandlerExtR)                                                                         \
    CALL(TIFFOpenOptionsSetMaxSingleMemAlloc)                                                                        \
    CALL(TIFFOpenOptionsSetWarningHandlerExtR)                                                                       \
    CALL(TIFFRGBAImageBegin)                                                                                         \
    CALL(TIFFRGBAImageEnd)                                                                                           \
    CALL(TIFFRGBAImageGet)                                                                                           \
    CALL(TIFFRGBAImageOK)                                                                                            \
    CALL(TIFFSetField)

struct TiffCalls {
#define BITREEL_TIFF_POINTER(name) decltype(&::name) name;
    BITREEL_TIFF_CALLS(BITREEL_TIFF_POINTER)
#undef BITREEL_TIFF_POINTER
};

// Loads the library the engine was built against the first time (it stays
// loaded); fails when it or one of the calls is missing. Thread-safe.
Done LoadTiff();

// The calls, once LoadTiff() has succeeded.
const TiffCalls &Tiff();
