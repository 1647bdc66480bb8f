// Tracked allocation and the debug heap.
//
// What the layer knows about a block (its slot, size, origin and order) is
// kept beside the block, in a table of its own, never only inside the block:
// a damaged header cannot mislead a report or a walk over the live blocks,
// and a block handed back to the heap is never read again.
//
// A release build (NDEBUG) keeps none of this: blocks come straight from the
// run-time heap with no header, fill or table, so a large message costs its
// bytes and no more. Out of memory and a zero-size request stay fatal there.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "lib/error_text.h"
#include "lib/exit_list.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "lib/mem_pool.h"
#include "lib/memory.h"

namespace {

#ifdef NDEBUG
constexpr bool kTrack = false;
#else
constexpr bool kTrack = true;
#endif

struct live_block {
    int slot;
    std::size_t size;
    std::uint64_t serial;
    const char* file;
    int line;
};

struct heap_state {
    dbg_header** slots = nullptr;  // from the run-time heap, not tracked
    int slot_count = 0;
    int free_slots = 0;
    // Free slot numbers, the most recently freed last, so that taking a slot
    // never searches the table.
    std::vector<int> free_list;
    std::unordered_map<const dbg_header*, live_block> live;
    int live_count = 0;
    bool started = false;
    bool quiet_exit = false;  // the program ends from inside a run
    std::uint64_t next_serial = 1;
};

// Never destroyed: blocks may be released from static destructors after the
// exit report has run.
heap_state& heap() {
    static heap_state* state = new heap_state;
    return *state;
}

constexpr std::size_t kMaxBlock = static_cast<std::size_t>(INT_MAX) - kDbgOverhead;
constexpr int kFirstSlots = 1000;

dbg_header* header_of(const void* block) {
    return reinterpret_cast<dbg_header*>(
        const_cast<unsigned char*>(static_cast<const unsigned char*>(block)) - kDbgHeaderSize);
}
unsigned char* user_of(const dbg_header* h) {
    return reinterpret_cast<unsigned char*>(const_cast<dbg_header*>(h)) + kDbgHeaderSize;
}

std::uint32_t trailer_of(const dbg_header* h, std::size_t size) {
    std::uint32_t t;
    std::memcpy(&t, user_of(h) + size, sizeof t);
    return t;
}

bool trailer_bad(const dbg_header* h, const live_block& b) {
    return trailer_of(h, b.size) != kDbgTrailer;
}
bool magic_bad(const dbg_header* h) {
    return h->magic != kDbgMagic;
}

void write_lines_oom(const char* file, int line, std::size_t size) {
    log_printf(report_log, "! %s", error_exit_text(4, file, static_cast<unsigned>(line)));
    log_printf(report_log, "! A memory allocation failed (out of memory).");
    log_printf(report_log, ": Needed %zu (%zXh) bytes.", size, size);
    const bool freed = size == 0xFFFFFFFFu || size == SIZE_MAX;
    const bool uninit =
        size == 0xEEEEEEEEu || size == static_cast<std::size_t>(0xEEEEEEEEEEEEEEEEull);
    if (freed) log_printf(report_log, "+ Info: Value could be from free'd data.");
    if (uninit) log_printf(report_log, "+ Info: Value could be from uninitialized data");
    if (freed || uninit) {
        log_printf(report_log, "+ Info: This indicates a serious bug.");
        log_printf(report_log, "+ Advice: Report to the Author immediately.");
    } else {
        log_printf(report_log, "+ Advice: Restart.");
    }
}

[[noreturn]] void fail_out_of_memory(const char* file, int line, std::size_t size) {
    write_lines_oom(file, line, size);
    vhooks::call_error_exit(4);
}

int take_slot(dbg_header* h) {
    heap_state& s = heap();
    int idx = -1;
    while (!s.free_list.empty() && idx == -1) {
        const int i = s.free_list.back();
        s.free_list.pop_back();
        if (i >= 0 && i < s.slot_count && !s.slots[i]) idx = i;
    }
    if (idx == -1) {
        // The table doubles, so a run that holds many small blocks is not
        // quadratic in the copies of the table.
        const int added = !s.slots                     ? kFirstSlots
                          : s.slot_count > INT_MAX / 2 ? INT_MAX - s.slot_count
                                                       : s.slot_count;
        if (added <= 0) check_alloc(nullptr, __FILE__, __LINE__);
        auto* grown = static_cast<dbg_header**>(std::realloc(
            s.slots, static_cast<std::size_t>(s.slot_count + added) * sizeof(dbg_header*)));
        check_alloc(grown, __FILE__, __LINE__);
        std::fill(grown + s.slot_count, grown + s.slot_count + added, nullptr);
        s.slots = grown;
        idx = s.slot_count;
        for (int i = s.slot_count + added - 1; i > idx; --i) s.free_list.push_back(i);
        s.slot_count += added;
        s.free_slots += added;
    }
    s.slots[idx] = h;
    --s.free_slots;
    return idx;
}

void release_slot(int idx) {
    heap_state& s = heap();
    if (idx < 0 || idx >= s.slot_count || !s.slots) return;
    s.slots[idx] = nullptr;
    ++s.free_slots;
    s.free_list.push_back(idx);
}

// The live header nearest to h in memory, above it or below it.
const dbg_header* neighbour(const dbg_header* h, bool above) {
    heap_state& s = heap();
    const dbg_header* best = nullptr;
    std::uintptr_t best_dist = 0;
    const auto here = reinterpret_cast<std::uintptr_t>(h);
    for (int i = 0; i < s.slot_count; ++i) {
        const dbg_header* p = s.slots[i];
        if (!p || p == h) continue;
        const auto there = reinterpret_cast<std::uintptr_t>(p);
        if (above ? there <= here : there >= here) continue;
        const std::uintptr_t dist = above ? there - here : here - there;
        if (!best || dist < best_dist) {
            best = p;
            best_dist = dist;
        }
    }
    return best;
}

void report_block(const dbg_header* h, const live_block& b) {
    char hex[100];
    log_printf(report_log, ": Ptr (%016zx,%zu) at [%s,%d].",
               reinterpret_cast<std::uintptr_t>(user_of(h)), b.size, source_base_name(b.file),
               b.line);
    hexdump_line(hex, sizeof hex, user_of(h), static_cast<int>(std::min<std::size_t>(b.size, 16)),
                 nullptr, 2);
    log_printf(report_log, ": %s", hex);
}

// A block that is not live: its memory may be back in the heap, so nothing
// of it is read.
void report_unknown_block(const void* block) {
    log_printf(report_log, ": Ptr (%016zx,0) at [<invalid>,0].",
               reinterpret_cast<std::uintptr_t>(block));
}

void report_damage(const dbg_header* h, const live_block& b, const char* file, int line) {
    log_printf(report_log, "! %s", error_exit_text(15, file, static_cast<unsigned>(line)));
    const heap_state& s = heap();
    if (magic_bad(h)) {
        log_printf(report_log, "! An allocated memory region was underrun.");
        const dbg_header* below = neighbour(h, false);
        report_block(h, b);
        if (below) {
            const live_block& nb = s.live.at(below);
            log_printf(report_log, "! Possibly caused by overrun in this allocation:");
            report_block(below, nb);
            if (trailer_bad(below, nb))
                log_printf(report_log, "! Overrun of previous allocation confirmed.");
        }
    } else {
        log_printf(report_log, "! An allocated memory region was overrun.");
        const dbg_header* above = neighbour(h, true);
        report_block(h, b);
        if (above) {
            log_printf(report_log, "! Possibly cause - Underrun in this allocation:");
            report_block(above, s.live.at(above));
            if (magic_bad(above))
                log_printf(report_log, "! Underrun of previous allocation confirmed.");
        }
    }
}

void closing_lines(const char* detected) {
    log_printf(report_log, ": %s", detected);
    log_printf(report_log, "+ Info: This indicates a serious bug.");
    log_printf(report_log, "+ Advice: Report to the Author immediately.");
}

// Live headers, newest first.
std::vector<const dbg_header*> live_newest_first() {
    heap_state& s = heap();
    std::vector<const dbg_header*> out;
    out.reserve(s.live.size());
    for (int i = 0; i < s.slot_count; ++i)
        if (s.slots[i]) out.push_back(s.slots[i]);
    std::sort(out.begin(), out.end(), [&](const dbg_header* a, const dbg_header* b) {
        return s.live.at(a).serial > s.live.at(b).serial;
    });
    return out;
}

// The release build's pooled blocks (never destroyed, like the heap's state):
// texts and records apart, so that texts need no padding between them.
block_pool& pool(std::size_t align) {
    static block_pool* texts = new block_pool;
    static block_pool* records = new block_pool;
    return align <= 1 ? *texts : *records;
}
// The pool holding the block, or null.
[[maybe_unused]] block_pool* pool_of(const void* block) {
    for (std::size_t align : {1, 16})
        if (pool(align).room_after(block)) return &pool(align);
    return nullptr;
}

}  // namespace

