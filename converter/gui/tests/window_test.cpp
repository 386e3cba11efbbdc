// SPDX-License-Identifier: MIT
// The converter window driven through its controls, as a user would: the
// form's layout and settings, every handler, and both conversions end to end
// on real BMP files, with the result checked by ffprobe.
#include "FrameList.h"
#include "FramePeriod.h"
#include "Unit1.h"
#include "Codecs.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/FileListBox.h"
#include "widgets/Gauge.h"
#include "widgets/MemoBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <optional>

namespace {

// Collects what the form hands to the injected services. Messages and their details are appended
// together by one callback, so details[i] belongs to messages[i]. Errors and opened names come
// from their own callbacks. init empties all four lists before each test.
struct Recorded {
    QStringList messages;
    QStringList details; // behind each message's details button
    QStringList errors;
    QStringList opened;
};

// Saves a single-colour 24-bit picture as BMP. A relative path lands in the temporary folder that
// init made current. If saving fails, QVERIFY records the failure and returns from this helper
// only.
void writeBmp(const QString &path, QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(colour);
    QVERIFY(picture.save(path, "BMP"));
}

// A drag that enters `target` and is dropped on it, as a file manager's or
// another editor's drag arrives; gives whether the drop was taken.
bool dragAndDrop(QWidget *target, const QMimeData &data)
{
    // One point serves all three events. A drop is sent only after the target accepted the move,
    // as happens with a real drag.
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    // A refused move ends the drag here: the result is false and no drop event is ever sent.
    if (!move.isAccepted())
        return false;
    // QDropEvent takes a QPointF position, while the enter and move events take a QPoint.
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// Runs ffprobe with only errors logged and with every query narrowed to the first video stream,
// then gives its standard output. It waits at most 60 seconds. If ffprobe cannot start or does not
// finish in time, the text read may be partial or empty, and the comparisons that use it then
// fail.
QString runProbe(const QStringList &arguments)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), QStringList{"-v", "error", "-select_streams", "v:0"} + arguments);
    probe.waitForFinished(60000);
    return QString::fromUtf8(probe.readAllStandardOutput());
}

// The fields ffprobe gives for the video stream of `file`, with "packets"
// (how many frames the file holds) and "keyPackets" (how many of them are
// flagged as key frames).
QMap<QString, QString> probeVideo(const QString &file)
{
    QMap<QString, QString> fields;
    // With noprint_wrappers each field comes as one key=value line. For example "width=32" becomes
    // fields["width"] = "32".
    const QString stream = runProbe({"-show_entries", "stream=codec_name,width,height,r_frame_rate", "-of",
                                     "default=noprint_wrappers=1", file});
    for (const QString &line : stream.split('\n', Qt::SkipEmptyParts))
        fields.insert(line.section('=', 0, 0), line.section('=', 1));
    // With csv=p=0, ffprobe prints one line of flags per packet, such as "K__" for a key frame.
    // The number of lines is therefore the number of packets.
    const QStringList flags =
        runProbe({"-show_entries", "packet=flags", "-of", "csv=p=0", file}).split('\n', Qt::SkipEmptyParts);
    fields.insert("packets", QString::number(flags.size()));
    // filter matches "K" as a case-sensitive substring of each line, so only lines whose flags
    // include the key mark are counted.
    fields.insert("keyPackets", QString::number(flags.filter("K").size()));
    return fields;
}

// The events a real double click makes: QTest's own sends the double click
// alone, which list views do not take as one.
void doubleClick(QListWidget *list, QListWidgetItem *item)
{
    // Item rectangles are in viewport coordinates, and item views take their mouse input on the
    // viewport, so every event goes there.
    const QPoint centre = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre);
}

} // namespace

