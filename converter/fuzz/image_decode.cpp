// SPDX-License-Identifier: MIT
// Arbitrary bytes as a picture file of any format the loader recognises
// (FFmpeg's image decoders behind it): decoding must never read outside them,
// and a picture that decodes must become a bitmap of the size it claims, in
// one of the two layouts the loader gives for these formats.
#include "LoadedBitmapCheck.h"
#include "image/FrameToDib.h"
#include "image/ImageDecoder.h"
#include "win32/SectionBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Result<Picture> picture = DecodePicture({data, size});
    if (!picture)
        return 0;
    Result<Dib> dib = picture->frame() ? FrameToDib(*picture->frame()) : std::move(*picture->dib());
    if (!dib)
        return 0;
    const unsigned bitCount = dib->format.bitCount();
    if (picture->frame() && bitCount != 24 && bitCount != 32)
        std::abort();
    const BitmapPtr bitmap(CreateSectionBitmap(std::move(*dib)));
    CheckLoadedBitmap(bitmap.get());
    return 0;
}
