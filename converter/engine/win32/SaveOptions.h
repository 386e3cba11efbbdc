// SPDX-License-Identifier: MIT
// AVISaveOptions and the chooser behind it: whatever fills a compression
// options record for the user (the window's dialog; nothing, on the command
// line). The chooser is one for the whole process and is installed for a
// scope (ScopedSaveOptionsChooser), so no test or window can leave one behind.
#pragma once

#include "CompressionSettings.h"
#include "win32/AviFile.h"
#include "win32/WinTypes.h"

#include <functional>
#include <optional>

// The record for `settings`: its codec's handler, and the settings given,
// flagged as valid.
AVICOMPRESSOPTIONS AviCompressOptionsOf(const CompressionSettings &settings);

// The settings a record holds; none when its handler names no known codec.
// Without AVICOMPRESSF_VALID every setting is the codec's default.
std::optional<CompressionSettings> CompressionSettingsOf(const AVICOMPRESSOPTIONS &options);

// Shows whatever it likes (a dialog, or nothing) and fills `options`, whose
// fccHandler holds the codec to preselect. Gives false when the user
// cancelled. The codec reads dwQuality, dwKeyFrameEvery (with
// AVICOMPRESSF_KEYFRAMES) and dwBytesPerSecond (with AVICOMPRESSF_DATARATE)
// only when dwFlags has AVICOMPRESSF_VALID; without it the codec's own
// defaults apply, so a chooser that fills them sets it.
using SaveOptionsChooser = std::function<bool(HWND owner, PAVISTREAM stream, AVICOMPRESSOPTIONS &options)>;

// Makes `chooser` the one AVISaveOptions calls until destroyed, then puts
// back the one before. Installers nest; each must end on the thread and in
// the reverse order of its start, as scopes do.
class ScopedSaveOptionsChooser {
public:
    explicit ScopedSaveOptionsChooser(SaveOptionsChooser chooser);
    ~ScopedSaveOptionsChooser();
    ScopedSaveOptionsChooser(const ScopedSaveOptionsChooser &) = delete;
    ScopedSaveOptionsChooser &operator=(const ScopedSaveOptionsChooser &) = delete;

private:
    SaveOptionsChooser previous_;
};

// Lets the installed chooser fill options[0] for streams[0]; without one the
// record is accepted as it is. `flags` are ignored; `streamCount` must be 1.
// Gives false when cancelled (or on bad arguments), true else.
BOOL AVISaveOptions(HWND owner, UINT flags, int streamCount, PAVISTREAM *streams, AVICOMPRESSOPTIONS **options);

// Frees what a chooser allocated in the records (lpFormat and lpParms, which a
// chooser allocates with std::malloc) and clears those fields. Always gives 0.
HRESULT AVISaveOptionsFree(int count, AVICOMPRESSOPTIONS **options);
