#include "platform/pmem.h"

#include <sys/mman.h>
#include <unistd.h>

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

}  // namespace pmem
