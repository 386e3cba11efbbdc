// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "Conversion.h"
#include "FrameList.h"
#include "FramePeriod.h"
#include "FrontEndRules.h"
#include "PicturePreview.h"
#include "PictureTypes.h"
#include "ui_Unit1.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QShortcut>
#include <QTextBlock>

#include <initializer_list>

namespace {

// The two output names are kept as QStrings because resultLine compares the frame list's first
// line against them.
const QString plainOutputName = QString::fromLatin1(kPlainOutputName);
const QString compressedOutputName = QString::fromLatin1(kCompressedOutputName);

// The codec the options chooser opens with, when it is installed.
constexpr const char *preselectedCodec = "divx";

// Names go to and from the file system in the local 8-bit file-name encoding, and frameName
// inverts fileSystemName.
std::string fileSystemName(const QString &name)
{
    return QFile::encodeName(name).toStdString();
}

QString frameName(const std::string &frame)
{
    return QFile::decodeName(frame.c_str());
}

// "*.bmp", "*.png", ...: every picture type the conversion reads.
QStringList pictureNameFilters()
{
    QStringList filters;
    // Each extension becomes a pattern such as "*.bmp".
    for (const char *extension : kPictureFileExtensions)
        filters.append(QStringLiteral("*.") + QLatin1String(extension));
    return filters;
}

} // namespace

// What differs between the two conversions.
struct TForm1::Output {
    QString fileName;
    QString emptyListText;
    bool compressed;
    bool movesGauge;
};

// What a run did to single frames, told once when it ends.
struct TForm1::RunReport {
    QStringList skipped;   // frames that did not load
    QStringList converted; // frames of another size or format than the first
    bool padded = false;   // to a size the codec takes
};

TForm1::TForm1(QWidget *parent, WindowServices services, ConversionRunner runner)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), services(std::move(services)),
      runReportPanel(new QLabel(this)), runReport(std::make_unique<RunReport>()),
      cancelShortcut(new QShortcut(QKeySequence(Qt::Key_Escape), this)),
      conversion(std::make_unique<BackgroundConversion>(std::move(runner)))
{
    ui->setupUi(this);
    ui->FileListBox1->setNameFilters(pictureNameFilters());
    runReportPanel->setObjectName(QStringLiteral("StatusBar1Report"));
    ui->StatusBar1->addPermanentWidget(runReportPanel);
    cancelShortcut->setEnabled(false);
    // Esc only asks the run to stop. The shortcut is enabled only while controls are disabled for
    // a run.
    connect(cancelShortcut, &QShortcut::activated, this, [this] { conversion->requestStop(); });
    move(192, 114);
}

TForm1::~TForm1() = default;

void TForm1::Button1Click()
{
    // The plain output moves the gauge; the compressed one counts frames in the report panel
    // instead.
    convertFrameList({plainOutputName, QStringLiteral("没有要转换的图片文件。。。"), false, true});
}

void TForm1::Button2Click()
{
    convertFrameList({compressedOutputName, QStringLiteral("没有要转换的文件。。。。"), true, false});
}

void TForm1::convertFrameList(const Output &output)
{
    const QStringList lines = ui->Memo1->lines();
    if (lines.isEmpty()) {
        services.showMessage(output.emptyListText, {});
        return;
    }

    // Frames and the output are named relative to the current directory,
    // which holds still while the run lasts: the folder tree is disabled.
    ConversionRequest request;
    request.frames.reserve(lines.size());
    for (const QString &line : lines)
        request.frames.push_back(fileSystemName(frameFileName(line)));
    // On a bad rate the message has already been shown, and nothing has been changed yet.
    if (!readFramePeriod(request.framePeriod))
        return;
    request.output = fileSystemName(output.fileName);
    if (output.compressed) {
        // Compression starts from the preselected codec; the chooser from `services` may change it
        // once the first frame is known.
        request.compression = CompressionSettings{FindCodecByName(preselectedCodec)};
    }
    request.policy = {ConversionPolicy::CodecSetUp::WithFirstFrame, services.chooseCompression};

    *runReport = {};
    // The panel and its tooltip are cleared with the report they showed.
    runReportPanel->clear();
    runReportPanel->setToolTip({});
    // The last run's outcome does not stand for this one.
    ui->StatusBar1->clearMessage();
    // Controls are disabled before the start, so a second click cannot start another run.
    enableFrameListControls(false);
    // `output` is captured by value because the Output passed in is a temporary built by the
    // button handler.
    conversion->start(std::move(request), observerFor(output),
                      [this, output](const ConversionResult &result) { conversionFinished(output, result); });
}

