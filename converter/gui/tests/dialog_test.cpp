// SPDX-License-Identifier: MIT
// The video compression options dialog: which codecs it offers and
// preselects, which settings it enables, what OK gives, and that it runs
// modally as the conversion's chooser.
#include "CompressionDialog.h"
#include "Conversion.h"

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

// A null name gives settings with no codec; a known name gives that codec, whether or not this
// FFmpeg can encode it.
CompressionSettings settingsFor(const char *codec)
{
    return CompressionSettings{codec ? FindCodecByName(codec) : nullptr};
}

const CodecInfo *installed(const char *name)
{
    const CodecInfo *codec = FindCodecByName(name);
    // Null when the name is unknown or this FFmpeg lacks the encoder; tests use it to skip or to
    // choose their expectations.
    return codec && IsCodecInstalled(*codec) ? codec : nullptr;
}

// Answers the next modal dialog once it is up, after letting `look` see it.
void answerNextDialog(bool accept, std::function<void(QDialog &)> look = {})
{
    // A zero timer fires once an event loop runs, which is the modal dialog's own loop inside
    // exec, so this must be called before the call that opens the dialog; if no modal dialog is
    // up, qFatal ends the whole test run.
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
    void preselectsTheGivenCodec_data();
    void preselectsTheGivenCodec();
    void enablesTheSettingsTheCodecUses();
    void okGivesTheChoices();
    void startsFromTheGivenSettings();
    void choosingIsModalWithoutOwner();
    void cancelEndsTheConversionWithoutAFile();
};

void DialogTest::offersInstalledCodecsUncompressedFirst()
{
    CompressionDialog dialog(settingsFor(nullptr));
    auto *codecs = dialog.findChild<QComboBox *>();
    QStringList expected;
    // The expected list is every known codec this FFmpeg can encode, in KnownCodecs order.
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

void DialogTest::preselectsTheGivenCodec_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("selected"); // the codec's name

    // The window asks for divx, but without an MPEG-4 encoder the dialog falls back to dib; no
    // codec also preselects dib, and the mjpg row only exists where it is installed.
    const QString divxOrDib = installed("divx") ? QStringLiteral("divx") : QStringLiteral("dib");
    QTest::newRow("divx, as the window asks") << "divx" << divxOrDib;
    QTest::newRow("DIB") << "dib" << "dib";
    QTest::newRow("none") << QString() << "dib";
    if (installed("mjpg"))
        QTest::newRow("MJPG") << "mjpg" << "mjpg";
}

void DialogTest::preselectsTheGivenCodec()
{
    QFETCH(QString, codec);
    QFETCH(QString, selected);
    const QByteArray name = codec.toUtf8();
    // A null QString stands for no codec; `name` keeps the bytes alive while constData is in use.
    CompressionDialog dialog(settingsFor(codec.isNull() ? nullptr : name.constData()));
    QCOMPARE(QString::fromUtf8(dialog.selectedCodec().name), selected);
}

void DialogTest::enablesTheSettingsTheCodecUses()
{
    CompressionDialog dialog(settingsFor(nullptr));
    auto *codecs = dialog.findChild<QComboBox *>();
    auto *quality = dialog.findChild<QSlider *>();
    const QList<QCheckBox *> switches = dialog.findChildren<QCheckBox *>();
    // The first check box belongs to the key frame interval and the second to the data rate; the
    // loops below rely on this order.
    QCOMPARE(switches.size(), 2);
    for (int i = 0; i < codecs->count(); ++i) {
        codecs->setCurrentIndex(i);
        const CodecInfo &codec = dialog.selectedCodec();
        QCOMPARE(quality->isEnabled(), codec.usesQuality());
        QCOMPARE(switches[0]->isEnabled(), codec.usesKeyFrameEvery);
        QCOMPARE(switches[1]->isEnabled(), codec.usesDataRate);
    }
}

