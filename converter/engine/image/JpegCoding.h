// SPDX-License-Identifier: MIT
// How a JPEG file's picture is coded, read from its frame header: what
// decides whether its data can go into a Motion JPEG stream as it is.
#pragma once

#include <cstdint>
#include <span>

// Whether the JPEG data in `file` is sequential with Huffman coding
// (baseline or extended: SOF0 or SOF1), which every Motion JPEG reader
// decodes; false for progressive, lossless, hierarchical and arithmetic
// coding, and when no frame header comes before the first scan. Never reads
// outside `file`.
bool JpegIsSequentialHuffman(std::span<const std::uint8_t> file);