void* dbg_pool_calloc(std::size_t size, std::size_t align, const char* file, int line) {
    if constexpr (!kTrack) {
        if (void* p = pool(align).take(size, align)) return p;
    }
    return dbg_calloc(1, size, file, line);
}

void* dbg_calloc(std::size_t count, std::size_t size, const char* file, int line) {
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) total = SIZE_MAX;
    if (total == 0) {
        log_printf(report_log, "! %s", error_exit_text(4, file, static_cast<unsigned>(line)));
        log_printf(report_log, "! Attempted to allocate zero bytes of memory.");
        log_printf(report_log, "+ Advice: This is a bug. Please report to the Author.");
        vhooks::call_error_exit(4);
    }
    if (total > kMaxBlock) fail_out_of_memory(file, line, total);
    if constexpr (!kTrack) {
        void* p = std::calloc(1, total);
        if (!p) fail_out_of_memory(file, line, total);
        return p;
    }
    auto* h = static_cast<dbg_header*>(std::calloc(1, total + kDbgOverhead));
    if (!h) fail_out_of_memory(file, line, total);

    heap_state& s = heap();
    const int slot = take_slot(h);
    const live_block b{slot, total, s.next_serial++, file, line};
    try {
        s.live.emplace(h, b);
    } catch (...) {
        release_slot(slot);
        std::free(h);
        fail_out_of_memory(file, line, total);
    }
    h->serial = b.serial;
    h->file = file;
    h->line = line;
    h->slot = slot;
    h->size = static_cast<std::int32_t>(total);
    h->magic = kDbgMagic;
    std::memcpy(user_of(h) + total, &kDbgTrailer, sizeof kDbgTrailer);
    ++s.live_count;
    return user_of(h);
}

