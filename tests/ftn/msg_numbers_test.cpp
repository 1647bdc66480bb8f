/*
 * Tests VTag, a list of unsigned 32-bit numbers addressed by positions that start at 1, with 0
 * returned for "no such position or number". insert keeps the list ascending without duplicates,
 * while append adds at the end and leaves ordering to sort and compact. The tests cover lookups,
 * removal, ownership across copies and moves, and the stored form, and one long random run
 * compares the list with a std::set.
 */
#include "ftn/msg_numbers.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

std::vector<std::uint32_t> contents(const VTag& t) {
    return std::vector<std::uint32_t>(t.numbers().begin(), t.numbers().end());
}

// Inserting one number at a time lets a case list them in any order: {30, 10, 20} ends up as 10,
// 20, 30.
VTag numbers_make(std::initializer_list<std::uint32_t> numbers) {
    VTag t;
    for (auto n : numbers) t.insert(n);
    return t;
}

using V = std::vector<std::uint32_t>;

TEST(VTag, InsertKeepsOrderAndIgnoresDuplicates) {
    // Numbers compare as unsigned, so 0x80000000 belongs between 1 and 0xFFFFFFFF. Zero is an
    // ordinary number here and can be stored once like the others.
    struct Case {
        std::initializer_list<std::uint32_t> start;
        std::uint32_t insert;
        V want;
    } cases[] = {
        {{30, 10, 20}, 20, {10, 20, 30}},
        {{10, 20, 30}, 5, {5, 10, 20, 30}},
        {{10, 20, 30}, 35, {10, 20, 30, 35}},
        {{10, 20, 30}, 25, {10, 20, 25, 30}},
        {{10, 20, 30}, 15, {10, 15, 20, 30}},
        {{}, 7, {7}},
        {{0xFFFFFFFFu, 1}, 0x80000000u, {1, 0x80000000u, 0xFFFFFFFFu}},
        {{10}, 0, {0, 10}},
        {{0, 10}, 0, {0, 10}},
    };
    for (const auto& c : cases) {
        VTag t = numbers_make(c.start);
        t.insert(c.insert);
        EXPECT_EQ(contents(t), c.want) << c.insert;
    }
}

