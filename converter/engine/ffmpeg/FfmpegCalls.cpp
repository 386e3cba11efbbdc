// SPDX-License-Identifier: MIT
#include "ffmpeg/FfmpegCalls.h"

#include "LastError.h"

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
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
};

struct Installed {
    std::optional<FfmpegCalls> calls;
    std::string failure;
};

const Installed &installed()
{
    static const Installed once = [] {
        Installed libraries;
        libraries.calls = LoadFfmpegCalls(kInstalledFfmpeg, libraries.failure);
        // Failures come back as results with FFmpeg's words; its log would
        // only add encoder statistics and the same words to the caller's
        // standard error.
        if (libraries.calls)
            libraries.calls->av_log_set_level(AV_LOG_QUIET);
        return libraries;
    }();
    return once;
}

} // namespace

std::optional<FfmpegCalls> LoadFfmpegCalls(std::span<const char *const> libraries, std::string &failure)
{
    std::vector<void *> handles;
    for (const char *library : libraries) {
        // Never closed: the calls are used until the process ends.
        void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failure = std::string("FFmpeg is not installed: ") + dlerror();
            return std::nullopt;
        }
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
    if (!calls.name) {                                                                                               \
        failure = "the installed FFmpeg has no " #name "()";                                                         \
        return std::nullopt;                                                                                         \
    }
    BITREEL_FFMPEG_CALLS(BITREEL_FFMPEG_FIND)
#undef BITREEL_FFMPEG_FIND
    return calls;
}

bool FfmpegLoaded()
{
    const Installed &libraries = installed();
    if (!libraries.calls)
        RecordFailure(AVIERR_UNSUPPORTED, libraries.failure);
    return libraries.calls.has_value();
}

const FfmpegCalls &Ffmpeg() { return *installed().calls; }
