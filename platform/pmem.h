// Whole-page memory for the guard-page allocation mode (readable and writable
// pages followed by one page that traps on any access), and files mapped for
// reading.
#pragma once

#include <cstddef>

namespace pmem {

std::size_t page_size();

// Maps `bytes` (a multiple of the page size) of read-write memory and one
// inaccessible page right after it. Returns the base, or null when refused.
void* map_guarded(std::size_t bytes);

// Releases a mapping made by map_guarded with the same `bytes`.
void unmap_guarded(void* base, std::size_t bytes);

// Maps the first `bytes` (more than 0) of an open file for reading, with the
// page table filled at once: the bytes come straight from the page cache, with
// no copy and no fault per page. Only for files that are replaced by rename,
// never cut short in place. Null when refused; the caller then reads the file.
const void* map_file_read(int fd, std::size_t bytes);

// Releases a mapping made by map_file_read with the same `bytes`.
void unmap_file(const void* base, std::size_t bytes);

// Makes room for about `bytes` more of small allocations at the top of the
// heap in one step, with its pages backed at once, and keeps that much there
// when freed memory is given back: a start-up about to make many small
// objects then takes no page fault per page. Best effort: nothing happens
// where the allocator does not allow it.
void reserve_heap(std::size_t bytes);

}  // namespace pmem
