#include "Unit1.h"

#include "Conversion.h"
#include "FrameList.h"
#include "FramePeriod.h"
#include "ui_Unit1.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>

namespace {

const QString plainOutputName = QStringLiteral("qvd1.avi");
const QString compressedOutputName = QStringLiteral("qvd.avi");

// The codec the options chooser opens with, when it is installed.
constexpr FOURCC preselectedCodec = mmioFOURCC('d', 'i', 'v', 'x');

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

TForm1::TForm1(QWidget *parent, WindowServices services)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), services(std::move(services))
{
    ui->setupUi(this);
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
        services.showMessage(output.emptyListText);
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
        AVICOMPRESSOPTIONS options{};
        options.fccHandler = preselectedCodec;
        request.compression = options;
    }
    request.policy = {ConversionPolicy::CodecSetUp::WithFirstFrame, true};

    ConversionObserver observer;
    if (output.movesGauge) {
        // Runs ahead by three frames; the gauge clamps it to 100.
        observer.progress = [this](std::size_t done, std::size_t total) {
            ui->CGauge1->setProgress(static_cast<int>((done + 2) * 100 / total));
        };
    }
    const ConversionResult result = RunConversion(request, observer);
    using Status = ConversionResult::Status;
    if (result.status == Status::CannotCreate || result.status == Status::WriteFailed) {
        // The frame list stays, so that the user can put things right and
        // convert again. Frames that do not load and a cancelled chooser are
        // the user's own doing: the conversion still ends as done.
        services.showMessage(QStringLiteral("无法写入%1：%2")
                                 .arg(output.fileName, QString::fromLocal8Bit(result.error.c_str())));
        return;
    }

    ui->StatusBar1->showMessage(QStringLiteral("完成！"));
    ui->Memo1->setPlainText(output.fileName);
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
            QStringLiteral("每秒张数必须在%1到%2之间。").arg(lowestFrameRate).arg(highestFrameRate));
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
    if (!fileName.isEmpty())
        services.openDocument(fileName);
}

void TForm1::Memo1DragDrop(const QStringList &paths)
{
    const DroppedFiles dropped = sortDroppedFiles(paths, QDir::current());
    ui->Memo1->addLines(dropped.lines);
    if (!dropped.leftOut.isEmpty())
        ui->StatusBar1->showMessage(QStringLiteral("只能拖入当前文件夹中的文件，未添加：%1")
                                        .arg(QDir::toNativeSeparators(dropped.leftOut.join(QStringLiteral("、")))));
}
