// SPDX-License-Identifier: MIT
// Picking frames: the folder tree, the file list it shows, the preview, and
// the frame list filled by double clicks, ">", "Select All", drops and the
// files named at start.
#include "WindowFixture.h"
#include "FrameList.h"
#include "ToolWrappers.h"
#include "widgets/DirectoryListBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

// Each private slot is one QTest case, run against the window that WindowFixture builds; in it the
// fixture's folder holds f1.bmp, f2.bmp and f10.bmp, which is why the lists below start from those
// three names.
class WindowFilesTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void fileListShowsEveryPictureTypeInNaturalOrder();
    void fileListFollowsTheFolderOpenedInTheTree();
    void doubleClickAddsTheFileName();
    void droppedFilesAreAppendedInDropOrder();
    void filesNamedAtStartComeFromTheFirstOnesFolder();
    void droppedTextIsEditedIn();
    void moveButtonAddsExactlyTheSelectedFiles_data();
    void moveButtonAddsExactlyTheSelectedFiles();
    void selectAllOnAndOff();
    void resetBringsFilesBackAndEmptiesFrameList();
    void clickPreviewsUnlessShiftIsHeld();
    void previewShowsEveryPictureType_data();
    void previewShowsEveryPictureType();
    void previewOfUnloadablePictureShowsError();
};

// Every picture type the conversion reads, by its usual extensions in any
// letter case; other files, and folders, are left out.
void WindowFilesTest::fileListShowsEveryPictureTypeInNaturalOrder()
{
    // Eighteen names, one or more per extension the list must accept, with "x2.BMP" and "x6.JPEG"
    // checking upper case; numbered x1 to x18 so that natural order keeps them as written, with
    // x10 after x9 and not after x1.
    const QStringList pictures = {"x1.bmp",  "x2.BMP", "x3.dib",  "x4.png",  "x5.jpg",  "x6.JPEG",
                                  "x7.jpe",  "x8.jfif", "x9.tif", "x10.tiff", "x11.webp", "x12.gif",
                                  "x13.tga", "x14.pbm", "x15.pgm", "x16.ppm", "x17.pnm", "x18.pam"};
    // Decoys: "notes.txt" and "clip.avi" carry other extensions, and "bmp" has no dot at all, so a
    // match on the bare word would wrongly let it in.
    for (const QString &name : pictures + QStringList{"notes.txt", "clip.avi", "bmp"})
        QVERIFY(QFile(name).open(QIODevice::WriteOnly));
    // A folder named like a picture, so that only files pass, whatever their names end with.
    QVERIFY(QDir().mkdir("sub.png"));
    // "Reset" reads the folder again so that the files just written show up.
    button("Button3")->click();
    // f1, f2 and f10 come first because "f" sorts before "x", and f10 follows f2 because digits
    // compare by value; the eighteen pictures follow in their listed order.
    QCOMPARE(fileListNames(), QStringList({"f1.bmp", "f2.bmp", "f10.bmp"}) + pictures);
}

