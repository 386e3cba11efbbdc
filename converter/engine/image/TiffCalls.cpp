// SPDX-License-Identifier: MIT
#include "image/TiffCalls.h"

#include "support/LibraryCalls.h"

namespace {

Result<TiffCalls> findCalls(void *library)
{
    TiffCalls calls{};
#define BITREEL_TIFF_FIND(name) BITREEL_FIND_CALL(library, "libtiff", name)
    BITREEL_TIFF_CALLS(BITREEL_TIFF_FIND)
#undef BITREEL_TIFF_FIND
    return calls;
}

// The library's soname, which the build takes from the library it finds.
const Result<TiffCalls> &installed() { return CallsOnce(BITREEL_LIBTIFF_SONAME, "libtiff", findCalls); }

} // namespace

Done LoadTiff()
{
    if (const Result<TiffCalls> &calls = installed(); !calls)
        return calls.failure();
    return {};
}

const TiffCalls &Tiff() { return *installed(); }
