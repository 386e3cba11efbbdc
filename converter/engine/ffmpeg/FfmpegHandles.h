// SPDX-License-Identifier: MIT
// FFmpeg's objects owned by std::unique_ptr with the matching free call, and
// FFmpeg's words for an error code: shared by the encoders, the picture
// decoders and the frame conformer. Only for code past FfmpegLoaded().
#pragma once

#include "ffmpeg/FfmpegCalls.h"

#include <memory>
#include <string>

struct CodecContextFree {
    void operator()(AVCodecContext *context) const { Ffmpeg().avcodec_free_context(&context); }
};
struct CodecParametersFree {
    void operator()(AVCodecParameters *parameters) const { Ffmpeg().avcodec_parameters_free(&parameters); }
};
struct FrameFree {
    void operator()(AVFrame *frame) const { Ffmpeg().av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket *packet) const { Ffmpeg().av_packet_free(&packet); }
};
struct SwsFree {
    void operator()(SwsContext *context) const { Ffmpeg().sws_freeContext(context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// What FFmpeg says about `error` (an AVERROR code).
inline std::string FfmpegWords(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Ffmpeg().av_strerror(error, text, sizeof text);
    return text;
}

// "what: FFmpeg's words", for a step that failed with `error`.
inline std::string FfmpegFailure(const std::string &what, int error) { return what + ": " + FfmpegWords(error); }
