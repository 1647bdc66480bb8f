// The runs behind pooled blocks: blocks zeroed, aligned and apart; a run goes
// when its last block does, a few emptied runs are kept and their memory is
// handed out zeroed again; blocks that are not the pool's are left alone.
#include "lib/mem_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

bool all_zero(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

TEST(BlockPool, BlocksAreZeroedAlignedAndApart) {
    block_pool pool;
    struct Ask {
        std::size_t size, align;
    };
    const Ask asks[] = {{40, 8}, {1, 1}, {63, 1}, {16, 16}, {4096, 8}, {7, 4}, {40, 8}};
    std::vector<std::pair<unsigned char*, std::size_t>> got;
    for (int round = 0; round < 3000; ++round) {
        const Ask& a = asks[static_cast<std::size_t>(round) % std::size(asks)];
        auto* p = static_cast<unsigned char*>(pool.take(a.size, a.align));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % a.align, 0u) << a.size;
        EXPECT_TRUE(all_zero(p, a.size));
        EXPECT_GE(pool.room_after(p), a.size);
        std::memset(p, 0xAB, a.size);
        got.emplace_back(p, a.size);
    }
    EXPECT_GE(pool.runs(), 2u);  // 3000 blocks of about 600 bytes take several runs
    std::sort(got.begin(), got.end());
    for (std::size_t i = 1; i < got.size(); ++i)
        EXPECT_LE(got[i - 1].first + got[i - 1].second, got[i].first);
    for (const auto& [p, n] : got) EXPECT_TRUE(pool.release(p));
    EXPECT_LE(pool.runs(), 1u);  // the run blocks are cut from stays
    EXPECT_LE(pool.spares(), block_pool::kSpareRuns);
}

TEST(BlockPool, EmptiedRunsAreReusedZeroed) {
    block_pool pool;
    std::vector<void*> blocks;
    // Enough for three runs and a bit; written all over.
    const std::size_t n = 3 * block_pool::kRunSize / 1000 + 10;
    for (std::size_t i = 0; i < n; ++i) {
        void* p = pool.take(1000, 8);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xFF, 1000);
        blocks.push_back(p);
    }
    const std::size_t runs = pool.runs();
    EXPECT_GE(runs, 4u);
    for (void* p : blocks) pool.release(p);
    EXPECT_EQ(pool.spares(), block_pool::kSpareRuns);
    // The spares come back first, their old bytes cleared.
    for (std::size_t i = 0; i < n; ++i) {
        void* p = pool.take(1000, 8);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(all_zero(p, 1000)) << i;
    }
    EXPECT_EQ(pool.spares(), 0u);
}

TEST(BlockPool, OnlyItsOwnBlocksAndSizes) {
    block_pool pool;
    void* heap = std::malloc(32);
    void* p = pool.take(32, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(pool.release(heap));  // the heap's block is not touched
    EXPECT_EQ(pool.room_after(heap), 0u);
    EXPECT_EQ(pool.room_after(nullptr), 0u);
    std::free(heap);
    const std::pair<std::size_t, std::size_t> refused[] = {
        {0, 8}, {block_pool::kMaxBlock + 1, 8}, {8, 0}, {8, 3}, {8, 32}};
    for (const auto& [size, align] : refused) EXPECT_EQ(pool.take(size, align), nullptr) << size;
    EXPECT_TRUE(pool.release(p));
}

}  // namespace
