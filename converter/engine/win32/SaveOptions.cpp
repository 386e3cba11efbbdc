// SPDX-License-Identifier: MIT
#include "win32/SaveOptions.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

// AVISaveOptions may run on any thread while a scope installs a chooser.
std::mutex chooserMutex;
SaveOptionsChooser installedChooser;

SaveOptionsChooser exchangeChooser(SaveOptionsChooser chooser)
{
    const std::lock_guard lock(chooserMutex);
    return std::exchange(installedChooser, std::move(chooser));
}

} // namespace

ScopedSaveOptionsChooser::ScopedSaveOptionsChooser(SaveOptionsChooser chooser)
    : previous_(exchangeChooser(std::move(chooser)))
{
}

ScopedSaveOptionsChooser::~ScopedSaveOptionsChooser() { exchangeChooser(std::move(previous_)); }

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
