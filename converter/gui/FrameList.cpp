// SPDX-License-Identifier: MIT
#include "FrameList.h"

#include <QFileInfo>

#include <algorithm>

QString frameFileName(const QString &line)
{
    // lastIndexOf gives -1 when there is no '/', so mid(0) keeps the whole line. "pics/a.bmp"
    // gives "a.bmp", and "a.bmp" stays "a.bmp".
    return line.mid(line.lastIndexOf(QLatin1Char('/')) + 1);
}

QList<int> rowsToMove(QList<int> selectedRows, int focusedRow)
{
    std::sort(selectedRows.begin(), selectedRows.end());
    // Selected {5, 2, 3} with focus on 5 sorts to {2, 3, 5}. The last row is the focused one, so
    // the result is {5, 3, 2}. A single selected row is never reversed.
    if (selectedRows.size() > 1 && selectedRows.last() == focusedRow)
        std::reverse(selectedRows.begin(), selectedRows.end());
    return selectedRows;
}

DroppedFiles sortDroppedFiles(const QStringList &paths, const QDir &folder)
{
    DroppedFiles sorted;
    for (const QString &path : paths) {
        const QFileInfo dropped(path);
        const QFileInfo byName(folder, dropped.fileName());
        // Comparing canonical paths also accepts a file named by another path to the same place,
        // as long as both name an existing file.
        const bool found = dropped.isFile() && byName.isFile() &&
                           dropped.canonicalFilePath() == byName.canonicalFilePath();
        if (found)
            sorted.lines.append(dropped.fileName());
        else
            sorted.leftOut.append(path);
    }
    return sorted;
}

QStringList enterFolderOfFirstFile(const QStringList &files)
{
    QStringList absolute;
    for (const QString &file : files)
        absolute.append(QFileInfo(file).absoluteFilePath());
    if (!absolute.isEmpty())
        QDir::setCurrent(QFileInfo(absolute.first()).absolutePath());
    return absolute;
}