ConversionObserver TForm1::observerFor(const Output &output)
{
    ConversionObserver observer;
    if (output.movesGauge) {
        // Runs ahead by three frames; the gauge clamps it to 100.
        observer.progress = [this](std::size_t done, std::size_t total) {
            // With a total of 10, done = 0 shows 20 and done = 8 already shows 100.
            ui->CGauge1->setProgress(static_cast<int>((done + 2) * 100 / total));
        };
    } else {
        // The gauge keeps what it showed; the panel beside the status text
        // counts the frames instead.
        observer.progress = [this](std::size_t done, std::size_t total) {
            // For example, "已处理3/10张" after three frames of ten.
            runReportPanel->setText(QStringLiteral("已处理%1/%2张").arg(done).arg(total));
        };
    }
    // The reason text is dropped; only the frame names are kept for the report.
    observer.skipped = [this](const std::string &frame, const std::string &) {
        runReport->skipped.append(frameName(frame));
    };
    observer.converted = [this](const std::string &frame, const std::string &) {
        runReport->converted.append(frameName(frame));
    };
    // Any notice counts as padding; its text is dropped.
    observer.notice = [this](const std::string &) { runReport->padded = true; };
    return observer;
}

void TForm1::conversionFinished(const Output &output, const ConversionResult &result)
{
    // The controls come back first, whatever the outcome.
    enableFrameListControls(true);
    runReportPanel->clear();
    // A close that closeEvent put off while the run went on is tried again here.
    if (closeWhenStopped)
        close();

    const QString details = QString::fromLocal8Bit(result.error.c_str());
    // Whatever failed, nothing was written: the frame list stays, so that
    // the user can put things right and convert again, no result line
    // offers a file that this run did not write, and the gauge does not
    // stay at what the run had reached.
    using Status = ConversionResult::Status;
    // The gauge is reset on every failure; after a written file it keeps its last value.
    if (result.status != Status::Written)
        ui->CGauge1->setProgress(0);
    // Failures go both to the status bar and to a message box that carries the details.
    const auto failed = [&](const QString &text) {
        ui->StatusBar1->showMessage(text);
        services.showMessage(text, details);
    };
    switch (result.status) {
    case Status::OutputIsFrame:
        failed(QStringLiteral("%1是帧列表中的一张图片，不能覆盖。没有写入任何内容。").arg(output.fileName));
        return;
    case Status::CannotCreate:
    case Status::WriteFailed:
        failed(QStringLiteral("无法写入%1，没有写入任何内容。").arg(output.fileName));
        return;
    case Status::Cancelled:
        // A cancel without a stop request from this window gets the longer text, naming the file
        // that was not written.
        ui->StatusBar1->showMessage(conversion->stopRequested()
                                        ? QStringLiteral("已取消")
                                        : QStringLiteral("已取消，没有写入%1。").arg(output.fileName));
        return;
    case Status::NoFrames:
        ui->StatusBar1->showMessage(QStringLiteral("没有能读取的图片文件，没有写入%1。").arg(output.fileName));
        return;
    case Status::Written:
        break;
    }

    ui->StatusBar1->showMessage(QStringLiteral("完成！"));
    // The frame list is replaced by the output name, which resultLine then recognises for hover
    // and click.
    ui->Memo1->setPlainText(output.fileName);
    showRunReport();
}

void TForm1::showRunReport()
{
    const RunReport &report = *runReport;
    QStringList parts, lines;
    if (!report.skipped.isEmpty()) {
        // The panel gets a count for each kind; the tooltip gets the names, joined with "、".
        parts.append(QStringLiteral("跳过%1张").arg(report.skipped.size()));
        lines.append(QStringLiteral("跳过（无法读取）：%1").arg(report.skipped.join(QStringLiteral("、"))));
    }
    if (!report.converted.isEmpty()) {
        parts.append(QStringLiteral("转换%1张").arg(report.converted.size()));
        lines.append(QStringLiteral("转换为第一张的尺寸和格式：%1").arg(report.converted.join(QStringLiteral("、"))));
    }
    if (report.padded) {
        parts.append(QStringLiteral("已补边"));
        lines.append(QStringLiteral("每一帧都补边到编码器接受的尺寸。"));
    }
    // When nothing was skipped, converted or padded, both joins are empty and the panel stays
    // blank.
    runReportPanel->setText(parts.join(QStringLiteral("，")));
    runReportPanel->setToolTip(lines.join(QLatin1Char('\n')));
}

