// SPDX-License-Identifier: MIT
#include "PicturePreview.h"

#include "dib/DibRows.h"
#include "image/FrameToDib.h"
#include "image/PictureFile.h"

// The result is top-down RGBA, 4 bytes a pixel. On any failure `why` gets the reason and nothing
// is returned.
std::optional<PreviewImage> LoadPreview(const std::string &path, std::string &why)
{
    Result<Picture> picture = LoadPictureFile(path);
    if (!picture) {
        why = picture.failure().text;
        return std::nullopt;
    }
    // A decoder's picture keeps its alpha; a BMP's fourth byte is alpha so
    // rarely that readers show such pictures opaque.
    const bool keepsAlpha = picture->frame() != nullptr;
    // A bitmap is moved out of the loaded picture; a decoder's picture is converted into one.
    Result<Dib> dib = keepsAlpha ? FrameToDib(*picture->frame()) : std::move(*picture->dib());
    if (!dib) {
        why = dib.failure().text;
        return std::nullopt;
    }
    const DibFormat &format = dib->format;
    const auto width = static_cast<std::size_t>(format.width());
    const auto height = static_cast<std::size_t>(format.height());
    // Alpha is read only from a decoder's picture that became 32 bits; every other pixel gets
    // 0xFF.
    const bool alpha = keepsAlpha && format.bitCount() == 32;
    PreviewImage preview{format.width(), format.height(), std::vector<std::uint8_t>(width * height * 4)};
    std::vector<std::uint8_t> bgr(width * 3);
    for (std::size_t y = 0; y < height; ++y) {
        // Bitmap rows run bottom-up.
        const std::uint8_t *row = dib->pixels.get() + (height - 1 - y) * format.stride();
        UnpackRowToBgr24(format, row, bgr.data());
        std::uint8_t *out = preview.rgba.data() + y * width * 4;
        for (std::size_t x = 0; x < width; ++x) {
            // BGR bytes are swapped to RGB order. The alpha comes from the 32-bit row's own fourth
            // byte, not from the unpacked copy.
            out[4 * x] = bgr[3 * x + 2];
            out[4 * x + 1] = bgr[3 * x + 1];
            out[4 * x + 2] = bgr[3 * x];
            out[4 * x + 3] = alpha ? row[4 * x + 3] : 0xFF;
        }
    }
    return preview;
}
