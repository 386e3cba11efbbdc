// SPDX-License-Identifier: MIT
// The kinds of file the converter writes, told by the output's extension,
// and the codecs each one holds: one table, pure data.
#pragma once

#include "Codecs.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

struct ContainerInfo {
    const char *extension; // "avi", "mp4", "mkv": what the output's name ends in, after the dot
    // FFmpeg's muxer for it and the muxer's options ("key=value:..."); null
    // for AVI, which the engine writes itself.
    const char *muxer;
    const char *muxerOptions;
    const char *soundEncoder; // FFmpeg's encoder for the sound track
    std::array<const char *, 6> codecs; // the names of the codecs it holds, best supported first
};

// Every kind of file, AVI first.
std::span<const ContainerInfo> KnownContainers();

// The kind of file `path` names by its extension, in any letter case; null
// when it ends in none of them.
const ContainerInfo *FindContainerForOutput(std::string_view path);

// Whether files of `container` can hold frames of `codec`.
bool ContainerHolds(const ContainerInfo &container, const CodecInfo &codec);

// Why `container` cannot hold `codec`, in words ("mp4 files hold h264 or
// divx, not ffv1"); "" when it can.
std::string ContainerCodecProblem(const ContainerInfo &container, const CodecInfo &codec);
