// SPDX-License-Identifier: MIT
// Picture files as frames are loaded: read once, by offset, straight into
// the memory that keeps them.
#pragma once

#include "Codecs.h"
#include "dib/Picture.h"

#include <optional>

#include <string>

// The picture in the file at `path`, or why not: the file is missing, not a
// regular file, unreadable, or not a usable picture (ImageDecoder.h). JPEGs
// of the size `undecodedJpegs` may come undecoded, as DecodePictureFrom says.
Result<Picture> LoadPictureFile(const std::string &path, std::optional<FrameSize> undecodedJpegs = std::nullopt);