// Drives one TForm1 per test function. init writes three frames into a fresh temporary folder,
// makes it current and builds the form with recording callbacks. cleanup tears all of that down in
// reverse. Each test acts only through the form's child controls, looked up by object name.
class WindowTest : public QObject
{
    Q_OBJECT

private:
    // Looks up a descendant of the form by object name and type. qFatal stops the whole run at
    // once, naming the control, when a control is renamed or changes type.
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
    // currentMessage is the temporary text set by showMessage. It is empty when no message is
    // showing.
    QString statusText() const { return control<QStatusBar>("StatusBar1")->currentMessage(); }
    // The report label's text holds the counts of the last run. Its tool tip holds the names
    // behind those counts.
    QString runReport() const { return control<QLabel>("StatusBar1Report")->text(); }
    QStringList fileListNames() const;
    void clickFile(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void createForm();

    // A new folder is made for each test and becomes the current directory. It is deleted in
    // cleanup only after the start directory is current again.
    std::unique_ptr<QTemporaryDir> folder;
    QString startDirectory;
    Recorded recorded;
    // Returned by the open callback, so a test can make the desktop report that no program is
    // associated with the result.
    bool opens = true; // whether the desktop has a program for the result
    // Owned here and without a parent. It is destroyed in cleanup before the folder, and recreated
    // by tests that need it to read a different folder.
    std::unique_ptr<TForm1> form;
    // What the stand-in compression dialog saw and answers.
    bool chooserAccepts = true;
    // Counts calls to the compression callback. chooserPreselected keeps settings.codec as it
    // stood when that callback last ran.
    int chooserCalls = 0;
    const CodecInfo *chooserPreselected = nullptr;

private slots:
    // QTest calls init before, and cleanup after, each test function and each data row.
    void init();
    void cleanup();

    void formHasItsPlaceAndFonts();
    void controlsHaveTheirPlacesCaptionsAndFonts_data();
    void controlsHaveTheirPlacesCaptionsAndFonts();
    void controlsHaveTheirSettings();
    void tabOrderFollowsTheForm();
    void fileListShowsBmpFilesInNaturalOrder();
    void directoryListChangesDirectoryWithoutRelisting();
    void doubleClickAddsTheFileName();
    void droppedFilesAreAppendedInDropOrder();
    void droppedTextIsEditedIn();
    void filesNamedAtStartComeFromTheFirstOnesFolder();
    void moveButtonAddsExactlyTheSelectedFiles_data();
    void moveButtonAddsExactlyTheSelectedFiles();
    void selectAllOnAndOff();
    void resetBringsFilesBackAndEmptiesFrameList();
    void clickPreviewsUnlessShiftIsHeld();
    void previewOfUnloadablePictureShowsError();
    void resultLineShowsStatusAndOpensOnAnyButton_data();
    void resultLineShowsStatusAndOpensOnAnyButton();
    void plainConversionWritesUncompressedFrames();
    void compressedConversionUsesChosenCodec();
    void nothingWrittenIsSaidAndAddsNoResultLine_data();
    void nothingWrittenIsSaidAndAddsNoResultLine();
    void secondConversionSkipsTheResultLine();
    void pictureThatIsTheOutputIsRefused();
    void skippedAndConvertedFramesAreReportedOnce();
    void resultWithoutAProgramIsSaid();
    void gaugePercentageStaysReadable_data();
    void gaugePercentageStaysReadable();
    void unwritableOutputIsReportedNotFinished_data();
    void unwritableOutputIsReportedNotFinished();
    void gaugeRunsAheadAndClamps_data();
    void gaugeRunsAheadAndClamps();
    void longFrameListsAndNamesFit();
    void emptyFrameListIsRefused_data();
    void emptyFrameListIsRefused();
    void badFrameRateIsRefusedBeforeWriting_data();
    void badFrameRateIsRefusedBeforeWriting();
    void framePeriodsOfRates_data();
    void framePeriodsOfRates();
};

// The texts of all rows, from top to bottom, as the user sees them.
QStringList WindowTest::fileListNames() const
{
    QStringList names;
    for (int row = 0; row < fileList()->count(); ++row)
        names.append(fileList()->item(row)->text());
    return names;
}

// Clicks the centre of a row with the given modifiers. row must be an existing row.
void WindowTest::clickFile(int row, Qt::KeyboardModifiers modifiers)
{
    FileListBox *files = fileList();
    QTest::mouseClick(files->viewport(), Qt::LeftButton, modifiers, files->visualItemRect(files->item(row)).center());
}

// Builds the services in WindowServices' field order: a message with its details, an error,
// opening a file (the result is whether a program opened it), and the compression dialog (the
// result is whether it was accepted). Every callback writes into this fixture.
void WindowTest::createForm()
{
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
            return chooserAccepts;
        },
    };
    form = std::make_unique<TForm1>(nullptr, services);
    form->show();
    // Waits until the window is really on screen, so geometry, grabs and synthetic mouse events
    // behave as they would for a user.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void WindowTest::init()
{
    // Taken before the directory changes, so cleanup can return to it.
    startDirectory = QDir::currentPath();
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    // Every file name below, and the form's own file list, are relative to this folder.
    QVERIFY(QDir::setCurrent(folder->path()));
    // Three frames of the same 32×24 size. Natural order puts f10 after f2, while plain string
    // order would put it before.
    writeBmp("f1.bmp", {32, 24}, Qt::red);
    writeBmp("f2.bmp", {32, 24}, Qt::green);
    writeBmp("f10.bmp", {32, 24}, Qt::blue);
    // Each test starts with nothing recorded, a desktop that opens files and a dialog that
    // accepts.
    recorded = {};
    opens = true;
    chooserAccepts = true;
    chooserCalls = 0;
    // Built last, after the files exist, so its file list shows f1, f2 and f10.
    createForm();
}

void WindowTest::cleanup()
{
    // The form goes first, then the old directory becomes current again, and only then is the
    // temporary folder removed.
    form.reset();
    QDir::setCurrent(startDirectory);
    folder.reset();
}

void WindowTest::formHasItsPlaceAndFonts()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("BMP转AVI"));
    QCOMPARE(form->size(), QSize(377, 262));
    QCOMPARE(form->pos(), QPoint(192, 114));
    QCOMPARE(form->font().family(), QStringLiteral("Times New Roman"));
    // Pixel size, not point size, so the comparison does not depend on screen resolution.
    QCOMPARE(form->font().pixelSize(), 11);
}

// Columns: the control's rectangle in form coordinates, its caption, and its font family and pixel
// size. Every control uses Courier except the gauge, which keeps the form's Times New Roman.
void WindowTest::controlsHaveTheirPlacesCaptionsAndFonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("fontFamily");
    QTest::addColumn<int>("fontPixels");

    const QString courier = QStringLiteral("Courier");
    QTest::newRow("DirectoryListBox1") << "DirectoryListBox1" << QRect(8, 0, 145, 105) << "" << courier << 11;
    QTest::newRow("FileListBox1") << "FileListBox1" << QRect(8, 112, 145, 97) << "" << courier << 11;
    QTest::newRow("Image1") << "Image1" << QRect(160, 8, 49, 41) << "" << courier << 11;
    QTest::newRow("Button3") << "Button3" << QRect(160, 56, 49, 49) << "Reset" << courier << 13;
    QTest::newRow("Button4") << "Button4" << QRect(160, 112, 49, 65) << ">" << courier << 20;
    QTest::newRow("Memo1") << "Memo1" << QRect(216, 0, 153, 177) << "" << courier << 11;
    QTest::newRow("Button1") << "Button1" << QRect(216, 184, 65, 25) << "转AVI" << courier << 11;
    QTest::newRow("Button2") << "Button2" << QRect(288, 184, 83, 25) << "压缩的AVI" << courier << 11;
    QTest::newRow("Edit1") << "Edit1" << QRect(216, 216, 25, 21) << "1" << courier << 11;
    QTest::newRow("Label1") << "Label1" << QRect(244, 220, 40, 13) << "張/秒" << courier << 11;
    QTest::newRow("CGauge1") << "CGauge1" << QRect(289, 218, 81, 15) << "" << "Times New Roman" << 11;
    QTest::newRow("CheckBox1") << "CheckBox1" << QRect(24, 218, 97, 17) << "Select All" << courier << 11;
    // The status bar runs the full width at the bottom: 245 + 17 = 262, the form's height.
    QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 245, 377, 17) << "" << courier << 11;
}

void WindowTest::controlsHaveTheirPlacesCaptionsAndFonts()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(QString, fontFamily);
    QFETCH(int, fontPixels);

    // name is converted back to Latin-1 because control takes a C string.
    auto *widget = control<QWidget>(name.toLatin1().constData());
    // Mapping the widget's origin to the form gives its place relative to the form, even when it
    // sits inside another widget.
    QCOMPARE(QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size()), place);
    QString text;
    // The caption is read according to the widget's kind. A check box counts as a QAbstractButton.
    // Lists, the image, the gauge and the status bar fall through with an empty text, which
    // matches their empty caption column.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        text = button->text();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        text = label->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        text = edit->text();
    else if (auto *memo = qobject_cast<MemoBox *>(widget))
        text = memo->toPlainText();
    QCOMPARE(text, caption);
    // Polishing applies the style first, so the font read back is the one actually shown.
    widget->ensurePolished();
    QCOMPARE(widget->font().family(), fontFamily);
    QCOMPARE(widget->font().pixelSize(), fontPixels);
}

