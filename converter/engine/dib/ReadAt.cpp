// SPDX-License-Identifier: MIT
#include "dib/ReadAt.h"

#include <algorithm>

ReadAt MemoryReader(std::span<const std::uint8_t> file)
{
    return [file](std::uint64_t offset, std::span<std::uint8_t> into) {
        // Comparing against the remaining size rather than the sum `offset + into.size()` cannot
        // overflow. An empty read at the very end succeeds.
        if (offset > file.size() || into.size() > file.size() - offset)
            return false;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
        return true;
    };
}
