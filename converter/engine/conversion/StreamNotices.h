// SPDX-License-Identifier: MIT
// What a run and its plan say about the stream, shared so both say the same.
#pragma once

#include "Conversion.h"
#include "codec/CodecPlan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How many frames of the stream the picture at `index` lasts (at least one).
std::uint32_t FramesOf(const ConversionRequest &request, std::size_t index);

// What the user should know about a stream encoded as `plan` says: frames
// padded to a size the codec takes, frames larger than most players play
// (unless the caller asked for that size).
std::vector<std::string> CodecNotices(const CodecPlan &plan, const ConversionRequest &request);
