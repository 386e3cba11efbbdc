// SPDX-License-Identifier: MIT
// How a JPEG file's picture is coded, read from its headers up to the first
// scan: what decides whether its data can go into a Motion JPEG stream as it
// is, without being decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Whether the JPEG data in `file` is sequential with Huffman coding
// (baseline or extended: SOF0 or SOF1), which every Motion JPEG reader
// decodes; false for progressive, lossless, hierarchical and arithmetic
// coding, and when no frame header comes before the first scan. Never reads
// outside `file`.
bool JpegIsSequentialHuffman(std::span<const std::uint8_t> file);

// A sequential JPEG picture that FFmpeg's decoder gives as 8-bit YUV 4:2:0
// or 4:2:2, the layouts Motion JPEG readers take, known from its headers.
struct JpegYuvLayout {
    int width = 0;
    int height = 0;
    bool chromaHalfHeight = false; // 4:2:0; else 4:2:2
};

// The layout of the JPEG data in `file` when it is one of those: sequential
// Huffman coding of 8-bit samples in three components, luma sampled twice
// as wide as both chroma components (and twice as high for 4:2:0, as high
// for 4:2:2), and coded as YCbCr:
// neither components named R, G, B nor an Adobe segment that says RGB.
// None for any other JPEG (grey, CMYK, 4:4:4, progressive, ...), which must
// be decoded. Never reads outside `file`.
std::optional<JpegYuvLayout> ReadJpegYuvLayout(std::span<const std::uint8_t> file);
