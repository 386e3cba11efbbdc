// SPDX-License-Identifier: MIT
// The video compression options dialog that AVISaveOptions shows: the user
// picks one of the installed codecs and, where the codec uses them, its
// quality, a key-frame interval and a data rate.
#pragma once

#include "codec/Codecs.h"
#include "win32/SaveOptions.h"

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
    // Starts from `options`: its codec is preselected when installed (else
    // the uncompressed one, always first), its settings when it has any.
    explicit CompressionDialog(const AVICOMPRESSOPTIONS &options, QWidget *parent = nullptr);

    const CodecInfo &selectedCodec() const;

    // Writes the choices into `options`: the codec, and the settings it uses,
    // flagged as valid. Other fields are left as they are.
    void fillOptions(AVICOMPRESSOPTIONS &options) const;

    // The chooser to install with ScopedSaveOptionsChooser: shows the dialog
    // modally with no owner window and fills `options` on OK. Gives false,
    // leaving `options` alone, when the user cancels.
    static bool choose(HWND owner, PAVISTREAM stream, AVICOMPRESSOPTIONS &options);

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
