// SPDX-License-Identifier: MIT
#include "ToolWrappers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

void WriteFile(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
    // Replaces any existing file; a failure to open or write is not reported.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file reads as no bytes.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "bitreel-test-XXXXXX").string();
    // mkdtemp replaces the trailing X's of the buffer in place, which is why the non-const data()
    // is passed.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

CommandResult RunCommand(const std::string &commandLine)
{
    CommandResult result;
    // If popen fails, exitCode stays -1 and output stays empty. Only standard output is read, so
    // callers add 2>&1 to catch messages.
    FILE *pipe = popen(commandLine.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 65536> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), got);
    const int status = pclose(pipe);
    // A command ended by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quoted(const std::filesystem::path &path) { return "'" + path.string() + "'"; }

std::vector<std::uint8_t> DecodeWithFfmpeg(const std::filesystem::path &avi, const std::string &pixelFormat)
{
    // Every frame arrives concatenated on standard output. If ffmpeg fails, the result is short or
    // empty, and the comparisons in the tests fail.
    const CommandResult decoded =
        RunCommand(std::string(FFMPEG) + " -v error -i " + Quoted(avi) + " -f rawvideo -pix_fmt " + pixelFormat + " -");
    return {decoded.output.begin(), decoded.output.end()};
}

std::string ProbeStream(const std::filesystem::path &avi, const std::string &entry, bool countFrames)
{
    const CommandResult probed = RunCommand(std::string(FFPROBE) + " -v error -select_streams v:0" +
                                            (countFrames ? " -count_frames" : "") + " -show_entries stream=" + entry +
                                            " -of default=noprint_wrappers=1:nokey=1 " + Quoted(avi));
    std::string value = probed.output;
    // Several entries come back one per line, and only the trailing line ends are dropped. So
    // "codec_name,width,height,nb_frames" gives "rawvideo\n320\n240\n2".
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

double MeanDifference(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b)
{
    double sum = 0;
    // The bytes are promoted to int before subtracting, so no difference wraps. Example: a {10,20}
    // and b {13,20} sum to 3.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        sum += std::abs(a[i] - b[i]);
    // Dividing by a's length counts any of a's bytes past b's end as no difference: the example
    // above gives 3 / 2 = 1.5.
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

int LargestDifference(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b)
{
    int largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}
