// The allocator whose memory the library may release for its callers: list
// nodes are allocated by the caller and released by the library, so both sides
// must use the platform's shared heap. One implementation per platform
// (heap_posix.cpp: malloc and free; heap_win32.cpp: the process heap).
#pragma once

#include <cstddef>

namespace tw::platform {

// Releases memory that a caller allocated from the shared heap; null is a no-op.
void heap_release(void *block) noexcept;

} // namespace tw::platform
