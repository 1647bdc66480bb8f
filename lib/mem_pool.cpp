// The runs of pooled blocks: cut in order from a run, counted per run.
#include "lib/mem_pool.h"

#include <cstdlib>
#include <cstring>

namespace {

// A run starts with the count of its live blocks; blocks follow, aligned.
constexpr std::size_t kRunHead = 16;

std::size_t& live_of(unsigned char* run) {
    return *reinterpret_cast<std::size_t*>(run);
}

}  // namespace

block_pool::~block_pool() {
    for (std::uintptr_t r : runs_) std::free(reinterpret_cast<void*>(r));
    for (unsigned char* r : spare_) std::free(r);
}

unsigned char* block_pool::run_of(const void* block) const {
    if (runs_.empty()) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    auto it = runs_.upper_bound(at);
    if (it == runs_.begin()) return nullptr;
    --it;
    return at - *it < kRunSize ? reinterpret_cast<unsigned char*>(*it) : nullptr;
}

void block_pool::retire(unsigned char* run) {
    runs_.erase(reinterpret_cast<std::uintptr_t>(run));
    if (run == current_) current_ = nullptr;
    if (spare_.size() < kSpareRuns)
        spare_.push_back(run);
    else
        std::free(run);
}

void* block_pool::take(std::size_t size, std::size_t align) {
    if (size == 0 || size > kMaxBlock || align == 0 || align > 16 || (align & (align - 1)))
        return nullptr;
    std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (!current_ || at + size > kRunSize) {
        if (current_ && live_of(current_) == 0) retire(current_);
        current_ = nullptr;
        unsigned char* run = nullptr;
        if (!spare_.empty()) {
            run = spare_.back();
            spare_.pop_back();
            reused_ = true;
        } else {
            // Fresh memory comes zeroed (untouched pages cost no clearing),
            // so its blocks need no clearing of their own.
            run = static_cast<unsigned char*>(std::calloc(1, kRunSize));
            if (!run) return nullptr;
            reused_ = false;
        }
        try {
            runs_.insert(reinterpret_cast<std::uintptr_t>(run));
        } catch (...) {
            std::free(run);
            return nullptr;
        }
        current_ = run;
        live_of(run) = 0;
        at = kRunHead;
    }
    unsigned char* block = current_ + at;
    if (reused_) std::memset(block, 0, size);  // spare runs hold old blocks
    used_ = at + size;
    ++live_of(current_);
    return block;
}

bool block_pool::release(const void* block) {
    unsigned char* run = run_of(block);
    if (!run) return false;
    if (--live_of(run) == 0 && run != current_) retire(run);
    return true;
}

std::size_t block_pool::room_after(const void* block) const {
    const unsigned char* run = run_of(block);
    return run ? kRunSize - static_cast<std::size_t>(static_cast<const unsigned char*>(block) - run)
               : 0;
}
