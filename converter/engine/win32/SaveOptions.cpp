// SPDX-License-Identifier: MIT
#include "win32/SaveOptions.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

// AVISaveOptions may run on any thread while a scope installs a chooser.
std::mutex chooserMutex;
// Empty until a scope installs a chooser; read and written only under chooserMutex.
SaveOptionsChooser installedChooser;

// Swaps under the lock and gives back the old chooser, so the constructor saves it and the
// destructor restores it with the same call.
SaveOptionsChooser exchangeChooser(SaveOptionsChooser chooser)
{
    const std::lock_guard lock(chooserMutex);
    return std::exchange(installedChooser, std::move(chooser));
}

} // namespace

// settings.codec is dereferenced, so it must be set; the key-frame and data-rate flags are raised
// only for settings that are present, and a missing quality becomes ICQUALITY_DEFAULT.
AVICOMPRESSOPTIONS AviCompressOptionsOf(const CompressionSettings &settings)
{
    AVICOMPRESSOPTIONS options{};
    options.fccType = mmioFOURCC('v', 'i', 'd', 's');
    options.fccHandler = settings.codec->fourcc;
    options.dwFlags = AVICOMPRESSF_VALID;
    options.dwQuality = settings.quality.value_or(ICQUALITY_DEFAULT);
    if (settings.keyFrameEvery) {
        options.dwFlags |= AVICOMPRESSF_KEYFRAMES;
        options.dwKeyFrameEvery = *settings.keyFrameEvery;
    }
    if (settings.bytesPerSecond) {
        options.dwFlags |= AVICOMPRESSF_DATARATE;
        options.dwBytesPerSecond = *settings.bytesPerSecond;
    }
    return options;
}

// Reads back what AviCompressOptionsOf writes: a quality above ICQUALITY_HIGH (ICQUALITY_DEFAULT
// included) stays unset, so a record made from settings without a quality gives settings without
// one, and zero intervals or rates are dropped.
std::optional<CompressionSettings> CompressionSettingsOf(const AVICOMPRESSOPTIONS &options)
{
    const CodecInfo *codec = FindCodecByHandler(options.fccHandler);
    if (!codec)
        return std::nullopt;
    CompressionSettings settings{codec};
    if (!(options.dwFlags & AVICOMPRESSF_VALID))
        return settings;
    if (options.dwQuality <= ICQUALITY_HIGH)
        settings.quality = options.dwQuality;
    if ((options.dwFlags & AVICOMPRESSF_KEYFRAMES) && options.dwKeyFrameEvery > 0)
        settings.keyFrameEvery = options.dwKeyFrameEvery;
    if ((options.dwFlags & AVICOMPRESSF_DATARATE) && options.dwBytesPerSecond > 0)
        settings.bytesPerSecond = options.dwBytesPerSecond;
    return settings;
}

ScopedSaveOptionsChooser::ScopedSaveOptionsChooser(SaveOptionsChooser chooser)
    : previous_(exchangeChooser(std::move(chooser)))
{
}

ScopedSaveOptionsChooser::~ScopedSaveOptionsChooser() { exchangeChooser(std::move(previous_)); }

BOOL AVISaveOptions(HWND owner, UINT, int streamCount, PAVISTREAM *streams, AVICOMPRESSOPTIONS **options)
{
    if (streamCount != 1 || !streams || !options || !options[0])
        return 0;
    // Copied under the lock and called outside it, so a chooser that shows a dialog holds no lock
    // and a scope ending meanwhile does not change this call.
    SaveOptionsChooser chooser;
    {
        const std::lock_guard lock(chooserMutex);
        chooser = installedChooser;
    }
    // Without an installed chooser the record is accepted as it stands.
    return !chooser || chooser(owner, streams[0], *options[0]) ? 1 : 0;
}

HRESULT AVISaveOptionsFree(int count, AVICOMPRESSOPTIONS **options)
{
    // A null array or null entries are skipped; clearing the fields after freeing makes a second
    // call on the same records free only null pointers.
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