void DialogTest::okGivesTheChoices()
{
    const CodecInfo *divx = installed("divx");
    if (!divx)
        QSKIP("no MPEG-4 encoder in this FFmpeg");
    CompressionDialog dialog(settingsFor("divx"));
    // The slider counts in hundredths of the quality: 50 gives 5000, just as 3000 shows as 30
    // further down.
    dialog.findChild<QSlider *>()->setValue(50);
    const QList<QCheckBox *> switches = dialog.findChildren<QCheckBox *>();
    const QList<QSpinBox *> numbers = dialog.findChildren<QSpinBox *>();
    switches[0]->setChecked(true);
    numbers[0]->setValue(10);
    switches[1]->setChecked(true);
    // The data rate box counts KiB per second: 200 gives 200 * 1024 = 204800 bytes per second.
    numbers[1]->setValue(200);

    CompressionSettings settings = dialog.settings();
    QCOMPARE(settings.codec, divx);
    QCOMPARE(settings.quality, std::optional<std::uint32_t>(5000));
    QCOMPARE(settings.keyFrameEvery, std::optional<std::uint32_t>(10));
    QCOMPARE(settings.bytesPerSecond, std::optional<std::uint32_t>(200 * 1024));

    // Uncompressed frames have none of these settings.
    dialog.findChild<QComboBox *>()->setCurrentIndex(0);
    settings = dialog.settings();
    QCOMPARE(settings.codec, FindCodecByName("dib"));
    QVERIFY(!settings.quality && !settings.keyFrameEvery && !settings.bytesPerSecond);
}

void DialogTest::startsFromTheGivenSettings()
{
    const CodecInfo *divx = installed("divx");
    if (!divx)
        QSKIP("no MPEG-4 encoder in this FFmpeg");
    // The data rate is left unset, so its switch must start unchecked and the setting must come
    // back unset.
    CompressionSettings given = settingsFor("divx");
    given.quality = 3000;
    given.keyFrameEvery = 7;
    CompressionDialog dialog(given);
    QCOMPARE(dialog.findChild<QSlider *>()->value(), 30);
    QVERIFY(dialog.findChildren<QCheckBox *>()[0]->isChecked());
    QCOMPARE(dialog.findChildren<QSpinBox *>()[0]->value(), 7);
    QVERIFY(!dialog.findChildren<QCheckBox *>()[1]->isChecked());

    const CompressionSettings taken = dialog.settings();
    QCOMPARE(taken.quality, given.quality);
    QCOMPARE(taken.keyFrameEvery, given.keyFrameEvery);
    QVERIFY(!taken.bytesPerSecond);
}

void DialogTest::choosingIsModalWithoutOwner()
{
    // One pass accepts and one cancels, each with fresh settings whose quality of 1234 shows
    // whether OK replaced them.
    for (bool accept : {true, false}) {
        CompressionSettings settings = settingsFor(nullptr);
        settings.quality = 1234;
        bool seen = false;
        answerNextDialog(accept, [&seen](QDialog &dialog) {
            seen = true;
            QVERIFY(dialog.isModal());
            QCOMPARE(dialog.parentWidget(), nullptr);
        });
        // choose is called with no owner, so the dialog must still be modal for answerNextDialog's
        // activeModalWidget to find it.
        QCOMPARE(CompressionDialog::choose(settings), accept);
        QVERIFY(seen);
        // Cancel leaves the settings alone; OK gives the preselected codec's.
        QCOMPARE(settings.codec, accept ? FindCodecByName("dib") : nullptr);
        QCOMPARE(settings.quality, accept ? std::nullopt : std::optional<std::uint32_t>(1234));
    }
}

void DialogTest::cancelEndsTheConversionWithoutAFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QImage picture(16, 16, QImage::Format_RGB888);
    picture.fill(Qt::gray);
    const QString frame = folder.filePath("frame.bmp");
    QVERIFY(picture.save(frame, "BMP"));

    // Each pass writes to its own output name, so a file written by the accepted pass cannot be
    // mistaken for one from the cancelled pass.
    for (bool accept : {true, false}) {
        ConversionRequest request;
        // encodeName gives the path in the local file system's encoding, as the conversion expects
        // for its std::string paths.
        request.frames = {QFile::encodeName(frame).toStdString()};
        request.output = QFile::encodeName(folder.filePath(accept ? "kept.avi" : "cancelled.avi")).toStdString();
        request.compression = settingsFor("divx");
        // The real dialog is the chooser here; answerNextDialog answers it once RunConversion
        // opens it.
        request.policy.chooser = [](CompressionSettings &settings) { return CompressionDialog::choose(settings); };
        answerNextDialog(accept);
        const ConversionResult result = RunConversion(request, {});
        // OK must lead to a written file, while cancel ends the run as Cancelled with no file
        // created.
        QCOMPARE(result.status, accept ? ConversionResult::Status::Written : ConversionResult::Status::Cancelled);
        QCOMPARE(QFile::exists(QString::fromStdString(request.output)), accept);
    }
}

// Creates the application object the dialogs need and runs each private slot as a test, its _data
// slot first where there is one.
QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
