// SPDX-License-Identifier: MIT
// A TIFF file in memory as libtiff reads it: what its first picture
// directory says (pages, orientation, tiles, compression, samples), and that
// picture through libtiff's own reader for the layouts FFmpeg's TIFF decoder
// gets wrong. FFmpeg gives all-black pictures, without an error, for tiled
// TIFFs and for JPEG-compressed ones.
#pragma once

#include "dib/Picture.h"
#include "image/Orientation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <tiffio.h>

struct TiffLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pages = 1;
    std::optional<Orientation> orientation;
    bool needsLibtiff = false;   // tiled, or JPEG-compressed
    bool floatSamples = false;   // IEEE floating-point samples
    std::uint16_t bitsPerSample = 8;
};

class TiffFile {
public:
    // The file in `file`, which must outlive the TiffFile; or why not:
    // libtiff cannot be loaded or cannot read the file's header and first
    // directory (its words).
    static Result<std::unique_ptr<TiffFile>> open(std::span<const std::uint8_t> file);
    ~TiffFile();
    TiffFile(const TiffFile &) = delete;
    TiffFile &operator=(const TiffFile &) = delete;

    const TiffLayout &layout() const { return layout_; }

    // The first picture as libtiff's RGBA reader gives it, in the stored
    // orientation: 24-bit rows, or 32-bit ones with unmultiplied alpha when
    // the picture has an alpha channel. Or why not: too large, no memory,
    // or libtiff's words for damaged data.
    Result<Dib> decode();

    // The file as libtiff's client calls read it (TiffFile.cpp).
    struct Source;

private:
    TiffFile(std::unique_ptr<Source> source, TIFF *tiff);
    std::string lastError() const;

    std::unique_ptr<Source> source_;
    TIFF *tiff_;
    TiffLayout layout_;
};