// The file list shows the folder opened in the tree, which is where frames
// are looked up and the video goes; reading the list again ("Reset", or
// un-checking "Select All") reads that folder, not the one the program
// started in, and what was picked there converts there.
void WindowFilesTest::fileListFollowsTheFolderOpenedInTheTree()
{
    QVERIFY(QDir().mkdir("inner"));
    writeBmp("inner/other.bmp", {4, 4}, Qt::white);
    writeBmp("inner/second.bmp", {4, 4}, Qt::black);
    // The tree is filled when the form is built, so the form is built again after "inner" exists.
    createForm(); // so that the tree shows "inner"
    auto *directories = control<DirectoryListBox>("DirectoryListBox1");
    // MatchEndsWith allows the tree's item text to hold more than the bare folder name; exactly
    // one item must match.
    const QList<QListWidgetItem *> inner = directories->findItems("inner", Qt::MatchEndsWith);
    QCOMPARE(inner.size(), 1);
    // Opening the folder in the tree also changes the working directory, which the next checks
    // rely on.
    doubleClick(directories, inner[0]);
    const QString innerPath = QDir(folder->path()).filePath("inner");
    const QStringList innerFiles = {"other.bmp", "second.bmp"};
    QCOMPARE(QDir::currentPath(), innerPath);
    QCOMPARE(fileListNames(), innerFiles);

    // Checking and then un-checking "Select All" reads the list again; it must read "inner", not
    // the folder the run started in.
    auto *selectAll = control<QCheckBox>("CheckBox1");
    selectAll->click();
    selectAll->click();
    QCOMPARE(fileListNames(), innerFiles);
    // A frame line from the old folder is put in first, so the check below shows that "Reset"
    // empties the frame list as well.
    memo()->setPlainText("f1.bmp");
    QTest::mouseClick(button("Button3"), Qt::LeftButton);
    QCOMPARE(fileListNames(), innerFiles);
    QCOMPARE(QDir::currentPath(), innerPath);
    QVERIFY(memo()->toPlainText().isEmpty());

    // With every file of "inner" selected, ">" moves both names into the frame list in list order.
    selectAll->click();
    QTest::mouseClick(button("Button4"), Qt::LeftButton);
    QCOMPARE(memo()->lines(), innerFiles);
    // Button1 converts into the current folder, so qvd1.avi has to appear in "inner" and not in
    // the starting folder.
    convert("Button1");
    QCOMPARE(statusText(), QStringLiteral("完成！"));
    QVERIFY(QFile::exists(QDir(innerPath).filePath("qvd1.avi")));
    QVERIFY(!QFile::exists(QDir(folder->path()).filePath("qvd1.avi")));
}

void WindowFilesTest::doubleClickAddsTheFileName()
{
    FileListBox *files = fileList();
    // Clicked in the order f2 then f1, so the frame list has to keep click order rather than list
    // order.
    doubleClick(files, files->item(1));
    doubleClick(files, files->item(0));
    QCOMPARE(memo()->lines(), QStringList({"f2.bmp", "f1.bmp"}));
    // Unlike ">", a double click leaves the file in the file list.
    QCOMPARE(files->count(), 3);
}

void WindowFilesTest::droppedFilesAreAppendedInDropOrder()
{
    // A half-transparent picture, so that loading has to cope with an alpha channel.
    QImage picture(32, 24, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30, 128));
    QVERIFY(picture.save("p.png", "PNG"));
    // PNG bytes behind a .bmp name: the drop must accept it by name alone.
    QVERIFY(picture.save("named-as-bmp.bmp", "PNG"));
    QVERIFY(QDir().mkdir("other"));
    QVERIFY(picture.save("other/elsewhere.png", "PNG"));
    // A line already there, so the dropped names must be appended after it.
    memo()->setPlainText("f2.bmp");

    QMimeData data;
    const QDir here = QDir::current();
    // Six URLs: p.png, f10.bmp and named-as-bmp.bmp lie in the current folder; elsewhere.png lies
    // in another folder, "other" is a folder, and the https URL is not a local file.
    data.setUrls({QUrl::fromLocalFile(here.absoluteFilePath("p.png")), QUrl::fromLocalFile(here.absoluteFilePath("f10.bmp")),
                  QUrl::fromLocalFile(here.absoluteFilePath("other/elsewhere.png")),
                  QUrl::fromLocalFile(here.absoluteFilePath("other")), QUrl("https://example.org/remote.png"),
                  QUrl::fromLocalFile(here.absoluteFilePath("named-as-bmp.bmp"))});
    QVERIFY(dragAndDrop(memo()->viewport(), data));

    // Only files the conversion finds by name in the current folder go in.
    QCOMPARE(memo()->lines(), QStringList({"f2.bmp", "p.png", "f10.bmp", "named-as-bmp.bmp"}));
    // The refused file and the refused folder are both named in the status text.
    QVERIFY2(statusText().contains("elsewhere.png") && statusText().contains("other"), qPrintable(statusText()));
    // Dropping does not take anything out of the file list.
    QCOMPARE(fileList()->count(), 3);

    // The packet count below needs ffprobe, so without it the test stops here.
    if (!haveTool("ffprobe"))
        QSKIP("ffprobe is not installed");
    convert("Button1");
    QCOMPARE(statusText(), QStringLiteral("完成！"));
    // Four frame lines (f2, p, f10, named-as-bmp) must give four packets, so the half-transparent
    // PNG and the PNG named .bmp both load as frames.
    QCOMPARE(probeVideo("qvd1.avi").value("packets"), QStringLiteral("4"));
}

