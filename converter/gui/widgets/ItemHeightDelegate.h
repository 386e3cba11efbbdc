// SPDX-License-Identifier: MIT
// Gives every row of a list view the same fixed height, as the list boxes of
// the window are laid out in whole rows of a set pixel height.
#pragma once

#include <QStyledItemDelegate>

class ItemHeightDelegate : public QStyledItemDelegate
{
public:
    explicit ItemHeightDelegate(int height, QObject *parent = nullptr) : QStyledItemDelegate(parent), height_(height) {}

    int height() const { return height_; }
    void setHeight(int height) { height_ = height; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height_);
        return size;
    }

private:
    int height_;
};
