// SPDX-License-Identifier: MIT
// Both conversions end to end on real BMP files, with what they wrote read
// back by ffprobe, and the runs that write nothing.
#include "WindowFixture.h"
#include "Codecs.h"
#include "FramePeriod.h"
#include "ToolWrappers.h"
#include "widgets/Gauge.h"

#include <QFile>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>

class WindowConversionTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void plainConversionWritesUncompressedFrames();
    void compressedConversionUsesChosenCodec();
    void nothingWrittenIsSaidAndAddsNoResultLine_data();
    void nothingWrittenIsSaidAndAddsNoResultLine();
    void secondConversionSkipsTheResultLine();
    void pictureThatIsTheOutputIsRefused();
    void unwritableOutputIsReportedNotFinished_data();
    void unwritableOutputIsReportedNotFinished();
    void longFrameListsAndNamesFit();
    void framePeriodsOfRates_data();
    void framePeriodsOfRates();
};

void WindowConversionTest::plainConversionWritesUncompressedFrames()
{
    if (!haveTool("ffprobe"))
        QSKIP("ffprobe is not installed");
    // A typed full path counts by its file name; a file that does not load is skipped.
    memo()->setPlainText("f1.bmp\n/nowhere/at/all/f2.bmp\nmissing.bmp\nf10.bmp");
    control<QLineEdit>("Edit1")->setText("25");
    convert("Button1");

    QCOMPARE(statusText(), QStringLiteral("完成！"));
    QCOMPARE(memo()->lines(), QStringList{"qvd1.avi"});
    QCOMPARE(control<Gauge>("CGauge1")->progress(), 100);
    const QMap<QString, QString> video = probeVideo("qvd1.avi");
    QCOMPARE(video.value("codec_name"), QStringLiteral("rawvideo"));
    QCOMPARE(video.value("width"), QStringLiteral("32"));
    QCOMPARE(video.value("height"), QStringLiteral("24"));
    QCOMPARE(video.value("r_frame_rate"), QStringLiteral("25/1"));
    QCOMPARE(video.value("packets"), QStringLiteral("3"));
    QCOMPARE(video.value("keyPackets"), QStringLiteral("3"));
    QCOMPARE(chooserCalls, 0);

    QTest::mousePress(memo()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(recorded.opened, QStringList{"qvd1.avi"});
}

void WindowConversionTest::compressedConversionUsesChosenCodec()
{
    if (!haveTool("ffprobe"))
        QSKIP("ffprobe is not installed");
    const CodecInfo *divx = FindCodecByName("divx");
    if (!divx || !IsCodecInstalled(*divx))
        QSKIP("no MPEG-4 encoder in this FFmpeg");
    control<Gauge>("CGauge1")->setProgress(42);
    memo()->setPlainText("f1.bmp\nf2.bmp\nf10.bmp");
    control<QLineEdit>("Edit1")->setText("7");
    convert("Button2");

    QCOMPARE(chooserCalls, 1);
    QCOMPARE(chooserPreselected, FindCodecByName("divx"));
    QCOMPARE(statusText(), QStringLiteral("完成！"));
    QCOMPARE(memo()->lines(), QStringList{"qvd.avi"});
    QCOMPARE(control<Gauge>("CGauge1")->progress(), 42);
    const QMap<QString, QString> video = probeVideo("qvd.avi");
    QCOMPARE(video.value("codec_name"), QStringLiteral("mpeg4"));
    QCOMPARE(video.value("packets"), QStringLiteral("3"));
    QCOMPARE(video.value("r_frame_rate"), QStringLiteral("500/71")); // 1000 / 142 ms
}

void WindowConversionTest::nothingWrittenIsSaidAndAddsNoResultLine_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<bool>("chooserAccepts");
    QTest::addColumn<QString>("frameList");
    QTest::addColumn<QString>("status");
    QTest::newRow("chooser cancelled") << "Button2" << false << "f1.bmp\nf2.bmp"
                                       << QStringLiteral("已取消，没有写入qvd.avi。");
    QTest::newRow("no frame loads, plain") << "Button1" << true << "missing.bmp"
                                           << QStringLiteral("没有能读取的图片文件，没有写入qvd1.avi。");
    QTest::newRow("no frame loads, compressed") << "Button2" << true << "missing.bmp\nqvd.avi"
                                                << QStringLiteral("没有能读取的图片文件，没有写入qvd.avi。");
}

// An old result stays as it was and the frame list is not replaced by a
// result line that would open it as if this run had written it.
void WindowConversionTest::nothingWrittenIsSaidAndAddsNoResultLine()
{
    QFETCH(QString, buttonName);
    QFETCH(bool, chooserAccepts);
    QFETCH(QString, frameList);
    QFETCH(QString, status);
    this->chooserAccepts = chooserAccepts;
    memo()->setPlainText(frameList);
    convert(qPrintable(buttonName));
    QCOMPARE(statusText(), status);
    QCOMPARE(memo()->lines(), frameList.split('\n'));
    QVERIFY(!QFile::exists("qvd.avi") && !QFile::exists("qvd1.avi"));
    QCOMPARE(recorded.messages, QStringList());
}