void WindowTest::controlsHaveTheirSettings()
{
    // The item height is checked both as a setting and on screen, in the rectangle of the first
    // entry.
    QCOMPARE(control<DirectoryListBox>("DirectoryListBox1")->itemHeight(), 16);
    auto *directories = control<DirectoryListBox>("DirectoryListBox1");
    QCOMPARE(directories->visualItemRect(directories->item(0)).height(), 16);

    FileListBox *files = fileList();
    QCOMPARE(files->mask(), QStringLiteral("*.bmp"));
    QCOMPARE(files->selectionMode(), QAbstractItemView::ExtendedSelection);
    // File rows are 13 pixels high. Nothing is selected when the form opens.
    QCOMPARE(files->visualItemRect(files->item(0)).height(), 13);
    QCOMPARE(files->selectedItems().size(), 0);

    QVERIFY(control<QLabel>("Image1")->hasScaledContents());
    QCOMPARE(memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(!memo()->isReadOnly());
    QVERIFY(!control<QCheckBox>("CheckBox1")->isChecked());

    auto *gauge = control<Gauge>("CGauge1");
    QCOMPARE(gauge->orientation(), Qt::Horizontal);
    QCOMPARE(gauge->minimum(), 0);
    QCOMPARE(gauge->maximum(), 100);
    QCOMPARE(gauge->progress(), 0);
    QVERIFY(gauge->isTextVisible());
    QCOMPARE(gauge->text(), QStringLiteral("0%"));
    QCOMPARE(gauge->color(), QColor(255, 251, 240));   // cream
    QCOMPARE(gauge->foreColor(), QColor(0, 0, 128));   // navy
    // Values outside the 0 to 100 range are clamped: 300 reads back as 100 and -5 as 0.
    gauge->setProgress(300);
    QCOMPARE(gauge->progress(), 100);
    gauge->setProgress(-5);
    QCOMPARE(gauge->progress(), 0);

    QCOMPARE(statusText(), QString());
}

void WindowTest::tabOrderFollowsTheForm()
{
    // The controls that Tab visits, in the order it visits them, starting from the file list.
    const QStringList expected = {"FileListBox1", "Memo1",     "Button1", "Button2",
                                  "Button3",      "CheckBox1", "Edit1",   "DirectoryListBox1", "Button4"};
    QStringList order;
    QWidget *widget = control<QWidget>("FileListBox1");
    // Walks the focus chain once around, from the file list back to it. Only listed widgets that
    // accept Tab are kept, so inner child widgets in the chain are ignored.
    do {
        if (widget->focusPolicy() & Qt::TabFocus && expected.contains(widget->objectName()))
            order.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget->objectName() != QLatin1String("FileListBox1"));
    QCOMPARE(order, expected);
    // Display-only controls must never take focus from Tab.
    for (const char *passive : {"Image1", "Label1", "CGauge1", "StatusBar1"})
        QVERIFY2(!(control<QWidget>(passive)->focusPolicy() & Qt::TabFocus), passive);
}

void WindowTest::fileListShowsBmpFilesInNaturalOrder()
{
    // Natural order here ignores case and reads digits as numbers: a, B, f1, f2, f10. The
    // upper-case .BMP file is listed. The text file and the folder named sub.bmp are not.
    writeBmp("B.BMP", {4, 4}, Qt::white);
    writeBmp("a.bmp", {4, 4}, Qt::white);
    QFile("notes.txt").open(QIODevice::WriteOnly);
    QDir().mkdir("sub.bmp");
    // Reset re-reads the folder, so the new files appear.
    control<QPushButton>("Button3")->click();
    QCOMPARE(fileListNames(), QStringList({"a.bmp", "B.BMP", "f1.bmp", "f2.bmp", "f10.bmp"}));
}

void WindowTest::directoryListChangesDirectoryWithoutRelisting()
{
    QVERIFY(QDir().mkdir("inner"));
    writeBmp("inner/other.bmp", {4, 4}, Qt::white);
    // Recreated so the directory list is built after the folder "inner" exists.
    form.reset();
    createForm();
    auto *directories = control<DirectoryListBox>("DirectoryListBox1");
    // Matched by ending because an entry's text may carry more than the bare folder name.
    const QList<QListWidgetItem *> inner = directories->findItems("inner", Qt::MatchEndsWith);
    QCOMPARE(inner.size(), 1);
    doubleClick(directories, inner[0]);
    QCOMPARE(QDir::currentPath(), QDir(folder->path()).filePath("inner"));
    // The current directory moves into "inner", but the file list keeps the old folder's three
    // files and does not show other.bmp.
    QCOMPARE(fileListNames(), QStringList({"f1.bmp", "f2.bmp", "f10.bmp"}));

    // Reading the file list again goes back to its own folder.
    control<QCheckBox>("CheckBox1")->click();
    control<QCheckBox>("CheckBox1")->click();
    QCOMPARE(QDir::currentPath(), folder->path());
}

void WindowTest::doubleClickAddsTheFileName()
{
    FileListBox *files = fileList();
    doubleClick(files, files->item(1));
    doubleClick(files, files->item(0));
    // Each double click appends the name as a new line, in click order, and the file stays in the
    // list.
    QCOMPARE(memo()->lines(), QStringList({"f2.bmp", "f1.bmp"}));
    QCOMPARE(files->count(), 3);
}

void WindowTest::droppedFilesAreAppendedInDropOrder()
{
    // A half-transparent picture saved as PNG under three names. One of them, named-as-bmp.bmp,
    // holds PNG data behind a .bmp name.
    QImage picture(32, 24, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30, 128));
    QVERIFY(picture.save("p.png", "PNG"));
    QVERIFY(picture.save("named-as-bmp.bmp", "PNG"));
    QVERIFY(QDir().mkdir("other"));
    QVERIFY(picture.save("other/elsewhere.png", "PNG"));
    memo()->setPlainText("f2.bmp");

    QMimeData data;
    const QDir here = QDir::current();
    // Six URLs: two files here, a file in a subfolder, the subfolder itself, a remote URL and the
    // misnamed PNG.
    data.setUrls({QUrl::fromLocalFile(here.absoluteFilePath("p.png")), QUrl::fromLocalFile(here.absoluteFilePath("f10.bmp")),
                  QUrl::fromLocalFile(here.absoluteFilePath("other/elsewhere.png")),
                  QUrl::fromLocalFile(here.absoluteFilePath("other")), QUrl("https://example.org/remote.png"),
                  QUrl::fromLocalFile(here.absoluteFilePath("named-as-bmp.bmp"))});
    QVERIFY(dragAndDrop(memo()->viewport(), data));

    // Only files the conversion finds by name in the current folder go in.
    QCOMPARE(memo()->lines(), QStringList({"f2.bmp", "p.png", "f10.bmp", "named-as-bmp.bmp"}));
    // The file in another folder is left out, and both its name and its folder appear in the
    // status text.
    QVERIFY2(statusText().contains("elsewhere.png") && statusText().contains("other"), qPrintable(statusText()));
    // Dropping adds to the frame list only. The file list keeps its three files.
    QCOMPARE(fileList()->count(), 3);

    if (QStandardPaths::findExecutable("ffprobe").isEmpty())
        QSKIP("ffprobe is not installed");
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(statusText(), QStringLiteral("完成！"));
    // Four frames: f2, p.png, f10 and the misnamed PNG all load, whatever their extension or
    // format.
    QCOMPARE(probeVideo("qvd1.avi").value("packets"), QStringLiteral("4"));
}

