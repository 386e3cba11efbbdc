// SPDX-License-Identifier: MIT
// What the window tells the user: refusals before a run, the result line's
// status text and opening, the run report beside the status text, and the
// gauge's steps.
#include "WindowFixture.h"
#include "widgets/Gauge.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

// Each slot starts a run or moves the mouse over the frame list and checks what the window records
// as messages, errors, status text, opened files and gauge values.
class WindowMessagesTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void emptyFrameListIsRefused_data();
    void emptyFrameListIsRefused();
    void badFrameRateIsRefusedBeforeWriting_data();
    void badFrameRateIsRefusedBeforeWriting();
    void resultLineShowsStatusAndOpensOnAnyButton_data();
    void resultLineShowsStatusAndOpensOnAnyButton();
    void resultWithoutAProgramIsSaid();
    void skippedAndConvertedFramesAreReportedOnce();
    void gaugeRunsAheadAndClamps_data();
    void gaugeRunsAheadAndClamps();
};

void WindowMessagesTest::emptyFrameListIsRefused_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("message");
    // Each conversion button has its own refusal text, so both are checked.
    QTest::newRow("plain") << "Button1" << QStringLiteral("没有要转换的图片文件。。。");
    QTest::newRow("compressed") << "Button2" << QStringLiteral("没有要转换的文件。。。。");
}

void WindowMessagesTest::emptyFrameListIsRefused()
{
    QFETCH(QString, buttonName);
    QFETCH(QString, message);
    // With an empty frame list there is exactly one message, no status text and neither output
    // file.
    convert(buttonName.toLatin1().constData());
    QCOMPARE(recorded.messages, QStringList{message});
    QCOMPARE(statusText(), QString());
    QVERIFY(!QFile::exists("qvd1.avi") && !QFile::exists("qvd.avi"));
}

void WindowMessagesTest::badFrameRateIsRefusedBeforeWriting_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("error");   // through the application's error display
    QTest::addColumn<QString>("message"); // in a message box

    // The text shown when a rate parses but lies outside the accepted range.
    const QString range = QStringLiteral("每秒张数必须在1到1000之间。");
    // Text that is not a whole number in 32 bits is reported as an error; zero is reported as
    // division by zero; -5 and 1001 parse but fall outside the range and get the range message.
    QTest::newRow("letters") << "abc" << "'abc' is not a valid integer value" << "";
    QTest::newRow("empty") << "" << "'' is not a valid integer value" << "";
    QTest::newRow("fraction") << "2.5" << "'2.5' is not a valid integer value" << "";
    QTest::newRow("trailing space") << "5 " << "'5 ' is not a valid integer value" << "";
    QTest::newRow("beyond 32 bits") << "4294967297" << "'4294967297' is not a valid integer value" << "";
    QTest::newRow("zero") << "0" << "Division by zero" << "";
    QTest::newRow("negative") << "-5" << "" << range;
    QTest::newRow("above 1000") << "1001" << "" << range;
}