// After a conversion the frame list holds the result line; frames added
// below it go into the next file and the old video, which is no picture,
// is skipped like any frame that does not load.
void WindowConversionTest::secondConversionSkipsTheResultLine()
{
    if (!haveTool("ffprobe"))
        QSKIP("ffprobe is not installed");
    memo()->setPlainText("f1.bmp");
    convert("Button1");
    QCOMPARE(memo()->lines(), QStringList{"qvd1.avi"});
    memo()->addLines({"f2.bmp", "f10.bmp"});
    convert("Button1");

    QCOMPARE(recorded.messages, QStringList());
    QCOMPARE(statusText(), QStringLiteral("完成！"));
    QCOMPARE(memo()->lines(), QStringList{"qvd1.avi"});
    QCOMPARE(probeVideo("qvd1.avi").value("packets"), QStringLiteral("2"));
    QCOMPARE(runReport(), QStringLiteral("跳过1张"));
}

// A picture that would be lost by writing over it is refused, in Chinese,
// with the system's words behind the details button.
void WindowConversionTest::pictureThatIsTheOutputIsRefused()
{
    QVERIFY(QFile::copy("f1.bmp", "qvd1.avi"));
    const QByteArray picture = [] {
        QFile file("qvd1.avi");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    memo()->setPlainText("f2.bmp\nqvd1.avi");
    convert("Button1");
    QCOMPARE(recorded.messages, QStringList{QStringLiteral("qvd1.avi是帧列表中的一张图片，不能覆盖。没有写入任何内容。")});
    QVERIFY(!recorded.details.first().isEmpty());
    QCOMPARE(memo()->lines(), QStringList({"f2.bmp", "qvd1.avi"}));
    QFile file("qvd1.avi");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), picture);
}

void WindowConversionTest::unwritableOutputIsReportedNotFinished_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("outputName");
    QTest::newRow("plain") << "Button1" << "qvd1.avi";
    QTest::newRow("compressed") << "Button2" << "qvd.avi";
}

// A folder in the output's place cannot be opened for writing, not even by
// root: the user is told, and the frame list stays for another try.
void WindowConversionTest::unwritableOutputIsReportedNotFinished()
{
    QFETCH(QString, buttonName);
    QFETCH(QString, outputName);
    QVERIFY(QDir().mkdir(outputName));
    control<QStatusBar>("StatusBar1")->showMessage("before");
    memo()->setPlainText("f1.bmp\nf2.bmp");
    convert(qPrintable(buttonName));

    const QString said = QStringLiteral("无法写入%1，没有写入任何内容。").arg(outputName);
    QCOMPARE(recorded.messages, QStringList{said});
    QVERIFY2(recorded.details.first().contains(outputName), qPrintable(recorded.details.first())); // says why
    // The status bar says what happened, not what the run before said.
    QCOMPARE(statusText(), said);
    QCOMPARE(control<Gauge>("CGauge1")->progress(), 0);
    QCOMPARE(memo()->lines(), QStringList({"f1.bmp", "f2.bmp"}));
}

void WindowConversionTest::longFrameListsAndNamesFit()
{
    if (!haveTool("ffprobe"))
        QSKIP("ffprobe is not installed");
    const QString longName = QString(150, QLatin1Char('n')) + QStringLiteral(".bmp");
    writeBmp(longName, {8, 8}, Qt::yellow);
    QStringList lines;
    for (int i = 0; i < 1200; ++i)
        lines.append(QStringLiteral("missing%1.bmp").arg(i));
    lines.append(longName);
    lines.append("f1.bmp");
    memo()->setPlainText(lines.join('\n'));
    convert("Button1");
    const QMap<QString, QString> video = probeVideo("qvd1.avi");
    QCOMPARE(video.value("packets"), QStringLiteral("2"));
    QCOMPARE(video.value("width"), QStringLiteral("8")); // the long-named frame came first
}

void WindowConversionTest::framePeriodsOfRates_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("period");
    QTest::newRow("1") << "1" << 1000;
    QTest::newRow("25") << "25" << 40;
    QTest::newRow("30") << "30" << 33;
    QTest::newRow("7") << "7" << 142;
    QTest::newRow("1000") << "1000" << 1;
    QTest::newRow("leading spaces and sign") << "  +25" << 40;
}

void WindowConversionTest::framePeriodsOfRates()
{
    QFETCH(QString, rate);
    QFETCH(int, period);
    const FramePeriod read = framePeriodFromText(rate);
    QCOMPARE(read.problem, FramePeriod::Problem::none);
    QCOMPARE(read.milliseconds, period);
}

QTEST_MAIN(WindowConversionTest)
#include "window_conversion_test.moc"