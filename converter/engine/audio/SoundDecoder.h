// SPDX-License-Identifier: MIT
// The sound of a file, any FFmpeg demuxes and decodes (WAV, FLAC, MP3, AAC,
// Ogg, the sound of a video...): its first sound stream, decoded in order.
#pragma once

#include "ffmpeg/FfmpegHandles.h"
#include "support/Failure.h"

#include <memory>
#include <string>

class SoundDecoder {
public:
    // Opens `path`; fails (in words) when it is no sound FFmpeg decodes.
    static Result<std::unique_ptr<SoundDecoder>> open(const std::string &path);
    ~SoundDecoder();

    int sampleRate() const;
    int channels() const;

    // The next decoded frame, or null at the end of the sound.
    Result<const AVFrame *> next();

private:
    struct State;
    explicit SoundDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
