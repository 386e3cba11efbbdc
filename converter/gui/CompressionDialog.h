// SPDX-License-Identifier: MIT
// The video compression options dialog: the user picks one of the installed
// codecs and, where the codec uses them, its quality, a key-frame interval
// and a data rate.
#pragma once

#include "CompressionSettings.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

class CompressionDialog : public QDialog
{
    Q_OBJECT

public:
    // Starts from `settings`: its codec is preselected when installed (else
    // the uncompressed one, always first), its settings where it has them.
    explicit CompressionDialog(const CompressionSettings &settings, QWidget *parent = nullptr);

    const CodecInfo &selectedCodec() const;

    // The choices: the codec, and the settings it uses.
    CompressionSettings settings() const;

    // An OptionsChooser: shows the dialog modally over `parent` and takes
    // the choices on OK. Gives false, leaving `settings` alone, when the
    // user cancels.
    static bool choose(CompressionSettings &settings, QWidget *parent = nullptr);

private:
    void enableCodecSettings();

    std::vector<const CodecInfo *> codecs_;
    QComboBox *codecBox_;
    QSlider *quality_;
    QLabel *qualityText_;
    QLabel *qualityValue_;
    QCheckBox *keyFrames_;
    QSpinBox *keyFrameEvery_;
    QLabel *keyFrameUnit_;
    QCheckBox *dataRateLimit_;
    QSpinBox *dataRate_;
    QLabel *dataRateUnit_;
};
