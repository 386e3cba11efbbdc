// SPDX-License-Identifier: MIT
// A sound file re-encoded for a video file's sound track (AAC for MP4, FLAC
// for Matroska), handed on as far as the video has come: the video's length
// decides the track's, so longer sound is cut and shorter sound ends early.
#pragma once

#include "audio/SoundDecoder.h"
#include "ffmpeg/FfmpegHandles.h"
#include "support/Failure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct AVAudioFifo;

class SoundTrack {
public:
    // Takes one encoded packet, timed in samples (1 / sampleRate() seconds).
    using PacketSink = std::function<Done(const AVPacket &packet)>;

    // Opens the sound of `path` and FFmpeg's encoder `encoder` ("aac",
    // "flac") at the sound's own rate and channels; `setUpApart`: the codec's
    // set-up goes into parameters(), not into the packets.
    static Result<std::unique_ptr<SoundTrack>> open(const std::string &path, const char *encoder, bool setUpApart);
    ~SoundTrack();

    int sampleRate() const;
    // The track's description, for the container.
    const AVCodecParameters &parameters() const;

    // Hands on the sound up to `seconds` into the video, as far as whole
    // encoder frames go.
    Done writeUntil(double seconds, const PacketSink &sink);

    // Ends the track at `seconds` (or where the sound ends, if sooner) and
    // hands on the rest. True when the sound went on beyond and was cut.
    Result<bool> finish(double seconds, const PacketSink &sink);

private:
    struct State;
    explicit SoundTrack(std::unique_ptr<State> state);
    // Decodes until the queue holds `samples` samples or the sound ends.
    Done decodeUntil(std::int64_t samples);
    Done encodeQueued(std::int64_t upTo, bool wholeFramesOnly, const PacketSink &sink);
    Done send(const AVFrame *frame, const PacketSink &sink);
    std::unique_ptr<State> state_;
};
