#include "platform/pmem.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = false;
#else
constexpr bool kOwnAllocator = true;
#endif
#else
constexpr bool kOwnAllocator = true;
#endif

long MinorFaults() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

// Many small objects, each written whole, as a start-up makes them; each
// keeps a pattern that is checked afterwards (a reserve that handed out
// memory twice, or freed memory in use, shows here).
struct SmallObjects {
    std::vector<std::unique_ptr<std::uint64_t[]>> held;
    void make(std::size_t bytes, std::size_t each) {
        const std::size_t words = each / sizeof(std::uint64_t);
        held.reserve(bytes / each);
        for (std::size_t done = 0; done < bytes; done += each) {
            auto p = std::make_unique<std::uint64_t[]>(words);
            for (std::size_t i = 0; i < words; ++i) p[i] = held.size() * 1000003 + i;
            held.push_back(std::move(p));
        }
    }
    bool intact(std::size_t each) const {
        const std::size_t words = each / sizeof(std::uint64_t);
        for (std::size_t n = 0; n < held.size(); ++n)
            for (std::size_t i = 0; i < words; ++i)
                if (held[n][i] != n * 1000003 + i) return false;
        return true;
    }
};

TEST(HeapReserve, LaterSmallAllocationsTakeNoFaultPerPage) {
    if (!kOwnAllocator) GTEST_SKIP() << "the sanitizers bring their own allocator";
    constexpr std::size_t kBytes = std::size_t{6} << 20;  // well past what the heap holds free
    pmem::reserve_heap(kBytes + (std::size_t{1} << 20));
    SmallObjects objects;
    const long before = MinorFaults();
    objects.make(kBytes, 192);
    const long faults = MinorFaults() - before;
    const long pages = static_cast<long>(kBytes / pmem::page_size());
    // Without the reserve every page of the objects faults once (1,536);
    // the vector of pointers grows by doubling and faults on its own.
    EXPECT_LT(faults, pages / 8) << faults << " faults for " << pages << " pages";
    EXPECT_TRUE(objects.intact(192));
}

TEST(HeapReserve, AnySizeLeavesTheHeapSound) {
    // Sizes around the reserve's block, none, and more than it will take.
    for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{61439},
                              std::size_t{61441}, std::size_t{3} << 20, std::size_t{1} << 40}) {
        pmem::reserve_heap(bytes);
        SmallObjects objects;
        objects.make(std::size_t{1} << 20, 48);
        EXPECT_TRUE(objects.intact(48)) << bytes;
        void* big = std::malloc(std::size_t{8} << 20);
        ASSERT_NE(big, nullptr) << bytes;
        std::free(big);
    }
}

}  // namespace
