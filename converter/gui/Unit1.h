// SPDX-License-Identifier: MIT
// The converter's one window: the user picks BMP files into the frame list
// (or drops picture files of any supported format onto it), types a frame
// rate and writes the frames into "qvd1.avi" (uncompressed) or "qvd.avi"
// (through a codec chosen in the compression options dialog).
//
// The controls, their places and settings, and which control event calls
// which handler are in Unit1.ui.
#pragma once

#include "WindowServices.h"

#include <QMainWindow>

class QLabel;

#include <memory>

namespace Ui {
class TForm1;
}

class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr, WindowServices services = desktopWindowServices());
    ~TForm1() override;

    // Appends the files of `paths` that are in the current folder to the
    // frame list by name, in their order, as dropping them there does; the
    // others are left out and named in the status bar.
    void appendFrameFiles(const QStringList &paths);

private slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void CheckBox1Click();
    void FileListBox1DblClick();
    void FileListBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void Memo1MouseMove(Qt::KeyboardModifiers modifiers);
    void Memo1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void Memo1DragDrop(const QStringList &paths);

private:
    struct Output;
    struct RunReport;
    void convertFrameList(const Output &output);
    void reportRun(const RunReport &report);
    bool readFramePeriod(int &milliseconds);
    QString resultLine() const;

    std::unique_ptr<Ui::TForm1> ui;
    WindowServices services;
    // A second panel of the status bar: what the last run skipped, converted
    // or padded, beside the status text.
    QLabel *runReport;
};