void* dbg_malloc(std::size_t size, const char* file, int line) {
    if constexpr (!kTrack) {
        if (size == 0 || size > kMaxBlock) return dbg_calloc(1, size, file, line);
        void* p = std::malloc(size);
        if (!p) fail_out_of_memory(file, line, size);
        return p;
    }
    void* p = dbg_calloc(1, size, file, line);
    std::memset(p, 0xEE, size);
    return p;
}

char* dbg_strdup(const char* text, const char* file, int line) {
    if (!text) return nullptr;
    const std::size_t len = std::strlen(text);
    auto* p = static_cast<char*>(dbg_calloc(1, len + 1, file, line));
    std::memcpy(p, text, len + 1);
    return p;
}

void* dbg_realloc(void* block, std::size_t size, const char* file, int line) {
    if (size == 0) {
        dbg_free(block, file, line);
        return nullptr;
    }
    if constexpr (!kTrack) {
        if (size > kMaxBlock) fail_out_of_memory(file, line, size);
        if (block_pool* pool = pool_of(block)) {
            // A pooled block's size is not kept: what follows it in its run
            // stands in for the undefined bytes of a larger block.
            void* fresh = dbg_malloc(size, file, line);
            std::memcpy(fresh, block, std::min(size, pool->room_after(block)));
            pool->release(block);
            return fresh;
        }
        void* grown = std::realloc(block, size);
        if (!grown) fail_out_of_memory(file, line, size);
        return grown;
    }
    void* fresh = dbg_malloc(size, file, line);
    if (block) {
        heap_state& s = heap();
        auto it = s.live.find(header_of(block));
        if (it != s.live.end()) std::memcpy(fresh, block, std::min(it->second.size, size));
        dbg_free(block, file, line);
    }
    return fresh;
}

