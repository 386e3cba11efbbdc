// SPDX-License-Identifier: MIT
#include "FrameSources.h"

#include "FrameTiming.h"
#include "NaturalOrder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include <glob.h>

namespace fs = std::filesystem;

namespace {

// The extensions of the formats the engine reads, as desktops name them.
// The engine itself tells a picture by its content; these only choose which
// files of a folder are meant as frames.
constexpr std::array<std::string_view, 17> kPictureExtensions = {
    "bmp", "dib", "png", "jpg", "jpeg", "jpe", "jfif", "tif", "tiff",
    "webp", "gif", "tga", "pbm", "pgm", "ppm", "pnm", "pam",
};

// Uses the last dot, so "shot.PNG" becomes "png" and matches, while "a.png.txt" becomes "txt" and
// does not. The ASCII-only lowering does not depend on the locale.
bool isPictureName(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::find(kPictureExtensions.begin(), kPictureExtensions.end(), extension) != kPictureExtensions.end();
}

// Wraps the comparison as a plain function to pass to std::sort.
bool naturallyBefore(const std::string &left, const std::string &right) { return NaturallyBefore(left, right); }

// Any of * ? or [ marks the text as a glob pattern.
bool isPattern(const std::string &text) { return text.find_first_of("*?[") != std::string::npos; }

// Collects frames source by source; the first error ends the collection.
class FrameCollector {
public:
    explicit FrameCollector(std::istream &standardInput) : standardInput_(standardInput) {}

    // Each returns "" or why nothing can be converted.
    std::string addPath(const std::string &path)
    {
        // Errors are ignored: a path that cannot be inspected is added as a frame and fails later,
        // when it is loaded.
        std::error_code unknown; // a path that cannot be looked at is the conversion's to report
        const fs::file_status status = fs::status(path, unknown);
        if (fs::is_directory(status))
            return addFolder(path);
        // A pattern is tried only when nothing exists at that name, so a file literally named
        // "a*.png" is still taken as it is.
        if (status.type() == fs::file_type::not_found && isPattern(path))
            return addPattern(path);
        add(path);
        return {};
    }

    std::string addList(const std::string &name)
    {
        if (name == "-")
            return addLines(standardInput_, "standard input");
        std::error_code unknown;
        if (fs::is_directory(name, unknown))
            return "cannot read the list " + name + ": it is a folder";
        std::ifstream list(name);
        if (!list)
            return "cannot read the list " + name + ": " + std::strerror(errno);
        std::string problem = addLines(list, name);
        // bad() separates a read error from an ordinary end of file after addLines has consumed
        // the stream.
        if (list.bad())
            return "cannot read the list " + name + ": " + std::strerror(errno);
        return problem;
    }

    // Rvalue-qualified: it moves the collected vectors out, so it is meant to be called once, at
    // the end.
    ExpandedFrames expanded() && { return {std::move(frames_), std::move(durations_), {}}; }

private:
    std::string addFolder(const std::string &folder)
    {
        std::vector<std::string> names;
        std::error_code failure;
        // Advances with an error code, so the loop stops at the first failure, which is then
        // reported after the loop.
        for (fs::directory_iterator entry(folder, failure); !failure && entry != fs::directory_iterator();
             entry.increment(failure)) {
            const std::string name = entry->path().filename().string();
            std::error_code unknown; // a link to nothing, say: no picture
            // Hidden names are skipped. is_regular_file follows links, so a broken link or a
            // subfolder is not counted as a picture.
            if (name.front() != '.' && isPictureName(name) && entry->is_regular_file(unknown))
                names.push_back(name);
        }
        if (failure)
            return "cannot read the folder " + folder + ": " + failure.message();
        if (names.empty())
            return "the folder " + folder + " holds no pictures (see FRAME in --help)";
        // Natural order, case aside: img2 before img10, whatever order the directory listed them
        // in.
        std::sort(names.begin(), names.end(), naturallyBefore);
        for (const std::string &name : names)
            add((fs::path(folder) / name).string());
        return {};
    }

    std::string addPattern(const std::string &pattern)
    {
        glob_t found{};
        const std::unique_ptr<glob_t, decltype(&globfree)> release(&found, globfree);
        // Folders that cannot be read are passed over, as a shell does.
        const int status = glob(pattern.c_str(), 0, nullptr, &found);
        if (status == GLOB_NOSPACE)
            throw std::bad_alloc();
        // GLOB_NOMATCH, GLOB_ABORTED and any other failure all become "nothing matches".
        if (status != 0)
            return "nothing matches \"" + pattern + "\"";
        std::vector<std::string> matches(found.gl_pathv, found.gl_pathv + found.gl_pathc);
        std::sort(matches.begin(), matches.end(), naturallyBefore);
        for (const std::string &match : matches) {
            std::error_code unknown;
            // A matching folder adds its pictures. A matched folder with no pictures ends the
            // whole collection with that folder's error.
            if (fs::is_directory(match, unknown)) {
                if (std::string problem = addFolder(match); !problem.empty())
                    return problem;
            } else {
                add(match);
            }
        }
        return {};
    }

    void add(std::string frame, std::optional<std::uint32_t> duration = std::nullopt)
    {
        frames_.push_back(std::move(frame));
        // durations_ stays index-aligned with frames_. Frames with no duration of their own get
        // nullopt and fall back to --hold.
        durations_.push_back(duration);
    }

    std::string addLines(std::istream &lines, const std::string &name)
    {
        std::size_t number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            // Drops the CR that ends lines in a CRLF list.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Blank lines separate nothing and name no frame.
            if (line.find_first_not_of(" \t") == std::string::npos)
                continue;
            // Splits at the last tab, so "beach.jpg\t4" gives the path "beach.jpg" and 4 seconds.
            // A path containing a tab must end with a tab and a duration, or the text after its
            // last tab fails to parse as seconds.
            const std::size_t tab = line.rfind('\t');
            if (tab == std::string::npos) {
                add(line);
                continue;
            }
            const std::string seconds = line.substr(tab + 1);
            const std::optional<std::uint32_t> duration = ParseSeconds(seconds);
            if (!duration)
                return "line " + std::to_string(number) + " of " + name + ": \"" + seconds +
                       "\" after the tab is no duration (seconds, more than 0 and at most a day, as 2 or 2.5)";
            add(line.substr(0, tab), duration);
        }
        return {};
    }

    std::istream &standardInput_;
    std::vector<std::string> frames_;
    std::vector<std::optional<std::uint32_t>> durations_;
};

} // namespace

ExpandedFrames ExpandFrameSources(const std::vector<FrameSource> &sources, std::istream &standardInput)
{
    FrameCollector collector(standardInput);
    for (const FrameSource &source : sources) {
        // The first problem discards every frame collected so far and is returned alone.
        std::string problem =
            source.kind == FrameSource::Kind::List ? collector.addList(source.text) : collector.addPath(source.text);
        if (!problem.empty())
            return {{}, {}, std::move(problem)};
    }
    return std::move(collector).expanded();
}