// As `bitreel FILE...` starts: relative names are taken from the folder the
// program started in, before it changes to the first file's folder.
void WindowFilesTest::filesNamedAtStartComeFromTheFirstOnesFolder()
{
    // b is written before a, so a sorted file list and the given order can be told apart.
    QVERIFY(QDir().mkdir("shots"));
    writeBmp("shots/b.bmp", {4, 4}, Qt::white);
    writeBmp("shots/a.bmp", {4, 4}, Qt::black);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QVERIFY(picture.save("shots/c.png", "PNG"));
    const QString shots = QDir::current().absoluteFilePath("shots");

    // The first name, shots/b.bmp, decides the folder; the list mixes a relative name, an absolute
    // one, a name that only exists in the starting folder, a missing file and another relative
    // name.
    const QStringList files =
        enterFolderOfFirstFile({"shots/b.bmp", shots + "/c.png", "f1.bmp", "shots/missing.bmp", "shots/a.bmp"});
    QCOMPARE(QDir::currentPath(), shots);
    // The form is rebuilt after the directory changed so that its file list reads "shots"; the
    // names are then handed to it as the program does at start.
    form.reset();
    createForm();
    form->appendFrameFiles(files);

    // The file list is sorted, a before b.
    QCOMPARE(fileListNames(), QStringList({"a.bmp", "b.bmp", "c.png"}));
    // The frame list keeps the given order, b, c, a; f1.bmp and missing.bmp are left out.
    QCOMPARE(memo()->lines(), QStringList({"b.bmp", "c.png", "a.bmp"}));
    // f1.bmp is reported by its full native path in the starting folder, and missing.bmp by name.
    QVERIFY2(statusText().contains(QDir::toNativeSeparators(QDir(folder->path()).filePath("f1.bmp"))) &&
                 statusText().contains("missing.bmp"),
             qPrintable(statusText()));

    // No files: the current directory stays.
    QCOMPARE(enterFolderOfFirstFile({}), QStringList());
    QCOMPARE(QDir::currentPath(), shots);
}

void WindowFilesTest::droppedTextIsEditedIn()
{
    memo()->setPlainText("f1.bmp");
    // With the cursor at the end, the test shows that the text lands at the drop point and not at
    // the cursor.
    memo()->moveCursor(QTextCursor::End);
    QMimeData text;
    text.setText("typed");
    // Plain text with no URLs goes down the ordinary editing path instead of being read as file
    // names.
    QVERIFY(dragAndDrop(memo()->viewport(), text));
    // Inserted where it was dropped, inside the line: editing as usual.
    QString edited = memo()->toPlainText();
    QVERIFY2(edited.contains("typed"), qPrintable(edited));
    // Removing the dropped word must leave exactly the old line: no new line or separator was
    // added.
    QCOMPARE(edited.remove("typed"), QStringLiteral("f1.bmp"));
}

