// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QThread>

namespace {

// Long enough for the longest run a test makes under a sanitizer.
constexpr int runTimeoutMs = 120000;

} // namespace

QString WindowFixture::statusText() const
{
    return control<QStatusBar>("StatusBar1")->currentMessage();
}

QString WindowFixture::runReport() const
{
    return control<QLabel>("StatusBar1Report")->text();
}

QStringList WindowFixture::fileListNames() const
{
    QStringList names;
    for (int row = 0; row < fileList()->count(); ++row)
        names.append(fileList()->item(row)->text());
    return names;
}

void WindowFixture::clickFile(int row, Qt::KeyboardModifiers modifiers)
{
    FileListBox *files = fileList();
    // Clicks the centre of the row's rectangle on the viewport, which is where list views take
    // mouse input; Ctrl or Shift in `modifiers` let a test extend a selection as a user would.
    QTest::mouseClick(files->viewport(), Qt::LeftButton, modifiers, files->visualItemRect(files->item(row)).center());
}

void WindowFixture::createForm()
{
    // Every service records instead of showing anything: openDocument answers `opens`, and the
    // chooser notes its call count, the codec it was handed and its thread, then swaps in
    // chooserPicks's settings when one is set and answers chooserAccepts.
    WindowServices services{
        [this](const QString &text, const QString &details) {
            recorded.messages.append(text);
            recorded.details.append(details);
        },
        [this](const QString &text) { recorded.errors.append(text); },
        [this](const QString &name) {
            recorded.opened.append(name);
            return opens;
        },
        [this](CompressionSettings &settings) {
            ++chooserCalls;
            chooserPreselected = settings.codec;
            chooserThread = QThread::currentThread();
            if (chooserPicks)
                settings = CompressionSettings{chooserPicks};
            return chooserAccepts;
        },
    };
    // The old window is destroyed before the new one is made, so two never exist at once.
    form.reset();
    form = std::make_unique<TForm1>(nullptr, services, runner);
    form->show();
    // Waits until the window is on screen, so that later clicks and key presses reach it.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void WindowFixture::convert(const char *buttonName)
{
    QTest::mouseClick(button(buttonName), Qt::LeftButton);
    // Both convert buttons are disabled exactly while a run lasts.
    QTRY_VERIFY_WITH_TIMEOUT(button("Button1")->isEnabled(), runTimeoutMs);
}

void WindowFixture::init()
{
    // Runs before each test: remembers the directory to return to, then makes a fresh temporary
    // folder current, so frames and outputs never leak between tests.
    startDirectory = QDir::currentPath();
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    QVERIFY(QDir::setCurrent(folder->path()));
    writeBmp("f1.bmp", {32, 24}, Qt::red);
    writeBmp("f2.bmp", {32, 24}, Qt::green);
    writeBmp("f10.bmp", {32, 24}, Qt::blue);
    recorded = {};
    opens = true;
    runner = RunConversion;
    chooserAccepts = true;
    chooserPicks = nullptr;
    chooserCalls = 0;
    chooserPreselected = nullptr;
    chooserThread = nullptr;
    createForm();
}

void WindowFixture::cleanup()
{
    // The window goes first, then the old directory is made current again, and only then is the
    // temporary folder deleted.
    form.reset();
    QDir::setCurrent(startDirectory);
    folder.reset();
}

void writeBmp(const QString &path, QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(colour);
    // A picture that fails to save fails the calling test.
    QVERIFY(picture.save(path, "BMP"));
}

bool dragAndDrop(QWidget *target, const QMimeData &data)
{
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    // Acceptance of the enter event is not checked; the move event decides whether a drop is sent
    // at all.
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

void doubleClick(QListWidget *list, QListWidgetItem *item)
{
    const QPoint centre = list->visualItemRect(item).center();
    // A click, then press, double click and release at the same point: the full sequence a real
    // double click produces.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre);
}
