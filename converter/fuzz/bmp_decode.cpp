// SPDX-License-Identifier: MIT
// Arbitrary bytes as a BMP file: loading must never read outside them, and a
// bitmap that loads must describe pixel memory of the size it claims.
#include "LoadedBitmapCheck.h"
#include "win32/SectionBitmap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const BitmapPtr bitmap(LoadBitmapFromBytes({data, size}));
    if (bitmap)
        CheckLoadedBitmap(bitmap.get());
    return 0;
}