void WindowFilesTest::moveButtonAddsExactlyTheSelectedFiles_data()
{
    // Rows of the file list to select, the row that holds focus, and the names ">" must append, in
    // order.
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("focused");
    QTest::addColumn<QStringList>("added");

    // Files: a0 a1 a2 a3 a4 f1 f2 f10 (rows 0 to 7).
    QTest::newRow("all, focus on the first") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << 0
                                             << QStringList{"a0.bmp", "a1.bmp", "a2.bmp", "a3.bmp", "a4.bmp",
                                                            "f1.bmp", "f2.bmp", "f10.bmp"};
    // As the rows show, when focus sits on the last selected row the names run upwards from it (3,
    // 2, 1); in every other case they run from top to bottom.
    QTest::newRow("block down onto the focus") << QList<int>{1, 2, 3} << 3
                                               << QStringList{"a3.bmp", "a2.bmp", "a1.bmp"};
    QTest::newRow("block up from the focus") << QList<int>{2, 3, 4} << 2
                                             << QStringList{"a2.bmp", "a3.bmp", "a4.bmp"};
    QTest::newRow("scattered, focus below") << QList<int>{0, 2, 6} << 6
                                            << QStringList{"f2.bmp", "a2.bmp", "a0.bmp"};
    QTest::newRow("scattered, focus between") << QList<int>{0, 4, 7} << 4
                                              << QStringList{"a0.bmp", "a4.bmp", "f10.bmp"};
    // Focus on an unselected row does not add that row.
    QTest::newRow("focus not selected") << QList<int>{5, 6} << 1 << QStringList{"f1.bmp", "f2.bmp"};
    QTest::newRow("one") << QList<int>{3} << 3 << QStringList{"a3.bmp"};
    // No selection: nothing is added and "first.bmp" stays alone.
    QTest::newRow("none") << QList<int>{} << 2 << QStringList{};
}

void WindowFilesTest::moveButtonAddsExactlyTheSelectedFiles()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, focused);
    QFETCH(QStringList, added);

    // a0 to a4 sort before f1, which gives rows 0 to 7 as listed in the data.
    for (int i = 0; i < 5; ++i)
        writeBmp(QStringLiteral("a%1.bmp").arg(i), {4, 4}, Qt::white);
    button("Button3")->click();
    FileListBox *files = fileList();
    const QStringList before = fileListNames();
    // NoUpdate moves focus without touching the selection, so focus can rest on an unselected row.
    files->setCurrentRow(focused, QItemSelectionModel::NoUpdate);
    for (int row : selected)
        files->item(row)->setSelected(true);

    // A line already present, so that appending (not replacing) is checked.
    memo()->setPlainText("first.bmp");
    QTest::mouseClick(button("Button4"), Qt::LeftButton);
    QCOMPARE(memo()->lines(), QStringList{"first.bmp"} + added);
    // Moved names leave the file list once each, and the rest keep their order.
    QStringList left = before;
    for (const QString &name : added)
        left.removeOne(name);
    QCOMPARE(fileListNames(), left);
}

void WindowFilesTest::selectAllOnAndOff()
{
    auto *selectAll = control<QCheckBox>("CheckBox1");
    // Checking the box selects all three files.
    QTest::mouseClick(selectAll, Qt::LeftButton);
    QCOMPARE(fileList()->selectedItems().size(), 3);
    QTest::mouseClick(button("Button4"), Qt::LeftButton);
    QCOMPARE(memo()->lines(), QStringList({"f1.bmp", "f2.bmp", "f10.bmp"}));
    // ">" moves every selected file, which empties the file list.
    QCOMPARE(fileList()->count(), 0);

    // Un-checking reads the folder again with nothing selected, but unlike "Reset" it leaves the
    // frame list as it was.
    QTest::mouseClick(selectAll, Qt::LeftButton);
    QCOMPARE(fileListNames(), QStringList({"f1.bmp", "f2.bmp", "f10.bmp"}));
    QCOMPARE(fileList()->selectedItems().size(), 0);
    QCOMPARE(memo()->lines().size(), 3);
}