// As `bitreel FILE...` starts: relative names are taken from the folder the
// program started in, before it changes to the first file's folder.
void WindowTest::filesNamedAtStartComeFromTheFirstOnesFolder()
{
    // The files given on the command line: a relative name in shots, an absolute PNG, a relative
    // name in the start folder, a missing file and another relative name in shots.
    QVERIFY(QDir().mkdir("shots"));
    writeBmp("shots/b.bmp", {4, 4}, Qt::white);
    writeBmp("shots/a.bmp", {4, 4}, Qt::black);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QVERIFY(picture.save("shots/c.png", "PNG"));
    const QString shots = QDir::current().absoluteFilePath("shots");

    const QStringList files =
        enterFolderOfFirstFile({"shots/b.bmp", shots + "/c.png", "f1.bmp", "shots/missing.bmp", "shots/a.bmp"});
    // The first file's folder becomes current.
    QCOMPARE(QDir::currentPath(), shots);
    form.reset();
    // The form is recreated so its lists read shots.
    createForm();
    form->appendFrameFiles(files);

    // Only BMP files are listed, so c.png is absent from the file list.
    QCOMPARE(fileListNames(), QStringList({"a.bmp", "b.bmp"}));
    // Names go into the frame list in the order given. f1.bmp (from another folder) and the
    // missing file are left out and named in the status text, f1 by its full native path.
    QCOMPARE(memo()->lines(), QStringList({"b.bmp", "c.png", "a.bmp"}));
    QVERIFY2(statusText().contains(QDir::toNativeSeparators(QDir(folder->path()).filePath("f1.bmp"))) &&
                 statusText().contains("missing.bmp"),
             qPrintable(statusText()));

    // No files: the current directory stays.
    QCOMPARE(enterFolderOfFirstFile({}), QStringList());
    QCOMPARE(QDir::currentPath(), shots);
}

void WindowTest::droppedTextIsEditedIn()
{
    // The cursor is put at the end, yet the drop at (10, 10) decides where the text goes in.
    memo()->setPlainText("f1.bmp");
    memo()->moveCursor(QTextCursor::End);
    QMimeData text;
    text.setText("typed");
    QVERIFY(dragAndDrop(memo()->viewport(), text));
    // Inserted where it was dropped, inside the line: editing as usual.
    QString edited = memo()->toPlainText();
    QVERIFY2(edited.contains("typed"), qPrintable(edited));
    // Removing the dropped word gives back the original line, so no newline or other text was
    // added.
    QCOMPARE(edited.remove("typed"), QStringLiteral("f1.bmp"));
}

void WindowTest::moveButtonAddsExactlyTheSelectedFiles_data()
{
    // Columns: the selected rows, the focused (current) row, and the names expected to be
    // appended, in order.
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("focused");
    QTest::addColumn<QStringList>("added");

    // Files: a0 a1 a2 a3 a4 f1 f2 f10 (rows 0 to 7).
    QTest::newRow("all, focus on the first") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << 0
                                             << QStringList{"a0.bmp", "a1.bmp", "a2.bmp", "a3.bmp", "a4.bmp",
                                                            "f1.bmp", "f2.bmp", "f10.bmp"};
    // The rows show the rule. Names come bottom-up when the focused row is the highest-numbered
    // selected row, and top-down in every other case, including when the focused row is not
    // selected.
    QTest::newRow("block down onto the focus") << QList<int>{1, 2, 3} << 3
                                               << QStringList{"a3.bmp", "a2.bmp", "a1.bmp"};
    QTest::newRow("block up from the focus") << QList<int>{2, 3, 4} << 2
                                             << QStringList{"a2.bmp", "a3.bmp", "a4.bmp"};
    QTest::newRow("scattered, focus below") << QList<int>{0, 2, 6} << 6
                                            << QStringList{"f2.bmp", "a2.bmp", "a0.bmp"};
    QTest::newRow("scattered, focus between") << QList<int>{0, 4, 7} << 4
                                              << QStringList{"a0.bmp", "a4.bmp", "f10.bmp"};
    QTest::newRow("focus not selected") << QList<int>{5, 6} << 1 << QStringList{"f1.bmp", "f2.bmp"};
    QTest::newRow("one") << QList<int>{3} << 3 << QStringList{"a3.bmp"};
    // With nothing selected, nothing is added and the file list is unchanged.
    QTest::newRow("none") << QList<int>{} << 2 << QStringList{};
}

