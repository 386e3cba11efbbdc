// SPDX-License-Identifier: MIT
#include "image/TiffCalls.h"

#include "support/LibraryCalls.h"

namespace {

const Result<TiffCalls> &installed()
{
    static const Result<TiffCalls> once = []() -> Result<TiffCalls> {
        // The name is the library's soname, which the build takes from the
        // library it finds.
        const Result<void *> library = OpenLibrary(BITREEL_LIBTIFF_SONAME, "libtiff");
        if (!library)
            return library.failure();
        TiffCalls calls{};
#define BITREEL_TIFF_FIND(name) BITREEL_FIND_CALL(*library, "libtiff", name)
        BITREEL_TIFF_CALLS(BITREEL_TIFF_FIND)
#undef BITREEL_TIFF_FIND
        return calls;
    }();
    return once;
}

} // namespace

Done LoadTiff()
{
    if (const Result<TiffCalls> &calls = installed(); !calls)
        return calls.failure();
    return {};
}

const TiffCalls &Tiff() { return *installed(); }
