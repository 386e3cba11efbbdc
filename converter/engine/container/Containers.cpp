// SPDX-License-Identifier: MIT
// The table of output files.
#include "Containers.h"

#include <algorithm>
#include <cctype>

namespace {

// AVI keeps its sound as 16-bit PCM, as the players of AVI files expect.
// MP4 holds what browsers and phones play, with AAC sound (FFmpeg's own
// encoder); Matroska anything FFmpeg encodes but uncompressed rows, with
// lossless FLAC sound.
constexpr std::array kContainers = {
    ContainerInfo{"avi", nullptr, "", "pcm_s16le", {"dib", "divx", "mjpg", "ffv1", "h264", "h264-lossless"}},
    // faststart: the index goes before the frames, so that a player can
    // start before the whole file has arrived.
    ContainerInfo{"mp4", "mp4", "movflags=+faststart", "aac", {"h264", "divx"}},
    ContainerInfo{"mkv", "matroska", "", "flac", {"h264", "divx", "mjpg", "ffv1", "h264-lossless"}},
};

bool sameLetters(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

} // namespace

std::span<const ContainerInfo> KnownContainers() { return kContainers; }

const ContainerInfo *FindContainerForOutput(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return nullptr;
    const std::string_view extension = path.substr(dot + 1);
    for (const ContainerInfo &container : kContainers)
        if (std::ranges::equal(extension, std::string_view(container.extension), sameLetters))
            return &container;
    return nullptr;
}

bool ContainerHolds(const ContainerInfo &container, const CodecInfo &codec)
{
    return std::ranges::any_of(container.codecs, [&codec](const char *name) {
        return name && std::string_view(name) == codec.name;
    });
}

std::string ContainerCodecProblem(const ContainerInfo &container, const CodecInfo &codec)
{
    if (ContainerHolds(container, codec))
        return {};
    std::string held;
    const auto names = std::ranges::count_if(container.codecs, [](const char *name) { return name != nullptr; });
    for (std::ptrdiff_t i = 0; i < names; ++i)
        held += (i == 0 ? "" : i + 1 == names ? " or " : ", ") + std::string(container.codecs[i]);
    return std::string(container.extension) + " files hold " + held + ", not " + codec.name;
}
