// SPDX-License-Identifier: MIT
// Video files played through the players people use, mpv and GStreamer, as
// far as a test can watch them: without a screen, as fast as they decode.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

struct Playback {
    std::string missing;    // why the player could not be run here; "" when it ran
    int exitCode = -1;
    std::string complaints; // the warnings and errors it gave
    std::size_t frames = 0; // the frames decoded (GStreamer only)
    double endSeconds = 0;  // where the last frame decoded ends (GStreamer only)
};

// mpv plays `video` to its end, pictures and sound decoded, shown nowhere.
Playback PlayWithMpv(const std::filesystem::path &video);

// GStreamer's decodebin decodes every stream of `video` into a sink that
// keeps nothing, telling the video frames it gets.
Playback PlayWithGstreamer(const std::filesystem::path &video);
