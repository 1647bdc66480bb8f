// Guard-page mode: every checked block ends at the end of its pages and is
// followed by a page that cannot be touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "vall/vmemory.h"

namespace {

// Gives a page number, not an address, so subtracting two results counts the page boundaries
// between the pointers.
std::uintptr_t page_of(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) / static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
}
// The sum is the address one past the last byte. It must be a multiple of the page size, so that
// the next byte already lies on the guard page.
bool at_page_end(const void* p, std::size_t size) {
    return (reinterpret_cast<std::uintptr_t>(p) + size) %
               static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)) ==
           0;
}

// The block is preceded by its mapping's base address and its size.
constexpr std::size_t kPrefix = 2 * sizeof(void*);

}  // namespace

TEST(GuardPages, BlocksEndAtPageEndAndTakeWholePages) {
    ASSERT_TRUE(page_set_guard_mode(true));
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        std::size_t size;
        std::uintptr_t pages;
    };
    // The prefix takes up room too. With 4096-byte pages and 8-byte pointers it is 16 bytes: a
    // block of 4080 fills one page exactly, 4081 spills into a second, and 3 * 4096 needs a
    // fourth.
    for (const Case& c :
         {Case{page - kPrefix, 1}, Case{page - kPrefix + 1, 2}, Case{1, 1}, Case{3 * page, 4}}) {
        auto* p = static_cast<unsigned char*>(CHECKED_MALLOC(c.size));
        EXPECT_TRUE(at_page_end(p, c.size)) << c.size;
        // Counts from the first prefix byte to the last block byte, both included, hence the + 1.
        EXPECT_EQ(c.pages, page_of(p + c.size - 1) - page_of(p - kPrefix) + 1) << c.size;
        std::memset(p, 0x5A, c.size);
        checked_free(p);
    }
    // Once blocks have been handed out in guard mode, switching it off is refused and the mode
    // stays on.
    EXPECT_FALSE(page_set_guard_mode(false));
    EXPECT_TRUE(page_guard_mode());
}

TEST(GuardPages, CallocReallocAndStrdupKeepTheGuard) {
    ASSERT_TRUE(page_set_guard_mode(true));
    auto* p = static_cast<unsigned char*>(CHECKED_CALLOC(10, 3));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(0, p[i]);
    for (int i = 0; i < 30; ++i) p[i] = static_cast<unsigned char>(i);
    // A new size moves the start of the block, since its end is pinned to the page end, so the old
    // contents have to be carried along.
    p = static_cast<unsigned char*>(CHECKED_REALLOC(p, 100));
    EXPECT_TRUE(at_page_end(p, 100));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(i, p[i]);
    p = static_cast<unsigned char*>(CHECKED_REALLOC(p, 7));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(i, p[i]);
    checked_free(p);
    char* s = CHECKED_STRDUP("guarded");
    EXPECT_STREQ("guarded", s);
    // Seven letters and the terminating zero make 8 bytes.
    EXPECT_TRUE(at_page_end(s, 8));
    checked_free(s);
    checked_free(nullptr);
}

TEST(GuardPagesDeathTest, WritePastTheEndTraps) {
    ASSERT_TRUE(page_set_guard_mode(true));
    // Volatile keeps the compiler from dropping stores whose values are not read again.
    auto* p = static_cast<volatile char*>(CHECKED_MALLOC(100));
    p[99] = 1;  // the last byte is fine
    // The statement runs in a child process, so the block is still whole here and can be freed
    // below.
    EXPECT_DEATH(p[100] = 1, "");
    checked_free(const_cast<char*>(p));
}
