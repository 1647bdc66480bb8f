// Checked allocation, guard-page blocks and the hex dump helpers.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/error_text.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "lib/memory.h"
#include "lib/vstring.h"
#include "platform/pmem.h"

namespace {

// page_free and page_realloc pick the release path from this flag, not from the block, so it must
// not change while blocks exist: guard_free on a std::malloc block would read a prefix that was
// never written.
bool guard_mode = false;
bool page_used = false;  // a block was allocated: the mode is fixed from now on

// In front of a guard-page block: the base of its mapping and the user size.
struct guard_prefix {
    void* base;
    std::size_t size;
};
constexpr std::size_t kPrefixSize = sizeof(guard_prefix);

std::size_t page_size() {
    return pmem::page_size();
}

// Bytes of readable pages for a user size (the guard page comes on top).
bool object_bytes(std::size_t size, std::size_t& out) {
    const std::size_t ps = page_size();
    std::size_t need = 0;
    // Adding ps - 1 before the division rounds up to whole pages. With 4096-byte pages and a
    // 16-byte prefix, size 100 gives 4211 and so 4096 bytes; 4080 is the largest size that fits
    // one page, and 4081 gives 8192.
    if (__builtin_add_overflow(size, kPrefixSize + ps - 1, &need)) return false;
    out = need / ps * ps;
    return true;
}

guard_prefix prefix_of(const void* block) {
    guard_prefix g;
    // The block's start depends on its size, so the prefix may lie at an unaligned address; it is
    // copied out rather than read through a pointer.
    std::memcpy(&g, static_cast<const unsigned char*>(block) - kPrefixSize, sizeof g);
    return g;
}

void* guard_malloc(std::size_t size) {
    std::size_t bytes = 0;
    // The second test leaves room for the guard page on top of bytes without wrapping.
    if (!object_bytes(size, bytes) || bytes > SIZE_MAX - page_size()) return nullptr;
    void* base = pmem::map_guarded(bytes);
    if (!base) return nullptr;
    auto* start = static_cast<unsigned char*>(base);
    // Size 100 in a 4096-byte page puts the block at offset 3996 and a 16-byte prefix at 3980.
    // Size 0 gives the non-null address of the guard page itself.
    unsigned char* block = start + bytes - size;
    const guard_prefix g{base, size};
    std::memcpy(block - kPrefixSize, &g, sizeof g);
    return block;
}

void guard_free(void* block) {
    // The prefix lies inside the mapping, so it is copied before the unmapping. Its size leads
    // object_bytes to the same byte count that guard_malloc mapped.
    const guard_prefix g = prefix_of(block);
    std::size_t bytes = 0;
    object_bytes(g.size, bytes);
    pmem::unmap_guarded(g.base, bytes);
}

}  // namespace

bool page_set_guard_mode(bool on) {
    // Asking for the mode already in force succeeds even after allocations.
    if (on == guard_mode) return true;
    if (page_used) return false;
    guard_mode = on;
    return true;
}

bool page_guard_mode() {
    return guard_mode;
}

void* page_malloc(std::size_t size) {
    // Set before the attempt, so a failed allocation fixes the mode too.
    page_used = true;
    return guard_mode ? guard_malloc(size) : std::malloc(size);
}

void* page_calloc(std::size_t count, std::size_t size) {
    page_used = true;
    if (!guard_mode) return std::calloc(count, size);
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) return nullptr;
    void* p = guard_malloc(total);
    if (p) std::memset(p, 0, total);
    return p;
}

void* page_realloc(void* block, std::size_t size) {
    page_used = true;
    if (!guard_mode) return std::realloc(block, size);
    // A new size moves the start of a block that must end at a page end, so guard mode maps afresh
    // each time. If that fails, the old block stays valid, as with std::realloc.
    void* fresh = guard_malloc(size);
    if (!fresh) return nullptr;
    if (block) {
        std::memcpy(fresh, block, std::min(prefix_of(block).size, size));
        guard_free(block);
    }
    return fresh;
}

void page_free(void* block) {
    // Needed for guard mode, where guard_free would read a prefix in front of address zero.
    if (!block) return;
    if (guard_mode)
        guard_free(block);
    else
        std::free(block);
}

