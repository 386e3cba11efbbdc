// The codec table and the pluggable options chooser.
#include "Codecs.h"

#include "FrameEncoder.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace {

// The first entry is the uncompressed one, which IsCodecInstalled counts as always there. The
// codes are upper case, which is what FindCodecByHandler compares against.
constexpr std::array kCodecs = {
    CodecInfo{"dib", mmioFOURCC('D', 'I', 'B', ' '), "Full Frames (Uncompressed)", false, false, false},
    CodecInfo{"divx", mmioFOURCC('D', 'I', 'V', 'X'), "MPEG-4 Part 2 (DivX compatible)", true, true, true},
    CodecInfo{"mjpg", mmioFOURCC('M', 'J', 'P', 'G'), "Motion JPEG", true, false, false},
    CodecInfo{"ffv1", mmioFOURCC('F', 'F', 'V', '1'), "FFV1 lossless", false, true, false},
    CodecInfo{"h264", mmioFOURCC('H', '2', '6', '4'), "H.264 / AVC", true, true, true},
};

// Upper-cases each of the four bytes, so the handler 'divx' matches the table's 'DIVX'.
FOURCC upperCase(FOURCC code)
{
    FOURCC result = 0;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(code >> (8 * i));
        result |= static_cast<FOURCC>(std::toupper(c)) << (8 * i);
    }
    return result;
}

// Guards installedChooser. AVISaveOptions copies the chooser under the lock and calls it after
// releasing it, so the chooser may itself install another one without deadlock.
std::mutex chooserMutex;
SaveOptionsChooser installedChooser;

} // namespace

std::span<const CodecInfo> KnownCodecs() { return kCodecs; }

bool IsCodecInstalled(const CodecInfo &codec)
{
    return codec.fourcc == kCodecs[0].fourcc || FrameEncoder::isAvailable(codec);
}

const CodecInfo *FindCodecByName(std::string_view name)
{
    for (const CodecInfo &codec : kCodecs)
        if (name == codec.name)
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

// Only a single stream is supported. With no chooser installed, the options are accepted as they
// are. 0 means bad arguments or a chooser that refused.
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
    // The blocks are released with std::free, so they must come from malloc. Pointers and sizes
    // are cleared, so a second call frees nothing twice. Null entries are skipped.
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
