// SPDX-License-Identifier: MIT
// A conversion while it runs: the window keeps answering, what would change
// the frame list or start another run is disabled, the codec run counts its
// frames beside the status text, and Esc or closing the window cancels it,
// leaving the old video exactly as it was and no part file behind.
#include "WindowFixture.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/Gauge.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <condition_variable>
#include <mutex>

namespace {

// The real conversion, held after its first frame until the test lets it go
// on or the run is asked to stop: a slow encoder whose slowness the test
// decides, so that nothing depends on timing.
class HeldAfterFirstFrame
{
public:
    ConversionRunner runner()
    {
        return [this](const ConversionRequest &request, const ConversionObserver &observer) {
            ConversionObserver held = observer;
            held.progress = [this, &request, progress = observer.progress](std::size_t done, std::size_t total) {
                if (progress)
                    progress(done, total);
                framesDone = done;
                std::unique_lock lock(mutex);
                released.wait(lock, request.stop, [this] { return goesOn; });
            };
            return RunConversion(request, held);
        };
    }

    void release()
    {
        std::lock_guard lock(mutex);
        goesOn = true;
        released.notify_all();
    }

    std::atomic<std::size_t> framesDone = 0;

private:
    std::mutex mutex;
    std::condition_variable_any released;
    bool goesOn = false;
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList folderEntries()
{
    return QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class WindowRunningTest : public WindowFixture
{
    Q_OBJECT

private:
    // Starts a run with `buttonName` over f1, f2 and f10, and waits until the
    // first frame is done and the run is held.
    void startHeldRun(const char *buttonName);
    QStringList disabledControls() const;

    std::unique_ptr<HeldAfterFirstFrame> held;

private slots:
    void windowAnswersWhileARunIsHeld();
    void codecRunCountsFramesBesideTheStatus();
    void cancelKeepsTheOldVideo_data();
    void cancelKeepsTheOldVideo();
    void windowGoneBeforeTheCodecIsChosenWritesNothing();
};

void WindowRunningTest::startHeldRun(const char *buttonName)
{
    form.reset(); // its runner may use the last held run
    held = std::make_unique<HeldAfterFirstFrame>();
    runner = held->runner();
    createForm();
    memo()->setPlainText("f1.bmp\nf2.bmp\nf10.bmp");
    QTest::mouseClick(button(buttonName), Qt::LeftButton);
    QTRY_COMPARE(held->framesDone.load(), std::size_t{1});
}

QStringList WindowRunningTest::disabledControls() const
{
    QStringList names;
    for (QWidget *widget : form->findChildren<QWidget *>(QRegularExpression("^[A-Za-z]+[0-9]$")))
        if (!widget->isEnabled())
            names.append(widget->objectName());
    names.sort();
    return names;
}

// While the run is held, the window takes typing, shows the first frame's
// progress and ignores a click on "Reset", which would have emptied the frame
// list and, once the run ended, wiped the result line.
void WindowRunningTest::windowAnswersWhileARunIsHeld()
{
    startHeldRun("Button1");
    QTRY_COMPARE(control<Gauge>("CGauge1")->progress(), 100); // (1 + 2) * 100 / 3
    QCOMPARE(disabledControls(), QStringList({"Button1", "Button2", "Button3", "Button4", "CheckBox1",
                                              "DirectoryListBox1", "FileListBox1", "Memo1"}));
    auto *rate = control<QLineEdit>("Edit1");
    rate->clear();
    QTest::keyClicks(rate, "25");
    QCOMPARE(rate->text(), QStringLiteral("25"));

    QTest::mouseClick(button("Button3"), Qt::LeftButton);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(memo()->lines(), QStringList({"f1.bmp", "f2.bmp", "f10.bmp"}));
    QCOMPARE(fileList()->count(), 3);

    held->release();
    QTRY_COMPARE(statusText(), QStringLiteral("完成！"));
    QCOMPARE(memo()->lines(), QStringList{"qvd1.avi"});
    QCOMPARE(disabledControls(), QStringList());
}

// The codec run leaves the gauge alone and counts its frames in the status
// bar's second panel; the compression dialog is asked on the window's thread.
void WindowRunningTest::codecRunCountsFramesBesideTheStatus()
{
    chooserPicks = FindCodecByName("dib"); // always there, whatever FFmpeg has
    startHeldRun("Button2");
    QTRY_COMPARE(runReport(), QStringLiteral("已处理1/3张"));
    QCOMPARE(control<Gauge>("CGauge1")->progress(), 0);
    QCOMPARE(chooserCalls, 1);
    QCOMPARE(chooserThread, QApplication::instance()->thread());

    held->release();
    QTRY_COMPARE(statusText(), QStringLiteral("完成！"));
    QCOMPARE(runReport(), QString());
    QCOMPARE(memo()->lines(), QStringList{"qvd.avi"});
}

void WindowRunningTest::cancelKeepsTheOldVideo_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("output");
    QTest::newRow("Esc, plain") << "Esc" << "Button1" << "qvd1.avi";
    QTest::newRow("Esc, codec") << "Esc" << "Button2" << "qvd.avi";
    QTest::newRow("closing the window") << "close" << "Button1" << "qvd1.avi";
}

void WindowRunningTest::cancelKeepsTheOldVideo()
{
    QFETCH(QString, how);
    QFETCH(QString, buttonName);
    QFETCH(QString, output);
    chooserPicks = FindCodecByName("dib");
    const QByteArray oldVideo = "an older video, kept byte for byte";
    {
        QFile old(output);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(oldVideo);
    }
    const QStringList before = folderEntries();

    startHeldRun(qPrintable(buttonName));
    if (how == "Esc") {
        // From the one field left to type in, which must not keep Esc to itself.
        auto *rate = control<QLineEdit>("Edit1");
        rate->setFocus();
        QTest::keyClick(rate, Qt::Key_Escape);
    } else {
        QVERIFY(!form->close()); // not yet: the run ends first
    }
    QTRY_COMPARE(statusText(), QStringLiteral("已取消"));
    QCOMPARE(held->framesDone.load(), std::size_t{1});
    QCOMPARE(contents(output), oldVideo);
    QCOMPARE(folderEntries(), before);
    QCOMPARE(memo()->lines(), QStringList({"f1.bmp", "f2.bmp", "f10.bmp"}));
    QCOMPARE(form->isVisible(), how != "close");
    QCOMPARE(disabledControls(), QStringList());
}

// The window can go while the run waits for the compression dialog's answer
// (a question posted to it that it will never see): the run stops instead
// of waiting for ever, and writes nothing.
void WindowRunningTest::windowGoneBeforeTheCodecIsChosenWritesNothing()
{
    std::atomic<bool> asking = false;
    runner = [&asking](const ConversionRequest &request, const ConversionObserver &observer) {
        ConversionRequest watched = request;
        watched.policy.chooser = [&asking, chooser = request.policy.chooser](CompressionSettings &settings) {
            asking = true;
            return chooser(settings);
        };
        return RunConversion(watched, observer);
    };
    createForm();
    memo()->setPlainText("f1.bmp\nf2.bmp");
    const QStringList before = folderEntries();
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    // Without handling events, so that the question stays unanswered.
    for (int waited = 0; !asking && waited < 60000; ++waited)
        QThread::msleep(1);
    QVERIFY(asking);
    form.reset();
    QCOMPARE(chooserCalls, 0);
    QCOMPARE(folderEntries(), before);
    QVERIFY(!QFile::exists("qvd.avi"));
}

QTEST_MAIN(WindowRunningTest)
#include "window_running_test.moc"
