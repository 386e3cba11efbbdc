// SPDX-License-Identifier: MIT
// The window's form: its place, fonts, controls with their places, captions
// and settings, the tab order, and the gauge's drawing in every style.
#include "WindowFixture.h"
#include "Codecs.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/Gauge.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTest>

// Each slot checks one group of form properties against fixed values, on the window WindowFixture
// builds.
class WindowLayoutTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void formHasItsPlaceAndFonts();
    void controlsHaveTheirPlacesCaptionsAndFonts_data();
    void controlsHaveTheirPlacesCaptionsAndFonts();
    void controlsHaveTheirSettings();
    void tabOrderFollowsTheForm();
    void gaugePercentageStaysReadable_data();
    void gaugePercentageStaysReadable();
};

void WindowLayoutTest::formHasItsPlaceAndFonts()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("图片转AVI"));
    // The form's size and its position on screen, in pixels.
    QCOMPARE(form->size(), QSize(377, 262));
    QCOMPARE(form->pos(), QPoint(192, 114));
    QCOMPARE(form->font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(form->font().pixelSize(), 11);
}

void WindowLayoutTest::controlsHaveTheirPlacesCaptionsAndFonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("fontFamily");
    QTest::addColumn<int>("fontPixels");

    // Each row gives an object name, its rectangle in form coordinates, its caption, and its font;
    // only Button3 (13 px), Button4 (20 px) and the gauge (the form's Times New Roman) differ from
    // 11 px Courier.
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
    QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 245, 377, 17) << "" << courier << 11;
}

void WindowLayoutTest::controlsHaveTheirPlacesCaptionsAndFonts()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(QString, fontFamily);
    QFETCH(int, fontPixels);

    // Object names are ASCII, so Latin-1 turns them into the char pointer the lookup takes.
    auto *widget = control<QWidget>(name.toLatin1().constData());
    // The widget's origin is mapped into form coordinates, so controls placed inside other widgets
    // are still measured from the form's corner.
    QCOMPARE(QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size()), place);
    QString text;
    // Text comes from whichever accessor the widget's type has; list boxes, the gauge and the
    // status bar fall through with empty text, which their "" rows expect.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        text = button->text();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        text = label->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        text = edit->text();
    else if (auto *memo = qobject_cast<MemoBox *>(widget))
        text = memo->toPlainText();
    QCOMPARE(text, caption);
    // Polishing first applies the style's fonts, so that the font read afterwards is the one in
    // use.
    widget->ensurePolished();
    QCOMPARE(widget->font().family(), fontFamily);
    QCOMPARE(widget->font().pixelSize(), fontPixels);
}

