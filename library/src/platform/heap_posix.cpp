// SPDX-License-Identifier: MIT
// The shared heap on POSIX systems is the C library's malloc and free.
#include "platform/heap.h"

#include <cstdlib>

namespace tw::platform {

void *heap_allocate(std::size_t size) noexcept
{
    return std::calloc(1, size);
}

void heap_release(void *block) noexcept
{
    std::free(block);
}

} // namespace tw::platform
