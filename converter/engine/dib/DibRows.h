// SPDX-License-Identifier: MIT
// Turns rows of any device-independent bitmap format the loader gives
// (1/4/8-bit with a colour table, 16/32-bit BI_RGB or BI_BITFIELDS, 24-bit)
// into 24-bit blue-green-red pixels, for encoders, and back.
#pragma once

#include "dib/DibFormat.h"

#include <cstdint>

// Unpacks one row of `layout.header.biWidth` pixels from `row` into `out`
// (3 bytes a pixel). Colour indexes beyond the table give black.
void UnpackRowToBgr24(const DibFormat &layout, const std::uint8_t *row, std::uint8_t *out);

// The reverse: packs `layout.header.biWidth` blue-green-red pixels from `bgr`
// into one row of the layout's format. Indexed formats take the nearest
// colour of the table; 32-bit BI_RGB pixels are opaque (alpha 255).
void PackRowFromBgr24(const DibFormat &layout, const std::uint8_t *bgr, std::uint8_t *row);