void WindowFilesTest::resetBringsFilesBackAndEmptiesFrameList()
{
    // f1 is moved out, then f2 is selected in the two files that are left.
    clickFile(0);
    QTest::mouseClick(button("Button4"), Qt::LeftButton);
    clickFile(1);
    QCOMPARE(fileList()->count(), 2);
    // "Reset" brings back all three, clears the selection and empties the frame list.
    QTest::mouseClick(button("Button3"), Qt::LeftButton);
    QCOMPARE(fileListNames(), QStringList({"f1.bmp", "f2.bmp", "f10.bmp"}));
    QCOMPARE(fileList()->selectedItems().size(), 0);
    QVERIFY(memo()->toPlainText().isEmpty());
}

void WindowFilesTest::clickPreviewsUnlessShiftIsHeld()
{
    auto *image = control<QLabel>("Image1");
    // A shift-click extends the selection to two rows but must not load a preview.
    clickFile(1, Qt::ShiftModifier);
    QCOMPARE(fileList()->selectedItems().size(), 2); // the selection still changes
    QVERIFY(image->pixmap().isNull());

    clickFile(2);
    // Row 2 is f10.bmp; its preview's top-left pixel must be pure blue, and loading it must record
    // no error.
    QCOMPARE(image->pixmap().toImage().pixelColor(0, 0), QColor(Qt::blue));
    QVERIFY(recorded.errors.isEmpty());
}

void WindowFilesTest::previewShowsEveryPictureType_data()
{
    QTest::addColumn<QString>("fileName");
    // One file per picture family, each written by ffmpeg in the test below.
    for (const char *name : {"p.bmp", "p.png", "p.jpg", "p.tif", "p.webp", "p.gif", "p.tga", "p.pam"})
        QTest::newRow(name) << name;
}

// Pictures written by ffmpeg, in formats Qt itself may not read, are shown
// by the conversion's own decoder, at their own size and colour.
void WindowFilesTest::previewShowsEveryPictureType()
{
    QFETCH(QString, fileName);
    if (!haveTool("ffmpeg"))
        QSKIP("ffmpeg is not installed");
    // A 6x4 pure red picture, so that size and colour can both be checked.
    QVERIFY(makePicture(fileName, {6, 4}, QColor(255, 0, 0)));
    // "Reset" makes the new file show in the list before its row is clicked.
    button("Button3")->click();
    clickFile(fileListNames().indexOf(fileName));
    QCOMPARE(recorded.errors, QStringList());
    const QImage shown = control<QLabel>("Image1")->pixmap().toImage();
    // The pixmap keeps the picture's own 6x4 size; the label scales it only when drawing.
    QCOMPARE(shown.size(), QSize(6, 4));
    const QColor middle = shown.pixelColor(3, 2); // lossy formats come near red, not onto it
    // With lossy formats the tolerance accepts, for example, (240, 12, 8) but not (200, 40, 40).
    QVERIFY2(middle.red() > 230 && middle.green() < 30 && middle.blue() < 30, qPrintable(middle.name()));
}

void WindowFilesTest::previewOfUnloadablePictureShowsError()
{
    QFile broken("broken.bmp");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The file starts with the bitmap signature but holds nothing decodable after it.
    broken.write("BM not really a bitmap");
    broken.close();
    button("Button3")->click();
    clickFile(fileListNames().indexOf("broken.bmp"));
    // Exactly one error, and it names the file.
    QCOMPARE(recorded.errors.size(), 1);
    QVERIFY2(recorded.errors[0].contains("broken.bmp"), qPrintable(recorded.errors[0]));

    // Control-clicking the focused file deselects it: nothing to preview.
    const int last = fileList()->count() - 1;
    // With broken.bmp sorting first, the last row is f10.bmp, which loads, so the error count
    // stays at 1.
    clickFile(last);
    QCOMPARE(recorded.errors.size(), 1);
    // The Ctrl-click on the focused row deselects it, and with it the count goes up to 2.
    clickFile(last, Qt::ControlModifier);
    QCOMPARE(recorded.errors.size(), 2);
}

// QTEST_MAIN provides main(), which creates the application and runs every slot; the .moc include
// gives the meta-object code for a Q_OBJECT class declared in a .cpp file.
QTEST_MAIN(WindowFilesTest)
#include "window_files_test.moc"
