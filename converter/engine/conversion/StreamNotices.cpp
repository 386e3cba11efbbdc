// SPDX-License-Identifier: MIT
#include "conversion/StreamNotices.h"

#include <algorithm>

namespace {

std::string sizeText(FrameSize size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

} // namespace

std::uint32_t FramesOf(const ConversionRequest &request, std::size_t index)
{
    // A missing or zero hold counts as one frame: holds {3, 0} give 3 for index 0, 1 for index 1
    // and 1 for index 5.
    return index < request.holds.size() ? std::max<std::uint32_t>(request.holds[index], 1) : 1;
}

std::vector<std::string> CodecNotices(const CodecPlan &plan, const ConversionRequest &request)
{
    std::vector<std::string> notices;
    const CodecInfo &codec = *plan.codec;
    // Reported only when the plan pads the frame to a size the codec takes.
    if (plan.padded())
        notices.push_back(SizeRuleText(codec) + ": frames of " + sizeText(plan.frame) + " are padded to " +
                          sizeText(plan.encoded));
    const int side = codec.commonPlayerSide;
    // Shown only when the codec names a common player side and no size was asked for, and when
    // either side of the frame is above it.
    if (side > 0 && !request.size && (plan.frame.width > side || plan.frame.height > side))
        notices.push_back(std::string(codec.name) + " frames of " + sizeText(plan.frame) +
                          " are larger than most players can play (" + std::to_string(side) +
                          " pixels a side); a smaller size plays everywhere");
    return notices;
}
