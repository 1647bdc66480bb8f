// Whole-page memory for the guard-page allocation mode: readable and writable
// pages followed by one page that traps on any access.
#pragma once

#include <cstddef>

namespace pmem {

std::size_t page_size();

// Maps `bytes` (a multiple of the page size) of read-write memory and one
// inaccessible page right after it. Returns the base, or null when refused.
void* map_guarded(std::size_t bytes);

// Releases a mapping made by map_guarded with the same `bytes`.
void unmap_guarded(void* base, std::size_t bytes);

}  // namespace pmem
