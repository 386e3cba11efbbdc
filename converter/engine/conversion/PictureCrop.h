// SPDX-License-Identifier: MIT
// A part of a picture as a picture of its own, for frames that are filled
// rather than fitted: the middle of a photo cut to the frame's proportions.
#pragma once

#include "dib/Picture.h"
#include "dib/Placement.h"
#include "support/Failure.h"

// The rectangle `part` of `picture` (top counted from the picture's top).
// A decoder's picture keeps its pixel format and shares its memory, its
// rectangle moved onto the chroma grid (half a pixel at most); a bitmap, or
// a decoder's picture of less than a byte a pixel, becomes a bitmap of its
// own (24 bits when it had less than 8 a pixel). Fails only when memory runs
// out.
Result<Picture> CropPicture(const Picture &picture, const Placement &part);
