// One video encoder of FFmpeg's libavcodec, fed with device-independent
// bitmap frames and giving exactly one packet per frame (no B-frames, no
// delay), so that every frame of the AVI file is one chunk.
#pragma once

#include "Codecs.h"
#include "DibToBgr.h"
#include "WinTypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class FrameEncoder {
public:
    // True when the installed libavcodec has an encoder for `codec`.
    static bool isAvailable(const CodecInfo &codec);

    // Opens an encoder for frames in `input` format (bottom-up rows), at
    // `scale` / `rate` seconds a frame, set up from `options` (quality,
    // key-frame interval, data rate; the codec's defaults without
    // AVICOMPRESSF_VALID). Null with `error` set when that fails.
    static std::unique_ptr<FrameEncoder> create(const CodecInfo &codec, const AVICOMPRESSOPTIONS &options,
                                                const DibLayout &input, DWORD scale, DWORD rate, std::string &error);
    ~FrameEncoder();

    // The stream format for the file: a BITMAPINFOHEADER with the codec's
    // FourCC, followed by the codec's extra data when it has any.
    std::vector<std::uint8_t> formatBlock() const;

    // Encodes one picture of the input format (biSizeImage bytes) into
    // `packet`; `keyFrame` says whether the encoder made it a key frame.
    bool encode(const std::uint8_t *pixels, std::vector<std::uint8_t> &packet, bool &keyFrame, std::string &error);

private:
    struct State;
    explicit FrameEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
