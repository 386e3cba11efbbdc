// SPDX-License-Identifier: MIT
// The folder list: the chain of folders from the root down to the current
// directory, then the folders inside it. Opening one (double click or Enter)
// makes it the process's current directory, lists it and tells whoever
// listens (directoryOpened), so that a file list can follow.
#pragma once

#include <QListWidget>

class ItemHeightDelegate;

class DirectoryListBox : public QListWidget
{
    Q_OBJECT
    Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

public:
    explicit DirectoryListBox(QWidget *parent = nullptr);

    QString directory() const { return directory_; }

    int itemHeight() const;
    void setItemHeight(int height);

    // Changes the current directory to `path` and lists it. A folder that
    // cannot be entered leaves everything as it was; gives whether it worked.
    bool openDirectory(const QString &path);

signals:
    // A folder was opened; `path` is now the current directory.
    void directoryOpened(const QString &path);

private:
    void list();

    QString directory_;
    ItemHeightDelegate *itemHeightDelegate_;
};
