// One conversion of BMP files into an AVI file through the sequence writer,
// as the window does it, with the outcome told in detail for a command line.
#pragma once

#include "platform/Codecs.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct ConversionRequest {
    std::vector<std::string> frames;
    LONG framePeriod = 1000;
    std::string output;
    const CodecInfo *codec = nullptr;
    AVICOMPRESSOPTIONS options{}; // for codecs other than "DIB "
};

struct ConversionResult {
    enum class Status { Written, CannotCreate, WriteFailed, NoFrames };
    Status status = Status::Written;
    std::size_t written = 0;
    std::size_t skipped = 0;
    std::string error; // what went wrong, for every status but Written
};

struct ConversionObserver {
    std::function<void(std::size_t done, std::size_t total)> progress;
    std::function<void(const std::string &frame)> skipped;
};

ConversionResult RunConversion(const ConversionRequest &request, const ConversionObserver &observer);
