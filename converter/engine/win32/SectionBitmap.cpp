// SPDX-License-Identifier: MIT
// Section bitmaps: a decoded picture behind an opaque handle.
#include "win32/SectionBitmap.h"

#include "bmp/BmpDecoder.h"
#include "image/FrameToDib.h"
#include "image/PictureFile.h"
#include "win32/LastError.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The object an HBITMAP points at; it owns the decoded Dib until DeleteObject deletes it.
struct SectionBitmap {
    Dib dib;
};

namespace {

// A section bitmap of `picture`: a decoder's picture becomes a bitmap here.
HBITMAP sectionOf(Result<Picture> picture)
{
    // A failed decode leaves its reason in LastErrorText and gives a null handle.
    if (!picture) {
        RecordFailure(picture.failure());
        return nullptr;
    }
    // A decoder's frame is converted to a Dib, which can fail on its own; a picture without a
    // frame already carries a Dib, which is moved in.
    if (const AVFrame *decoded = picture->frame()) {
        Result<Dib> dib = FrameToDib(*decoded);
        if (!dib) {
            RecordFailure(dib.failure());
            return nullptr;
        }
        return new SectionBitmap{std::move(*dib)};
    }
    return new SectionBitmap{std::move(*picture->dib())};
}

} // namespace

// DecodeBmp only reads the bytes; the bitmap holds the decoded Dib, not the span.
HBITMAP LoadBitmapFromBytes(std::span<const std::uint8_t> bytes)
{
    Result<Dib> dib = DecodeBmp(bytes);
    if (!dib) {
        RecordFailure(dib.failure());
        return nullptr;
    }
    return new SectionBitmap{std::move(*dib)};
}

HBITMAP CreateSectionBitmap(Dib picture) { return new SectionBitmap{std::move(picture)}; }

HANDLE LoadImageA(HINSTANCE instance, const char *name, UINT type, int width, int height, UINT flags)
{
    // Only flags other than LR_LOADFROMFILE go unchecked, so LR_CREATEDIBSECTION may come along
    // with it.
    if (instance || !name || type != IMAGE_BITMAP || width != 0 || height != 0 || !(flags & LR_LOADFROMFILE)) {
        RecordFailure(AVIERR_BADPARAM, "only BMP files are loaded, at their own size");
        return nullptr;
    }
    return sectionOf(LoadPictureFile(name));
}

int GetObjectA(HGDIOBJ object, int size, void *out)
{
    if (!object || !out || size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    const Dib &dib = object->dib;
    DIBSECTION section{};
    section.dsBm.bmType = 0;
    section.dsBm.bmWidth = dib.format.width();
    section.dsBm.bmHeight = dib.format.height();
    section.dsBm.bmWidthBytes = static_cast<LONG>(dib.format.stride());
    section.dsBm.bmPlanes = 1;
    section.dsBm.bmBitsPixel = static_cast<WORD>(dib.format.bitCount());
    section.dsBm.bmBits = dib.pixels.get();
    section.dsBmih = dib.format.header;
    std::copy(dib.format.masks.begin(), dib.format.masks.end(), section.dsBitfields);
    // With 64-bit pointers BITMAP is 32 bytes: size 104 copies 104, size 50 copies 32, size 20
    // already returned 0; dshSection and dsOffset stay zero.
    const int given = size >= static_cast<int>(sizeof(DIBSECTION)) ? static_cast<int>(sizeof(DIBSECTION))
                                                                    : static_cast<int>(sizeof(BITMAP));
    std::memcpy(out, &section, static_cast<std::size_t>(given));
    return given;
}

UINT GetDIBColorTable(HBITMAP bitmap, UINT start, UINT count, RGBQUAD *colours)
{
    if (!bitmap || !colours)
        return 0;
    const std::vector<RGBQUAD> &table = bitmap->dib.format.colours;
    // A start at or past the table's end, including any start on an empty table, copies nothing.
    if (start >= table.size())
        return 0;
    // E.g. a 16-entry table with start 10 and count 10 copies the 6 entries that remain.
    const UINT copied = std::min<UINT>(count, static_cast<UINT>(table.size()) - start);
    std::copy_n(table.begin() + start, copied, colours);
    return copied;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!object)
        return 0;
    // Deleting the object frees its Dib along with it; the handle must not be used afterwards.
    delete object;
    return 1;
}