void WindowTest::moveButtonAddsExactlyTheSelectedFiles()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, focused);
    QFETCH(QStringList, added);

    // Five more files, then Reset, so the rows become a0 to a4, f1, f2 and f10, as the data rows
    // assume.
    for (int i = 0; i < 5; ++i)
        writeBmp(QStringLiteral("a%1.bmp").arg(i), {4, 4}, Qt::white);
    button("Button3")->click();
    FileListBox *files = fileList();
    const QStringList before = fileListNames();
    // NoUpdate moves the focus without touching the selection, so only the loop below selects
    // rows.
    files->setCurrentRow(focused, QItemSelectionModel::NoUpdate);
    for (int row : selected)
        files->item(row)->setSelected(true);

    // An existing line checks that moved names are appended after it, not written over it.
    memo()->setPlainText("first.bmp");
    QTest::mouseClick(button("Button4"), Qt::LeftButton);
    QCOMPARE(memo()->lines(), QStringList{"first.bmp"} + added);
    // The file list should lose exactly the moved names and keep the rest in their order.
    QStringList left = before;
    for (const QString &name : added)
        left.removeOne(name);
    QCOMPARE(fileListNames(), left);
}

void WindowTest::selectAllOnAndOff()
{
    auto *selectAll = control<QCheckBox>("CheckBox1");
    // Checking Select All selects all three files.
    QTest::mouseClick(selectAll, Qt::LeftButton);
    QCOMPARE(fileList()->selectedItems().size(), 3);
    QTest::mouseClick(button("Button4"), Qt::LeftButton);
    QCOMPARE(memo()->lines(), QStringList({"f1.bmp", "f2.bmp", "f10.bmp"}));
    QCOMPARE(fileList()->count(), 0);

    // Unchecking it reads the folder again: all three files come back unselected, and the frame
    // list keeps its three lines.
    QTest::mouseClick(selectAll, Qt::LeftButton);
    QCOMPARE(fileListNames(), QStringList({"f1.bmp", "f2.bmp", "f10.bmp"}));
    QCOMPARE(fileList()->selectedItems().size(), 0);
    QCOMPARE(memo()->lines().size(), 3);
}

void WindowTest::resetBringsFilesBackAndEmptiesFrameList()
{
    // A plain click selects a single row. Moving it leaves two files, and another row is then
    // clicked before Reset.
    clickFile(0);
    QTest::mouseClick(button("Button4"), Qt::LeftButton);
    clickFile(1);
    QCOMPARE(fileList()->count(), 2);
    // Reset lists the folder again, clears the selection and empties the frame list.
    QTest::mouseClick(button("Button3"), Qt::LeftButton);
    QCOMPARE(fileListNames(), QStringList({"f1.bmp", "f2.bmp", "f10.bmp"}));
    QCOMPARE(fileList()->selectedItems().size(), 0);
    QVERIFY(memo()->toPlainText().isEmpty());
}

void WindowTest::clickPreviewsUnlessShiftIsHeld()
{
    auto *image = control<QLabel>("Image1");
    // A shift-click extends the selection from row 0 to row 1 but shows no preview.
    clickFile(1, Qt::ShiftModifier);
    QCOMPARE(fileList()->selectedItems().size(), 2); // the selection still changes
    QVERIFY(image->pixmap().isNull());

    clickFile(2);
    // A plain click on f10.bmp shows it: its top-left pixel is the blue it was filled with.
    QCOMPARE(image->pixmap().toImage().pixelColor(0, 0), QColor(Qt::blue));
    QVERIFY(recorded.errors.isEmpty());
}

void WindowTest::previewOfUnloadablePictureShowsError()
{
    // Begins with the BMP signature but is not a bitmap. Reset lists it, and clicking it gives
    // exactly one error naming it.
    QFile broken("broken.bmp");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("BM not really a bitmap");
    broken.close();
    button("Button3")->click();
    clickFile(fileListNames().indexOf("broken.bmp"));
    QCOMPARE(recorded.errors.size(), 1);
    QVERIFY2(recorded.errors[0].contains("broken.bmp"), qPrintable(recorded.errors[0]));

    // Control-clicking the focused file deselects it: nothing to preview.
    const int last = fileList()->count() - 1;
    // The last row, f10.bmp, loads, so clicking it adds no error.
    clickFile(last);
    QCOMPARE(recorded.errors.size(), 1);
    clickFile(last, Qt::ControlModifier);
    QCOMPARE(recorded.errors.size(), 2);
}

void WindowTest::resultLineShowsStatusAndOpensOnAnyButton_data()
{
    QTest::addColumn<QString>("frameList");
    QTest::addColumn<QString>("opened");

    // Only a first line exactly equal to qvd1.avi or qvd.avi counts as a result line; case
    // matters. Later lines do not change that.
    QTest::newRow("plain result") << "qvd1.avi" << "qvd1.avi";
    QTest::newRow("compressed result") << "qvd.avi" << "qvd.avi";
    QTest::newRow("result with frames after it") << "qvd.avi\nf1.bmp" << "qvd.avi";
    QTest::newRow("other case") << "QVD1.AVI" << "";
    QTest::newRow("result not first") << "f1.bmp\nqvd1.avi" << "";
    QTest::newRow("empty") << "" << "";
}

