// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "Conversion.h"
#include "FrameList.h"
#include "FramePeriod.h"
#include "FrontEndRules.h"
#include "ui_Unit1.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QTextBlock>

namespace {

const QString plainOutputName = QString::fromLatin1(kPlainOutputName);
const QString compressedOutputName = QString::fromLatin1(kCompressedOutputName);

// The codec the options chooser opens with, when it is installed.
constexpr const char *preselectedCodec = "divx";

std::string fileSystemName(const QString &name)
{
    return QFile::encodeName(name).toStdString();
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

TForm1::TForm1(QWidget *parent, WindowServices services)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), services(std::move(services)),
      runReport(new QLabel(this))
{
    ui->setupUi(this);
    runReport->setObjectName(QStringLiteral("StatusBar1Report"));
    ui->StatusBar1->addPermanentWidget(runReport);
    move(192, 114);
}

TForm1::~TForm1() = default;

void TForm1::Button1Click()
{
    convertFrameList({plainOutputName, QStringLiteral("没有要转换的BMP文件。。。"), false, true});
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

    ConversionRequest request;
    request.frames.reserve(lines.size());
    for (const QString &line : lines)
        request.frames.push_back(fileSystemName(frameFileName(line)));
    if (!readFramePeriod(request.framePeriod))
        return;
    request.output = fileSystemName(output.fileName);
    if (output.compressed) {
        request.compression = CompressionSettings{FindCodecByName(preselectedCodec)};
    }
    request.policy = {ConversionPolicy::CodecSetUp::WithFirstFrame, services.chooseCompression};

    runReport->clear();
    runReport->setToolTip({});
    RunReport report;
    ConversionObserver observer;
    if (output.movesGauge) {
        // Runs ahead by three frames; the gauge clamps it to 100.
        observer.progress = [this](std::size_t done, std::size_t total) {
            ui->CGauge1->setProgress(static_cast<int>((done + 2) * 100 / total));
        };
    }
    observer.skipped = [&report](const std::string &frame, const std::string &) {
        report.skipped.append(QFile::decodeName(frame.c_str()));
    };
    observer.converted = [&report](const std::string &frame, const std::string &) {
        report.converted.append(QFile::decodeName(frame.c_str()));
    };
    observer.notice = [&report](const std::string &) { report.padded = true; };
    const ConversionResult result = RunConversion(request, observer);
    const QString details = QString::fromLocal8Bit(result.error.c_str());
    // Whatever failed, nothing was written: the frame list stays, so that
    // the user can put things right and convert again, and no result line
    // offers a file that this run did not write.
    using Status = ConversionResult::Status;
    switch (result.status) {
    case Status::OutputIsFrame:
        services.showMessage(QStringLiteral("%1是帧列表中的一张图片，不能覆盖。没有写入任何内容。").arg(output.fileName), details);
        return;
    case Status::CannotCreate:
    case Status::WriteFailed:
        services.showMessage(QStringLiteral("无法写入%1，没有写入任何内容。").arg(output.fileName), details);
        return;
    case Status::Cancelled:
        ui->StatusBar1->showMessage(QStringLiteral("已取消，没有写入%1。").arg(output.fileName));
        return;
    case Status::NoFrames:
        ui->StatusBar1->showMessage(QStringLiteral("没有能读取的BMP文件，没有写入%1。").arg(output.fileName));
        return;
    case Status::Written:
        break;
    }

    ui->StatusBar1->showMessage(QStringLiteral("完成！"));
    ui->Memo1->setPlainText(output.fileName);
    reportRun(report);
}

void TForm1::reportRun(const RunReport &report)
{
    QStringList parts, lines;
    if (!report.skipped.isEmpty()) {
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
    runReport->setText(parts.join(QStringLiteral("，")));
    runReport->setToolTip(lines.join(QLatin1Char('\n')));
}

bool TForm1::readFramePeriod(int &milliseconds)
{
    const QString text = ui->Edit1->text();
    const FramePeriod period = framePeriodFromText(text);
    switch (period.problem) {
    case FramePeriod::Problem::none:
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
    return false;
}

void TForm1::Button3Click()
{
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
    for (int row : rowsToMove(selectedRows, files->currentRow()))
        names.append(files->item(row)->text());
    ui->Memo1->addLines(names);
    qDeleteAll(files->selectedItems());
}

void TForm1::CheckBox1Click()
{
    if (ui->CheckBox1->isChecked())
        ui->FileListBox1->selectAll();
    else
        ui->FileListBox1->reread();
}

void TForm1::FileListBox1DblClick()
{
    ui->Memo1->addLines({frameFileName(ui->FileListBox1->fileName())});
}

void TForm1::FileListBox1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ShiftModifier)
        return;
    const QString path = ui->FileListBox1->fileName();
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        services.showError(
            QStringLiteral("Cannot load the picture \"%1\": %2").arg(QDir::toNativeSeparators(path), reader.errorString()));
        return;
    }
    ui->Image1->setPixmap(QPixmap::fromImage(picture));
}

QString TForm1::resultLine() const
{
    const QString first = ui->Memo1->document()->firstBlock().text();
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
    if (!fileName.isEmpty() && !services.openDocument(fileName))
        services.showMessage(QStringLiteral("无法打开%1：没有与它关联的程序。").arg(fileName), {});
}

void TForm1::Memo1DragDrop(const QStringList &paths)
{
    appendFrameFiles(paths);
}

void TForm1::appendFrameFiles(const QStringList &paths)
{
    const DroppedFiles sorted = sortDroppedFiles(paths, QDir::current());
    ui->Memo1->addLines(sorted.lines);
    if (!sorted.leftOut.isEmpty())
        ui->StatusBar1->showMessage(QStringLiteral("只能添加当前文件夹中的文件，未添加：%1")
                                        .arg(QDir::toNativeSeparators(sorted.leftOut.join(QStringLiteral("、")))));
}