void WindowLayoutTest::controlsHaveTheirSettings()
{
    // The height is checked both as a property and as an actual drawn row.
    QCOMPARE(control<DirectoryListBox>("DirectoryListBox1")->itemHeight(), 16);
    auto *directories = control<DirectoryListBox>("DirectoryListBox1");
    QCOMPARE(directories->visualItemRect(directories->item(0)).height(), 16);

    FileListBox *files = fileList();
    // Extended selection lets clicks with Shift and Ctrl pick several files, as the tests in
    // window_files_test rely on.
    QCOMPARE(files->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(files->visualItemRect(files->item(0)).height(), 13);
    QCOMPARE(files->selectedItems().size(), 0);

    QVERIFY(control<QLabel>("Image1")->hasScaledContents());
    QCOMPARE(memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(!memo()->isReadOnly());
    QVERIFY(!control<QCheckBox>("CheckBox1")->isChecked());

    // The gauge counts from 0 to 100 and its text starts at "0%".
    auto *gauge = control<Gauge>("CGauge1");
    QCOMPARE(gauge->orientation(), Qt::Horizontal);
    QCOMPARE(gauge->minimum(), 0);
    QCOMPARE(gauge->maximum(), 100);
    QCOMPARE(gauge->progress(), 0);
    QVERIFY(gauge->isTextVisible());
    QCOMPARE(gauge->text(), QStringLiteral("0%"));
    QCOMPARE(gauge->color(), QColor(255, 251, 240));   // cream
    QCOMPARE(gauge->foreColor(), QColor(0, 0, 128));   // navy
    // setProgress clamps its argument: 300 is held at 100 and -5 at 0.
    gauge->setProgress(300);
    QCOMPARE(gauge->progress(), 100);
    gauge->setProgress(-5);
    QCOMPARE(gauge->progress(), 0);

    QCOMPARE(statusText(), QString());
}

void WindowLayoutTest::tabOrderFollowsTheForm()
{
    const QStringList expected = {"FileListBox1", "Memo1",     "Button1", "Button2",
                                  "Button3",      "CheckBox1", "Edit1",   "DirectoryListBox1", "Button4"};
    QStringList order;
    QWidget *widget = control<QWidget>("FileListBox1");
    // Walks the focus chain once round, from FileListBox1 back to it, keeping only listed widgets
    // that take Tab focus, so inner parts of composite widgets do not count.
    do {
        if (widget->focusPolicy() & Qt::TabFocus && expected.contains(widget->objectName()))
            order.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget->objectName() != QLatin1String("FileListBox1"));
    QCOMPARE(order, expected);
    // Display-only controls must never take focus by Tab.
    for (const char *passive : {"Image1", "Label1", "CGauge1", "StatusBar1"})
        QVERIFY2(!(control<QWidget>(passive)->focusPolicy() & Qt::TabFocus), passive);
}

void WindowLayoutTest::gaugePercentageStaysReadable_data()
{
    QTest::addColumn<QString>("styleName");
    QTest::addColumn<int>("value");
    // Every style installed on the machine, at values below and above half, so that the filled
    // part ends in different places relative to the text.
    for (const QString &styleName : QStyleFactory::keys())
        for (int value : {30, 45, 55, 70})
            QTest::newRow(qPrintable(QStringLiteral("%1 at %2%").arg(styleName).arg(value))) << styleName << value;
}

// The gauge's picture at `value`, with and without its text.
struct GaugePictures {
    QImage shown;
    QImage bare;
};

// Grabs the gauge at `value` with text and then without it, and turns the text back on before
// returning so that later grabs start from the same state.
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
void WindowLayoutTest::gaugePercentageStaysReadable()
{
    QFETCH(QString, styleName);
    QFETCH(int, value);
    auto *gauge = control<Gauge>("CGauge1");
    // The unique_ptr owns the style; the gauge is given the application's style back before the
    // style is destroyed, so it never keeps a pointer to a deleted style.
    std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
    gauge->setStyle(style.get());
    const GaugePictures empty = pictureGauge(*gauge, 0);
    const GaugePictures now = pictureGauge(*gauge, value);
    gauge->setStyle(nullptr);

    // Compares raw pixel values, so any change counts, however small.
    const auto differ = [](const QImage &a, const QImage &b, int x, int y) { return a.pixel(x, y) != b.pixel(x, y); };
    // Sum of channel differences, from 0 to 765; pure red against pure blue gives 510.
    const auto contrast = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // The pixels of the text (where it shows over the empty face), and how
    // many of them stand out now, over the bar and over the face.
    int textPixels[2] = {0, 0}, strongPixels[2] = {0, 0};
    for (int y = 0; y < now.shown.height(); ++y)
        for (int x = 0; x < now.shown.width(); ++x) {
            // A pixel belongs to the text only if the empty gauge looks different with the text
            // than without it.
            if (!differ(empty.shown, empty.bare, x, y))
                continue;
            // Side 0 is where the bar now covers the pixel (the bare gauge changed since value 0);
            // side 1 is the face.
            const int side = differ(now.bare, empty.bare, x, y) ? 0 : 1;
            ++textPixels[side];
            // A text pixel is strong when it differs from the bare gauge beneath it by at least
            // 200.
            strongPixels[side] += contrast(now.shown.pixelColor(x, y), now.bare.pixelColor(x, y)) >= 200;
        }
    // At least a third of each side's text pixels must be strong, for example 30 of 90 over the
    // bar; a side with no text pixels passes as 0 >= 0.
    for (int side : {0, 1})
        QVERIFY2(strongPixels[side] * 3 >= textPixels[side],
                 qPrintable(QStringLiteral("%1 of %2 text pixels stand out over the %3")
                                .arg(strongPixels[side])
                                .arg(textPixels[side])
                                .arg(side == 0 ? "bar" : "face")));
}

// QTEST_MAIN provides main() and runs each slot; the .moc include holds the meta-object code for
// the class above.
QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
