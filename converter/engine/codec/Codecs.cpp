// The codec table and the pluggable options chooser.
#include "codec/Codecs.h"

#include "codec/FrameEncoder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int kAnySize = 1 << 30;

constexpr std::array kCodecs = {
    CodecInfo{"dib", mmioFOURCC('D', 'I', 'B', ' '), "Full Frames (Uncompressed)", {}, nullptr, "",
              QualityScale::None, false, false, 1, 1, kAnySize},
    CodecInfo{"divx", mmioFOURCC('D', 'I', 'V', 'X'), "MPEG-4 Part 2 (DivX compatible)", {"mpeg4"}, "yuv420p", "",
              QualityScale::Quantiser, true, true, 1, 1, 8191},
    CodecInfo{"mjpg", mmioFOURCC('M', 'J', 'P', 'G'), "Motion JPEG", {"mjpeg"}, "yuvj420p", "",
              QualityScale::Quantiser, false, false, 1, 1, 65500},
    // Level 3 carries the set-up in extra data and allows slices. Its
    // slices need pictures at least 2 pixels wide.
    CodecInfo{"ffv1", mmioFOURCC('F', 'F', 'V', '1'), "FFV1 lossless", {"ffv1"}, "bgr0", "level=3",
              QualityScale::None, true, false, 1, 2, 65535},
    // Software encoders only: hardware ones are listed even where no device
    // exists to run them.
    CodecInfo{"h264", mmioFOURCC('H', '2', '6', '4'), "H.264 / AVC", {"libx264", "libopenh264"}, "yuv420p", "",
              QualityScale::RateFactor, true, true, 2, 1, 16384},
};

FOURCC upperCase(FOURCC code)
{
    FOURCC result = 0;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(code >> (8 * i));
        result |= static_cast<FOURCC>(std::toupper(c)) << (8 * i);
    }
    return result;
}

std::mutex chooserMutex;
SaveOptionsChooser installedChooser;

} // namespace

std::span<const CodecInfo> KnownCodecs() { return kCodecs; }

FrameSize EncodedFrameSize(const CodecInfo &codec, FrameSize frame)
{
    const auto roundUp = [&codec](int side) { return (side + codec.sizeMultiple - 1) / codec.sizeMultiple * codec.sizeMultiple; };
    return {std::max(roundUp(frame.width), codec.minWidth), roundUp(frame.height)};
}

std::string SizeRuleText(const CodecInfo &codec)
{
    const std::string name = codec.name;
    if (codec.sizeMultiple == 2)
        return name + " needs an even width and height";
    if (codec.sizeMultiple > 2)
        return name + " needs a width and height in multiples of " + std::to_string(codec.sizeMultiple);
    if (codec.minWidth > 1)
        return name + " needs a width of at least " + std::to_string(codec.minWidth);
    return {};
}

std::string FrameSizeProblem(const CodecInfo &codec, FrameSize frame)
{
    return codec.storesFramesUnchanged() ? std::string() : FrameEncoder::sizeProblem(codec, EncodedFrameSize(codec, frame));
}

bool IsCodecInstalled(const CodecInfo &codec)
{
    return codec.storesFramesUnchanged() || FrameEncoder::isAvailable(codec);
}

const CodecInfo *FindCodecByName(std::string_view name)
{
    const auto sameLetters = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    for (const CodecInfo &codec : kCodecs)
        if (std::ranges::equal(name, std::string_view(codec.name), sameLetters))
            return &codec;
    return nullptr;
}

const CodecInfo *FindCodecByHandler(FOURCC handler)
{
    for (const CodecInfo &codec : kCodecs)
        if (upperCase(handler) == codec.fourcc)
            return &codec;
    return nullptr;
}

void SetSaveOptionsChooser(SaveOptionsChooser chooser)
{
    const std::lock_guard lock(chooserMutex);
    installedChooser = std::move(chooser);
}

BOOL AVISaveOptions(HWND owner, UINT, int streamCount, PAVISTREAM *streams, AVICOMPRESSOPTIONS **options)
{
    if (streamCount != 1 || !streams || !options || !options[0])
        return 0;
    SaveOptionsChooser chooser;
    {
        const std::lock_guard lock(chooserMutex);
        chooser = installedChooser;
    }
    return !chooser || chooser(owner, streams[0], *options[0]) ? 1 : 0;
}

HRESULT AVISaveOptionsFree(int count, AVICOMPRESSOPTIONS **options)
{
    for (int i = 0; options && i < count; ++i) {
        if (!options[i])
            continue;
        std::free(options[i]->lpFormat);
        std::free(options[i]->lpParms);
        options[i]->lpFormat = nullptr;
        options[i]->cbFormat = 0;
        options[i]->lpParms = nullptr;
        options[i]->cbParms = 0;
    }
    return AVIERR_OK;
}
