// SPDX-License-Identifier: MIT
#include "codec/CodecPlan.h"

#include "dib/DibFormat.h"

Result<CodecPlan> PlanCodec(const CompressionSettings &settings, FrameSize frame, bool keepsAlpha)
{
    const CodecInfo &codec = *settings.codec;
    // FFmpeg is loaded first, because av_get_pix_fmt and av_image_get_buffer_size below are called
    // through Ffmpeg().
    if (const Done loaded = LoadFfmpeg(); !loaded)
        return loaded.failure();
    // An empty text means the frame size, padded as the codec needs, is accepted.
    if (const std::string problem = FrameSizeProblem(codec, frame); !problem.empty())
        return Failure{FailureKind::BadSize, problem};
    // The alpha format is used only when the frames keep alpha and the codec names one, as ffv1
    // does with bgra in place of bgr0.
    const char *pixelFormat = keepsAlpha && codec.alphaPixelFormat ? codec.alphaPixelFormat : codec.pixelFormat;
    // Frames go in as they are only for a codec that allows it and when the settings hold no
    // quality.
    const CodecPlan plan{&codec,
                         frame,
                         EncodedFrameSize(codec, frame),
                         Ffmpeg().av_get_pix_fmt(pixelFormat),
                         SWS_BILINEAR | SWS_ACCURATE_RND,
                         SWS_AREA | SWS_ACCURATE_RND,
                         codec.storesJpegAsIs && !settings.quality};
    // The encoder's own picture is held to the limit pictures are: an
    // encoder needs a few times its picture's memory, so that bounds the run.
    const int bytes = Ffmpeg().av_image_get_buffer_size(plan.pixelFormat, plan.encoded.width, plan.encoded.height, 1);
    // A negative count is FFmpeg's error, reported as more than 2 GiB; any other count is shown in
    // whole MiB (bytes >> 20).
    if (bytes < 0 || static_cast<std::uint64_t>(bytes) > kMaxDibImageBytes)
        return Failure{FailureKind::BadSize,
                       std::to_string(plan.encoded.width) + " x " + std::to_string(plan.encoded.height) + " frames in " +
                           codec.name + "'s " + pixelFormat + " pixels take " +
                           (bytes < 0 ? std::string("more than 2 GiB") : std::to_string(bytes >> 20) + " MiB") +
                           " a picture (at most " + std::to_string(kMaxDibImageBytes >> 20) + " MiB)"};
    return plan;
}

bool StoresAsIs(const CodecPlan &plan, const PictureView &picture, const Placement &where)
{
    // Only a picture that came with coded data qualifies, and only for a stream without padding.
    if (!plan.storesJpegAsIs || !picture.coded || plan.padded())
        return false;
    const auto format = static_cast<AVPixelFormat>(picture.frame->format);
    const bool subsampled = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P;
    // The picture must fill the stream's frame exactly, from the origin, at the stream's own size.
    return subsampled && where == Placement{0, 0, plan.frame.width, plan.frame.height} &&
           picture.width() == plan.frame.width && picture.height() == plan.frame.height;
}
