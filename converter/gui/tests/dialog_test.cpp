// SPDX-License-Identifier: MIT
// The video compression options dialog: which codecs it offers and
// preselects, which settings it enables, what OK writes into the options
// record, and that it runs modally with no owner behind AVISaveOptions.
#include "AviSequenceWriter.h"
#include "CompressionDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

AVICOMPRESSOPTIONS optionsFor(FOURCC handler)
{
    AVICOMPRESSOPTIONS options{};
    options.fccHandler = handler;
    return options;
}

const CodecInfo *installed(const char *name)
{
    const CodecInfo *codec = FindCodecByName(name);
    return codec && IsCodecInstalled(*codec) ? codec : nullptr;
}

// Answers the next modal dialog once it is up, after letting `look` see it.
void answerNextDialog(bool accept, std::function<void(QDialog &)> look = {})
{
    QTimer::singleShot(0, [accept, look] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            qFatal("no modal dialog came up");
        if (look)
            look(*dialog);
        accept ? dialog->accept() : dialog->reject();
    });
}

} // namespace

class DialogTest : public QObject
{
    Q_OBJECT

private slots:
    void offersInstalledCodecsUncompressedFirst();
    void preselectsTheRecordsCodec_data();
    void preselectsTheRecordsCodec();
    void enablesTheSettingsTheCodecUses();
    void okWritesTheChoicesIntoTheRecord();
    void startsFromTheRecordsSettings();
    void choosingIsModalWithoutOwner();
    void cancelGivesUserAbortFromTheWriter();
};

void DialogTest::offersInstalledCodecsUncompressedFirst()
{
    CompressionDialog dialog(optionsFor(0));
    auto *codecs = dialog.findChild<QComboBox *>();
    QStringList expected;
    for (const CodecInfo &codec : KnownCodecs()) {
        if (IsCodecInstalled(codec))
            expected.append(QString::fromUtf8(codec.description));
    }
    QStringList offered;
    for (int i = 0; i < codecs->count(); ++i)
        offered.append(codecs->itemText(i));
    QCOMPARE(offered, expected);
    QCOMPARE(offered.value(0), QStringLiteral("Full Frames (Uncompressed)"));
}

void DialogTest::preselectsTheRecordsCodec_data()
{
    QTest::addColumn<FOURCC>("handler");
    QTest::addColumn<QString>("selected"); // the codec's name

    const QString divxOrDib = installed("divx") ? QStringLiteral("divx") : QStringLiteral("dib");
    QTest::newRow("divx, as the window asks") << mmioFOURCC('d', 'i', 'v', 'x') << divxOrDib;
    QTest::newRow("DIB") << mmioFOURCC('D', 'I', 'B', ' ') << "dib";
    QTest::newRow("unknown codec") << mmioFOURCC('x', 'y', 'z', 'w') << "dib";
    QTest::newRow("none") << FOURCC{0} << "dib";
    if (installed("mjpg"))
        QTest::newRow("MJPG") << mmioFOURCC('M', 'J', 'P', 'G') << "mjpg";
}

void DialogTest::preselectsTheRecordsCodec()
{
    QFETCH(FOURCC, handler);
    QFETCH(QString, selected);
    CompressionDialog dialog(optionsFor(handler));
    QCOMPARE(QString::fromUtf8(dialog.selectedCodec().name), selected);
}

void DialogTest::enablesTheSettingsTheCodecUses()
{
    CompressionDialog dialog(optionsFor(0));
    auto *codecs = dialog.findChild<QComboBox *>();
    auto *quality = dialog.findChild<QSlider *>();
    const QList<QCheckBox *> switches = dialog.findChildren<QCheckBox *>();
    QCOMPARE(switches.size(), 2);
    for (int i = 0; i < codecs->count(); ++i) {
        codecs->setCurrentIndex(i);
        const CodecInfo &codec = dialog.selectedCodec();
        QCOMPARE(quality->isEnabled(), codec.usesQuality());
        QCOMPARE(switches[0]->isEnabled(), codec.usesKeyFrameEvery);
        QCOMPARE(switches[1]->isEnabled(), codec.usesDataRate);
    }
}

