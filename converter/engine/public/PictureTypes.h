// SPDX-License-Identifier: MIT
// The file-name extensions of the picture types the engine reads, for front
// ends that list or offer picture files by name. The engine itself tells a
// file's type from its content, never from its name: these only say which
// names to show.
#pragma once

#include <array>

// Lower case, without the dot: BMP, PNG, JPEG, TIFF, WebP, GIF, TGA and the
// PBM/PGM/PPM/PAM family, with the other names each type commonly goes by.
inline constexpr std::array<const char *, 17> kPictureFileExtensions = {
    "bmp", "dib",                  // BMP
    "png",                         // PNG
    "jpg", "jpeg", "jpe", "jfif",  // JPEG
    "tif", "tiff",                 // TIFF
    "webp",                        // WebP
    "gif",                         // GIF
    "tga",                         // TGA
    "pbm", "pgm", "ppm", "pnm", "pam", // PBM, PGM, PPM, any of them, PAM
};
