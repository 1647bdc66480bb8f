// Small blocks made by the thousand and let go together, such as the lines of
// a message. In a release build they are cut from shared runs of memory, with
// no overhead per block; a run is given back when its last block is released.
// Each block is released with dbg_free like any other (and may be given to
// dbg_realloc); debug builds hand out ordinary tracked blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

// A zeroed block of `size` bytes aligned to `align` (a power of two up to 16).
void* dbg_pool_calloc(std::size_t size, std::size_t align, const char* file, int line);

#define DBG_POOL_CALLOC(size, align) dbg_pool_calloc((size), (align), __FILE__, __LINE__)

// The runs behind the release build's pooled blocks.
class block_pool {
  public:
    static constexpr std::size_t kRunSize = std::size_t{1} << 20;
    static constexpr std::size_t kMaxBlock = 4096;  // larger ones belong to the heap
    static constexpr std::size_t kSpareRuns = 2;    // emptied runs kept for the next message

    block_pool() = default;
    ~block_pool();
    block_pool(const block_pool&) = delete;
    block_pool& operator=(const block_pool&) = delete;

    // A zeroed block, or null when it is not for the pool (size 0 or above
    // kMaxBlock, a bad alignment) or memory ran out.
    void* take(std::size_t size, std::size_t align);
    // Releases a block of the pool; false (and nothing done) for any other.
    bool release(const void* block);
    // Bytes from the block to the end of its run (0 for a block not of the
    // pool): what a copy of a block of unknown size may read.
    std::size_t room_after(const void* block) const;

    std::size_t runs() const { return runs_.size(); }
    std::size_t spares() const { return spare_.size(); }

  private:
    unsigned char* run_of(const void* block) const;
    void retire(unsigned char* run);

    std::set<std::uintptr_t> runs_;     // runs with blocks, by address
    unsigned char* current_ = nullptr;  // the run blocks are cut from
    std::size_t used_ = 0;              // bytes of it cut so far
    bool reused_ = false;               // it is a spare run: its bytes are not zero
    std::vector<unsigned char*> spare_;
};
