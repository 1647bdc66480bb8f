// Guard-page mode: every checked block ends at the end of its pages and is
// followed by a page that cannot be touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/memory.h"

namespace {

std::uintptr_t page_of(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) / static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
}
bool at_page_end(const void* p, std::size_t size) {
    return (reinterpret_cast<std::uintptr_t>(p) + size) %
               static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)) ==
           0;
}

// The block is preceded by its mapping's base address and its size.
constexpr std::size_t kPrefix = 2 * sizeof(void*);

// The mode is fixed by the process's first allocation, which another test of
// this program may have made: each case runs in a new run of the program
// (executed again, not forked), where nothing has been allocated yet. A failed
// check in there fails the test.
#define IN_FRESH_PROCESS(statement)                                \
    do {                                                           \
        GTEST_FLAG_SET(death_test_style, "threadsafe");            \
        EXPECT_EXIT(                                               \
            {                                                      \
                statement;                                         \
                std::_Exit(::testing::Test::HasFailure() ? 1 : 0); \
            },                                                     \
            ::testing::ExitedWithCode(0), "");                     \
    } while (0)

void BlocksEndAtPageEnd() {
    ASSERT_TRUE(page_set_guard_mode(true));
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        std::size_t size;
        std::uintptr_t pages;
    };
    for (const Case& c :
         {Case{page - kPrefix, 1}, Case{page - kPrefix + 1, 2}, Case{1, 1}, Case{3 * page, 4}}) {
        auto* p = static_cast<unsigned char*>(CHECKED_MALLOC(c.size));
        EXPECT_TRUE(at_page_end(p, c.size)) << c.size;
        EXPECT_EQ(c.pages, page_of(p + c.size - 1) - page_of(p - kPrefix) + 1) << c.size;
        std::memset(p, 0x5A, c.size);
        checked_free(p);
    }
    EXPECT_FALSE(page_set_guard_mode(false));
    EXPECT_TRUE(page_guard_mode());
}

void CallocReallocAndStrdup() {
    ASSERT_TRUE(page_set_guard_mode(true));
    auto* p = static_cast<unsigned char*>(CHECKED_CALLOC(10, 3));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(0, p[i]);
    for (int i = 0; i < 30; ++i) p[i] = static_cast<unsigned char>(i);
    p = static_cast<unsigned char*>(CHECKED_REALLOC(p, 100));
    EXPECT_TRUE(at_page_end(p, 100));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(i, p[i]);
    p = static_cast<unsigned char*>(CHECKED_REALLOC(p, 7));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(i, p[i]);
    checked_free(p);
    char* s = CHECKED_STRDUP("guarded");
    EXPECT_STREQ("guarded", s);
    EXPECT_TRUE(at_page_end(s, 8));
    checked_free(s);
    checked_free(nullptr);
}

}  // namespace

TEST(GuardPagesDeathTest, BlocksEndAtPageEndAndTakeWholePages) {
    IN_FRESH_PROCESS(BlocksEndAtPageEnd());
}

TEST(GuardPagesDeathTest, CallocReallocAndStrdupKeepTheGuard) {
    IN_FRESH_PROCESS(CallocReallocAndStrdup());
}

TEST(GuardPagesDeathTest, WritePastTheEndTraps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            if (!page_set_guard_mode(true)) std::_Exit(0);  // lives: the test fails
            auto* p = static_cast<volatile char*>(CHECKED_MALLOC(100));
            p[99] = 1;
            std::fputs("last byte written\n", stderr);
            p[100] = 1;
        },
        "last byte written");
}
