// SPDX-License-Identifier: MIT
// The per-thread block where C++ threads are the platform's threads. A
// thread_local object of static storage is created zero-filled on the
// thread's first use and released when the thread ends, which is the whole
// lifecycle the library needs: no set-up call, no locks.
#include "internal.h"

namespace tw {

ThreadBlock &thread_block() noexcept
{
    static thread_local ThreadBlock block{};
    return block;
}

} // namespace tw
