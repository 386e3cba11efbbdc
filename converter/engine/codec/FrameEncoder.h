// SPDX-License-Identifier: MIT
// One video encoder of FFmpeg's libavcodec, fed with device-independent
// bitmap frames. Everything about the codec comes from its row in the codec
// table. Each picture is converted to the encoder's pixel format on the
// caller's thread and, unless asked otherwise, encoded on a thread of the
// encoder's own while the caller goes on. The encoder may hold packets back
// (that thread, frame threads, look-ahead): each call hands on every packet
// it has ready, and flush() the rest, in order, one packet per frame sent.
#pragma once

#include "Codecs.h"
#include "bmp/DibToBgr.h"
#include "win32/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class FrameEncoder {
public:
    // Takes one finished packet; a result other than AVIERR_OK stops the call
    // that handed it on and is given back by it.
    using PacketSink = std::function<HRESULT(std::span<const std::uint8_t> packet, bool keyFrame)>;

    // Where the pictures are encoded: on a thread of the encoder's own, while
    // the caller converts the next picture, or on the caller's thread. The
    // packets are the same either way.
    enum class Encoding { OnItsOwnThread, OnTheCallersThread };

    // True when the installed libavcodec has an encoder for `codec`.
    static bool isAvailable(const CodecInfo &codec);

    // Why `codec`'s encoder cannot take pictures of `encoded` size (padded
    // already), in words; "" when it can.
    static std::string sizeProblem(const CodecInfo &codec, FrameSize encoded);

    // Opens an encoder for frames in `input` format (bottom-up rows), at
    // `scale` / `rate` seconds a frame, set up from `options` (quality,
    // key-frame interval, data rate; the codec's defaults without
    // AVICOMPRESSF_VALID). Null, with the reason recorded, when the codec
    // cannot take such frames or the encoder does not open.
    static std::unique_ptr<FrameEncoder> create(const CodecInfo &codec, const AVICOMPRESSOPTIONS &options,
                                                const DibLayout &input, DWORD scale, DWORD rate,
                                                Encoding encoding = Encoding::OnItsOwnThread);
    ~FrameEncoder();

    // The stream format for the file: a BITMAPINFOHEADER with the codec's
    // FourCC, followed by the codec's extra data when it has any.
    std::vector<std::uint8_t> formatBlock() const;

    // Sends one picture of the input format (biSizeImage bytes, followed by
    // kPixelPadding readable bytes), then hands every packet the encoder has
    // ready to `sink`.
    HRESULT encode(const std::uint8_t *pixels, const PacketSink &sink);

    // Tells the encoder that no more pictures come and hands every packet it
    // still holds to `sink`. Later calls find nothing left.
    HRESULT flush(const PacketSink &sink);

private:
    struct State;
    explicit FrameEncoder(std::unique_ptr<State> state);
    // Hands the packets made so far to `sink`, in order.
    HRESULT handOn(const PacketSink &sink);
    std::unique_ptr<State> state_;
};
