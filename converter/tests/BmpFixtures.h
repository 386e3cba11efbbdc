// SPDX-License-Identifier: MIT
// Small BMP files made in memory for the tests, what a reader should decode
// them to, and helpers to run the reference tools.
#pragma once

#include "win32/WinTypes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TestImage {
    int width = 0;
    int height = 0;
    int bitCount = 24;
    bool bitfields = false;
    DWORD masks[3]{};
    std::vector<RGBQUAD> palette;
    std::vector<std::uint8_t> rows; // bottom-up, each padded to 4 bytes

    std::size_t stride() const { return (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4; }
};

enum class HeaderKind { Core, Info, V4, V5 };

// A picture of pseudo-random pixels (and palette, up to 8 bits per pixel).
TestImage RandomImage(int width, int height, int bitCount, unsigned seed);

// The BMP file of `image`, with the given header and row order.
std::vector<std::uint8_t> EncodeBmp(const TestImage &image, HeaderKind kind = HeaderKind::Info, bool topDown = false);

// An RLE8 / RLE4 BMP file with the given compressed data.
std::vector<std::uint8_t> EncodeRleBmp(int width, int height, int bitCount, const std::vector<RGBQUAD> &palette,
                                       const std::vector<std::uint8_t> &data);

// The image as 24-bit top-down blue-green-red pixels, worked out per pixel
// (1, 4, 8 and 24 bits per pixel).
std::vector<std::uint8_t> ExpectedBgr24(const TestImage &image);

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

// ffprobe's value of `entry` for the first video stream (e.g. "r_frame_rate");
// with countFrames, nb_read_frames is filled in too.
std::string ProbeStream(const std::filesystem::path &avi, const std::string &entry, bool countFrames = false);

// Quotes a path for the shell.
std::string Quoted(const std::filesystem::path &path);
