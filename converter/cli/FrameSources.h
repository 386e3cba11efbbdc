// SPDX-License-Identifier: MIT
// What the FRAME arguments of bitreel-cli stand for: a picture file, a
// folder of pictures, a glob pattern, or a list of files.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

struct FrameSource {
    enum class Kind {
        // A file, a folder or a pattern, told apart when it is expanded.
        Path,
        // A file naming one frame a line, "-" for standard input.
        List,
    };
    Kind kind = Kind::Path;
    std::string text;
};

struct ExpandedFrames {
    std::vector<std::string> frames; // in frame order
    // Beside each frame: the milliseconds its list line gives it, or none.
    std::vector<std::optional<std::uint32_t>> durations;
    std::string error;               // set: nothing to convert, and why
};

// The frames that `sources` stand for, in order:
// - a folder gives its pictures (files named *.bmp, *.png, *.jpg and so on,
//   in any letter case) in natural order, without hidden files or
//   subfolders;
// - a path that names nothing but holds *, ? or [ is a glob pattern: its
//   matches in natural order, each taken as if named itself (a matching
//   folder gives its pictures);
// - a list gives its lines as they are, in their order, blank lines left out;
//   a line whose last tab is followed by seconds ("photo.jpg<TAB>2.5") gives
//   that picture its own duration, and what follows a tab must be one;
// - anything else is a frame as named (a file that is missing or no picture
//   is the conversion's to skip).
// A folder without pictures, a pattern without matches and a list that
// cannot be read are errors: the user meant frames that are not there.
ExpandedFrames ExpandFrameSources(const std::vector<FrameSource> &sources, std::istream &standardInput);
