// SPDX-License-Identifier: MIT
// What every window test starts from: a fresh temporary folder as the current
// directory with three BMP frames (f1.bmp, f2.bmp, f10.bmp), and the window
// made there with recorders in place of the desktop's message boxes, opener
// and compression dialog. Test classes derive from it and reach the controls
// by their names, as a user finds them by their places.
#pragma once

#include "BackgroundConversion.h"
#include "Unit1.h"
#include "widgets/FileListBox.h"
#include "widgets/MemoBox.h"

#include <QListWidget>
#include <QObject>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

class QMimeData;
class QThread;

// What the window asked of the desktop.
struct Recorded {
    QStringList messages;
    QStringList details; // behind each message's details button
    QStringList errors;
    QStringList opened;
};

class WindowFixture : public QObject
{
    Q_OBJECT

protected:
    template <typename Control>
    Control *control(const char *name) const
    {
        auto *found = form->findChild<Control *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    FileListBox *fileList() const { return control<FileListBox>("FileListBox1"); }
    MemoBox *memo() const { return control<MemoBox>("Memo1"); }
    QPushButton *button(const char *name) const { return control<QPushButton>(name); }
    QString statusText() const;
    // The status bar's second panel.
    QString runReport() const;
    QStringList fileListNames() const;
    void clickFile(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Makes the window anew in the current directory, with `runner` doing its
    // conversions.
    void createForm();
    // Presses a convert button and waits until the run it started has ended
    // (at once when it started none).
    void convert(const char *buttonName);

    std::unique_ptr<QTemporaryDir> folder;
    QString startDirectory;
    Recorded recorded;
    bool opens = true; // whether the desktop has a program for the result
    ConversionRunner runner = RunConversion;
    std::unique_ptr<TForm1> form;
    // What the stand-in compression dialog saw and answers.
    bool chooserAccepts = true;
    const CodecInfo *chooserPicks = nullptr; // the codec it changes to; none keeps the preselected one
    int chooserCalls = 0;
    const CodecInfo *chooserPreselected = nullptr;
    QThread *chooserThread = nullptr;

private slots:
    void init();
    void cleanup();
};

void writeBmp(const QString &path, QSize size, QColor colour);

// A drag that enters `target` and is dropped on it, as a file manager's or
// another editor's drag arrives; gives whether the drop was taken.
bool dragAndDrop(QWidget *target, const QMimeData &data);

// The events a real double click makes: QTest's own sends the double click
// alone, which list views do not take as one.
void doubleClick(QListWidget *list, QListWidgetItem *item);
