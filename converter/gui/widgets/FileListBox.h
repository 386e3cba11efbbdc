// SPDX-License-Identifier: MIT
// The list of picture files the user picks frames from: the names matching a
// mask in one folder, that folder being the current directory when the list
// is made. Reading the list again makes its folder the current directory
// again, so that relative frame names resolve there.
#pragma once

#include <QListWidget>

class ItemHeightDelegate;

class FileListBox : public QListWidget
{
    Q_OBJECT
    Q_PROPERTY(QString mask READ mask WRITE setMask)
    Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

public:
    explicit FileListBox(QWidget *parent = nullptr);

    QString directory() const { return directory_; }

    QString mask() const { return mask_; }
    void setMask(const QString &mask);

    int itemHeight() const;
    void setItemHeight(int height);

    // Lists the folder again: every matching file, none selected, sorted
    // case-insensitively with numbers in numeric order ("f9" before "f10").
    void reread();

    // The full path of the focused item when it is selected, else empty.
    QString fileName() const;

signals:
    // After the list has handled the press (so the selection is up to date).
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // A double click anywhere on the list, on an item or not.
    void mouseDoubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString directory_;
    QString mask_ = QStringLiteral("*");
    ItemHeightDelegate *itemHeightDelegate_;
};