TEST(VTag, LookupsByNumberAndPosition) {
    const VTag t = numbers_make({10, 20, 30});
    // Without closest, a missing number gives 0. With it, 25 gives position 3 but 15 gives
    // position 1, so the choice is not simply the lower or the higher neighbour. Number 0 gives 0
    // even with closest set.
    struct Case {
        std::uint32_t number;
        bool closest;
        std::uint32_t want;
    } cases[] = {
        {20, false, 2}, {25, false, 0}, {25, true, 3},  {15, true, 1},
        {5, true, 1},   {5, false, 0},  {35, true, 3},  {35, false, 0},
        {0, true, 0},   {10, false, 1}, {30, false, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(t.locate(c.number, c.closest), c.want) << c.number;
    EXPECT_EQ(t.at(0), 0u);
    EXPECT_EQ(t.at(1), 10u);
    EXPECT_EQ(t.at(3), 30u);
    // One past the last position reads as 0 rather than failing. Since 0 can also be a stored
    // number, the result of at alone does not prove that a position is empty.
    EXPECT_EQ(t.at(4), 0u);
    EXPECT_EQ(VTag().at(1), 0u);
    EXPECT_EQ(VTag().locate(5, true), 0u);
}

TEST(VTag, RemoveSortCompact) {
    VTag t = numbers_make({10, 20, 30});
    // The result is the position the number had before removal, or 0 if it was not in the list.
    EXPECT_EQ(t.remove(20), 2u);
    EXPECT_EQ(contents(t), (V{10, 30}));
    EXPECT_EQ(t.remove(20), 0u);
    EXPECT_EQ(t.remove_at(0), 0u);
    EXPECT_EQ(t.remove_at(3), 0u);  // past the end: nothing moves
    EXPECT_EQ(contents(t), (V{10, 30}));
    EXPECT_EQ(t.remove_at(1), 1u);
    // Removing position 1 took out the 10, so 30 has moved down from position 2 to position 1.
    EXPECT_EQ(t.remove_and_trim(30), 1u);
    EXPECT_TRUE(t.empty());

    VTag u;
    for (std::uint32_t n : {3u, 1u, 3u, 2u}) u.append(n);
    EXPECT_EQ(contents(u), (V{3, 1, 3, 2}));  // append does not sort
    // Sorting turns 3, 1, 3, 2 into 1, 2, 3, 3, which puts the two 3s side by side before compact
    // drops one.
    u.sort();
    u.compact();
    EXPECT_EQ(contents(u), (V{1, 2, 3}));
}

// Positions stay 1-based and exact through any mix of inserts and removals.
TEST(VTag, PositionsFollowAModelSet) {
    // The fixed seed repeats the same steps on each run. Picking from only 400 numbers over 4000
    // steps makes duplicate inserts and successful removals common.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<std::uint32_t> pick(1, 400);
    VTag t;
    std::set<std::uint32_t> model;
    for (int step = 0; step < 4000; ++step) {
        const std::uint32_t n = pick(rng);
        if (rng() % 3 == 0) {
            const auto it = model.find(n);
            // The expected position has to be worked out before the erase below, while the number
            // is still in the model. The set is ascending, so the distance from its start plus 1
            // is the position.
            const std::uint32_t want =
                it == model.end()
                    ? 0
                    : static_cast<std::uint32_t>(std::distance(model.begin(), it) + 1);
            ASSERT_EQ(t.remove(n), want);
            model.erase(n);
        } else {
            t.insert(n);
            model.insert(n);
        }
        ASSERT_EQ(t.count(), model.size());
    }
    std::uint32_t pos = 1;
    for (std::uint32_t n : model) {
        ASSERT_EQ(t.position_of(n), pos);
        ASSERT_EQ(t.at(pos), n);
        ++pos;
    }
}

// A set owns its numbers: copies and moves leave no two sets sharing them,
// and resize and reserve keep the numbers that stay.
TEST(VTag, CopiesMovesAndResizesOwnTheirNumbers) {
    VTag a = numbers_make({10, 20, 30});
    VTag b = a;
    a.insert(15);
    b.remove(10);
    EXPECT_EQ(contents(a), (V{10, 15, 20, 30}));
    EXPECT_EQ(contents(b), (V{20, 30}));
    b = a;  // into a smaller set
    EXPECT_EQ(contents(b), contents(a));
    const VTag& same = b;
    // Assigning a list to itself, here through a reference, must leave its numbers intact.
    b = same;
    EXPECT_EQ(contents(b), (V{10, 15, 20, 30}));
    a = VTag();  // an empty set replaces the numbers
    EXPECT_TRUE(a.empty());
    a = b;
    VTag c = std::move(b);
    EXPECT_EQ(contents(c), contents(a));
    EXPECT_TRUE(b.empty());  // a moved-from set is empty and usable
    b.append(7);
    EXPECT_EQ(contents(b), (V{7}));
    b = std::move(c);
    EXPECT_EQ(contents(b), (V{10, 15, 20, 30}));

    VTag r;
    r.reserve(100);
    EXPECT_TRUE(r.empty());
    auto grown = r.resize(3);
    EXPECT_EQ(grown.size(), 3u);
    // resize returns a view of the list's own storage, so a write through it appears in the list.
    // The view is indexed from 0, so grown[1] is position 2.
    grown[1] = 5;
    EXPECT_EQ(contents(r), (V{0, 5, 0}));
    r.resize(1);
    r.resize(2);  // the number given up comes back as 0
    EXPECT_EQ(contents(r), (V{0, 0}));
    // The two zeros come first, so 1000 appends give 1002 numbers and position 1002 holds 1000.
    // This goes well past the 100 reserved, so the storage has to grow.
    for (std::uint32_t n = 1; n <= 1000; ++n) r.append(n);
    EXPECT_EQ(r.count(), 1002u);
    EXPECT_EQ(r.at(1002), 1000u);
    r.reset();
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(r.numbers().size(), 0u);
}

TEST(VTag, SavesCountAndNumbers) {
    struct Case {
        std::initializer_list<std::uint32_t> numbers;
        // The stored form is a four-byte count and then four bytes per number, low byte first:
        // 0x12345678 is written as 78 56 34 12.
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {{}, {0, 0, 0, 0}},
        {{0x12345678, 0xFFFFFFFE}, {2, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        const VTag t = numbers_make(c.numbers);
        vbytes::ByteWriter w;
        t.save(w);
        EXPECT_EQ(w.data(), c.bytes);

        VTag back = numbers_make({99});  // loading replaces what was there
        vbytes::ByteReader r(c.bytes);
        EXPECT_TRUE(back.load(r));
        EXPECT_EQ(contents(back), contents(t));
        EXPECT_EQ(r.remaining(), 0u);
    }
}

TEST(VTag, LoadRefusesACountTheInputCannotHold) {
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {1, 0},
        {2, 0, 0, 0, 1, 0, 0, 0},              // one number short
        {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0},  // huge count
    };
    // The count is checked against the bytes that remain. A count of 2 needs 8 bytes after it, but
    // that case has only 4. A failed load leaves the list empty, dropping the 5, and marks the
    // reader as failed.
    for (const auto& bytes : bad) {
        VTag t = numbers_make({5});
        vbytes::ByteReader r(bytes);
        EXPECT_FALSE(t.load(r));
        EXPECT_TRUE(t.empty());
        EXPECT_FALSE(r.ok());
    }
}

}  // namespace
