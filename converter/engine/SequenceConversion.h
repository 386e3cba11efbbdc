// One conversion of the window: BMP files, by name in the current directory,
// become the frames of one AVI file in the current directory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct SequenceConversion {
    std::vector<std::string> frameNames; // file names in the current directory, in frame order
    int framePeriod = 1000;              // milliseconds per frame
    std::string outputName;
    // Whether the first frame sets up a compressed stream, letting the
    // compression options chooser pick the codec ("divx" preselected).
    bool compressed = false;
};

// Called after each frame with its index, whether or not it could be written.
using FrameDone = std::function<void(std::size_t frameIndex)>;

// Why the output file could not be written, in words; empty when it was.
// Frames that do not load and a cancelled options chooser are not failures:
// the file then holds the frames that went in.
struct ConversionProblem {
    std::string text;
    bool occurred() const { return !text.empty(); }
};

// Writes every frame that loads; one that cannot be loaded is skipped and the
// rest are still written. When the output file cannot be created nothing is
// written.
ConversionProblem runSequenceConversion(const SequenceConversion &conversion, const FrameDone &frameDone);
