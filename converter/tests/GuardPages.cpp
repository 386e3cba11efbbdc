// SPDX-License-Identifier: MIT
#include "GuardPages.h"

#include <cstdint>
#include <map>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// What munmap needs to undo one allocation: the mapping's start and its full length, guard page
// included.
struct Mapping {
    void *start;
    std::size_t length;
};

// Serialises every look-up and change of `mappings`, which allocation and release share.
std::mutex mappingsLock;
std::map<void *, Mapping> mappings; // by the block handed out

void *allocateAgainstGuard(std::size_t bytes, bool /*zeroed: mapped pages are zeroed*/)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 5000 bytes round up to 8192 usable bytes and a 12288-byte mapping. The
    // block starts 3192 bytes in, so it ends exactly where the guard page begins.
    const std::size_t usable = (bytes + page - 1) / page * page;
    const std::size_t length = usable + page;
    void *start = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    auto *guard = static_cast<std::uint8_t *>(start) + usable;
    if (::mprotect(guard, page, PROT_NONE) != 0) {
        ::munmap(start, length);
        return nullptr;
    }
    // With zero bytes, the block is the guard page's own address.
    void *block = guard - bytes;
    const std::lock_guard<std::mutex> hold(mappingsLock);
    mappings[block] = {start, length};
    return block;
}

void releaseWithGuard(void *block)
{
    Mapping mapping{};
    {
        const std::lock_guard<std::mutex> hold(mappingsLock);
        const auto found = mappings.find(block);
        // Pointers not handed out here, null included, are left alone.
        if (found == mappings.end())
            return;
        mapping = found->second;
        mappings.erase(found);
    }
    ::munmap(mapping.start, mapping.length);
}

constexpr PixelAllocator kGuardPages{allocateAgainstGuard, releaseWithGuard};

} // namespace

const PixelAllocator &GuardPageAllocator() { return kGuardPages; }
