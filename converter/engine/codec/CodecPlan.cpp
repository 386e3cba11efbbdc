// SPDX-License-Identifier: MIT
#include "codec/CodecPlan.h"

#include "dib/DibFormat.h"

Result<CodecPlan> PlanCodec(const CodecInfo &codec, FrameSize frame, bool keepsAlpha)
{
    if (const Done loaded = LoadFfmpeg(); !loaded)
        return loaded.failure();
    if (const std::string problem = FrameSizeProblem(codec, frame); !problem.empty())
        return Failure{FailureKind::BadSize, problem};
    const char *pixelFormat = keepsAlpha && codec.alphaPixelFormat ? codec.alphaPixelFormat : codec.pixelFormat;
    const CodecPlan plan{&codec,
                         frame,
                         EncodedFrameSize(codec, frame),
                         Ffmpeg().av_get_pix_fmt(pixelFormat),
                         SWS_BILINEAR | SWS_ACCURATE_RND,
                         SWS_AREA | SWS_ACCURATE_RND};
    // The encoder's own picture is held to the limit pictures are: an
    // encoder needs a few times its picture's memory, so that bounds the run.
    const int bytes = Ffmpeg().av_image_get_buffer_size(plan.pixelFormat, plan.encoded.width, plan.encoded.height, 1);
    if (bytes < 0 || static_cast<std::uint64_t>(bytes) > kMaxDibImageBytes)
        return Failure{FailureKind::BadSize,
                       std::to_string(plan.encoded.width) + " x " + std::to_string(plan.encoded.height) + " frames in " +
                           codec.name + "'s " + pixelFormat + " pixels take " +
                           (bytes < 0 ? std::string("more than 2 GiB") : std::to_string(bytes >> 20) + " MiB") +
                           " a picture (at most " + std::to_string(kMaxDibImageBytes >> 20) + " MiB)"};
    return plan;
}
