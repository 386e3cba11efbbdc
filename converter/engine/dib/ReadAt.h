// SPDX-License-Identifier: MIT
// How decoders read a picture file: by offset, so that a file is read once,
// straight into the memory that keeps it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

// Fills `into` with the file's bytes from `offset` on; false when it cannot.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> into)>;

// A reader of the bytes of `file`, which must outlive it; it refuses to
// read outside them.
ReadAt MemoryReader(std::span<const std::uint8_t> file);