// While a run lasts, nothing may change the frame list, the folder its names
// are looked up in, or start another run; Esc cancels instead.
void TForm1::enableFrameListControls(bool enabled)
{
    for (QWidget *control : std::initializer_list<QWidget *>{ui->DirectoryListBox1, ui->FileListBox1, ui->Button3,
                                                             ui->Button4, ui->CheckBox1, ui->Memo1, ui->Button1,
                                                             ui->Button2})
        control->setEnabled(enabled);
    // Esc is live exactly while the controls are off.
    cancelShortcut->setEnabled(!enabled);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // With no run going, the window closes at once.
    if (!conversion->isRunning()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The run ends at the next frame, leaving the old file as it was; the
    // window closes then.
    closeWhenStopped = true;
    conversion->requestStop();
    // Ignoring the event keeps the window open until the run ends.
    event->ignore();
}

bool TForm1::readFramePeriod(int &milliseconds)
{
    const QString text = ui->Edit1->text();
    const FramePeriod period = framePeriodFromText(text);
    switch (period.problem) {
    case FramePeriod::Problem::none:
        // `milliseconds` is written only on success.
        milliseconds = period.milliseconds;
        return true;
    case FramePeriod::Problem::notAnInteger:
        services.showError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return false;
    case FramePeriod::Problem::divisionByZero:
        services.showError(QStringLiteral("Division by zero"));
        return false;
    case FramePeriod::Problem::outOfRange:
        services.showMessage(
            QStringLiteral("每秒张数必须在%1到%2之间。").arg(kLowestFrameRate).arg(kHighestFrameRate), {});
        return false;
    }
    // Reached only for a problem value outside the listed ones.
    return false;
}

void TForm1::Button3Click()
{
    // Rereading the folder also empties the frame list.
    ui->FileListBox1->reread();
    ui->Memo1->clear();
}

void TForm1::Button4Click()
{
    FileListBox *files = ui->FileListBox1;
    QList<int> selectedRows;
    for (int row = 0; row < files->count(); ++row) {
        if (files->item(row)->isSelected())
            selectedRows.append(row);
    }
    QStringList names;
    // Names are appended in the order rowsToMove gives, not simply top to bottom.
    for (int row : rowsToMove(selectedRows, files->currentRow()))
        names.append(files->item(row)->text());
    ui->Memo1->addLines(names);
    // The moved items leave the file list after their names have been read, since qDeleteAll
    // destroys them.
    qDeleteAll(files->selectedItems());
}

void TForm1::CheckBox1Click()
{
    // Unchecking calls reread rather than clearing the selection.
    if (ui->CheckBox1->isChecked())
        ui->FileListBox1->selectAll();
    else
        ui->FileListBox1->reread();
}

void TForm1::DirectoryListBox1Change(const QString &path)
{
    ui->FileListBox1->setDirectory(path);
}

void TForm1::FileListBox1DblClick()
{
    // A double-click adds the current file's bare name, as the other ways of adding do.
    ui->Memo1->addLines({frameFileName(ui->FileListBox1->fileName())});
}

void TForm1::FileListBox1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers modifiers)
{
    // A shift-click extends the selection without changing the preview.
    if (modifiers & Qt::ShiftModifier)
        return;
    const QString path = ui->FileListBox1->fileName();
    std::string why;
    const std::optional<PreviewImage> picture = LoadPreview(fileSystemName(path), why);
    if (!picture) {
        services.showError(QStringLiteral("Cannot load the picture \"%1\": %2")
                               .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(why.c_str())));
        return;
    }
    // The QImage wraps the RGBA buffer without copying it, four bytes per pixel per row, so it
    // must not outlive `picture`.
    const QImage shown(picture->rgba.data(), picture->width, picture->height, picture->width * 4,
                       QImage::Format_RGBA8888);
    ui->Image1->setPixmap(QPixmap::fromImage(shown)); // a copy: `picture` goes
}

QString TForm1::resultLine() const
{
    const QString first = ui->Memo1->document()->firstBlock().text();
    // Only a first line that equals one of the two output names counts; anything else gives an
    // empty string.
    return first == plainOutputName || first == compressedOutputName ? first : QString();
}

void TForm1::Memo1MouseMove(Qt::KeyboardModifiers)
{
    if (!resultLine().isEmpty())
        ui->StatusBar1->showMessage(QStringLiteral("已经存在了AVI"));
}

void TForm1::Memo1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers)
{
    const QString fileName = resultLine();
    // Clicking a result line opens the file with the desktop's associated program.
    if (!fileName.isEmpty() && !services.openDocument(fileName))
        services.showMessage(QStringLiteral("无法打开%1：没有与它关联的程序。").arg(fileName), {});
}

void TForm1::Memo1DragDrop(const QStringList &paths)
{
    appendFrameFiles(paths);
}

void TForm1::appendFrameFiles(const QStringList &paths)
{
    // Dropped files are checked against the current directory, where frames are looked up.
    const DroppedFiles sorted = sortDroppedFiles(paths, QDir::current());
    ui->Memo1->addLines(sorted.lines);
    if (!sorted.leftOut.isEmpty())
        ui->StatusBar1->showMessage(QStringLiteral("只能添加当前文件夹中的文件，未添加：%1")
                                        .arg(QDir::toNativeSeparators(sorted.leftOut.join(QStringLiteral("、")))));
}
