// SPDX-License-Identifier: MIT
#include "codec/CodecPlan.h"

Result<CodecPlan> PlanCodec(const CodecInfo &codec, FrameSize frame, bool keepsAlpha)
{
    if (const Done loaded = LoadFfmpeg(); !loaded)
        return loaded.failure();
    if (const std::string problem = FrameSizeProblem(codec, frame); !problem.empty())
        return Failure{FailureKind::BadSize, problem};
    const char *pixelFormat = keepsAlpha && codec.alphaPixelFormat ? codec.alphaPixelFormat : codec.pixelFormat;
    return CodecPlan{&codec,
                     frame,
                     EncodedFrameSize(codec, frame),
                     Ffmpeg().av_get_pix_fmt(pixelFormat),
                     SWS_BILINEAR | SWS_ACCURATE_RND,
                     SWS_AREA | SWS_ACCURATE_RND};
}
