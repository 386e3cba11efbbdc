// SPDX-License-Identifier: MIT
// Rules of the frame list, the ordered list of picture file names that
// becomes the frames of a video.
#pragma once

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

// The part of a frame-list line after its last '/': frames are always looked
// up by bare name in the current directory.
QString frameFileName(const QString &line);

// The rows of the file list that ">" moves to the frame list, in the order
// they are appended: exactly the selected rows, top to bottom, except when the
// focused row is the lowest selected one (a block selected upwards from it, or
// downwards onto it), which gives them bottom to top, from the focused row.
QList<int> rowsToMove(QList<int> selectedRows, int focusedRow);

// Files dropped onto the frame list (or named on the command line), sorted
// into the lines they add (bare names, in drop order) and the paths left out:
// folders, and files that the bare name would not find in `folder`, where
// frames are looked up (a file elsewhere, or one that is gone).
struct DroppedFiles {
    QStringList lines;
    QStringList leftOut;
};
DroppedFiles sortDroppedFiles(const QStringList &paths, const QDir &folder);

// `bitreel FILE...` starts in the folder of the first file, so that the frame
// list can take the files there: makes that folder the current directory and
// gives the files as absolute paths, each as it was named from the folder
// that was current before. Nothing changes when no file is named; a folder
// that cannot be entered leaves the current directory as it was.
QStringList enterFolderOfFirstFile(const QStringList &files);
