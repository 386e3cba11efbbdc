// SPDX-License-Identifier: MIT
#include "image/JpegCalls.h"

#include "support/LibraryCalls.h"

namespace {

Result<JpegCalls> findCalls(void *library)
{
    JpegCalls calls{};
#define BITREEL_JPEG_FIND(name) BITREEL_FIND_CALL(library, "libjpeg", name)
    BITREEL_JPEG_CALLS(BITREEL_JPEG_FIND)
#undef BITREEL_JPEG_FIND
    return calls;
}

// The library's soname, which the build takes from the library it finds.
const Result<JpegCalls> &installed() { return CallsOnce(BITREEL_LIBJPEG_SONAME, "libjpeg", findCalls); }

} // namespace

Done LoadJpeg()
{
    if (const Result<JpegCalls> &calls = installed(); !calls)
        return calls.failure();
    return {};
}

const JpegCalls &Jpeg() { return *installed(); }
