// SPDX-License-Identifier: MIT
// What the FRAME arguments of bitreel-cli stand for: a picture file, a
// folder of pictures, a glob pattern, or a list of files.
#pragma once

#include <istream>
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
// - anything else is a frame as named (a file that is missing or no picture
//   is the conversion's to skip).
// A folder without pictures, a pattern without matches and a list that
// cannot be read are errors: the user meant frames that are not there.
ExpandedFrames ExpandFrameSources(const std::vector<FrameSource> &sources, std::istream &standardInput);
