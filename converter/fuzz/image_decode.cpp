// SPDX-License-Identifier: MIT
// Arbitrary bytes as a picture file of any format the loader recognises
// (FFmpeg's image decoders behind it): decoding must never read outside them,
// and a picture that decodes must be a bitmap of the size it claims, in one of
// the two layouts the loader gives for these formats.
#include "LoadedBitmapCheck.h"
#include "image/ImageDecoder.h"
#include "win32/SectionBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::optional<DecodedDib> picture = DecodePicture({data, size});
    if (!picture)
        return 0;
    const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
    const WORD bitCount = picture->header.biBitCount;
    if (!bmp && bitCount != 24 && bitCount != 32)
        std::abort();
    const BitmapPtr bitmap(CreateSectionBitmap(std::move(*picture)));
    CheckLoadedBitmap(bitmap.get());
    return 0;
}
