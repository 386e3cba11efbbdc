// SPDX-License-Identifier: MIT
// Which kind of still picture a file holds, told from its first bytes, never
// from its name: a PNG file named "frame.bmp" is a PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

enum class PictureFormat { Bmp, Png, Jpeg, Tiff, WebP, Gif, Tga, Pnm };

// How many bytes from the start of a file IdentifyPicture looks at (fewer
// when the file is shorter).
constexpr std::size_t kPictureHeadBytes = 18;

// The format of the file that begins with `head`, or nothing when it is no
// picture we know. TGA files carry no signature: their 18-byte header is
// accepted when every field holds a value the format allows.
std::optional<PictureFormat> IdentifyPicture(std::span<const std::uint8_t> head);

// "PNG", "JPEG", ... for messages.
const char *PictureFormatName(PictureFormat format);
