// SPDX-License-Identifier: MIT
// The byte layout of the files AviRiffWriter makes:
//
//   RIFF 'AVI '
//     LIST 'hdrl'  avih, LIST 'strl' (strh, strf, indx or JUNK), LIST 'odml' (dmlh)
//     LIST 'movi'  frames ('00db' or '00dc'), [ix00 when OpenDML]
//     idx1
//   RIFF 'AVIX'    (only past the RIFF limit, repeated as needed)
//     LIST 'movi'  frames, ix00
//
// The header list is written with the first frame and written again, with
// the final counts and sizes, when the file is finished. The super index has
// a fixed reserved size, so the layout never has to move.
#include "avi/AviRiffWriter.h"

#include "ffmpeg/FfmpegCalls.h"
#include "testing/EngineTestHooks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/uio.h>
#include <unistd.h>

namespace {


// The super index reserves room for 256 entries, one per RIFF list, so a file holds at most 256
// RIFF lists; startExtension() refuses a further one.
constexpr std::uint32_t kSuperIndexEntries = 256;
// A 24-byte index header plus 16 bytes an entry (a 64-bit offset, a 32-bit size and a 32-bit
// duration): 24 + 16 * 256 = 4120 bytes, reserved in every stream header whether it becomes 'indx'
// or JUNK.
constexpr std::uint32_t kSuperIndexSize = 24 + 16 * kSuperIndexEntries;
// Only the first 4 bytes of 'dmlh' carry a value, the total count of video frames; the other 244
// are zeros.
constexpr std::uint32_t kDmlhSize = 248;
constexpr std::uint32_t AVIF_HASINDEX = 0x10;
constexpr std::uint32_t AVIF_ISINTERLEAVED = 0x100;
// Set in a standard index entry's size field to flag a chunk that is no key frame; kMaxChunkBytes
// keeps real sizes below this bit.
constexpr std::uint32_t kNotKeyFrame = 0x80000000u;
constexpr std::uint32_t kIndexKeyFrame = 0x10; // AVIIF_KEYFRAME in idx1 entries
// bIndexType values: the super index lists indexes, each 'ix00'/'ix01' lists chunks.
constexpr std::uint8_t AVI_INDEX_OF_INDEXES = 0;
constexpr std::uint8_t AVI_INDEX_OF_CHUNKS = 1;

// Little-endian bytes, appended.
class Bytes {
public:
    Bytes &u8(std::uint8_t v)
    {
        data_.push_back(v);
        return *this;
    }
    // Each wider value is built from its low half first, so u32(0x11223344) appends 44 33 22 11.
    Bytes &u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
    Bytes &u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16)); }
    Bytes &u64(std::uint64_t v) { return u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32)); }
    Bytes &fourcc(const char (&s)[5]) { return u32(AviFourCC(s)); }
    Bytes &zeros(std::size_t n)
    {
        data_.insert(data_.end(), n, 0);
        return *this;
    }
    Bytes &raw(std::span<const std::uint8_t> bytes)
    {
        data_.insert(data_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    std::size_t size() const { return data_.size(); }
    const std::vector<std::uint8_t> &data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

// Sizes past 4 GiB saturate at UINT32_MAX instead of wrapping round to a small number.
std::uint32_t clampTo32(std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX)); }

// RIFF chunks start on even offsets: an odd size gets one pad byte, so 5 becomes 6 and 6 stays 6.
std::uint64_t padded(std::uint64_t size) { return size + (size & 1u); }

// A BITMAPINFOHEADER for a stream whose format was never set, so the file
// still describes its picture.
std::vector<std::uint8_t> placeholderFormat(const AviStreamHeader &info)
{
    Bytes b;
    // biSize 40, then the width and height taken from the picture's rectangle.
    b.u32(40).u32(static_cast<std::uint32_t>(info.right - info.left)).u32(static_cast<std::uint32_t>(info.bottom - info.top));
    // One plane, 24 bits a pixel, compression 0, and 20 zero bytes for the remaining fields,
    // making 40 bytes in all.
    b.u16(1).u16(24).u32(0).zeros(20);
    return b.data();
}