char* page_strdup(const char* text) {
    if (!text) return nullptr;
    const std::size_t len = std::strlen(text);
    auto* p = static_cast<char*>(page_malloc(len + 1));
    if (p) std::memcpy(p, text, len + 1);
    return p;
}

void report_alloc_failure(const char* file, int line, std::size_t size) {
    log_printf(report_log, "! %s", error_exit_text(4, file, static_cast<unsigned>(line)));
    if (size == 0) {
        log_printf(report_log, "! Attempted to allocate zero bytes of memory.");
        log_printf(report_log, "+ Advice: This is a bug. Please report to the Author.");
    } else {
        log_printf(report_log, "! A memory allocation failed (out of memory).");
        log_printf(report_log, ": Needed %zu (%zXh) bytes.", size, size);
        log_printf(report_log, "+ Advice: Restart.");
    }
    vhooks::call_error_exit(4);
}

void* checked_malloc(std::size_t size, const char* file, int line) {
    void* p = page_malloc(size);
    if (!p) report_alloc_failure(file, line, size);
    return p;
}

void* checked_calloc(std::size_t count, std::size_t size, const char* file, int line) {
    void* p = page_calloc(count, size);
    if (!p) {
        std::size_t total = 0;
        // A wrapped product could be 0, as with 2^32 times 2^32 in 64 bits, and would be reported
        // as a zero-size request; SIZE_MAX selects the out-of-memory text.
        if (__builtin_mul_overflow(count, size, &total)) total = SIZE_MAX;
        report_alloc_failure(file, line, total);
    }
    return p;
}

void* checked_realloc(void* block, std::size_t size, const char* file, int line) {
    void* p = page_realloc(block, size);
    if (!p) report_alloc_failure(file, line, size);
    return p;
}

char* checked_strdup(const char* text, const char* file, int line) {
    // Tested first so that a null from page_strdup can only mean a failed allocation.
    if (!text) return nullptr;
    char* p = page_strdup(text);
    if (!p) report_alloc_failure(file, line, std::strlen(text));
    return p;
}

void checked_free(void* block) {
    page_free(block);
}

char* hexdump_line(char* out, std::size_t out_size, const void* bytes, int count,
                   const char* custom_format, int layout) {
    if (!out || out_size == 0) return out;
    const auto* b = static_cast<const unsigned char*>(bytes);
    // A null or negative input gives n = 0, so bytes is not read and the line holds placeholders
    // only.
    const int n = (!b || count < 0) ? 0 : std::min(count, 16);
    unsigned v[16];
    char text[17];
    for (int i = 0; i < 16; ++i) {
        v[i] = i < n ? b[i] : 0;
        text[i] = (i < n && b[i] >= 32) ? static_cast<char>(b[i]) : '.';
    }
    text[16] = '\0';
    static const char* const kPairs =
        "%02X%02X %02X%02X %02X%02X %02X%02X  %02X%02X %02X%02X %02X%02X %02X%02X  %s";
    static const char* const kBytes =
        "%02X %02X %02X %02X  %02X %02X %02X %02X  %02X %02X %02X %02X  %02X %02X %02X %02X  %s";
    // Layout 0 without a format falls back to the byte layout, as does any unknown number.
    const char* format = layout == 1                      ? kPairs
                         : (layout == 0 && custom_format) ? custom_format
                                                          : kBytes;
    // Output that does not fit is cut and still terminated. A layout-2 line takes 68 characters
    // plus the terminator.
    std::snprintf(out, out_size, format, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                  v[10], v[11], v[12], v[13], v[14], v[15], text);
    return out;
}

void hexdump_vstring(vstring& out, const void* bytes, std::size_t count, const char* line_end) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    char line[128];
    char offset[24];
    // 20 bytes give two lines, at 0000 and 0010, the second with 4 real bytes and 12 placeholders.
    // A null bytes appends nothing.
    for (std::size_t at = 0; b && at < count; at += 16) {
        std::snprintf(offset, sizeof offset, "%04zX   ", at);
        out += offset;
        out += hexdump_line(line, sizeof line, b + at,
                            static_cast<int>(std::min<std::size_t>(16, count - at)), nullptr, 2);
        if (line_end) out += line_end;
    }
}
