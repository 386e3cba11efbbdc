// SPDX-License-Identifier: MIT
// The Windows types, records and result codes the converter is written
// against, laid out as the Windows SDK lays them out, for a platform that has
// no Windows SDK. Only what the converter uses is here.
#pragma once

#include "dib/DibFormat.h"

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using BOOL = int;
using HRESULT = std::int32_t;
using FOURCC = DWORD;

// Windows' window handle; the converter only passes it through.
using HWND = void *;

// Four characters packed as they lie in a file: the first one in the low byte.
constexpr FOURCC mmioFOURCC(char a, char b, char c, char d)
{
    return static_cast<FOURCC>(static_cast<BYTE>(a)) | static_cast<FOURCC>(static_cast<BYTE>(b)) << 8 |
           static_cast<FOURCC>(static_cast<BYTE>(c)) << 16 | static_cast<FOURCC>(static_cast<BYTE>(d)) << 24;
}

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// Fills a rectangle; always succeeds (gives nonzero), as the GDI call does.
inline BOOL SetRect(RECT *rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return 0;
    *rect = RECT{left, top, right, bottom};
    return 1;
}

// ---- Bitmaps ----------------------------------------------------------------

constexpr DWORD BI_RGB = kDibRgb;
constexpr DWORD BI_RLE8 = kDibRle8;
constexpr DWORD BI_RLE4 = kDibRle4;
constexpr DWORD BI_BITFIELDS = kDibBitFields;

// The same records the engine's bitmaps are described with.
using BITMAPINFOHEADER = DibHeader;
using RGBQUAD = DibColour;

// An opaque bitmap object; the handle is what LoadImageA gives.
struct SectionBitmap;
using HBITMAP = SectionBitmap *;
using HGDIOBJ = SectionBitmap *;
using HANDLE = void *;
using HINSTANCE = void *;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void *bmBits;
};

// The description GetObjectA gives for a section bitmap. Its size is 84 bytes
// with 32-bit pointers and 104 with 64-bit ones; callers use sizeof.
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

// ---- Audio (only carried, never used) ---------------------------------------

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
static_assert(sizeof(WAVEFORMATEX) == 20, "the writer keeps 20 bytes of audio format");

// ---- AVI files ----------------------------------------------------------------

constexpr UINT OF_WRITE = 0x0001;
constexpr UINT OF_CREATE = 0x1000;

constexpr DWORD AVIIF_KEYFRAME = 0x10;

struct AVISTREAMINFOA {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};

// dwFlags of AVICOMPRESSOPTIONS: which of the optional settings are valid.
constexpr DWORD AVICOMPRESSF_INTERLEAVE = 0x01;
constexpr DWORD AVICOMPRESSF_DATARATE = 0x02;
constexpr DWORD AVICOMPRESSF_KEYFRAMES = 0x04;
constexpr DWORD AVICOMPRESSF_VALID = 0x08;

// Quality runs from 0 to ICQUALITY_HIGH; ICQUALITY_DEFAULT lets the codec pick.
constexpr DWORD ICQUALITY_HIGH = 10000;
constexpr DWORD ICQUALITY_DEFAULT = 0xFFFFFFFF;

struct AVICOMPRESSOPTIONS {
    DWORD fccType;
    DWORD fccHandler;        // the codec, as its four characters ("DIB ", "divx", ...)
    DWORD dwKeyFrameEvery;   // key-frame interval in frames, with AVICOMPRESSF_KEYFRAMES
    DWORD dwQuality;         // 0 to 10000, or ICQUALITY_DEFAULT
    DWORD dwBytesPerSecond;  // data rate, with AVICOMPRESSF_DATARATE
    DWORD dwFlags;
    void *lpFormat;
    DWORD cbFormat;
    void *lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
};

// Result codes of the AVI file layer. 0 is success.
constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT makeAviError(unsigned code) { return static_cast<HRESULT>(0x80044000u + code); }
constexpr HRESULT AVIERR_UNSUPPORTED = makeAviError(101);
constexpr HRESULT AVIERR_BADFORMAT = makeAviError(102);
constexpr HRESULT AVIERR_MEMORY = makeAviError(103);
constexpr HRESULT AVIERR_INTERNAL = makeAviError(104);
constexpr HRESULT AVIERR_BADPARAM = makeAviError(106);
constexpr HRESULT AVIERR_BADSIZE = makeAviError(107);
constexpr HRESULT AVIERR_BADHANDLE = makeAviError(108);
constexpr HRESULT AVIERR_FILEWRITE = makeAviError(110);
constexpr HRESULT AVIERR_FILEOPEN = makeAviError(111);
constexpr HRESULT AVIERR_FILEREAD = makeAviError(109);
constexpr HRESULT AVIERR_COMPRESSOR = makeAviError(112);
constexpr HRESULT AVIERR_NOCOMPRESSOR = makeAviError(113);
constexpr HRESULT AVIERR_CANTCOMPRESS = makeAviError(117);
constexpr HRESULT AVIERR_USERABORT = makeAviError(198);
constexpr HRESULT AVIERR_ERROR = makeAviError(199);
static_assert(AVIERR_BADHANDLE == static_cast<HRESULT>(0x8004406C));
static_assert(AVIERR_BADPARAM == static_cast<HRESULT>(0x8004406A));
static_assert(AVIERR_ERROR == static_cast<HRESULT>(0x800440C7));
static_assert(AVIERR_COMPRESSOR == static_cast<HRESULT>(0x80044070));
static_assert(AVIERR_USERABORT == static_cast<HRESULT>(0x800440C6));
