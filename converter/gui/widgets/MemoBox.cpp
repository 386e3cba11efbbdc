// SPDX-License-Identifier: MIT
#include "MemoBox.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

// The local files a drag carries (a file manager's drag), in its order; none
// for text and for links to anything but local files.
QStringList localFiles(const QMimeData *data)
{
    QStringList paths;
    // Null data and drags carrying no URLs give an empty list. Non-local URLs are skipped in the
    // loop.
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

} // namespace

MemoBox::MemoBox(QWidget *parent) : QPlainTextEdit(parent)
{
    // Tracking on the viewport delivers moves with no button held, so mouseMoved fires on plain
    // hovering too.
    viewport()->setMouseTracking(true);
}

QStringList MemoBox::lines() const
{
    QString text = toPlainText();
    if (text.isEmpty())
        return {};
    // For example, "a\nb\n" becomes "a\nb" and gives [a, b]. A box holding only "\n" gives one
    // empty line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

void MemoBox::addLines(const QStringList &lines)
{
    // The whole text is rebuilt, so a trailing line break is dropped. setPlainText also clears the
    // undo history. The cursor then moves to the end.
    setPlainText((this->lines() + lines).join(QLatin1Char('\n')));
    moveCursor(QTextCursor::End);
}

void MemoBox::mousePressEvent(QMouseEvent *event)
{
    QPlainTextEdit::mousePressEvent(event);
    emit mousePressed(event->button(), event->modifiers());
}

void MemoBox::mouseMoveEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    emit mouseMoved(event->modifiers());
}

void MemoBox::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags carrying local files are accepted here so the base class never handles them. All other
    // drags go to the base class for normal text editing.
    if (localFiles(event->mimeData()).isEmpty())
        QPlainTextEdit::dragEnterEvent(event);
    else
        event->acceptProposedAction();
}

void MemoBox::dragMoveEvent(QDragMoveEvent *event)
{
    // Moves must be accepted as well, or the drop would be refused while the pointer moves over
    // the box.
    if (localFiles(event->mimeData()).isEmpty())
        QPlainTextEdit::dragMoveEvent(event);
    else
        event->acceptProposedAction();
}

void MemoBox::dropEvent(QDropEvent *event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    // Dropped files are reported by the signal only; nothing is inserted into the text.
    event->acceptProposedAction();
    emit filesDropped(paths);
}
