// SPDX-License-Identifier: MIT
// The converter's one window: the user picks picture files into the frame
// list (or drops them onto it), types a frame rate and writes the frames into
// "qvd1.avi" (uncompressed) or "qvd.avi" (through a codec chosen in the
// compression options dialog). The conversion runs on a worker thread while
// the window keeps answering; Esc or closing the window cancels it.
//
// The controls, their places and settings, and which control event calls
// which handler are in Unit1.ui.
#pragma once

#include "BackgroundConversion.h"
#include "WindowServices.h"

#include <QMainWindow>

#include <memory>

class QLabel;
class QShortcut;

namespace Ui {
class TForm1;
}

class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr, WindowServices services = desktopWindowServices(),
                    ConversionRunner runner = RunConversion);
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
    void DirectoryListBox1Change(const QString &path);
    void FileListBox1DblClick();
    void FileListBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void Memo1MouseMove(Qt::KeyboardModifiers modifiers);
    void Memo1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void Memo1DragDrop(const QStringList &paths);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Output;
    struct RunReport;
    void convertFrameList(const Output &output);
    ConversionObserver observerFor(const Output &output);
    void conversionFinished(const Output &output, const ConversionResult &result);
    void showRunReport();
    void enableFrameListControls(bool enabled);
    bool readFramePeriod(int &milliseconds);
    QString resultLine() const;

    std::unique_ptr<Ui::TForm1> ui;
    WindowServices services;
    // A second panel of the status bar: the progress of a codec run, and
    // what the last run skipped, converted or padded, beside the status text.
    QLabel *runReportPanel;
    std::unique_ptr<RunReport> runReport; // of the run going or last ended
    QShortcut *cancelShortcut;
    bool closeWhenStopped = false;
    // Last, so that it goes first: a run still going is stopped while the
    // window is whole.
    std::unique_ptr<BackgroundConversion> conversion;
};