void dbg_free(void* block, const char* file, int line) {
    if (!block) return;
    if constexpr (!kTrack) {
        if (!pool(1).release(block) && !pool(16).release(block)) std::free(block);
        return;
    }
    heap_state& s = heap();
    if (s.live_count == 0) {
        log_printf(report_log, "! %s", error_exit_text(4, file, static_cast<unsigned>(line)));
        log_printf(report_log, "! More free's than allocs.");
        log_printf(report_log, "+ Info: This indicates a potentially serious bug.");
        log_printf(report_log, "+ Advice: Report to the Author immediately.");
        return;
    }
    dbg_header* h = header_of(block);
    auto it = s.live.find(h);
    if (it == s.live.end()) {
        log_printf(report_log, "! %s", error_exit_text(15, file, static_cast<unsigned>(line)));
        log_printf(report_log, "! A memory allocation was already free'd.");
        report_unknown_block(block);
        closing_lines("Detected while freeing the allocation.");
        return;
    }
    const live_block b = it->second;
    if (magic_bad(h) || trailer_bad(h, b)) {
        report_damage(h, b, file, line);
        closing_lines("Detected while freeing the allocation.");
        return;
    }
    release_slot(b.slot);
    s.live.erase(it);
    std::memset(h, 0xFF, kDbgHeaderSize + b.size + 1);
    --s.live_count;
    std::free(h);
}

void dbg_check(const void* block, const char* file, int line) {
    if (!block) {
        log_printf(report_log, "! %s", error_exit_text(15, file, static_cast<unsigned>(line)));
        log_printf(report_log, "! Found NULL pointer instead of allocated memory.");
    } else if constexpr (!kTrack) {
        return;
    } else {
        heap_state& s = heap();
        const dbg_header* h = header_of(block);
        auto it = s.live.find(h);
        if (it == s.live.end()) {
            log_printf(report_log, "! %s", error_exit_text(15, file, static_cast<unsigned>(line)));
            log_printf(report_log, "! A memory allocation was already free'd.");
            report_unknown_block(block);
        } else if (magic_bad(h) || trailer_bad(h, it->second)) {
            report_damage(h, it->second, file, line);
        } else {
            return;
        }
    }
    closing_lines("Detected while checking the allocation.");
    vhooks::call_error_exit(15);
}

void dbg_check_all(const char* file, int line) {
    if constexpr (!kTrack) return;
    for (const dbg_header* h : live_newest_first()) dbg_check(user_of(h), file, line);
}

void dbg_heap_init() {
    if constexpr (!kTrack) return;
    heap_state& s = heap();
    if (s.started) return;
    // Blocks made before this call stay tracked: dropping them would turn
    // their release into a false report.
    s.started = true;
    vatexit::register_exit_routine(dbg_exit_report);
}

void dbg_exit_report() {
    if constexpr (!kTrack) return;
    heap_state& s = heap();
    if (!s.started) return;
    const int count = s.live_count;
    // An end from inside a run (a signal, the error exit) leaves the blocks of
    // the callers it cut short: those are no leaks, and nothing is said.
    if (vhooks::current_error_type() == 0 && !s.quiet_exit) {
        if (count > 0)
            log_printf(report_log, "! Detected %i unfree'd memory allocation%s.", count,
                       count == 1 ? "" : "s");
        for (const dbg_header* h : live_newest_first()) {
            report_block(h, s.live.at(h));
            dbg_free(user_of(h), __FILE__, __LINE__);
        }
        if (count != 0) {
            log_printf(report_log, "+ Info: The memory should have been free'd before exit.");
            log_printf(report_log, "+ Info: This indicates a potentially serious bug.");
            log_printf(report_log, "+ Advice: Report to the Author immediately.");
        }
    }
    // Blocks still live (damaged ones, or all after an error exit) stay known,
    // so that a late release neither reports falsely nor touches the freed table.
    for (auto& [h, b] : s.live) b.slot = -1;
    std::free(s.slots);
    s.slots = nullptr;
    s.slot_count = 0;
    s.free_slots = 0;
    s.free_list.clear();
    s.started = false;
    s.quiet_exit = false;
}

void dbg_exit_inside_run() {
    heap().quiet_exit = true;
}

void check_alloc(const void* p, const char* file, int line) {
    if (p) return;
    log_printf(report_log, "! %s", error_exit_text(4, file, static_cast<unsigned>(line)));
    log_printf(report_log, "! A memory allocation failed (out of memory).");
    log_printf(report_log, "+ Advice: Restart.");
    vhooks::call_error_exit(4);
}

void* dbg_memdup(const void* block, std::size_t size) {
    void* p = dbg_malloc(size, __FILE__, __LINE__);
    if (block) std::memcpy(p, block, size);
    return p;
}

int dbg_live_count() {
    return heap().live_count;
}
int dbg_slot_capacity() {
    return heap().slot_count;
}
