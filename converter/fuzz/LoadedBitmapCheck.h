// SPDX-License-Identifier: MIT
// What every bitmap a loader gives must hold, for the fuzz targets: a
// description of the size it claims, pixel memory that is all there, and a
// colour table of the length it names. Aborts when it does not.
#pragma once

#include "win32/SectionBitmap.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

inline void CheckLoadedBitmap(HBITMAP bitmap)
{
    DIBSECTION section{};
    if (GetObjectA(bitmap, sizeof section, &section) != static_cast<int>(sizeof section))
        std::abort();
    const BITMAPINFOHEADER &h = section.dsBmih;
    const std::uint64_t rows = static_cast<std::uint64_t>(section.dsBm.bmWidthBytes) * static_cast<std::uint64_t>(h.biHeight);
    if (h.biSize != 40 || h.biHeight <= 0 || rows != h.biSizeImage || h.biClrUsed > 256)
        std::abort();
    // Touch the first and last byte so the sanitizers see the extent.
    volatile std::uint8_t sink = 0;
    const auto *pixels = static_cast<const std::uint8_t *>(section.dsBm.bmBits);
    sink = sink + pixels[0] + pixels[h.biSizeImage - 1];
    std::vector<RGBQUAD> colours(h.biClrUsed);
    if (GetDIBColorTable(bitmap, 0, h.biClrUsed, colours.data()) != h.biClrUsed)
        std::abort();
}
