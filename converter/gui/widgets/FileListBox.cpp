// SPDX-License-Identifier: MIT
#include "FileListBox.h"

#include "ItemHeightDelegate.h"
#include "NaturalSort.h"

#include <QDir>
#include <QMouseEvent>

// File rows start 13 pixels high, while folder rows start at 16.
FileListBox::FileListBox(QWidget *parent)
    : QListWidget(parent), directory_(QDir::currentPath()), itemHeightDelegate_(new ItemHeightDelegate(13, this))
{
    setItemDelegate(itemHeightDelegate_);
    setUniformItemSizes(true);
    reread();
}

void FileListBox::setDirectory(const QString &path)
{
    directory_ = path;
    reread();
}

void FileListBox::setNameFilters(const QStringList &filters)
{
    nameFilters_ = filters;
    reread();
}

int FileListBox::itemHeight() const
{
    return itemHeightDelegate_->height();
}

void FileListBox::setItemHeight(int height)
{
    itemHeightDelegate_->setHeight(height);
    doItemsLayout();
}

void FileListBox::reread()
{
    QDir::setCurrent(directory_);
    // QDir matches name filters case-insensitively unless told otherwise,
    // so "*.bmp" also lists "A.BMP".
    QStringList names = QDir(directory_).entryList(nameFilters_, QDir::Files, QDir::NoSort);
    sortNaturally(names);
    // The list is cleared only after reading, and clearing also drops any selection, so the new
    // list starts with none selected.
    clear();
    addItems(names);
}

QString FileListBox::fileName() const
{
    const QListWidgetItem *focused = currentItem();
    // An item can have focus without being selected, for example after a Ctrl+click deselects it.
    // That case gives an empty string, as does an empty list.
    if (!focused || !focused->isSelected())
        return {};
    // Item text is the bare file name; joining it with directory_ gives the full path.
    return QDir(directory_).filePath(focused->text());
}

void FileListBox::mousePressEvent(QMouseEvent *event)
{
    // The base handler runs first, so current item and selection are updated before listeners hear
    // of the press.
    QListWidget::mousePressEvent(event);
    emit mousePressed(event->button(), event->modifiers());
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidget::mouseDoubleClickEvent(event);
    emit mouseDoubleClicked();
}
