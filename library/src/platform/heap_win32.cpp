// The shared heap on Windows is the process heap: callers allocate list nodes
// with HeapAlloc(GetProcessHeap(), ...), whatever C runtime they use.
#include "platform/heap.h"

#include <windows.h>

namespace tw::platform {

void heap_release(void *block) noexcept
{
    if (block != nullptr)
        HeapFree(GetProcessHeap(), 0, block);
}

} // namespace tw::platform