// Read once in create(), so a new limit reaches only writers created after it is set.
std::atomic<std::uint64_t> riffLimitForTesting{AviRiffWriter::kDefaultRiffLimit};

} // namespace

void SetAviRiffLimitForTesting(std::uint64_t bytes) { riffLimitForTesting = bytes; }

Result<std::unique_ptr<AviRiffWriter>> AviRiffWriter::create(const char *path)
{
    Result<std::unique_ptr<OutputFile>> file = OutputFile::create(path);
    if (!file)
        return file.failure();
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<AviRiffWriter>(new AviRiffWriter(std::move(*file), riffLimitForTesting.load()));
}

// fd_ is read from file_ here, which works because file_ is declared, and so initialised, before
// fd_.
AviRiffWriter::AviRiffWriter(std::unique_ptr<OutputFile> file, std::uint64_t riffLimit)
    : file_(std::move(file)), fd_(file_->descriptor()), riffLimit_(riffLimit)
{
}

AviRiffWriter::~AviRiffWriter() = default;

// Marks the writer as finished and failed, so later appends are refused and finish() repeats the
// failure; the OutputFile is dropped without being committed.
void AviRiffWriter::discard()
{
    finished_ = true;
    failed_ = true;
    file_.reset();
}

void AviRiffWriter::setStreamInfo(const AviStreamHeader &info) { info_ = info; }

void AviRiffWriter::setFormat(std::span<const std::uint8_t> format, std::uint32_t handler, bool compressed)
{
    format_.assign(format.begin(), format.end());
    handler_ = handler;
    chunkId_ = compressed ? AviFourCC("00dc") : AviFourCC("00db");
}

// Reads errno at the time of the call, so callers that fail for their own reasons set errno
// (EFBIG) first; returns false so callers can write `return fail(...)`.
bool AviRiffWriter::fail(const char *what)
{
    failed_ = true;
    failure_ = Failure{FailureKind::CannotWrite, std::string(what) + ": " + std::strerror(errno)};
    return false;
}

Failure AviRiffWriter::failure() const
{
    // Used when no write failed with a reason, as when a frame comes after finish().
    return failure_.value_or(Failure{FailureKind::CannotWrite, "the AVI file was not written"});
}

