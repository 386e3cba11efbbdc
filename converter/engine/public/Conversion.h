// SPDX-License-Identifier: MIT
// The conversion both front ends run: picture files, in order, become the frames
// of one AVI file through the sequence writer. A frame that does not load is
// skipped and the rest still go in. The first frame written fixes the
// picture's size, and for plain frames its format; later frames are
// converted to them (FrameConformer). What differs between the window and
// bitreel-cli is the policy, not the loop. The observer is called on the
// calling thread, in list order, whatever threads do the work.
#pragma once

#include "CompressionSettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

struct ConversionPolicy {
    enum class CodecSetUp {
        // With the list's first frame. When that one does not load, no codec
        // is set up and the file stores every frame uncompressed.
        WithFirstFrame,
        // With the first frame that loads, so a broken first file does not
        // turn the whole video into plain frames.
        WithFirstLoadedFrame,
    };
    CodecSetUp codecSetUp = CodecSetUp::WithFirstLoadedFrame;
    // Asked, on the conversion's thread, to change the compression settings
    // once the frame that sets up the codec has loaded; none uses them as
    // given. A chooser that gives false cancels the run.
    OptionsChooser chooser;
    // Whether the next frames are loaded and converted on a second thread
    // while one is written (or encoded); else they are loaded on the calling
    // thread. (An encoder always encodes on a thread of its own; see
    // FrameEncoder.) The file is the same byte for byte, and the observer is
    // called on the calling thread either way.
    bool loadAhead = true;
};

// Frames per second as an exact fraction, rate / scale (30000 / 1001 for
// NTSC video), stored in the stream header as given.
struct FrameRate {
    std::uint32_t rate = 1;
    std::uint32_t scale = 1;
};

// The picture size of a stream chosen by the caller. A side of 0 follows
// from the other one and the first picture's proportions.
struct RequestedSize {
    static constexpr int kLargestSide = 16384; // as for any picture
    int width = 0;
    int height = 0;
    // Fill the whole frame, cutting off what sticks out of the middle,
    // instead of fitting the picture inside it on black.
    bool crop = false;
};

struct ConversionRequest {
    std::vector<std::string> frames; // file paths, in frame order
    // How many frames of the stream each picture lasts, in the order of
    // `frames`; a picture without an entry lasts one. A picture that is
    // skipped takes its frames with it.
    std::vector<std::uint32_t> holds;
    // Every picture scaled into this size; none: the first picture's size.
    std::optional<RequestedSize> size;
    std::int32_t framePeriod = 1000; // milliseconds per frame
    std::optional<FrameRate> exactRate; // when set, the stream's rate in place of framePeriod
    std::string output;
    // A sound file (any FFmpeg decodes) for the video's sound track, which
    // lasts as long as the video; "" for none.
    std::string audio;
    // The codec and its settings; none stores the frames uncompressed.
    std::optional<CompressionSettings> compression;
    ConversionPolicy policy;
    // Asked between frames: once a stop is requested the run ends as
    // Cancelled, and the output keeps whatever it held before.
    std::stop_token stop;
};

struct ConversionResult {
    enum class Status {
        Written,      // every frame that loaded is in the file
        CannotCreate,  // the output could not be created; nothing was written
        OutputIsFrame, // the output is one of the pictures listed as frames; nothing was written
        WriteFailed,  // storing a frame or finishing the file failed
        Cancelled,    // the chooser was cancelled, or a stop requested; nothing was written
        NoFrames,     // none of the frames loaded
    };
    Status status = Status::Written;
    std::size_t written = 0;
    std::size_t skipped = 0;
    std::string error; // what went wrong, for CannotCreate and WriteFailed
    bool outputExisted = false; // a file was at the output's name when the run started
};

struct ConversionObserver {
    // After each frame of the list, whether or not it went in.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // A frame that did not load, and why.
    std::function<void(const std::string &frame, const std::string &reason)> skipped;
    // A frame of another size, depth or colour table than the first one,
    // converted to the stream's format; `how` says from what to what.
    std::function<void(const std::string &frame, const std::string &how)> converted;
    // A frame that went in, with what its file held beyond it: only the first
    // frame of an animation, or the first page of a multi-page file, is used.
    std::function<void(const std::string &frame, const std::string &note)> noted;
    // Something the user should know about the file written, said once
    // (frames padded to a size the codec takes, sound cut to the video's
    // length).
    std::function<void(const std::string &text)> notice;
};

ConversionResult RunConversion(const ConversionRequest &request, const ConversionObserver &observer);

// What a run of `request` would do to each frame, found by preparing the
// frames as the run does, without writing anything.
struct PlannedFrame {
    std::string path;
    std::string picture;      // "640 x 480 at 24 bits"; "" when it does not load
    bool skipped = false;
    std::string what;         // what happens to it, or why it is skipped
    std::uint32_t frames = 1; // frames of the stream it lasts
};
struct ConversionPlan {
    std::string stream;              // "1280 x 720 at 24 bits"; "" when no frame loads
    std::vector<PlannedFrame> frames; // in list order
    std::vector<std::string> notices; // what the run would say once about the file
    std::string error;               // set: the run would stop here, and why
};
ConversionPlan PlanConversion(const ConversionRequest &request);
