// SPDX-License-Identifier: MIT
// The allocator whose memory the library may release for its callers: list
// nodes are allocated by the caller and released by the library, so both sides
// must use the platform's shared heap. One implementation per platform
// (heap_posix.cpp: malloc and free; heap_win32.cpp: the process heap).
#pragma once

#include <cstddef>

namespace tw::platform {

// A zero-filled block of size bytes from the shared heap, or null when memory
// runs out. The library allocates its own list nodes here, so that the list
// can release them as it releases a caller's.
void *heap_allocate(std::size_t size) noexcept;

// Releases memory that a caller allocated from the shared heap; null is a no-op.
void heap_release(void *block) noexcept;

} // namespace tw::platform
