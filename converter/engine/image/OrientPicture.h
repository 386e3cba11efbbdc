// SPDX-License-Identifier: MIT
// A picture turned and mirrored as its orientation says, so that it stands
// as photo viewers show it. A decoder's picture keeps its pixel format
// wherever the format allows: every plane of whole-byte samples is moved
// sample by sample, and a turned 4:2:2 picture becomes 4:4:0 (its chroma
// halved down the other side). Pictures whose samples share bytes (1-bit
// black and white) or whose subsampling has no turned form (4:1:1, packed
// 4:2:2) become 24- or 32-bit bitmaps first, as a plain stream would store
// them; bitmaps given are of 24 or 32 bits (what FrameToDib and the TIFF
// reader make).
#pragma once

#include "dib/Picture.h"
#include "image/Orientation.h"

// `picture` as `orientation` says it is shown, or why not: no memory, or a
// pixel format that cannot be converted.
Result<Picture> OrientPicture(Picture picture, Orientation orientation);