// Writes the chunk header, its data and, for odd data, one zero pad byte in a single writev,
// advancing position_ by every byte written.
bool AviRiffWriter::append(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body)
{
    static const std::uint8_t zero = 0;
    iovec parts[3] = {{const_cast<std::uint8_t *>(head.data()), head.size()},
                      {const_cast<std::uint8_t *>(body.data()), body.size()},
                      {const_cast<std::uint8_t *>(&zero), body.size() & 1u}};
    iovec *next = parts;
    int left = 3;
    // writev can write less than asked; the loop resumes where it stopped and retries when
    // interrupted by a signal.
    while (left > 0) {
        const ssize_t written = ::writev(fd_, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write the AVI file");
        }
        position_ += static_cast<std::uint64_t>(written);
        std::size_t done = static_cast<std::size_t>(written);
        // Skips the parts written whole and trims the first one left. With parts of 8, 5 and 1
        // bytes and 10 written, the head is skipped, done becomes 2 and the body's last 3 bytes
        // are sent next; empty parts are skipped here as well.
        while (left > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<std::uint8_t *>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return true;
}

// Overwrites bytes already in the file at `offset` without moving position_; used only to patch
// sizes and headers once the file is complete.
bool AviRiffWriter::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write the AVI file");
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Scans every chunk of the file, so each header build costs time in proportion to the chunks
// written.
std::uint32_t AviRiffWriter::largestChunk(Stream stream) const
{
    std::uint32_t largest = 0;
    for (const FrameEntry &f : frames_)
        if (f.stream == stream)
            largest = std::max(largest, f.size);
    return largest;
}

std::uint32_t AviRiffWriter::chunkIdOf(Stream stream) const
{
    // Sound chunks are always '01wb'; video chunks take the id chosen in setFormat().
    return stream == kVideo ? chunkId_ : AviFourCC("01wb");
}

// The chunks of `stream` from `segment`'s first to chunk `endFrame`.
std::size_t AviRiffWriter::chunksIn(const Segment &segment, std::size_t endFrame, Stream stream) const
{
    // `endFrame` is exclusive: chunks from segment.firstFrame up to, but not including, endFrame
    // are counted.
    return static_cast<std::size_t>(std::count_if(frames_.begin() + static_cast<std::ptrdiff_t>(segment.firstFrame),
                                                  frames_.begin() + static_cast<std::ptrdiff_t>(endFrame),
                                                  [stream](const FrameEntry &f) { return f.stream == stream; }));
}

// The sound stream's 'strl' list: PCM, one block (a sample of every
// channel) a unit.
std::vector<std::uint8_t> AviRiffWriter::soundHeaderList() const
{
    // Called only when sound_ holds a format; buildHeaderList() checks this.
    const SoundFormat &f = *sound_;
    // For 48000 Hz stereo, blockAlign is 4 and this gives 192000 bytes a second.
    const std::uint32_t bytesPerSecond = f.sampleRate * f.blockAlign;
    // The 'strl' tag, 'strh' with 56 bytes, 'strf' with an 18-byte WAVEFORMATEX (cbSize included)
    // and the reserved super index, each with its 8-byte chunk header.
    const std::uint32_t strlSize = 4 + (8 + 56) + (8 + 18) + (8 + kSuperIndexSize);
    Bytes b;
    b.fourcc("LIST").u32(strlSize).fourcc("strl");
    b.fourcc("strh").u32(56).fourcc("auds").u32(0).u32(0).u16(0).u16(0).u32(0);
    // Scale blockAlign and rate bytesPerSecond make each unit last one sample period; the length
    // counts whole blocks of all sound written.
    b.u32(f.blockAlign).u32(bytesPerSecond).u32(0).u32(static_cast<std::uint32_t>(soundBytes_ / f.blockAlign));
    // The suggested buffer is the largest sound chunk; quality 0xFFFFFFFF; sample size one block;
    // the 8 zero bytes are the empty rectangle.
    b.u32(largestChunk(kSound)).u32(0xFFFFFFFF).u32(f.blockAlign).zeros(8);
    // Format tag 1 (PCM), then channels, rate and bytes a second.
    b.fourcc("strf").u32(18).u16(1).u16(f.channels).u32(f.sampleRate).u32(bytesPerSecond);
    b.u16(f.blockAlign).u16(16).u16(0);
    b.raw(superIndex(kSound));
    return b.data();
}

std::vector<std::uint8_t> AviRiffWriter::buildHeaderList() const
{
    // Without setStreamInfo() the defaults are used, `streams` is 0 and no stream lists are
    // written.
    const AviStreamHeader info = info_.value_or(AviStreamHeader{});
    const std::vector<std::uint8_t> format = !format_.empty() ? format_ : placeholderFormat(info);
    const std::uint32_t largest = largestChunk(kVideo);
    // The buffer size in the header is never below the largest video chunk written.
    const std::uint32_t bufferSize = std::max(info.suggestedBufferSize, largest);
    const std::uint64_t scale = info.scale, rate = info.rate;
    const std::uint32_t streams = info_ ? static_cast<std::uint32_t>(this->streams()) : 0;
    const std::vector<std::uint8_t> soundList = sound_ && info_ ? soundHeaderList() : std::vector<std::uint8_t>{};

    // The 'strl' tag, 'strh', the 'strf' header with its format padded to even length, and the
    // reserved super index.
    const std::uint32_t strlSize = 4 + (8 + 56) + 8 + clampTo32(padded(format.size())) + (8 + kSuperIndexSize);
    const std::uint32_t odmlSize = 4 + 8 + kDmlhSize;
    // The 'hdrl' tag, 'avih' with 56 bytes, the video and sound stream lists and the 'odml' list
    // with its header.
    const std::uint32_t hdrlSize = 4 + (8 + 56) + (streams ? 8 + strlSize : 0) +
                                   static_cast<std::uint32_t>(soundList.size()) + 8 + odmlSize;

    const Segment *first = segments_.empty() ? nullptr : &segments_.front();
    // The RIFF header (12), the 'hdrl' LIST header (8), its contents and the 'movi' LIST header
    // with its tag (12): where the first chunk begins.
    const std::uint64_t headerEnd = 12 + 8 + hdrlSize + 12;
    // On the first build no segment exists yet, so the sizes describe an empty movi list;
    // patchHeaders() rebuilds the header with the recorded ends, and the header must come out the
    // same length both times.
    const std::uint64_t riffEnd = first ? first->endOffset : headerEnd;
    const std::uint64_t moviEnd = first ? first->moviEnd : headerEnd;

    Bytes b;
    // A RIFF size excludes its own 8-byte header.
    b.fourcc("RIFF").u32(clampTo32(riffEnd - 8)).fourcc("AVI ");
    b.fourcc("LIST").u32(hdrlSize).fourcc("hdrl");
    b.fourcc("avih").u32(56);
    // For scale 1001 and rate 30000: (1001000000 + 15000) / 30000 = 33367 microseconds.
    b.u32(rate ? clampTo32((scale * 1000000 + rate / 2) / rate) : 0); // microseconds a frame, rounded
    // Largest video chunk times frames a second: 100000 bytes at scale 1, rate 25 gives 2500000.
    b.u32(scale ? clampTo32(std::uint64_t{largest} * rate / scale) : 0);
    b.u32(0).u32(AVIF_HASINDEX | AVIF_ISINTERLEAVED);
    // The total frame count covers only the first RIFF list, as AVI 1.0 readers see it; 'dmlh'
    // holds the count for the whole file.
    b.u32(static_cast<std::uint32_t>(firstRiffFrames_)).u32(0).u32(streams).u32(std::max(bufferSize, largestChunk(kSound)));
    b.u32(static_cast<std::uint32_t>(info.right - info.left));
    b.u32(static_cast<std::uint32_t>(info.bottom - info.top)).zeros(16);
    if (streams) {
        b.fourcc("LIST").u32(strlSize).fourcc("strl");
        b.fourcc("strh").u32(56);
        // A nonzero handler from setFormat() wins over the stream header's own.
        b.u32(info.type).u32(handler_ ? handler_ : info.handler).u32(info.flags);
        b.u16(info.priority).u16(info.language).u32(info.initialFrames);
        // The length counts every video frame, across all RIFF lists.
        b.u32(info.scale).u32(info.rate).u32(info.start).u32(static_cast<std::uint32_t>(videoFrames_));
        b.u32(bufferSize).u32(info.quality).u32(info.sampleSize);
        b.u16(static_cast<std::uint16_t>(info.left)).u16(static_cast<std::uint16_t>(info.top));
        b.u16(static_cast<std::uint16_t>(info.right)).u16(static_cast<std::uint16_t>(info.bottom));
        // The size field gives the format's true length; the pad byte follows it.
        b.fourcc("strf").u32(static_cast<std::uint32_t>(format.size())).raw(format).zeros(format.size() & 1u);
        b.raw(superIndex(kVideo));
    }
    b.raw(soundList);
    b.fourcc("LIST").u32(odmlSize).fourcc("odml");
    b.fourcc("dmlh").u32(kDmlhSize).u32(static_cast<std::uint32_t>(videoFrames_)).zeros(kDmlhSize - 4);
    // From the 'movi' LIST header at headerEnd - 12 to the list's end, less the 8-byte header.
    b.fourcc("LIST").u32(clampTo32(moviEnd - (headerEnd - 12) - 8)).fourcc("movi");
    return b.data();
}

// The 'indx' chunk of `stream` in an OpenDML file, or a JUNK chunk of the
// same size that keeps its place in a plain one.
std::vector<std::uint8_t> AviRiffWriter::superIndex(Stream stream) const
{
    Bytes b;
    if (!openDml_) {
        b.fourcc("JUNK").u32(kSuperIndexSize).zeros(kSuperIndexSize);
        return b.data();
    }
    b.fourcc("indx").u32(kSuperIndexSize);
    // Four 32-bit words an entry, subtype 0, and one entry in use for each RIFF list.
    b.u16(4).u8(0).u8(AVI_INDEX_OF_INDEXES).u32(static_cast<std::uint32_t>(segments_.size()));
    b.u32(chunkIdOf(stream)).zeros(12);
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const Segment &s = segments_[i];
        // A segment runs to the next one's first chunk, or to the last chunk for the final
        // segment.
        const std::size_t end = i + 1 < segments_.size() ? segments_[i + 1].firstFrame : frames_.size();
        // Video counts frames; PCM sound counts its blocks.
        std::uint64_t duration = chunksIn(s, end, kVideo);
        // For sound the duration counts blocks: a 19200-byte chunk of 4-byte blocks adds 4800.
        if (stream == kSound) {
            duration = 0;
            for (std::size_t f = s.firstFrame; f < end; ++f)
                if (frames_[f].stream == kSound)
                    duration += frames_[f].size / sound_->blockAlign;
        }
        // A segment not yet closed still has zero offset and size here.
        b.u64(s.indexOffset[stream]).u32(s.indexSize[stream]).u32(static_cast<std::uint32_t>(duration));
    }
    // Unused entries are zeroed so the chunk keeps its reserved size.
    b.zeros(16 * (kSuperIndexEntries - segments_.size()));
    return b.data();
}

bool AviRiffWriter::writeHeaders()
{
    headersWritten_ = true;
    const std::vector<std::uint8_t> headers = buildHeaderList();
    // The first segment: its movi LIST header lies 12 bytes before the headers' end, its RIFF
    // header at offset 0, and it starts at chunk 0.
    segments_.push_back(Segment{headers.size() - 12, 0, 0});
    return append(headers, {});
}

bool AviRiffWriter::writeStandardIndex(Segment &segment, std::size_t endFrame, Stream stream)
{
    // A 24-byte header plus 8 bytes an entry; the size field excludes the chunk's own 8-byte
    // header.
    const std::size_t count = chunksIn(segment, endFrame, stream);
    Bytes b;
    b.u32(stream == kVideo ? AviFourCC("ix00") : AviFourCC("ix01")).u32(static_cast<std::uint32_t>(24 + 8 * count));
    b.u16(2).u8(0).u8(AVI_INDEX_OF_CHUNKS).u32(static_cast<std::uint32_t>(count)).u32(chunkIdOf(stream));
    b.u64(segment.moviListOffset).u32(0);
    for (std::size_t i = segment.firstFrame; i < endFrame; ++i) {
        const FrameEntry &f = frames_[i];
        if (f.stream != stream)
            continue;
        // Entries point at chunk data, past the 8-byte chunk header, relative to the movi LIST
        // header: a chunk header 12 bytes past that LIST gives 20.
        b.u32(static_cast<std::uint32_t>(f.offset + 8 - segment.moviListOffset));
        b.u32(f.size | (f.keyFrame ? 0 : kNotKeyFrame));
    }
    // Recorded before append() advances position_, so the super index points at this chunk's
    // header.
    segment.indexOffset[stream] = position_;
    segment.indexSize[stream] = static_cast<std::uint32_t>(b.size());
    return append(b.data(), {});
}

bool AviRiffWriter::writeLegacyIndex(std::size_t endFrame)
{
    const Segment &first = segments_.front();
    // idx1 offsets are counted from the 'movi' tag and point at chunk headers.
    const std::uint64_t moviData = first.moviListOffset + 8;
    Bytes b;
    b.fourcc("idx1").u32(static_cast<std::uint32_t>(16 * endFrame));
    for (std::size_t i = 0; i < endFrame; ++i) {
        const FrameEntry &f = frames_[i];
        b.u32(chunkIdOf(f.stream)).u32(f.keyFrame ? kIndexKeyFrame : 0);
        b.u32(static_cast<std::uint32_t>(f.offset - moviData)).u32(f.size);
    }
    // Sets the frame count that 'avih' reports.
    firstRiffFrames_ = chunksIn(first, endFrame, kVideo);
    return append(b.data(), {});
}

bool AviRiffWriter::closeSegment()
{
    // The standard indexes go inside the movi list, so its end is taken after them; idx1 follows
    // the movi list and only the first RIFF list gets one.
    Segment &segment = segments_.back();
    if (openDml_ && !writeStandardIndex(segment, frames_.size(), kVideo))
        return false;
    if (openDml_ && sound_ && !writeStandardIndex(segment, frames_.size(), kSound))
        return false;
    segment.moviEnd = position_;
    if (segments_.size() == 1 && !writeLegacyIndex(frames_.size()))
        return false;
    segment.endOffset = position_;
    return true;
}

bool AviRiffWriter::startExtension()
{
    // Every RIFF list needs a super index entry, and there are only kSuperIndexEntries of them.
    if (segments_.size() >= kSuperIndexEntries) {
        errno = EFBIG;
        return fail("the AVI file would exceed its index");
    }
    Bytes b;
    // Both sizes are written as 0 and filled in by patchHeaders(); the movi LIST header follows
    // the 12-byte RIFF header and its 'AVIX' tag.
    b.fourcc("RIFF").u32(0).fourcc("AVIX").fourcc("LIST").u32(0).fourcc("movi");
    segments_.push_back(Segment{position_ + 12, position_, frames_.size()});
    return append(b.data(), {});
}

Done AviRiffWriter::setTrack(const VideoTrack &track)
{
    setFormat(track.bitmapInfo, track.handler, track.compressed);
    return {};
}

Done AviRiffWriter::writePacket(std::span<const std::uint8_t> packet, std::int64_t, bool keyFrame)
{
    return writeFrame(packet, keyFrame);
}

Done AviRiffWriter::repeatFrames(std::uint32_t count) { return repeatFrame(count); }

Done AviRiffWriter::addSound(const AVCodecParameters &sound)
{
    const int channels = sound.ch_layout.nb_channels;
    // The sound's stream list is part of the header, whose length is fixed once the first chunk is
    // written, so sound must be added before that.
    if (sound.codec_id != AV_CODEC_ID_PCM_S16LE || channels < 1 || channels > 16 || sound.sample_rate < 1 ||
        sound.sample_rate > 1000000 || headersWritten_)
        return Failure{FailureKind::Unsupported, "AVI files here take 16-bit PCM sound, added before the first frame"};
    // Two bytes a sample for each channel: stereo gives blockAlign 4.
    sound_ = SoundFormat{static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(sound.sample_rate),
                         static_cast<std::uint16_t>(2 * channels)};
    return {};
}

Done AviRiffWriter::writeSound(const AVPacket &packet)
{
    if (!sound_)
        return Failure{FailureKind::BadParameter, "the AVI file has no sound stream"};
    // Sound chunks are always flagged as key frames.
    if (appendFrame({packet.data, static_cast<std::size_t>(packet.size)}, true, kSound))
        return {};
    return failure();
}

Done AviRiffWriter::writeFrame(std::span<const std::uint8_t> data, bool keyFrame)
{
    if (appendFrame(data, keyFrame, kVideo))
        return {};
    return failure();
}

Done AviRiffWriter::repeatFrame(std::uint32_t count)
{
    // Stops at the first refused chunk; the chunks already written stay in the file.
    for (std::uint32_t i = 0; i < count; ++i)
        if (!appendFrame({}, false, kVideo))
            return failure();
    return {};
}

bool AviRiffWriter::appendFrame(std::span<const std::uint8_t> data, bool keyFrame, Stream stream)
{
    // After a failure or finish() nothing more is written; failure() gives the reason.
    if (failed_ || finished_)
        return false;
    if (data.size() > kMaxChunkBytes) {
        errno = EFBIG;
        return fail("a frame is too large for an AVI chunk");
    }
    // The headers go out with the first chunk, so stream info, format and sound must be set before
    // it.
    if (!headersWritten_ && !writeHeaders())
        return false;

    const Segment &segment = segments_.back();
    const std::uint64_t framesInSegment = frames_.size() - segment.firstFrame;
    // A segment takes at least one chunk, even one that alone would pass the limit.
    if (framesInSegment > 0) {
        // Room for this chunk and for the indexes that close the RIFF list.
        const std::uint64_t n = framesInSegment + 1;
        // A standard index per stream sized for all n chunks, plus idx1 for the first segment: one
        // stream, first segment, n = 10 gives (8 + 24 + 80) + (8 + 160) = 280 bytes.
        const std::uint64_t indexes = (8 + 24 + 8 * n) * streams() + (segments_.size() == 1 ? 8 + 16 * n : 0);
        const std::uint64_t riffSize = position_ - segment.riffOffset + 8 + padded(data.size()) + indexes;
        if (riffSize > riffLimit_) {
            // Set before closeSegment(), so the segment being closed also gets its standard
            // indexes.
            openDml_ = true;
            if (!closeSegment() || !startExtension())
                return false;
        }
    }

    Bytes head;
    head.u32(chunkIdOf(stream)).u32(static_cast<std::uint32_t>(data.size()));
    // The offset of the chunk header, taken before append() moves position_.
    const std::uint64_t offset = position_;
    if (!append(head.data(), data))
        return false;
    frames_.push_back(FrameEntry{offset, static_cast<std::uint32_t>(data.size()), keyFrame, stream});
    if (stream == kVideo) {
        ++videoFrames_;
        // Counts only video data, without headers or pad bytes.
        bytesStored_ += data.size();
    } else {
        soundBytes_ += data.size();
    }
    return true;
}

bool AviRiffWriter::patchHeaders()
{
    // The rebuilt header overwrites the first one in place, so it must be exactly as long.
    if (!writeAt(0, buildHeaderList()))
        return false;
    for (std::size_t i = 1; i < segments_.size(); ++i) {
        const Segment &s = segments_[i];
        Bytes riff, movi;
        // Each extension's RIFF and movi sizes were written as 0 by startExtension().
        riff.u32(clampTo32(s.endOffset - s.riffOffset - 8));
        movi.u32(clampTo32(s.moviEnd - s.moviListOffset - 8));
        if (!writeAt(s.riffOffset + 4, riff.data()) || !writeAt(s.moviListOffset + 4, movi.data()))
            return false;
    }
    return true;
}

Done AviRiffWriter::finish()
{
    // A repeated call gives back the first call's result.
    if (finished_) {
        if (failed_)
            return failure();
        return {};
    }
    // A file with no frames still gets its headers, an empty movi list and an empty idx1.
    if (failed_ || !(headersWritten_ || writeHeaders()) || !closeSegment() || !patchHeaders()) {
        discard();
        return failure();
    }
    // Set before commit, so a repeated call never commits twice.
    finished_ = true;
    const Done committed = file_->commit();
    if (!committed) {
        failed_ = true;
        failure_ = committed.failure();
    }
    return committed;
}
