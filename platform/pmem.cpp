#include "platform/pmem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VRN_OWN_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
#define VRN_OWN_MALLOC 0
#endif
#endif
#if !defined(VRN_OWN_MALLOC) && defined(__GLIBC__)
#define VRN_OWN_MALLOC 1
#endif
#if !defined(VRN_OWN_MALLOC)
#define VRN_OWN_MALLOC 0
#endif

namespace pmem {

std::size_t page_size() {
    static const std::size_t size = [] {
        long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
    }();
    return size;
}

void* map_guarded(std::size_t bytes) {
    void* base = mmap(nullptr, bytes + page_size(), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    if (mprotect(static_cast<unsigned char*>(base) + bytes, page_size(), PROT_NONE) != 0) {
        munmap(base, bytes + page_size());
        return nullptr;
    }
    return base;
}

void unmap_guarded(void* base, std::size_t bytes) {
    munmap(base, bytes + page_size());
}

const void* map_file_read(int fd, std::size_t bytes) {
    if (fd < 0 || bytes == 0) return nullptr;
    void* base = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    return base == MAP_FAILED ? nullptr : base;
}

void unmap_file(const void* base, std::size_t bytes) {
    if (base) munmap(const_cast<void*>(base), bytes);
}

void reserve_heap(std::size_t bytes) {
#if VRN_OWN_MALLOC
    // Blocks below the size whose release makes the allocator give memory
    // back to the system, and below the size it would map on its own.
    constexpr std::size_t kBlock = 60 * 1024;
    constexpr std::size_t kMostBytes = std::size_t{16} << 20;
    const std::size_t count = (std::min(bytes, kMostBytes) + kBlock - 1) / kBlock;
    if (count == 0) return;
    std::vector<void*> blocks;
    blocks.reserve(count);
    const std::uintptr_t page = page_size();
    std::uintptr_t backed_from = 0, backed = 0;  // the last range backed
    for (std::size_t i = 0; i < count; ++i) {
        void* p = std::malloc(kBlock);
        if (!p) break;
        blocks.push_back(p);
        // The pages from the block up to the end of the heap are backed in
        // one call, not one fault each: the block's neighbours on its first
        // page are heap memory as well, and the next blocks come from the
        // free top of the heap above it.
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        std::uintptr_t from = at & ~(page - 1);
        std::uintptr_t to = (at + kBlock + page - 1) & ~(page - 1);
        // No further than the blocks still to come would reach: the rest of
        // the heap's top is backed when it is used, if ever.
        const auto brk_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
        const std::uintptr_t wanted = (at + (count - i) * kBlock + page - 1) & ~(page - 1);
        if (brk_end != static_cast<std::uintptr_t>(-1) && brk_end > at && brk_end > to)
            to = std::max(to, std::min(brk_end, wanted));
        // What the last call backed is not backed again.
        if (backed_from <= from && from < backed) from = backed;
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
        if (to > from &&
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0) {
            if (from != backed) backed_from = from;
            backed = to;
        }
    }
    if (blocks.empty()) return;
    // The block nearest the top of the heap stays, cut down to a few bytes:
    // the others, freed, join into one free area below it that serves the
    // allocations to come, and is not given back as free top memory would be.
    auto fence = std::max_element(blocks.begin(), blocks.end(), [](void* x, void* y) {
        return reinterpret_cast<std::uintptr_t>(x) < reinterpret_cast<std::uintptr_t>(y);
    });
    void* keep = *fence;
    blocks.erase(fence);
    for (void* p : blocks) std::free(p);
    // Held until the next reserve (an earlier one's room is used by then).
    static void* fence_block = nullptr;
    std::free(fence_block);
    fence_block = std::realloc(keep, 16);
#else
    (void)bytes;
#endif
}

}  // namespace pmem
