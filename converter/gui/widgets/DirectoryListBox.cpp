// SPDX-License-Identifier: MIT
#include "DirectoryListBox.h"

#include "ItemHeightDelegate.h"
#include "NaturalSort.h"

#include <QDir>
#include <QStyle>

namespace {

// Each item's full path is kept under this role because the item text is only the indented folder
// name; the itemActivated handler reads the path back from here.
constexpr int pathRole = Qt::UserRole;
constexpr int indentPerLevel = 2; // spaces

QListWidgetItem *folderItem(const QIcon &icon, const QString &name, const QString &path, int level)
{
    // The indent is two spaces per level ahead of the name. For example, level 3 gives six spaces.
    // The root "/" is at level 0 and has no indent.
    auto *item = new QListWidgetItem(icon, QString(level * indentPerLevel, QLatin1Char(' ')) + name);
    item->setData(pathRole, path);
    return item;
}

} // namespace

DirectoryListBox::DirectoryListBox(QWidget *parent)
    : QListWidget(parent), directory_(QDir::currentPath()), itemHeightDelegate_(new ItemHeightDelegate(16, this))
{
    setItemDelegate(itemHeightDelegate_);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { openDirectory(item->data(pathRole).toString()); });
    list();
}

int DirectoryListBox::itemHeight() const
{
    return itemHeightDelegate_->height();
}

void DirectoryListBox::setItemHeight(int height)
{
    itemHeightDelegate_->setHeight(height);
    doItemsLayout();
}

bool DirectoryListBox::openDirectory(const QString &path)
{
    // If the folder cannot be entered, this returns before directory_, the list or the signal are
    // touched.
    if (!QDir::setCurrent(path))
        return false;
    // The path is read back from the process rather than copied from `path`, so a relative
    // argument such as ".." is stored as the absolute folder now current.
    directory_ = QDir::currentPath();
    list();
    // The signal is emitted after listing, so a listener already sees the new list.
    emit directoryOpened(directory_);
    return true;
}

void DirectoryListBox::list()
{
    clear();
    const QIcon openFolder = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedFolder = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The chain from the root down to the current folder, which is selected.
    const QStringList parts = directory_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Trace for "/usr/share/icons": parts are usr, share, icons. The items become "/" (level 0),
    // "usr" → /usr (1), "share" → /usr/share (2) and "icons" → /usr/share/icons (3).
    QString path = QStringLiteral("/");
    addItem(folderItem(openFolder, path, path, 0));
    for (int level = 0; level < parts.size(); ++level) {
        path = QDir(path).filePath(parts[level]);
        addItem(folderItem(openFolder, parts[level], path, level + 1));
    }
    // The last chain item is the current directory. At the root, with no parts, it is "/" itself.
    QListWidgetItem *current = item(count() - 1);
    setCurrentItem(current);

    // Dot entries are left out, and no order is asked for because sortNaturally orders the names
    // next. Children sit one level deeper than the current folder.
    QStringList children = QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    sortNaturally(children);
    for (const QString &child : children)
        addItem(folderItem(closedFolder, child, QDir(directory_).filePath(child), parts.size() + 1));
    // With a deep chain or many children, this keeps the selected current folder in view.
    scrollToItem(current);
}
