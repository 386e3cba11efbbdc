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

// Shown until the record says otherwise.
constexpr int defaultQualityPercent = 75;
constexpr int defaultKeyFrameEvery = 15;
constexpr int defaultKiloBytesPerSecond = 300;

} // namespace

CompressionDialog::CompressionDialog(const AVICOMPRESSOPTIONS &options, QWidget *parent)
    : QDialog(parent), codecBox_(new QComboBox), quality_(new QSlider(Qt::Horizontal)),
      qualityText_(new QLabel(tr("Compression &Quality:"))), qualityValue_(new QLabel),
      keyFrames_(new QCheckBox(tr("&Key Frame Every"))), keyFrameEvery_(new QSpinBox), keyFrameUnit_(new QLabel(tr("frames"))),
      dataRateLimit_(new QCheckBox(tr("&Data Rate"))), dataRate_(new QSpinBox), dataRateUnit_(new QLabel(tr("KB/sec")))
{
    setWindowTitle(tr("Video Compression"));
    setModal(true);

    for (const CodecInfo &codec : KnownCodecs()) {
        if (!IsCodecInstalled(codec))
            continue;
        codecs_.push_back(&codec);
        codecBox_->addItem(QString::fromUtf8(codec.description));
    }
    const CodecInfo *wanted = FindCodecByHandler(options.fccHandler);
    for (std::size_t index = 0; index < codecs_.size(); ++index) {
        if (codecs_[index] == wanted)
            codecBox_->setCurrentIndex(static_cast<int>(index));
    }

    const bool settingsGiven = options.dwFlags & AVICOMPRESSF_VALID;
    quality_->setRange(0, 100);
    quality_->setValue(settingsGiven && options.dwQuality <= ICQUALITY_HIGH
                           ? PercentOfQuality(options.dwQuality)
                           : defaultQualityPercent);
    qualityText_->setBuddy(quality_);
    qualityValue_->setNum(quality_->value());
    qualityValue_->setMinimumWidth(qualityValue_->fontMetrics().horizontalAdvance(QStringLiteral("100")));
    connect(quality_, &QSlider::valueChanged, qualityValue_, qOverload<int>(&QLabel::setNum));

    keyFrameEvery_->setRange(1, 9999);
    keyFrames_->setChecked(settingsGiven && (options.dwFlags & AVICOMPRESSF_KEYFRAMES));
    keyFrameEvery_->setValue(keyFrames_->isChecked() ? static_cast<int>(options.dwKeyFrameEvery) : defaultKeyFrameEvery);

    dataRate_->setRange(1, 1000000);
    dataRateLimit_->setChecked(settingsGiven && (options.dwFlags & AVICOMPRESSF_DATARATE));
    dataRate_->setValue(dataRateLimit_->isChecked() ? static_cast<int>(options.dwBytesPerSecond / 1024)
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

    connect(codecBox_, &QComboBox::currentIndexChanged, this, &CompressionDialog::enableCodecSettings);
    connect(keyFrames_, &QCheckBox::toggled, this, &CompressionDialog::enableCodecSettings);
    connect(dataRateLimit_, &QCheckBox::toggled, this, &CompressionDialog::enableCodecSettings);
    enableCodecSettings();
}

const CodecInfo &CompressionDialog::selectedCodec() const
{
    return *codecs_.at(static_cast<std::size_t>(codecBox_->currentIndex()));
}

void CompressionDialog::enableCodecSettings()
{
    const CodecInfo &codec = selectedCodec();
    for (QWidget *setting : std::initializer_list<QWidget *>{qualityText_, quality_, qualityValue_})
        setting->setEnabled(codec.usesQuality());
    keyFrames_->setEnabled(codec.usesKeyFrameEvery);
    keyFrameEvery_->setEnabled(codec.usesKeyFrameEvery && keyFrames_->isChecked());
    keyFrameUnit_->setEnabled(codec.usesKeyFrameEvery);
    dataRateLimit_->setEnabled(codec.usesDataRate);
    dataRate_->setEnabled(codec.usesDataRate && dataRateLimit_->isChecked());
    dataRateUnit_->setEnabled(codec.usesDataRate);
}

void CompressionDialog::fillOptions(AVICOMPRESSOPTIONS &options) const
{
    const CodecInfo &codec = selectedCodec();
    options.fccType = mmioFOURCC('v', 'i', 'd', 's');
    options.fccHandler = codec.fourcc;
    options.dwQuality = codec.usesQuality() ? QualityOfPercent(quality_->value()) : ICQUALITY_DEFAULT;
    options.dwFlags = AVICOMPRESSF_VALID;
    options.dwKeyFrameEvery = 0;
    options.dwBytesPerSecond = 0;
    if (codec.usesKeyFrameEvery && keyFrames_->isChecked()) {
        options.dwFlags |= AVICOMPRESSF_KEYFRAMES;
        options.dwKeyFrameEvery = static_cast<DWORD>(keyFrameEvery_->value());
    }
    if (codec.usesDataRate && dataRateLimit_->isChecked()) {
        options.dwFlags |= AVICOMPRESSF_DATARATE;
        options.dwBytesPerSecond = static_cast<DWORD>(dataRate_->value()) * 1024;
    }
}

bool CompressionDialog::choose(HWND, PAVISTREAM, AVICOMPRESSOPTIONS &options)
{
    CompressionDialog dialog(options);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.fillOptions(options);
    return true;
}
