// SPDX-License-Identifier: MIT
// The list of picture files the user picks frames from: the names matching
// its name filters in one folder, at first the current directory when the
// list is made. Reading the list, or moving it to another folder, makes its
// folder the current directory, so that relative frame names resolve where
// the user picked them.
#pragma once

#include <QListWidget>

class ItemHeightDelegate;

class FileListBox : public QListWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters)
    Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

public:
    explicit FileListBox(QWidget *parent = nullptr);

    QString directory() const { return directory_; }
    // Lists `path` from now on (read at once).
    void setDirectory(const QString &path);

    // Wildcard patterns such as "*.bmp"; a file matching any one is listed.
    QStringList nameFilters() const { return nameFilters_; }
    void setNameFilters(const QStringList &filters);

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
    QStringList nameFilters_{QStringLiteral("*")};
    ItemHeightDelegate *itemHeightDelegate_;
};
