// SPDX-License-Identifier: MIT
// The heap a caller takes list nodes from when the list may release them, as
// the header documents: malloc on POSIX systems, the process heap on Windows.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>

inline void *caller_allocate(std::size_t size)
{
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}

inline void caller_release(void *block)
{
    HeapFree(GetProcessHeap(), 0, block);
}
#else
#include <cstdlib>

inline void *caller_allocate(std::size_t size) { return std::calloc(1, size); }
inline void caller_release(void *block) { std::free(block); }
#endif