void DialogTest::okWritesTheChoicesIntoTheRecord()
{
    const CodecInfo *divx = installed("divx");
    if (!divx)
        QSKIP("no MPEG-4 encoder in this FFmpeg");
    CompressionDialog dialog(optionsFor(divx->fourcc));
    dialog.findChild<QSlider *>()->setValue(50);
    const QList<QCheckBox *> switches = dialog.findChildren<QCheckBox *>();
    const QList<QSpinBox *> numbers = dialog.findChildren<QSpinBox *>();
    switches[0]->setChecked(true);
    numbers[0]->setValue(10);
    switches[1]->setChecked(true);
    numbers[1]->setValue(200);

    AVICOMPRESSOPTIONS options = optionsFor(0);
    dialog.fillOptions(options);
    QCOMPARE(options.fccType, mmioFOURCC('v', 'i', 'd', 's'));
    QCOMPARE(options.fccHandler, divx->fourcc);
    QCOMPARE(options.dwQuality, DWORD{5000});
    QCOMPARE(options.dwFlags, AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);
    QCOMPARE(options.dwKeyFrameEvery, DWORD{10});
    QCOMPARE(options.dwBytesPerSecond, DWORD{200 * 1024});

    // Uncompressed frames have none of these settings.
    dialog.findChild<QComboBox *>()->setCurrentIndex(0);
    dialog.fillOptions(options);
    QCOMPARE(options.fccHandler, mmioFOURCC('D', 'I', 'B', ' '));
    QCOMPARE(options.dwFlags, AVICOMPRESSF_VALID);
    QCOMPARE(options.dwQuality, ICQUALITY_DEFAULT);
}

void DialogTest::startsFromTheRecordsSettings()
{
    const CodecInfo *divx = installed("divx");
    if (!divx)
        QSKIP("no MPEG-4 encoder in this FFmpeg");
    AVICOMPRESSOPTIONS options = optionsFor(divx->fourcc);
    options.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES;
    options.dwQuality = 3000;
    options.dwKeyFrameEvery = 7;
    CompressionDialog dialog(options);
    QCOMPARE(dialog.findChild<QSlider *>()->value(), 30);
    QVERIFY(dialog.findChildren<QCheckBox *>()[0]->isChecked());
    QCOMPARE(dialog.findChildren<QSpinBox *>()[0]->value(), 7);
    QVERIFY(!dialog.findChildren<QCheckBox *>()[1]->isChecked());

    AVICOMPRESSOPTIONS written{};
    dialog.fillOptions(written);
    QCOMPARE(written.dwFlags, options.dwFlags);
    QCOMPARE(written.dwQuality, options.dwQuality);
    QCOMPARE(written.dwKeyFrameEvery, options.dwKeyFrameEvery);
}

void DialogTest::choosingIsModalWithoutOwner()
{
    for (bool accept : {true, false}) {
        AVICOMPRESSOPTIONS options = optionsFor(mmioFOURCC('x', 'y', 'z', 'w'));
        bool seen = false;
        answerNextDialog(accept, [&seen](QDialog &dialog) {
            seen = true;
            QVERIFY(dialog.isModal());
            QCOMPARE(dialog.parentWidget(), nullptr);
        });
        QCOMPARE(CompressionDialog::choose(nullptr, nullptr, options), accept);
        QVERIFY(seen);
        // Cancel leaves the record alone; OK writes the preselected codec.
        QCOMPARE(options.fccHandler, accept ? mmioFOURCC('D', 'I', 'B', ' ') : mmioFOURCC('x', 'y', 'z', 'w'));
        QCOMPARE(options.dwFlags, accept ? AVICOMPRESSF_VALID : DWORD{0});
    }
}

void DialogTest::cancelGivesUserAbortFromTheWriter()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QImage picture(16, 16, QImage::Format_RGB888);
    picture.fill(Qt::gray);
    const QString frame = folder.filePath("frame.bmp");
    QVERIFY(picture.save(frame, "BMP"));

    const ScopedSaveOptionsChooser chooser(&CompressionDialog::choose);
    for (bool accept : {true, false}) {
        AviSequenceWriter *writer = OpenSequenceFile(QFile::encodeName(folder.filePath("out.avi")).constData(), 40, nullptr);
        QVERIFY(writer);
        const BitmapPtr bitmap(static_cast<HBITMAP>(LoadImageA(nullptr, QFile::encodeName(frame).constData(), IMAGE_BITMAP,
                                                               0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE)));
        QVERIFY(bitmap);
        AVICOMPRESSOPTIONS options = optionsFor(mmioFOURCC('d', 'i', 'v', 'x'));
        answerNextDialog(accept);
        const HRESULT prepared = PrepareCompressedStream(writer, bitmap.get(), &options, true, nullptr);
        const HRESULT written = WriteSequenceFrame(writer, bitmap.get());
        QCOMPARE(CloseSequenceFile(writer), AVIERR_OK);
        QCOMPARE(prepared, accept ? AVIERR_OK : AVIERR_USERABORT);
        QCOMPARE(written, accept ? AVIERR_OK : AVIERR_ERROR);
    }
}

QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
