/*
 * Hands out pixel blocks from an allocator installed for the whole process, the heap by default,
 * which a ScopedPixelAllocator replaces until it is destroyed. Every block gets kPixelPadding
 * bytes past the size asked for, and its deleter keeps the allocator that made it, so a block
 * freed after the scope ends still goes back there.
 */
#include "bmp/PixelMemory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

void *heapAllocate(std::size_t bytes, bool zeroed) { return zeroed ? std::calloc(bytes, 1) : std::malloc(bytes); }

constexpr PixelAllocator kHeap{heapAllocate, std::free};

std::atomic<const PixelAllocator *> installed{&kHeap};

} // namespace

void PixelRelease::operator()(std::uint8_t *block) const
{
    if (block)
        allocator->release(block);
}

PixelBuffer AllocatePixels(std::size_t bytes, bool zeroed)
{
    const PixelAllocator *allocator = installed.load();
    // The padding bytes are always requested, even when bytes is 0.
    auto *memory = static_cast<std::uint8_t *>(allocator->allocate(bytes + kPixelPadding, zeroed));
    // A block asked for zeroed is cleared whole by the allocator; otherwise only the padding is
    // cleared here.
    if (memory && !zeroed)
        std::memset(memory + bytes, 0, kPixelPadding);
    return PixelBuffer(memory, PixelRelease{allocator});
}

// Each scope puts back the allocator it found, so nested scopes must end in reverse order.
ScopedPixelAllocator::ScopedPixelAllocator(const PixelAllocator &allocator) : previous_(installed.exchange(&allocator)) {}

ScopedPixelAllocator::~ScopedPixelAllocator() { installed.store(previous_); }
