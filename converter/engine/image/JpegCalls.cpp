// SPDX-License-Identifier: MIT
#include "image/JpegCalls.h"

#include "support/LibraryCalls.h"

namespace {

const Result<JpegCalls> &installed()
{
    static const Result<JpegCalls> once = []() -> Result<JpegCalls> {
        // The name is the library's soname, which the build takes from the
        // library it finds.
        const Result<void *> library = OpenLibrary(BITREEL_LIBJPEG_SONAME, "libjpeg");
        if (!library)
            return library.failure();
        JpegCalls calls{};
#define BITREEL_JPEG_FIND(name) BITREEL_FIND_CALL(*library, "libjpeg", name)
        BITREEL_JPEG_CALLS(BITREEL_JPEG_FIND)
#undef BITREEL_JPEG_FIND
        return calls;
    }();
    return once;
}

} // namespace

Done LoadJpeg()
{
    if (const Result<JpegCalls> &calls = installed(); !calls)
        return calls.failure();
    return {};
}

const JpegCalls &Jpeg() { return *installed(); }
