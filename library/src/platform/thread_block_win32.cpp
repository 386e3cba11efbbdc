// SPDX-License-Identifier: MIT
// The per-thread block in the Windows DLL: one thread-local storage slot,
// taken when the DLL is loaded, holds each thread's block, which comes
// zero-filled from the process heap on the thread's first use. The loader's
// notifications release a block when its thread ends and, on unload, the
// unloading thread's block and the slot. Threads that are still running at an
// unload keep their blocks, as they would with any other DLL's TLS.
#include "internal.h"

#include <windows.h>

#include <cstdlib>

namespace {

DWORD slot = TLS_OUT_OF_INDEXES;

void release_block() noexcept
{
    if (slot == TLS_OUT_OF_INDEXES)
        return;
    if (void *block = TlsGetValue(slot)) {
        HeapFree(GetProcessHeap(), 0, block);
        TlsSetValue(slot, nullptr);
    }
}

} // namespace

namespace tw {

ThreadBlock &thread_block() noexcept
{
    // Without a slot or a block the thread cannot be served, and no export
    // may run on without its block: the process stops.
    if (slot == TLS_OUT_OF_INDEXES)
        std::abort();
    auto *block = static_cast<ThreadBlock *>(TlsGetValue(slot));
    if (block == nullptr) {
        block = static_cast<ThreadBlock *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ThreadBlock)));
        if (block == nullptr || !TlsSetValue(slot, block))
            std::abort();
    }
    return *block;
}

} // namespace tw

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // A failed allocation does not refuse the load: the first export
        // that needs a block stops the process instead.
        slot = TlsAlloc();
        break;
    case DLL_THREAD_DETACH:
        release_block();
        break;
    case DLL_PROCESS_DETACH:
        // At process exit (reserved not null) the heap goes with the process.
        if (reserved == nullptr && slot != TLS_OUT_OF_INDEXES) {
            release_block();
            TlsFree(slot);
            slot = TLS_OUT_OF_INDEXES;
        }
        break;
    default:
        break;
    }
    return TRUE;
}
