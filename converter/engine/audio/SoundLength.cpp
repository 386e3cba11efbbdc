// SPDX-License-Identifier: MIT
#include "SoundLength.h"

#include "audio/SoundDecoder.h"

// The length comes from decoding the whole sound and adding up each frame's sample count: 441000
// samples at 44100 make 10 seconds. On failure `why` holds the text and the result is empty.
std::optional<SoundLength> MeasureSound(const std::string &path, std::string &why)
{
    Result<std::unique_ptr<SoundDecoder>> decoder = SoundDecoder::open(path);
    if (!decoder) {
        why = decoder.failure().text;
        return std::nullopt;
    }
    SoundLength length{0, (*decoder)->sampleRate()};
    // A rate of zero or below is refused, since a sample count cannot be turned into time without
    // it.
    if (length.sampleRate <= 0) {
        why = "cannot read the sound " + path + ": it gives no sample rate";
        return std::nullopt;
    }
    for (;;) {
        const Result<const AVFrame *> frame = (*decoder)->next();
        if (!frame) {
            why = frame.failure().text;
            return std::nullopt;
        }
        if (*frame == nullptr)
            return length;
        length.samples += (*frame)->nb_samples;
    }
}