void WindowTest::resultLineShowsStatusAndOpensOnAnyButton()
{
    QFETCH(QString, frameList);
    QFETCH(QString, opened);

    memo()->setPlainText(frameList);
    // Sent straight to the text area, whatever the cursor did before.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), memo()->viewport()->mapToGlobal(QPointF(20, 20)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(memo()->viewport(), &move);
    // Hovering over a result line shows the status text. Otherwise the status stays empty.
    QCOMPARE(statusText(), opened.isEmpty() ? QString() : QStringLiteral("已经存在了AVI"));

    // Left, right and middle presses each open the result, so it is opened three times.
    for (Qt::MouseButton mouseButton : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        QTest::mousePress(memo()->viewport(), mouseButton, {}, QPoint(20, 20));
    QCOMPARE(recorded.opened, opened.isEmpty() ? QStringList() : QStringList({opened, opened, opened}));
}

void WindowTest::plainConversionWritesUncompressedFrames()
{
    if (QStandardPaths::findExecutable("ffprobe").isEmpty())
        QSKIP("ffprobe is not installed");
    // A typed full path counts by its file name; a file that does not load is skipped.
    memo()->setPlainText("f1.bmp\n/nowhere/at/all/f2.bmp\nmissing.bmp\nf10.bmp");
    control<QLineEdit>("Edit1")->setText("25");
    QTest::mouseClick(button("Button1"), Qt::LeftButton);

    // The frame list is replaced by the result line, and the gauge ends at 100.
    QCOMPARE(statusText(), QStringLiteral("完成！"));
    QCOMPARE(memo()->lines(), QStringList{"qvd1.avi"});
    QCOMPARE(control<Gauge>("CGauge1")->progress(), 100);
    const QMap<QString, QString> video = probeVideo("qvd1.avi");
    QCOMPARE(video.value("codec_name"), QStringLiteral("rawvideo"));
    QCOMPARE(video.value("width"), QStringLiteral("32"));
    QCOMPARE(video.value("height"), QStringLiteral("24"));
    // A rate of 25 gives a 40 ms period, which ffprobe reads back as 25/1.
    QCOMPARE(video.value("r_frame_rate"), QStringLiteral("25/1"));
    QCOMPARE(video.value("packets"), QStringLiteral("3"));
    // Uncompressed frames are all flagged as key frames. The plain conversion never calls the
    // compression dialog.
    QCOMPARE(video.value("keyPackets"), QStringLiteral("3"));
    QCOMPARE(chooserCalls, 0);

    // Pressing on the result line afterwards opens the result.
    QTest::mousePress(memo()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(recorded.opened, QStringList{"qvd1.avi"});
}

void WindowTest::compressedConversionUsesChosenCodec()
{
    if (QStandardPaths::findExecutable("ffprobe").isEmpty())
        QSKIP("ffprobe is not installed");
    // The compressed run needs an installed MPEG-4 encoder, found under the name "divx". Without
    // one the test is skipped.
    const CodecInfo *divx = FindCodecByName("divx");
    if (!divx || !IsCodecInstalled(*divx))
        QSKIP("no MPEG-4 encoder in this FFmpeg");
    // The compressed run leaves the gauge where it was, as the check after it shows.
    control<Gauge>("CGauge1")->setProgress(42);
    memo()->setPlainText("f1.bmp\nf2.bmp\nf10.bmp");
    control<QLineEdit>("Edit1")->setText("7");
    QTest::mouseClick(button("Button2"), Qt::LeftButton);

    QCOMPARE(chooserCalls, 1);
    // The dialog opens with the divx codec already chosen.
    QCOMPARE(chooserPreselected, FindCodecByName("divx"));
    QCOMPARE(statusText(), QStringLiteral("完成！"));
    QCOMPARE(memo()->lines(), QStringList{"qvd.avi"});
    QCOMPARE(control<Gauge>("CGauge1")->progress(), 42);
    const QMap<QString, QString> video = probeVideo("qvd.avi");
    QCOMPARE(video.value("codec_name"), QStringLiteral("mpeg4"));
    QCOMPARE(video.value("packets"), QStringLiteral("3"));
    // A rate of 7 gives 1000 / 7 = 142 ms (truncated). The rate written is 1000/142, which ffprobe
    // reduces to 500/71, about 7.04.
    QCOMPARE(video.value("r_frame_rate"), QStringLiteral("500/71")); // 1000 / 142 ms
}

void WindowTest::nothingWrittenIsSaidAndAddsNoResultLine_data()
{
    // Columns: the button, the dialog's answer, the frame list, and the exact status text
    // expected.
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<bool>("chooserAccepts");
    QTest::addColumn<QString>("frameList");
    QTest::addColumn<QString>("status");
    QTest::newRow("chooser cancelled") << "Button2" << false << "f1.bmp\nf2.bmp"
                                       << QStringLiteral("已取消，没有写入qvd.avi。");
    QTest::newRow("no frame loads, plain") << "Button1" << true << "missing.bmp"
                                           << QStringLiteral("没有能读取的BMP文件，没有写入qvd1.avi。");
    // The result line in the list does not load as a frame either, so nothing is written.
    QTest::newRow("no frame loads, compressed") << "Button2" << true << "missing.bmp\nqvd.avi"
                                                << QStringLiteral("没有能读取的BMP文件，没有写入qvd.avi。");
}

// An old result stays as it was and the frame list is not replaced by a
// result line that would open it as if this run had written it.
void WindowTest::nothingWrittenIsSaidAndAddsNoResultLine()
{
    QFETCH(QString, buttonName);
    QFETCH(bool, chooserAccepts);
    QFETCH(QString, frameList);
    QFETCH(QString, status);
    // this-> tells the fixture field apart from the local fetched from the row.
    this->chooserAccepts = chooserAccepts;
    memo()->setPlainText(frameList);
    QTest::mouseClick(button(qPrintable(buttonName)), Qt::LeftButton);
    QCOMPARE(statusText(), status);
    // The frame list is left as typed, no output file exists, and no message box appeared.
    QCOMPARE(memo()->lines(), frameList.split('\n'));
    QVERIFY(!QFile::exists("qvd.avi") && !QFile::exists("qvd1.avi"));
    QCOMPARE(recorded.messages, QStringList());
}

// After a conversion the frame list holds the result line; frames added
// below it go into the next file and the old video, which is no picture,
// is skipped like any frame that does not load.
void WindowTest::secondConversionSkipsTheResultLine()
{
    if (QStandardPaths::findExecutable("ffprobe").isEmpty())
        QSKIP("ffprobe is not installed");
    memo()->setPlainText("f1.bmp");
    // The first run leaves only the result line. The second run adds two frames below it.
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(memo()->lines(), QStringList{"qvd1.avi"});
    memo()->addLines({"f2.bmp", "f10.bmp"});
    QTest::mouseClick(button("Button1"), Qt::LeftButton);

    QCOMPARE(recorded.messages, QStringList());
    QCOMPARE(statusText(), QStringLiteral("完成！"));
    QCOMPARE(memo()->lines(), QStringList{"qvd1.avi"});
    // The second run writes over qvd1.avi with two frames, and the report counts the skipped
    // result line.
    QCOMPARE(probeVideo("qvd1.avi").value("packets"), QStringLiteral("2"));
    QCOMPARE(runReport(), QStringLiteral("跳过1张"));
}

// A picture that would be lost by writing over it is refused, in Chinese,
// with the system's words behind the details button.
void WindowTest::pictureThatIsTheOutputIsRefused()
{
    // The output name holds a copy of f1.bmp. Its bytes are kept to prove it was not overwritten.
    QVERIFY(QFile::copy("f1.bmp", "qvd1.avi"));
    // Reads the copy. An empty array stands for a failed open.
    const QByteArray picture = [] {
        QFile file("qvd1.avi");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    memo()->setPlainText("f2.bmp\nqvd1.avi");
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(recorded.messages, QStringList{QStringLiteral("qvd1.avi是帧列表中的一张图片，不能覆盖。没有写入任何内容。")});
    // The details button carries a non-empty explanation.
    QVERIFY(!recorded.details.first().isEmpty());
    QCOMPARE(memo()->lines(), QStringList({"f2.bmp", "qvd1.avi"}));
    QFile file("qvd1.avi");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), picture);
}

void WindowTest::skippedAndConvertedFramesAreReportedOnce()
{
    // big.bmp is 64×24 while f1.bmp is 32×24. The report counts the two missing files and the
    // differently sized one, and its tool tip names all three.
    writeBmp("big.bmp", {64, 24}, Qt::red);
    memo()->setPlainText("f1.bmp\nmissing.bmp\nbig.bmp\ngone.bmp");
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(statusText(), QStringLiteral("完成！"));
    QCOMPARE(runReport(), QStringLiteral("跳过2张，转换1张"));
    const QString details = control<QLabel>("StatusBar1Report")->toolTip();
    QVERIFY2(details.contains("missing.bmp") && details.contains("gone.bmp") && details.contains("big.bmp"),
             qPrintable(details));

    // The next run says only what it did.
    memo()->setPlainText("f1.bmp\nf2.bmp");
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(runReport(), QString());
}

void WindowTest::gaugePercentageStaysReadable_data()
{
    QTest::addColumn<QString>("styleName");
    QTest::addColumn<int>("value");
    // One row per style available here, at four values, named for example "Fusion at 45%".
    for (const QString &styleName : QStyleFactory::keys())
        for (int value : {30, 45, 55, 70})
            QTest::newRow(qPrintable(QStringLiteral("%1 at %2%").arg(styleName).arg(value))) << styleName << value;
}

// The gauge's picture at `value`, with and without its text.
struct GaugePictures {
    QImage shown;
    QImage bare;
};

// Sets the value and grabs the gauge twice, with and without its text. It then turns the text back
// on, so the gauge keeps only its new value.
GaugePictures pictureGauge(Gauge &gauge, int value)
{
    gauge.setProgress(value);
    GaugePictures pictures{gauge.grab().toImage(), {}};
    gauge.setTextVisible(false);
    pictures.bare = gauge.grab().toImage();
    gauge.setTextVisible(true);
    return pictures;
}

// Over the filled part and over the face, wherever the percentage lies, some
// of its pixels stand out strongly from what is beneath them: no digit
// disappears into the bar or fades on the face, in any style.
void WindowTest::gaugePercentageStaysReadable()
{
    QFETCH(QString, styleName);
    QFETCH(int, value);
    auto *gauge = control<Gauge>("CGauge1");
    // The style object is owned here. The gauge gives it up before the style is destroyed at the
    // end of the function.
    std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
    gauge->setStyle(style.get());
    // At 0 the bar is empty, so the pixels where the two grabs differ are the text over the bare
    // face.
    const GaugePictures empty = pictureGauge(*gauge, 0);
    const GaugePictures now = pictureGauge(*gauge, value);
    now.shown.scaled(now.shown.width() * 6, now.shown.height() * 6).save(QStringLiteral("/tmp/x/g-%1-%2.png").arg(styleName).arg(value));
    gauge->setStyle(nullptr);

    // Compares exact ARGB values.
    const auto differ = [](const QImage &a, const QImage &b, int x, int y) { return a.pixel(x, y) != b.pixel(x, y); };
    // The sum of the channel differences, from 0 to 765. A pixel counts as strong at 200 or more.
    const auto contrast = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // The pixels of the text (where it shows over the empty face), and how
    // many of them stand out now, over the bar and over the face.
    int textPixels[2] = {0, 0}, strongPixels[2] = {0, 0};
    for (int y = 0; y < now.shown.height(); ++y)
        for (int x = 0; x < now.shown.width(); ++x) {
            // Only text pixels are counted. Each one lies over the bar when the bar has changed
            // that pixel at the current value, and over the face otherwise.
            if (!differ(empty.shown, empty.bare, x, y))
                continue;
            const int side = differ(now.bare, empty.bare, x, y) ? 0 : 1;
            ++textPixels[side];
            // The comparison gives a bool, which adds 1 for a strong pixel.
            strongPixels[side] += contrast(now.shown.pixelColor(x, y), now.bare.pixelColor(x, y)) >= 200;
        }
    // At least a third of the text on each side must stand out. For example, 30 text pixels over
    // the bar need 10 strong ones. A side with no text pixels passes.
    for (int side : {0, 1})
        QVERIFY2(strongPixels[side] * 3 >= textPixels[side],
                 qPrintable(QStringLiteral("%1 of %2 text pixels stand out over the %3")
                                .arg(strongPixels[side])
                                .arg(textPixels[side])
                                .arg(side == 0 ? "bar" : "face")));
}

void WindowTest::resultWithoutAProgramIsSaid()
{
    // The desktop now reports that it has nothing to open the file with.
    opens = false;
    memo()->setPlainText("qvd1.avi");
    QTest::mousePress(memo()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(recorded.opened, QStringList{"qvd1.avi"});
    // The open was still attempted with the result's name, and the user is told it failed.
    QCOMPARE(recorded.messages, QStringList{QStringLiteral("无法打开qvd1.avi：没有与它关联的程序。")});
}

void WindowTest::unwritableOutputIsReportedNotFinished_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("outputName");
    QTest::newRow("plain") << "Button1" << "qvd1.avi";
    QTest::newRow("compressed") << "Button2" << "qvd.avi";
}

// A folder in the output's place cannot be opened for writing, not even by
// root: the user is told, and the frame list stays for another try.
void WindowTest::unwritableOutputIsReportedNotFinished()
{
    QFETCH(QString, buttonName);
    QFETCH(QString, outputName);
    // A folder takes the output's name.
    QVERIFY(QDir().mkdir(outputName));
    // The status text is set beforehand so the test can see it is not replaced by the completion
    // text.
    control<QStatusBar>("StatusBar1")->showMessage("before");
    memo()->setPlainText("f1.bmp\nf2.bmp");
    QTest::mouseClick(button(qPrintable(buttonName)), Qt::LeftButton);

    // One message names the output, and its details name it too.
    QCOMPARE(recorded.messages, QStringList{QStringLiteral("无法写入%1，没有写入任何内容。").arg(outputName)});
    QVERIFY2(recorded.details.first().contains(outputName), qPrintable(recorded.details.first())); // says why
    QCOMPARE(statusText(), QStringLiteral("before"));
    QCOMPARE(memo()->lines(), QStringList({"f1.bmp", "f2.bmp"}));
}

void WindowTest::gaugeRunsAheadAndClamps_data()
{
    // frames: how many lines the frame list holds. shown: every value the gauge takes, in order.
    QTest::addColumn<int>("frames");
    QTest::addColumn<QList<int>>("shown"); // every value the gauge takes, in order

    QList<int> oneToHundred;
    for (int value = 1; value <= 100; ++value)
        oneToHundred.append(value);
    // One step a frame from 3: 100 comes with frame 98 and stays.
    QTest::newRow("1 frame") << 1 << QList<int>{100};
    // mid(2) gives 3 to 100. valueChanged fires only on a change, so the frames after the 98th,
    // still at 100, add no values.
    QTest::newRow("100 frames") << 100 << oneToHundred.mid(2);
    // Half a step a frame: 1 at the first frame, 100 at frame 198.
    QTest::newRow("200 frames") << 200 << oneToHundred;
}

void WindowTest::gaugeRunsAheadAndClamps()
{
    QFETCH(int, frames);
    QFETCH(QList<int>, shown);

    auto *gauge = control<Gauge>("CGauge1");
    QList<int> values;
    // Records each value the gauge emits during the run.
    connect(gauge, &QProgressBar::valueChanged, this, [&values](int value) { values.append(value); });
    QStringList lines;
    // None of these files exist. Skipped frames still advance the gauge.
    for (int i = 0; i < frames; ++i)
        lines.append(QStringLiteral("frame%1.bmp").arg(i)); // missing frames move the gauge too
    memo()->setPlainText(lines.join('\n'));
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(values, shown);
}

void WindowTest::longFrameListsAndNamesFit()
{
    if (QStandardPaths::findExecutable("ffprobe").isEmpty())
        QSKIP("ffprobe is not installed");
    // A file name of 154 characters, in an 8×8 picture.
    const QString longName = QString(150, QLatin1Char('n')) + QStringLiteral(".bmp");
    writeBmp(longName, {8, 8}, Qt::yellow);
    QStringList lines;
    // 1200 missing names come first and are skipped, followed by the long name and f1.bmp.
    for (int i = 0; i < 1200; ++i)
        lines.append(QStringLiteral("missing%1.bmp").arg(i));
    lines.append(longName);
    lines.append("f1.bmp");
    memo()->setPlainText(lines.join('\n'));
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    const QMap<QString, QString> video = probeVideo("qvd1.avi");
    QCOMPARE(video.value("packets"), QStringLiteral("2"));
    // The video takes its size from the first frame that loads, here the 8×8 picture.
    QCOMPARE(video.value("width"), QStringLiteral("8")); // the long-named frame came first
}

void WindowTest::emptyFrameListIsRefused_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("message");
    // Each button has its own message for an empty frame list.
    QTest::newRow("plain") << "Button1" << QStringLiteral("没有要转换的BMP文件。。。");
    QTest::newRow("compressed") << "Button2" << QStringLiteral("没有要转换的文件。。。。");
}

