// SPDX-License-Identifier: MIT
// A streaming writer of AVI files with one video stream and, where one is
// added, a PCM sound stream interleaved with it.
//
// Frames go to the disk as they come; only the index (16 bytes a frame) stays
// in memory. The first RIFF list holds the headers, the frames up to the RIFF
// limit (1 GiB) and an idx1 index, so AVI 1.0 readers play it. Frames beyond
// continue in 'AVIX' RIFF lists; such a file also gets an OpenDML super index
// ('indx') in each stream header and a standard index per stream ('ix00',
// 'ix01') at the end of every RIFF list, and its 'dmlh' header counts all
// frames.
//
// The frames go into an OutputFile, which takes the output's name only when
// finish() completes it. Until then, and for good when the writer is dropped
// unfinished or finishing fails, whatever was at that name stays as it was.
#pragma once

#include "container/VideoContainer.h"
#include "files/OutputFile.h"
#include "support/Failure.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Four characters packed as they lie in a file: the first one in the low byte.
constexpr std::uint32_t AviFourCC(const char (&text)[5])
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
}

// What the stream header ('strh') says of the one video stream.
struct AviStreamHeader {
    std::uint32_t type = AviFourCC("vids");
    std::uint32_t handler = 0;
    std::uint32_t flags = 0;
    std::uint16_t priority = 0;
    std::uint16_t language = 0;
    std::uint32_t initialFrames = 0;
    std::uint32_t scale = 0; // a frame lasts scale / rate seconds
    std::uint32_t rate = 0;
    std::uint32_t start = 0;
    std::uint32_t suggestedBufferSize = 0;
    std::uint32_t quality = 0;
    std::uint32_t sampleSize = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0; // the picture's rectangle
};

// As a VideoContainer, the writer takes packets in order, one frame period
// each: the stream header set beforehand holds the rate.
class AviRiffWriter : public VideoContainer {
public:
    static constexpr std::uint64_t kDefaultRiffLimit = std::uint64_t{1} << 30;

    // Starts the file for `path`; fails when it cannot be written there
    // (OutputFile::create).
    static Result<std::unique_ptr<AviRiffWriter>> create(const char *path);
    ~AviRiffWriter() override;
    AviRiffWriter(const AviRiffWriter &) = delete;
    AviRiffWriter &operator=(const AviRiffWriter &) = delete;

    // The stream header, given before the first frame.
    void setStreamInfo(const AviStreamHeader &info);
    // The format block ('strf'): a BITMAPINFO. A nonzero `handler` replaces
    // the stream header's fccHandler in the file. `compressed` frames are
    // stored as '00dc' chunks, others as '00db'.
    void setFormat(std::span<const std::uint8_t> format, std::uint32_t handler, bool compressed);
    bool hasStream() const { return info_.has_value(); }
    AviStreamHeader streamInfo() const { return info_.value_or(AviStreamHeader{}); }
    bool hasFormat() const { return !format_.empty(); }

    // Appends one frame; fails (CannotWrite) when the disk refuses it, and
    // from then on.
    Done writeFrame(std::span<const std::uint8_t> data, bool keyFrame);
    // Appends `count` empty chunks, flagged as no key frames: readers show
    // the frame before for as long again each, so a picture that stays on
    // screen is stored once.
    Done repeatFrame(std::uint32_t count);

    // The codec's set-up stays in its packets, where AVI readers expect it.
    bool wantsSetUpApart() const override { return false; }
    // setFormat() with the track's BITMAPINFO.
    Done setTrack(const VideoTrack &track) override;
    // writeFrame(): frames follow each other, so the index is implied.
    Done writePacket(std::span<const std::uint8_t> packet, std::int64_t index, bool keyFrame) override;
    // repeatFrame().
    Done repeatFrames(std::uint32_t count) override;
    // A second stream of 16-bit PCM sound ('01wb' chunks); other sound is
    // refused.
    Done addSound(const AVCodecParameters &sound) override;
    Done writeSound(const AVPacket &packet) override;

    // Writes the indexes and the final headers, closes the file and gives it
    // the output's name; when that fails (CannotWrite) the file is removed.
    // Later calls give the same result. A writer dropped without it removes
    // its file.
    Done finish() override;

    std::uint64_t frameCount() const { return videoFrames_; }
    // The bytes of every frame appended so far, chunk headers not counted.
    std::uint64_t bytesStored() const { return bytesStored_; }

private:
    enum Stream : std::uint8_t { kVideo = 0, kSound = 1 };
    struct FrameEntry {
        std::uint64_t offset; // of the chunk's header in the file
        std::uint32_t size;   // of the chunk's data
        bool keyFrame;
        Stream stream;
    };
    // What the sound stream's headers say: a PCM WAVEFORMATEX.
    struct SoundFormat {
        std::uint16_t channels;
        std::uint32_t sampleRate;
        std::uint16_t blockAlign; // bytes of one sample of every channel
    };
    struct Segment {
        std::uint64_t moviListOffset; // of the 'LIST' header of this segment's movi list
        std::uint64_t riffOffset;     // of the 'RIFF' header
        std::size_t firstFrame;                // its first chunk, of either stream
        std::uint64_t indexOffset[2] = {};     // of its 'ix00' and 'ix01' chunks, once written
        std::uint32_t indexSize[2] = {};       // their sizes including their headers
        std::uint64_t moviEnd = 0;     // where its movi list ends
        std::uint64_t endOffset = 0;   // where its RIFF list ends
    };
    // Chunk sizes are 32-bit; keep well clear of the top bit, which the
    // standard index uses as its "not a key frame" flag.
    static constexpr std::size_t kMaxChunkBytes = std::size_t{1} << 30;

    AviRiffWriter(std::unique_ptr<OutputFile> file, std::uint64_t riffLimit);
    void discard();
    bool appendFrame(std::span<const std::uint8_t> data, bool keyFrame, Stream stream);
    std::size_t streams() const { return sound_ ? 2 : 1; }
    std::uint32_t chunkIdOf(Stream stream) const;
    std::size_t chunksIn(const Segment &segment, std::size_t endFrame, Stream stream) const;
    std::vector<std::uint8_t> soundHeaderList() const;
    bool fail(const char *what);
    Failure failure() const;
    bool append(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body);
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    bool writeHeaders();
    bool startExtension();
    bool closeSegment();
    bool writeStandardIndex(Segment &segment, std::size_t endFrame, Stream stream);
    bool writeLegacyIndex(std::size_t endFrame);
    bool patchHeaders();
    std::vector<std::uint8_t> buildHeaderList() const;
    std::vector<std::uint8_t> superIndex(Stream stream) const;
    std::uint32_t largestChunk(Stream stream) const;

    std::unique_ptr<OutputFile> file_;
    int fd_; // file_'s descriptor
    std::uint64_t riffLimit_;
    std::uint64_t position_ = 0;
    std::uint64_t bytesStored_ = 0;
    std::optional<AviStreamHeader> info_;
    std::vector<std::uint8_t> format_;
    std::uint32_t handler_ = 0;
    std::uint32_t chunkId_ = 0;
    bool headersWritten_ = false;
    bool finished_ = false;
    bool failed_ = false;
    std::optional<Failure> failure_; // why, once failed
    bool openDml_ = false;
    std::size_t firstRiffFrames_ = 0; // video frames in the first RIFF list
    std::vector<FrameEntry> frames_;   // the chunks of both streams, in file order
    std::uint64_t videoFrames_ = 0;
    std::optional<SoundFormat> sound_;
    std::uint64_t soundBytes_ = 0;
    std::vector<Segment> segments_;
};
