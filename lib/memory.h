// Memory of the program.
//
// Tracked allocation (dbg_*): every block carries the caller's source file and
// line, a header ending in a magic word in front of it and a trailer word
// behind it; live blocks are kept in a slot table, damage is reported with the
// nearest neighbouring block, and blocks never released are reported at exit.
// Out of memory, a zero-size request and damage found by dbg_check end in a
// report to the report log and the program-wide error exit (type 4 Memory or
// 15 Pointer); damage found while releasing is reported and the program goes
// on with the damaged block kept.
//
// Checked allocation (checked_*): plain blocks without header whose failure
// is fatal. In guard-page mode each block ends exactly at the end of its own
// pages, followed by a page that cannot be touched, so a write past its end
// traps at once.
#pragma once

#include <cstddef>
#include <cstdint>

class vstring;

inline constexpr std::uint32_t kDbgMagic = 0x12345678u;
inline constexpr std::uint32_t kDbgTrailer = 0x87654321u;

// The record in front of every tracked block; the caller gets the address
// just behind it. The trailer word follows the user block, unaligned.
struct dbg_header {
    std::uint64_t serial;  // allocation order: reports list the newest first
    const char* file;      // caller's source file as passed (not copied)
    std::int32_t line;
    std::int32_t slot;    // index in the slot table
    std::int32_t size;    // size of the user block
    std::uint32_t magic;  // kDbgMagic, right in front of the user block
};
inline constexpr std::size_t kDbgHeaderSize = sizeof(dbg_header);
// The heap's own alignment carries through to the user block.
static_assert(kDbgHeaderSize % alignof(std::max_align_t) == 0,
              "tracked blocks would lose alignment");
inline constexpr std::size_t kDbgOverhead = kDbgHeaderSize + 4;

// Tracked allocation. Blocks from dbg_malloc and dbg_realloc are filled with
// 0xEE, from dbg_calloc with 0; released blocks are filled with 0xFF.
void* dbg_calloc(std::size_t count, std::size_t size, const char* file, int line);
void* dbg_malloc(std::size_t size, const char* file, int line);
char* dbg_strdup(const char* text, const char* file, int line);  // null gives null
// Size 0 releases the block and gives null.
void* dbg_realloc(void* block, std::size_t size, const char* file, int line);
void dbg_free(void* block, const char* file, int line);  // null is ignored
// Checks one live block; silent when sound, fatal otherwise.
void dbg_check(const void* block, const char* file, int line);
// dbg_check of every live block, newest first.
void dbg_check_all(const char* file, int line);
// Starts the tracking once and registers dbg_exit_report as an exit routine.
void dbg_heap_init();
// Reports and releases every block still live when the program ends
// normally; after the error exit or dbg_exit_inside_run it says nothing and
// keeps the blocks known.
void dbg_exit_report();
// The program ends from inside a run (a signal asked it to): blocks the
// callers still hold are not leaks.
void dbg_exit_inside_run();
// Fatal out-of-memory report when p is null (after a run-time heap allocation).
void check_alloc(const void* p, const char* file, int line);
// A dbg_malloc copy of size bytes of a block.
void* dbg_memdup(const void* block, std::size_t size);

// Live tracked blocks and the number of slots in the slot table.
int dbg_live_count();
int dbg_slot_capacity();

// Checked allocation: a null result is reported and ends the program.
void* checked_malloc(std::size_t size, const char* file, int line);
void* checked_calloc(std::size_t count, std::size_t size, const char* file, int line);
void* checked_realloc(void* block, std::size_t size, const char* file, int line);
char* checked_strdup(const char* text, const char* file, int line);  // null gives null
void checked_free(void* block);
[[noreturn]] void report_alloc_failure(const char* file, int line, std::size_t size);

// The plain allocation behind the checked one; guard pages in guard mode.
void* page_malloc(std::size_t size);
void* page_calloc(std::size_t count, std::size_t size);
void* page_realloc(void* block, std::size_t size);
void page_free(void* block);
char* page_strdup(const char* text);
// Guard-page mode ("-X"). It is fixed before the first allocation: false
// (and no change) once a block has been allocated in the other mode.
bool page_set_guard_mode(bool on);
bool page_guard_mode();

// Formats up to 16 bytes into out (room given by out_size) and returns out.
// Layout 1: bytes in pairs; layout 2: byte by byte; layout 0: the caller's
// format, given the 16 byte values as unsigned ints and the text column.
// Bytes below 32 show as "." in the text column; positions beyond count show
// "00" and ".".
char* hexdump_line(char* out, std::size_t out_size, const void* bytes, int count,
                   const char* custom_format, int layout);
// Appends one line per 16 bytes: "%04X   " offset, the layout-2 line, line end.
void hexdump_vstring(vstring& out, const void* bytes, std::size_t count, const char* line_end);

#define DBG_MALLOC(size) dbg_malloc((size), __FILE__, __LINE__)
#define DBG_CALLOC(count, size) dbg_calloc((count), (size), __FILE__, __LINE__)
#define DBG_REALLOC(block, size) dbg_realloc((block), (size), __FILE__, __LINE__)
#define DBG_STRDUP(text) dbg_strdup((text), __FILE__, __LINE__)
#define DBG_FREE(block) dbg_free((block), __FILE__, __LINE__)
#define DBG_CHECK(block) dbg_check((block), __FILE__, __LINE__)
#define DBG_CHECK_ALL() dbg_check_all(__FILE__, __LINE__)
#define CHECK_ALLOC(p) check_alloc((p), __FILE__, __LINE__)
#define CHECKED_MALLOC(size) checked_malloc((size), __FILE__, __LINE__)
#define CHECKED_CALLOC(count, size) checked_calloc((count), (size), __FILE__, __LINE__)
#define CHECKED_REALLOC(block, size) checked_realloc((block), (size), __FILE__, __LINE__)
#define CHECKED_STRDUP(text) checked_strdup((text), __FILE__, __LINE__)
