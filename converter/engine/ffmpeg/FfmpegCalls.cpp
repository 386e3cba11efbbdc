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

// The handles of `libraries`, or why one does not load. Never closed: the
// calls are used until the process ends.
Result<std::vector<void *>> openLibraries(std::span<const char *const> libraries)
{
    std::vector<void *> handles;
    for (const char *library : libraries) {
        void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return Failure{FailureKind::Unsupported, std::string("FFmpeg is not installed: ") + dlerror()};
        handles.push_back(handle);
    }
    return handles;
}

// The call `name` from the first of `handles` that has it, or null.
void *findCall(const std::vector<void *> &handles, const char *name)
{
    for (void *handle : handles)
        if (void *call = dlsym(handle, name))
            return call;
    return nullptr;
}

// Fills `calls.name` from `handles`, or gives up with why not.
#define BITREEL_FFMPEG_FIND(name)                                                                                    \
    calls.name = reinterpret_cast<decltype(calls.name)>(findCall(*handles, #name));                                  \
    if (!calls.name)                                                                                                 \
        return Failure{FailureKind::Unsupported, "the installed FFmpeg has no " #name "()"};

const Result<FfmpegFormatCalls> &installedFormats()
{
    static const Result<FfmpegFormatCalls> once = []() -> Result<FfmpegFormatCalls> {
        if (Done loaded = LoadFfmpeg(); !loaded)
            return loaded.failure();
        constexpr const char *kLibrary[] = {"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
        const Result<std::vector<void *>> handles = openLibraries(kLibrary);
        if (!handles)
            return handles.failure();
        FfmpegFormatCalls calls{};
        BITREEL_AVFORMAT_CALLS(BITREEL_FFMPEG_FIND)
        return calls;
    }();
    return once;
}

} // namespace

Result<FfmpegCalls> LoadFfmpegCalls(std::span<const char *const> libraries)
{
    const Result<std::vector<void *>> handles = openLibraries(libraries);
    if (!handles)
        return handles.failure();
    FfmpegCalls calls{};
    BITREEL_FFMPEG_CALLS(BITREEL_FFMPEG_FIND)
    return calls;
}

#undef BITREEL_FFMPEG_FIND

Done LoadFfmpeg()
{
    if (const Result<FfmpegCalls> &calls = installed(); !calls)
        return calls.failure();
    return {};
}

bool FfmpegLoaded() { return static_cast<bool>(installed()); }

const FfmpegCalls &Ffmpeg() { return *installed(); }

Done LoadFfmpegFormats()
{
    if (const Result<FfmpegFormatCalls> &calls = installedFormats(); !calls)
        return calls.failure();
    return {};
}

const FfmpegFormatCalls &FfmpegFormats() { return *installedFormats(); }