void WindowTest::emptyFrameListIsRefused()
{
    QFETCH(QString, buttonName);
    QFETCH(QString, message);
    // Clicked with the frame list empty as the form opened.
    QTest::mouseClick(button(buttonName.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(recorded.messages, QStringList{message});
    // The status bar stays empty, and neither output file is written.
    QCOMPARE(statusText(), QString());
    QVERIFY(!QFile::exists("qvd1.avi") && !QFile::exists("qvd.avi"));
}

void WindowTest::badFrameRateIsRefusedBeforeWriting_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("error");   // through the application's error display
    QTest::addColumn<QString>("message"); // in a message box

    // The range message is shown in a message box for numbers outside 1 to 1000.
    const QString range = QStringLiteral("每秒张数必须在1到1000之间。");
    // Texts that are not whole numbers go to the error display. That includes a trailing space and
    // values beyond 32 bits. Zero gives a division error.
    QTest::newRow("letters") << "abc" << "'abc' is not a valid integer value" << "";
    QTest::newRow("empty") << "" << "'' is not a valid integer value" << "";
    QTest::newRow("fraction") << "2.5" << "'2.5' is not a valid integer value" << "";
    QTest::newRow("trailing space") << "5 " << "'5 ' is not a valid integer value" << "";
    QTest::newRow("beyond 32 bits") << "4294967297" << "'4294967297' is not a valid integer value" << "";
    QTest::newRow("zero") << "0" << "Division by zero" << "";
    QTest::newRow("negative") << "-5" << "" << range;
    QTest::newRow("above 1000") << "1001" << "" << range;
}

void WindowTest::badFrameRateIsRefusedBeforeWriting()
{
    QFETCH(QString, rate);
    QFETCH(QString, error);
    QFETCH(QString, message);

    // Each row is tried on both buttons. recorded is emptied first so each button is judged alone.
    for (const char *buttonName : {"Button1", "Button2"}) {
        recorded = {};
        memo()->setPlainText("f1.bmp");
        control<QLineEdit>("Edit1")->setText(rate);
        QTest::mouseClick(button(buttonName), Qt::LeftButton);
        QCOMPARE(recorded.errors, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(recorded.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(memo()->lines(), QStringList{"f1.bmp"});
        QVERIFY(!QFile::exists("qvd1.avi") && !QFile::exists("qvd.avi"));
        // The rate is checked before the compression dialog would open, so the dialog is never
        // called.
        QCOMPARE(chooserCalls, 0);
    }
}

void WindowTest::framePeriodsOfRates_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("period");
    // The period is 1000 divided by the rate, truncated. For example 30 gives 33 (33.3) and 7
    // gives 142.
    QTest::newRow("1") << "1" << 1000;
    QTest::newRow("25") << "25" << 40;
    QTest::newRow("30") << "30" << 33;
    QTest::newRow("7") << "7" << 142;
    QTest::newRow("1000") << "1000" << 1;
    // Leading spaces and a plus sign are accepted, though a trailing space is refused above.
    QTest::newRow("leading spaces and sign") << "  +25" << 40;
}

void WindowTest::framePeriodsOfRates()
{
    QFETCH(QString, rate);
    QFETCH(int, period);
    // Read straight from the text, without the form.
    const FramePeriod read = framePeriodFromText(rate);
    QCOMPARE(read.problem, FramePeriod::Problem::none);
    QCOMPARE(read.milliseconds, period);
}

// QTEST_MAIN creates the application and runs every private slot as a test. The moc file is
// included because a Q_OBJECT class is declared in this source file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
