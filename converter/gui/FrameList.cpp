#include "FrameList.h"

#include <algorithm>

QString frameFileName(const QString &line)
{
    return line.mid(line.lastIndexOf(QLatin1Char('/')) + 1);
}

QList<int> rowsToMove(QList<int> selectedRows, int focusedRow)
{
    std::sort(selectedRows.begin(), selectedRows.end());
    if (selectedRows.size() > 1 && selectedRows.last() == focusedRow)
        std::reverse(selectedRows.begin(), selectedRows.end());
    return selectedRows;
}
