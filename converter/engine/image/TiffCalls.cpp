// SPDX-License-Identifier: MIT
#include "image/TiffCalls.h"

#include <dlfcn.h>

#include <string>

namespace {

const Result<TiffCalls> &installed()
{
    static const Result<TiffCalls> once = []() -> Result<TiffCalls> {
        // Never closed: the calls are used until the process ends. The name
        // is the library's soname, which the build takes from the library it
        // finds.
        void *handle = dlopen(BITREEL_LIBTIFF_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return Failure{FailureKind::Unsupported, std::string("libtiff is not installed: ") + dlerror()};
        TiffCalls calls{};
#define BITREEL_TIFF_FIND(name)                                                                                      \
    calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(handle, #name));                                       \
    if (!calls.name)                                                                                                 \
        return Failure{FailureKind::Unsupported, "the installed libtiff has no " #name "()"};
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
