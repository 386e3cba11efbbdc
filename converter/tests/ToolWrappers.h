// SPDX-License-Identifier: MIT
// What the tests do outside the engine: files and folders, and the
// reference tools (ffmpeg, ffprobe and the shell) run and read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

void WriteFile(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path &path);

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct CommandResult {
    int exitCode = -1;
    std::string output; // standard output
};

// Runs a shell command line and collects its standard output.
CommandResult RunCommand(const std::string &commandLine);

// The bytes of every frame decoded by ffmpeg, top-down, as 24-bit pixels or
// in the FFmpeg pixel format named.
std::vector<std::uint8_t> DecodeWithFfmpeg(const std::filesystem::path &avi, const std::string &pixelFormat = "bgr24");

// The largest difference of any sample of two decodes, over the length both have.
int LargestDifference(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b);
// The mean difference of their samples, over the length both have, as a
// share of all of `a`'s.
double MeanDifference(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b);

// ffprobe's value of `entry` for the first video stream (e.g. "r_frame_rate");
// with countFrames, nb_read_frames is filled in too.
std::string ProbeStream(const std::filesystem::path &avi, const std::string &entry, bool countFrames = false);

// ffmpeg filter graphs for the picture tests' sources: a colour picture with
// every level in use, and the same with an alpha channel taken from another
// pattern. Odd sizes, so that subsampled chroma rounds up on both sides, cut
// from even ones since testsrc2 makes even sizes only.
inline constexpr const char *kColour = "testsrc2=s=38x22:d=1,format=rgb24,crop=37:21:0:0";
inline constexpr const char *kColourAndAlpha = "testsrc2=s=38x22:d=1,format=rgb24,crop=37:21:0:0[c];"
                                               "testsrc=s=38x22:d=1,format=rgb24,crop=37:21:1:1,format=gray[a];"
                                               "[c][a]alphamerge[out0]";
// How ffmpeg turns YUV pictures into RGB for a reference: the converter uses
// the same chroma interpolation and rounding.
inline constexpr const char *kReferenceScaling = " -sws_flags bicubic+accurate_rnd+full_chroma_int+full_chroma_inp";

// Quotes a path for the shell.
std::string Quoted(const std::filesystem::path &path);
