// SPDX-License-Identifier: MIT
// libjpeg (libjpeg-turbo's), loaded when the first JPEG needs it, as libtiff
// is (image/TiffCalls.h): a run that reads no JPEG never loads it.
//
// Code that uses libjpeg starts at an entry point that calls LoadJpeg() and
// gives up when it fails; below that, Jpeg() gives the calls.
#pragma once

#include "support/Failure.h"

#include <cstdio> // jpeglib.h needs FILE declared first

#include <jpeglib.h>

// Every libjpeg function the engine calls, by its own name.
#define BITREEL_JPEG_CALLS(CALL)                                                                                     \
    CALL(jpeg_CreateDecompress)                                                                                      \
    CALL(jpeg_destroy_decompress)                                                                                    \
    CALL(jpeg_finish_decompress)                                                                                     \
    CALL(jpeg_mem_src)                                                                                               \
    CALL(jpeg_read_header)                                                                                           \
    CALL(jpeg_read_raw_data)                                                                                         \
    CALL(jpeg_start_decompress)                                                                                      \
    CALL(jpeg_std_error)

struct JpegCalls {
#define BITREEL_JPEG_POINTER(name) decltype(&::name) name;
    BITREEL_JPEG_CALLS(BITREEL_JPEG_POINTER)
#undef BITREEL_JPEG_POINTER
};

// Loads the library the engine was built against the first time (it stays
// loaded); fails when it or one of the calls is missing. Thread-safe.
Done LoadJpeg();

// The calls, once LoadJpeg() has succeeded.
const JpegCalls &Jpeg();
