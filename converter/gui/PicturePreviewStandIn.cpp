// SPDX-License-Identifier: MIT
// LoadPreview built on the frame loader, until the engine gives its own: the
// frame's bitmap, unpacked row by row into RGBA. Unlike the engine's own, it
// makes every pixel opaque.
#include "PicturePreview.h"

#include "LastError.h"
#include "bmp/DibToBgr.h"
#include "win32/SectionBitmap.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

std::optional<PreviewImage> LoadPreview(const std::string &path, std::string &why)
{
    const BitmapPtr bitmap = LoadFrameFile(path);
    DIBSECTION section{};
    if (!bitmap || GetObjectA(bitmap.get(), sizeof section, &section) != sizeof section) {
        why = LastErrorText();
        return std::nullopt;
    }
    std::vector<RGBQUAD> colours(section.dsBmih.biClrUsed);
    GetDIBColorTable(bitmap.get(), 0, static_cast<UINT>(colours.size()), colours.data());
    DibLayout layout{section.dsBmih, colours, {}};
    std::copy(std::begin(section.dsBitfields), std::end(section.dsBitfields), layout.masks);

    PreviewImage preview;
    preview.width = section.dsBm.bmWidth;
    preview.height = section.dsBm.bmHeight;
    preview.rgba.resize(std::size_t(preview.width) * preview.height * 4);
    std::vector<std::uint8_t> bgr(std::size_t(preview.width) * 3);
    const auto *rows = static_cast<const std::uint8_t *>(section.dsBm.bmBits);
    for (int y = 0; y < preview.height; ++y) {
        // Bottom-up rows: the last one in memory is the top one.
        UnpackRowToBgr24(layout, rows + std::size_t(preview.height - 1 - y) * section.dsBm.bmWidthBytes, bgr.data());
        std::uint8_t *out = preview.rgba.data() + std::size_t(y) * preview.width * 4;
        for (int x = 0; x < preview.width; ++x) {
            out[x * 4] = bgr[x * 3 + 2];
            out[x * 4 + 1] = bgr[x * 3 + 1];
            out[x * 4 + 2] = bgr[x * 3];
            out[x * 4 + 3] = 255;
        }
    }
    return preview;
}
