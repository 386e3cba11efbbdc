// SPDX-License-Identifier: MIT
// A decoded picture as the engine carries it from the file to the stream:
// either the rows of a device-independent bitmap (what the BMP decoder
// gives, and what plain streams store), or the picture an FFmpeg decoder
// gave, in its own pixel format (YUV for a JPEG, RGBA, grey, 16 bits a
// channel, ...). A picture is converted once, into what the stream stores.
#pragma once

#include "dib/DibFormat.h"
#include "dib/PixelMemory.h"
#include "ffmpeg/FfmpegHandles.h"

#include <string>
#include <variant>

// A bitmap that owns its rows: format.imageBytes() bytes, bottom-up, padded
// to 4 bytes, then kPixelPadding zeros.
struct Dib {
    DibFormat format;
    PixelBuffer pixels;
};

// What a stage reads a picture from, without owning it: bitmap rows in a
// format, or a decoder's frame.
struct PictureView {
    const DibFormat *format = nullptr; // with `rows`
    const std::uint8_t *rows = nullptr;
    const AVFrame *frame = nullptr;    // else
    const AVPacket *coded = nullptr;   // with `frame`: the file's coded data, where it was kept

    int width() const { return frame ? frame->width : format->width(); }
    int height() const { return frame ? frame->height : format->height(); }
    // False for a picture kept undecoded (Picture::Undecoded).
    bool hasPixels() const { return rows || (frame && frame->data[0]); }
};

class Picture {
public:
    explicit Picture(Dib dib) : content_(std::move(dib)) {}
    explicit Picture(FramePtr frame) : content_(std::move(frame)) {}
    // A JPEG picture that is not decoded: its file's coded data, and a frame
    // that gives only its size and the pixel format its decoder would give.
    // Only a stream that stores the coded data as it is can take it.
    static Picture Undecoded(FramePtr described, PacketPtr coded);

    int width() const { return view().width(); }
    int height() const { return view().height(); }
    PictureView view() const;

    // The bitmap, when the picture is one; null for a decoder's frame.
    const Dib *dib() const { return std::get_if<Dib>(&content_); }
    Dib *dib() { return std::get_if<Dib>(&content_); }
    // The decoder's frame, when the picture is one.
    const AVFrame *frame() const;

    // The file's coded data kept with a decoder's picture; null when none
    // was kept.
    const AVPacket *coded() const { return coded_.get(); }
    // Keeps the file's coded data with a decoder's picture, where a stream of
    // the same coding may store it as it is (a sequential JPEG, upright).
    void keepCoded(PacketPtr coded) { coded_ = std::move(coded); }

    // The bytes the picture holds, for bounding what is queued.
    std::uint64_t pixelBytes() const;

    // What the file held beyond this picture, in words for the user (the
    // later frames of an animation, the later pages); empty when nothing.
    const std::string &note() const { return note_; }
    void setNote(std::string note) { note_ = std::move(note); }

private:
    std::variant<Dib, FramePtr> content_;
    PacketPtr coded_;
    std::string note_;
};
