// SPDX-License-Identifier: MIT
// Section bitmaps loaded from BMP files, with the GDI calls the converter
// uses on them: LoadImageA, GetObjectA, GetDIBColorTable and DeleteObject.
//
// A loaded bitmap keeps the file's own pixel format (1, 4, 8, 16, 24 or 32
// bits per pixel; BI_RGB, or BI_BITFIELDS with its masks) as a plain
// BITMAPINFOHEADER (biSize 40, whatever header the file had), its colour
// table, and bottom-up rows padded to 4 bytes. RLE-compressed and top-down
// files come out as bottom-up BI_RGB. biSizeImage is always the true size of
// the pixel data, and biClrUsed the number of colour-table entries (0 above
// 8 bits per pixel).
//
// Handles belong to the caller from LoadImageA to DeleteObject. Every call
// may be used from any thread on different handles.
#pragma once

#include "dib/Picture.h"
#include "win32/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;

// Loads the picture file at `name` (with LR_LOADFROMFILE) as a section
// bitmap: a BMP, or any other format image/ImageDecoder.h recognises by
// content, turned into the bitmap a BMP file would give.
// `instance`, `width` and `height` must be null / 0 (no resources, no scaling).
// Gives null when the file is missing, unreadable or not a usable picture, or the
// arguments ask for anything else; LastErrorText() then says why.
HANDLE LoadImageA(HINSTANCE instance, const char *name, UINT type, int width, int height, UINT flags);

// The same from BMP file bytes already in memory; null (and the reason in
// LastErrorText()) when they are not a usable BMP. The bytes are not kept.
HBITMAP LoadBitmapFromBytes(std::span<const std::uint8_t> bytes);

// Makes a section bitmap of a picture already in memory (as CreateDIBSection
// would); the bitmap owns it from then on.
HBITMAP CreateSectionBitmap(Dib picture);

// Copies the description of `object` into `out`: with size >= sizeof(DIBSECTION)
// the DIBSECTION (gives sizeof(DIBSECTION)); with sizeof(BITMAP) <= size <
// sizeof(DIBSECTION) only the BITMAP part (gives sizeof(BITMAP)). Gives 0 for a
// null handle, a null `out` or a smaller size. dsBm.bmBits points at the pixel
// rows, which stay valid until DeleteObject.
int GetObjectA(HGDIOBJ object, int size, void *out);

// Copies up to `count` colour-table entries from index `start` into `colours`;
// gives the number copied (0 for a bitmap without a table or a null handle).
UINT GetDIBColorTable(HBITMAP bitmap, UINT start, UINT count, RGBQUAD *colours);

// Frees the bitmap. Gives 0 for a null handle (nothing to do), nonzero else.
BOOL DeleteObject(HGDIOBJ object);

// The owner of a loaded bitmap: deletes it when it goes.
struct BitmapDelete {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using BitmapPtr = std::unique_ptr<SectionBitmap, BitmapDelete>;
