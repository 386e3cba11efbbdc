// SPDX-License-Identifier: MIT
#include "CompressionDialog.h"

#include "FrontEndRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

namespace {

// Shown until the settings say otherwise.
constexpr int defaultQualityPercent = 75;
constexpr int defaultKeyFrameEvery = 15;
constexpr int defaultKiloBytesPerSecond = 300;

} // namespace

// The widgets are created without a parent and are re-parented to this dialog when the grid layout
// installed on it takes them. The dialog therefore deletes them, and the raw pointers in the
// members stay valid for the dialog's lifetime.
CompressionDialog::CompressionDialog(const CompressionSettings &settings, QWidget *parent)
    : QDialog(parent), codecBox_(new QComboBox), quality_(new QSlider(Qt::Horizontal)),
      qualityText_(new QLabel(tr("Compression &Quality:"))), qualityValue_(new QLabel),
      keyFrames_(new QCheckBox(tr("&Key Frame Every"))), keyFrameEvery_(new QSpinBox), keyFrameUnit_(new QLabel(tr("frames"))),
      dataRateLimit_(new QCheckBox(tr("&Data Rate"))), dataRate_(new QSpinBox), dataRateUnit_(new QLabel(tr("KB/sec")))
{
    setWindowTitle(tr("Video Compression"));
    setModal(true);

    // Codecs that are not installed get no row. Row i of the combo box and codecs_[i] always name
    // the same codec, which selectedCodec relies on.
    for (const CodecInfo &codec : KnownCodecs()) {
        if (!IsCodecInstalled(codec))
            continue;
        codecs_.push_back(&codec);
        codecBox_->addItem(QString::fromUtf8(codec.description));
    }
    // The codec is matched by address, not by name. When nothing matches, the combo box keeps row
    // 0, which Qt makes current when the first item is added to an empty box.
    for (std::size_t index = 0; index < codecs_.size(); ++index) {
        if (codecs_[index] == settings.codec)
            codecBox_->setCurrentIndex(static_cast<int>(index));
    }

    quality_->setRange(0, 100);
    // With no quality in `settings`, the slider starts at 75 percent.
    quality_->setValue(settings.quality ? PercentOfQuality(*settings.quality) : defaultQualityPercent);
    qualityText_->setBuddy(quality_);
    // The label is set once by hand because the connection below only fires on later changes. Its
    // minimum width fits "100", so it does not jump when the value gains a digit.
    qualityValue_->setNum(quality_->value());
    qualityValue_->setMinimumWidth(qualityValue_->fontMetrics().horizontalAdvance(QStringLiteral("100")));
    // qOverload picks QLabel::setNum(int) out of its int and double overloads.
    connect(quality_, &QSlider::valueChanged, qualityValue_, qOverload<int>(&QLabel::setNum));

    keyFrameEvery_->setRange(1, 9999);
    keyFrames_->setChecked(settings.keyFrameEvery.has_value());
    // A value is shown even while the box is unchecked, so checking it offers 15 rather than an
    // empty field.
    keyFrameEvery_->setValue(static_cast<int>(settings.keyFrameEvery.value_or(defaultKeyFrameEvery)));

    dataRate_->setRange(1, 1000000);
    dataRateLimit_->setChecked(settings.bytesPerSecond.has_value());
    // Bytes per second are shown in whole kilobytes, truncated: 307200 gives 300. Values under
    // 1024 give 0, which the spin box clamps to its minimum of 1.
    dataRate_->setValue(settings.bytesPerSecond ? static_cast<int>(*settings.bytesPerSecond / 1024)
                                                : defaultKiloBytesPerSecond);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *compressorText = new QLabel(tr("&Compressor:"));
    compressorText->setBuddy(codecBox_);
    auto *grid = new QGridLayout(this);
    grid->addWidget(compressorText, 0, 0);
    grid->addWidget(codecBox_, 0, 1, 1, 2);
    grid->addWidget(qualityText_, 1, 0);
    grid->addWidget(quality_, 1, 1);
    grid->addWidget(qualityValue_, 1, 2);
    grid->addWidget(keyFrames_, 2, 0);
    grid->addWidget(keyFrameEvery_, 2, 1);
    grid->addWidget(keyFrameUnit_, 2, 2);
    grid->addWidget(dataRateLimit_, 3, 0);
    grid->addWidget(dataRate_, 3, 1);
    grid->addWidget(dataRateUnit_, 3, 2);
    grid->addWidget(buttons, 4, 0, 1, 3);

    // One slot follows all three controls. The call after the connections sets the starting state.
    connect(codecBox_, &QComboBox::currentIndexChanged, this, &CompressionDialog::enableCodecSettings);
    connect(keyFrames_, &QCheckBox::toggled, this, &CompressionDialog::enableCodecSettings);
    connect(dataRateLimit_, &QCheckBox::toggled, this, &CompressionDialog::enableCodecSettings);
    enableCodecSettings();
}

const CodecInfo &CompressionDialog::selectedCodec() const
{
    // at() throws std::out_of_range when the combo box has no current row: -1, cast to size_t, is
    // far past the end.
    return *codecs_.at(static_cast<std::size_t>(codecBox_->currentIndex()));
}

void CompressionDialog::enableCodecSettings()
{
    const CodecInfo &codec = selectedCodec();
    for (QWidget *setting : std::initializer_list<QWidget *>{qualityText_, quality_, qualityValue_})
        setting->setEnabled(codec.usesQuality());
    keyFrames_->setEnabled(codec.usesKeyFrameEvery);
    // The spin box needs both the codec's support and the check; the check box and the unit label
    // follow the codec alone.
    keyFrameEvery_->setEnabled(codec.usesKeyFrameEvery && keyFrames_->isChecked());
    keyFrameUnit_->setEnabled(codec.usesKeyFrameEvery);
    dataRateLimit_->setEnabled(codec.usesDataRate);
    dataRate_->setEnabled(codec.usesDataRate && dataRateLimit_->isChecked());
    dataRateUnit_->setEnabled(codec.usesDataRate);
}

CompressionSettings CompressionDialog::settings() const
{
    const CodecInfo &codec = selectedCodec();
    // Only the settings the codec uses are filled in; the others stay empty.
    CompressionSettings settings{&codec};
    if (codec.usesQuality())
        settings.quality = QualityOfPercent(quality_->value());
    if (codec.usesKeyFrameEvery && keyFrames_->isChecked())
        settings.keyFrameEvery = static_cast<std::uint32_t>(keyFrameEvery_->value());
    if (codec.usesDataRate && dataRateLimit_->isChecked())
        settings.bytesPerSecond = static_cast<std::uint32_t>(dataRate_->value()) * 1024;
    return settings;
}

bool CompressionDialog::choose(CompressionSettings &settings, QWidget *parent)
{
    CompressionDialog dialog(settings, parent);
    // The dialog lives on the stack; exec() blocks until OK or Cancel.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings = dialog.settings();
    return true;
}
