// SPDX-License-Identifier: MIT
// Where a video stream's packets go: a file format with one video track and
// at most one sound track. Each track is described once, before the first
// packet; video packets come in order, each lasting one frame period or as
// many as repeatFrames() adds, and
// sound packets beside them; finish() completes the file. AVI is written by
// the engine's own RIFF writer, other formats by FFmpeg's muxers.
#pragma once

#include "support/Failure.h"

#include <cstdint>
#include <span>

struct AVCodecParameters;
struct AVPacket;

// Frames per second as rate / scale; a frame lasts scale / rate seconds.
struct TrackRate {
    std::uint32_t rate = 1;
    std::uint32_t scale = 1;
};

// The one video track, as each kind of file needs it described.
struct VideoTrack {
    TrackRate rate;
    // AVI's stream format: a BITMAPINFO, with the masks and colour table of
    // plain frames or the codec's set-up after the header.
    std::span<const std::uint8_t> bitmapInfo;
    std::uint32_t handler = 0; // the codec's FourCC; 0 for plain frames
    bool compressed = false;   // the packets are a codec's, not bitmap rows
    // The encoder's description of its packets; null for plain frames.
    const AVCodecParameters *codec = nullptr;
};

class VideoContainer {
public:
    virtual ~VideoContainer() = default;

    // Whether the codec's set-up (H.264's parameter sets, MPEG-4's headers)
    // goes into the track's description rather than into the packets.
    virtual bool wantsSetUpApart() const = 0;

    // Describes the track; given once, before the first packet. Fails when
    // the file cannot hold such a track.
    virtual Done setTrack(const VideoTrack &track) = 0;

    // Appends one packet: the `index`-th frame, counted from 0 in frame
    // periods.
    virtual Done writePacket(std::span<const std::uint8_t> packet, std::int64_t index, bool keyFrame) = 0;
    // The packet written last lasts `count` more frame periods; the next
    // packet's index comes after them. AVI stores them as empty chunks,
    // which readers take as "the frame before, again".
    virtual Done repeatFrames(std::uint32_t count) = 0;

    // Adds a sound track of `sound`'s packets, before the first packet of
    // either track. Fails where the file holds no such sound.
    virtual Done addSound(const AVCodecParameters &sound) = 0;

    // Appends one packet of the sound track, timed in samples (one over the
    // sound's sample rate seconds). The packet stays the caller's.
    virtual Done writeSound(const AVPacket &packet) = 0;

    // Completes the file and gives it the output's name; a container dropped
    // without it leaves whatever was at that name as it was.
    virtual Done finish() = 0;
};
