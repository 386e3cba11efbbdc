// SPDX-License-Identifier: MIT
// A file with one video track, and a sound track where one is added,
// written by one of FFmpeg's muxers (MP4, Matroska), which interleaves them. The bytes go into an OutputFile through I/O contexts over its
// descriptor, never through a path FFmpeg opens itself, so the file keeps
// the output rules: it takes the output's name only when finish() completes
// it, and a muxer dropped unfinished leaves the old file as it was.
#pragma once

#include "container/VideoContainer.h"
#include "ffmpeg/FfmpegCalls.h"
#include "files/OutputFile.h"
#include "support/Failure.h"

#include <memory>
#include <optional>
#include <string>

class FormatMuxer : public VideoContainer {
public:
    // Starts the file for `path` with FFmpeg's muxer `format` ("mp4",
    // "matroska"), given `options` as "key=value:key=value" ("" for none).
    // Fails when FFmpeg or that muxer is missing, or the file cannot be
    // written there (OutputFile::create).
    static Result<std::unique_ptr<FormatMuxer>> create(const char *path, const char *format, const char *options);
    ~FormatMuxer() override;
    FormatMuxer(const FormatMuxer &) = delete;
    FormatMuxer &operator=(const FormatMuxer &) = delete;

    bool wantsSetUpApart() const override { return true; }
    // Fails for plain frames, which these files do not hold.
    Done setTrack(const VideoTrack &track) override;
    Done addSound(const AVCodecParameters &sound) override;
    // The first packet writes the file's header, which fails when the muxer
    // refuses a track.
    Done writePacket(std::span<const std::uint8_t> packet, std::int64_t index, bool keyFrame) override;
    // Nothing to store: the next packet's index says when it comes.
    Done repeatFrames(std::uint32_t) override { return {}; }
    Done writeSound(const AVPacket &packet) override;
    // Writes the index (for MP4 with faststart, moves it to the front),
    // then gives the file its name. Later calls give the same result.
    Done finish() override;

private:
    struct Context;
    FormatMuxer(std::unique_ptr<OutputFile> file, std::unique_ptr<Context> context, std::string options);
    Done fail(const std::string &what, int error);
    Done start();
    Done write(AVPacket &packet, AVStream &stream, AVRational time);

    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<Context> context_;
    std::string options_;
    AVStream *video_ = nullptr; // the context's, once the track is set
    AVRational packetTime_{1, 1};
    AVStream *sound_ = nullptr; // the context's, once added
    bool started_ = false;      // the header is written
    std::optional<Failure> failure_; // once anything failed: every later call gives it
    bool finished_ = false;
};
