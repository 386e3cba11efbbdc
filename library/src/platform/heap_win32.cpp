// SPDX-License-Identifier: MIT
// The shared heap on Windows is the process heap: callers allocate the list
// nodes that the library may release with HeapAlloc(GetProcessHeap(), ...),
// whatever C runtime they use.
#include "platform/heap.h"

#include <windows.h>

namespace tw::platform {

void *heap_allocate(std::size_t size) noexcept
{
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}

void heap_release(void *block) noexcept
{
    if (block != nullptr)
        HeapFree(GetProcessHeap(), 0, block);
}

} // namespace tw::platform