void WindowMessagesTest::badFrameRateIsRefusedBeforeWriting()
{
    QFETCH(QString, rate);
    QFETCH(QString, error);
    QFETCH(QString, message);

    for (const char *buttonName : {"Button1", "Button2"}) {
        // Recordings are cleared for each button, so that each run is judged on its own.
        recorded = {};
        memo()->setPlainText("f1.bmp");
        control<QLineEdit>("Edit1")->setText(rate);
        convert(buttonName);
        QCOMPARE(recorded.errors, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(recorded.messages, message.isEmpty() ? QStringList() : QStringList{message});
        // The frame list stays as it was and no output is written: the rate is checked before any
        // work.
        QCOMPARE(memo()->lines(), QStringList{"f1.bmp"});
        QVERIFY(!QFile::exists("qvd1.avi") && !QFile::exists("qvd.avi"));
        // The compression dialog is never asked, so for Button2 the rate is refused before a codec
        // is chosen.
        QCOMPARE(chooserCalls, 0);
    }
}

void WindowMessagesTest::resultLineShowsStatusAndOpensOnAnyButton_data()
{
    QTest::addColumn<QString>("frameList");
    QTest::addColumn<QString>("opened");

    // A result line is the first line, spelled exactly qvd1.avi or qvd.avi; lines after it do not
    // matter.
    QTest::newRow("plain result") << "qvd1.avi" << "qvd1.avi";
    QTest::newRow("compressed result") << "qvd.avi" << "qvd.avi";
    QTest::newRow("result with frames after it") << "qvd.avi\nf1.bmp" << "qvd.avi";
    // Upper case and a result further down both do not count.
    QTest::newRow("other case") << "QVD1.AVI" << "";
    QTest::newRow("result not first") << "f1.bmp\nqvd1.avi" << "";
    QTest::newRow("empty") << "" << "";
}

void WindowMessagesTest::resultLineShowsStatusAndOpensOnAnyButton()
{
    QFETCH(QString, frameList);
    QFETCH(QString, opened);

    memo()->setPlainText(frameList);
    // Sent straight to the text area, whatever the cursor did before.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), memo()->viewport()->mapToGlobal(QPointF(20, 20)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sending the event straight to the viewport avoids depending on where the real cursor is.
    QApplication::sendEvent(memo()->viewport(), &move);
    QCOMPARE(statusText(), opened.isEmpty() ? QString() : QStringLiteral("已经存在了AVI"));

    // Left, right and middle presses must each open the result, so three openings are expected.
    for (Qt::MouseButton mouseButton : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        QTest::mousePress(memo()->viewport(), mouseButton, {}, QPoint(20, 20));
    QCOMPARE(recorded.opened, opened.isEmpty() ? QStringList() : QStringList({opened, opened, opened}));
}

void WindowMessagesTest::resultWithoutAProgramIsSaid()
{
    // Opening is made to fail here, so the window has to say that no program is associated with
    // the file.
    opens = false;
    memo()->setPlainText("qvd1.avi");
    QTest::mousePress(memo()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(recorded.opened, QStringList{"qvd1.avi"});
    QCOMPARE(recorded.messages, QStringList{QStringLiteral("无法打开qvd1.avi：没有与它关联的程序。")});
}

void WindowMessagesTest::skippedAndConvertedFramesAreReportedOnce()
{
    // A frame of another size, next to the fixture's frames and two missing names.
    writeBmp("big.bmp", {64, 24}, Qt::red);
    memo()->setPlainText("f1.bmp\nmissing.bmp\nbig.bmp\ngone.bmp");
    convert("Button1");
    QCOMPARE(statusText(), QStringLiteral("完成！"));
    QCOMPARE(runReport(), QStringLiteral("跳过2张，转换1张"));
    // The tooltip of the panel beside the status text lists every skipped frame by name.
    const QString details = control<QLabel>("StatusBar1Report")->toolTip();
    QVERIFY2(details.contains("missing.bmp") && details.contains("gone.bmp") && details.contains("big.bmp"),
             qPrintable(details));

    // The next run says only what it did.
    memo()->setPlainText("f1.bmp\nf2.bmp");
    // The second run has nothing to report, so the panel is empty again.
    convert("Button1");
    QCOMPARE(runReport(), QString());
}

void WindowMessagesTest::gaugeRunsAheadAndClamps_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<QList<int>>("shown"); // every value the gauge takes, in order

    // The gauge shows (done + 2) * 100 / total, clamped to 100: with 1 frame it is 300, held at
    // 100; with 100 frames it goes from 3 at frame 1 to 100 at frame 98; with 200 frames from 1 at
    // frame 1 to 100 at frame 198.
    QList<int> oneToHundred;
    for (int value = 1; value <= 100; ++value)
        oneToHundred.append(value);
    // One step a frame from 3: 100 comes with frame 98 and stays.
    QTest::newRow("1 frame") << 1 << QList<int>{100};
    QTest::newRow("100 frames") << 100 << oneToHundred.mid(2);
    // Half a step a frame: 1 at the first frame, 100 at frame 198.
    QTest::newRow("200 frames") << 200 << oneToHundred;
}

void WindowMessagesTest::gaugeRunsAheadAndClamps()
{
    QFETCH(int, frames);
    QFETCH(QList<int>, shown);

    auto *gauge = control<Gauge>("CGauge1");
    QList<int> values;
    // valueChanged fires only when the value really changes, so `values` holds each distinct step
    // once.
    connect(gauge, &QProgressBar::valueChanged, this, [&values](int value) { values.append(value); });
    QStringList lines;
    for (int i = 0; i < frames; ++i)
        lines.append(QStringLiteral("frame%1.bmp").arg(i)); // missing frames move the gauge too
    memo()->setPlainText(lines.join('\n'));
    // Button1 runs over the frame names written just above, none of which exist.
    convert("Button1");
    // None of them loads: the run writes nothing, and the gauge goes back to 0.
    QCOMPARE(values, shown + QList<int>{0});
}

// QTEST_MAIN provides main() and runs each slot; the .moc include holds the meta-object code for
// the class above.
QTEST_MAIN(WindowMessagesTest)
#include "window_messages_test.moc"
