// SPDX-License-Identifier: MIT
// A multi-line text box read and written as a list of lines, which reports
// mouse presses and moves over its text area (moves with no button held too),
// and files dropped onto it from a file manager. Text dragged within or into
// the box is edited in as usual.
#pragma once

#include <QPlainTextEdit>

class MemoBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MemoBox(QWidget *parent = nullptr);

    // The lines top to bottom. An empty box has none, and a line break at the
    // very end does not start another line.
    QStringList lines() const;
    // Appends lines after the existing ones.
    void addLines(const QStringList &lines);

signals:
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void mouseMoved(Qt::KeyboardModifiers modifiers);
    // Local files dropped onto the box, in the order of the drop.
    void filesDropped(const QStringList &paths);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
