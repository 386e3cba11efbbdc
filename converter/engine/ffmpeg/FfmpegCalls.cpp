// SPDX-License-Identifier: MIT
#include "ffmpeg/FfmpegCalls.h"


extern "C" {
#include <libavutil/macros.h>
}

#include <dlfcn.h>

#include <vector>

namespace {

// The libraries of the major versions the engine was built against: their
// calls and structures are what the headers describe.
constexpr const char *kInstalledFfmpeg[] = {
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
};

const Result<FfmpegCalls> &installed()
{
    static const Result<FfmpegCalls> once = [] {
        Result<FfmpegCalls> calls = LoadFfmpegCalls(kInstalledFfmpeg);
        // Failures come back as results with FFmpeg's words; its log would
        // only add encoder statistics and the same words to the caller's
        // standard error.
        if (calls)
            calls->av_log_set_level(AV_LOG_QUIET);
        return calls;
    }();
    return once;
}

} // namespace

Result<FfmpegCalls> LoadFfmpegCalls(std::span<const char *const> libraries)
{
    std::vector<void *> handles;
    for (const char *library : libraries) {
        // Never closed: the calls are used until the process ends.
        void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return Failure{FailureKind::Unsupported, std::string("FFmpeg is not installed: ") + dlerror()};
        handles.push_back(handle);
    }
    const auto find = [&handles](const char *name) -> void * {
        for (void *handle : handles)
            if (void *call = dlsym(handle, name))
                return call;
        return nullptr;
    };
    FfmpegCalls calls{};
#define BITREEL_FFMPEG_FIND(name)                                                                                    \
    calls.name = reinterpret_cast<decltype(calls.name)>(find(#name));                                                \
    if (!calls.name)                                                                                                 \
        return Failure{FailureKind::Unsupported, "the installed FFmpeg has no " #name "()"};
    BITREEL_FFMPEG_CALLS(BITREEL_FFMPEG_FIND)
#undef BITREEL_FFMPEG_FIND
    return calls;
}

Done LoadFfmpeg()
{
    if (const Result<FfmpegCalls> &calls = installed(); !calls)
        return calls.failure();
    return {};
}

bool FfmpegLoaded() { return static_cast<bool>(installed()); }

const FfmpegCalls &Ffmpeg() { return *installed(); }
