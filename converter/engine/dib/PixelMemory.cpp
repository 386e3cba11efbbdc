// SPDX-License-Identifier: MIT
#include "dib/PixelMemory.h"
#include "testing/EngineTestHooks.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <malloc.h>

namespace {

// Blocks of frames gone, kept for the frames to come. Without them the memory
// of each frame goes back to the system and the next one gets fresh pages
// that the kernel must fault in and zero, which costs as much as reading the
// frame (frames prepared on the loader thread live in a malloc arena that is
// trimmed eagerly). A few frames' worth is kept, no more.
class RecycledBlocks {
public:
    static constexpr std::size_t kMaxBlocks = 4;
    static constexpr std::size_t kMaxBytes = std::size_t{32} << 20;

    RecycledBlocks() { blocks_.reserve(kMaxBlocks); }
    ~RecycledBlocks()
    {
        for (void *block : blocks_)
            std::free(block);
    }
    RecycledBlocks(const RecycledBlocks &) = delete;
    RecycledBlocks &operator=(const RecycledBlocks &) = delete;

    // A kept block of at least `bytes` and not much more, or null.
    void *take(std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        for (auto block = blocks_.begin(); block != blocks_.end(); ++block) {
            const std::size_t size = ::malloc_usable_size(*block);
            if (size >= bytes && size - bytes <= bytes / 4) {
                void *taken = *block;
                blocks_.erase(block);
                keptBytes_ -= size;
                return taken;
            }
        }
        return nullptr;
    }

    void give(void *block)
    {
        const std::size_t size = ::malloc_usable_size(block);
        {
            const std::lock_guard lock(mutex_);
            if (blocks_.size() < kMaxBlocks && keptBytes_ + size <= kMaxBytes) {
                blocks_.push_back(block);
                keptBytes_ += size;
                return;
            }
        }
        std::free(block);
    }

private:
    std::mutex mutex_;
    std::vector<void *> blocks_; // reserved up front: keeping a block never allocates
    std::size_t keptBytes_ = 0;
};

RecycledBlocks &recycled()
{
    static RecycledBlocks blocks;
    return blocks;
}

// Zeroed blocks come from calloc, whose fresh pages cost nothing until touched.
void *heapAllocate(std::size_t bytes, bool zeroed)
{
    if (zeroed)
        return std::calloc(bytes, 1);
    void *block = recycled().take(bytes);
    return block ? block : std::malloc(bytes);
}

void heapRelease(void *block) { recycled().give(block); }

constexpr PixelAllocator kHeap{heapAllocate, heapRelease};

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
    auto *memory = static_cast<std::uint8_t *>(allocator->allocate(bytes + kPixelPadding, zeroed));
    if (memory && !zeroed)
        std::memset(memory + bytes, 0, kPixelPadding);
    return PixelBuffer(memory, PixelRelease{allocator});
}

ScopedPixelAllocator::ScopedPixelAllocator(const PixelAllocator &allocator) : previous_(installed.exchange(&allocator)) {}

ScopedPixelAllocator::~ScopedPixelAllocator() { installed.store(previous_); }
