// SPDX-License-Identifier: MIT
// What the window asks of the desktop: message boxes, the application's
// display of an error, and opening a file in the program the desktop
// associates with it. Tests put recorders in their place, so that nothing
// waits on a modal box or starts a player.
#pragma once

#include "CompressionSettings.h"

#include <QString>

#include <functional>

struct WindowServices {
    // A message box with an OK button; `details` (the system's own words,
    // often empty) sit behind the box's button for details.
    std::function<void(const QString &text, const QString &details)> showMessage;
    // An error that ended what the user asked for, shown the way the
    // application shows any error that reaches it.
    std::function<void(const QString &message)> showError;
    // Opens `fileName` (relative to the current directory) with its program;
    // false when there is none or it could not be started.
    std::function<bool(const QString &fileName)> openDocument;
    // The compression options dialog, for the codec conversion: changes the
    // settings, or gives false when the user cancels.
    OptionsChooser chooseCompression;
};

// The real ones: modal message boxes over the active window, the
// desktop's opener (xdg-open on Linux) and the compression dialog.
WindowServices desktopWindowServices();

// The application's error display: a modal box with a stop icon whose text is
// the message, with a full stop added after most last characters (see
// applicationErrorText).
void showApplicationError(const QString &message);

// The text that display shows for `message`.
QString applicationErrorText(const QString &message);
