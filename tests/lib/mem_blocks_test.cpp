/*
 * Exercises VMemBlocks, a list of variable-length entries kept back to back in one data buffer,
 * with an index of offsets and lengths beside it. Edits move the data and the index together, so
 * offsets stay packed and markers, which cover ranges of entries, shift with them. Extra bytes can
 * be reserved in each index entry. The tests compare contents after edits, then the growth of both
 * buffers, and finally the byte form that save writes and load checks.
 */
#include "lib/mem_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/vstring.h"

namespace {

std::vector<std::string> strings(const VMemBlocks& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.count(); ++i) out.emplace_back(m.string(i));
    return out;
}

// Offsets run back to back through the data in index order.
void expect_packed(const VMemBlocks& m) {
    uint32_t at = 0;
    for (int i = 0; i < m.count(); ++i) {
        EXPECT_EQ(m.data(i), m.data(0) + at) << i;
        at += m.length(i);
    }
    EXPECT_EQ(at, m.used());
}

using V = std::vector<std::string>;

TEST(VMemBlocks, AddInsertChangeDelete) {
    VMemBlocks m;
    EXPECT_EQ(m.add_string("one"), 0);
    EXPECT_EQ(m.add_string("two"), 1);
    EXPECT_EQ(m.add_string("three"), 2);
    EXPECT_EQ(m.insert_string(1, "ins"), 1);
    EXPECT_EQ(strings(m), (V{"one", "ins", "two", "three"}));
    EXPECT_EQ(m.insert_string(99, "tail"), 4);  // past the end: added
    EXPECT_EQ(m.change_string(2, "a much longer text"), 2);
    EXPECT_EQ(strings(m), (V{"one", "ins", "a much longer text", "three", "tail"}));
    expect_packed(m);
    EXPECT_EQ(m.change_string(2, ""), 2);
    EXPECT_EQ(strings(m), (V{"one", "ins", "", "three", "tail"}));
    expect_packed(m);
    // The end index is exclusive: entries 1 and 2 go, and "three" at index 3 stays.
    m.delete_range(1, 3);
    EXPECT_EQ(strings(m), (V{"one", "three", "tail"}));
    expect_packed(m);
    // Lengths include the terminating zero: "one" takes 4, "three" 6 and "tail" 5.
    EXPECT_EQ(m.used(), 4u + 6u + 5u);
    // An end past the last entry is cut to the count, and the equal bounds further down delete
    // nothing.
    m.delete_range(2, 99);
    EXPECT_EQ(strings(m), (V{"one", "three"}));
    m.delete_range(1, 1);
    EXPECT_EQ(m.count(), 2);
    EXPECT_EQ(m.change_string(5, "x"), -1);
    EXPECT_EQ(m.data(5), nullptr);

    vstring v("from vstring");
    m.add_vstring(v);
    m.insert_vstring(0, v);
    m.change_vstring(1, vstring("x"));
    EXPECT_EQ(strings(m), (V{"from vstring", "x", "three", "from vstring"}));
}

TEST(VMemBlocks, GetCopiesAtMostTheRoom) {
    VMemBlocks m;
    m.add("\x01\x02\x03\x04", 4);
    uint8_t out[8] = {};
    EXPECT_EQ(m.get(0, out), 4u);
    EXPECT_EQ(out[3], 4);
    uint8_t two[2] = {};
    // The size of the target limits the copy, so two of the four bytes arrive; an index out of
    // range copies nothing.
    EXPECT_EQ(m.get(0, two), 2u);
    EXPECT_EQ(m.get(1, out), 0u);
}

TEST(VMemBlocks, BuffersGrowInSteps) {
    // Data grows in steps of 16 bytes and the index in steps of 32. With no extra bytes an index
    // entry takes 8, so one step holds 4 entries.
    VMemBlocks m(16, 32, 0);
    m.add("0123456789", 10);
    EXPECT_EQ(m.data_capacity(), 16);
    EXPECT_EQ(m.index_capacity(), 4);
    m.add("0123456789", 10);
    EXPECT_EQ(m.data_capacity(), 32);
    // These bring the list to five entries, one more than the first index step holds.
    for (int i = 0; i < 3; ++i) m.add("x", 1);
    EXPECT_EQ(m.index_capacity(), 8);
    m.delete_range(0, 5);  // never shrinks
    EXPECT_EQ(m.data_capacity(), 32);
    EXPECT_EQ(m.index_capacity(), 8);
    m.clear(true);
    EXPECT_EQ(m.data_capacity(), 0);
}

// The source text lies inside the buffer being edited, which may be moved or shifted during the
// call. The small steps force this: one "abcdef" with its zero fills 7 of the first 8 bytes.
TEST(VMemBlocks, EditsFromItsOwnData) {
    VMemBlocks m(8, 16, 0);
    m.add_string("abcdef");
    for (int i = 0; i < 6; ++i) m.add_string(m.string(0));  // each add may move the data
    m.change_string(0, m.string(6));
    m.insert_string(0, m.string(3));
    EXPECT_EQ(strings(m), V(8, "abcdef"));
}

// Runs of delimiters yield no empty tokens, nor does one at the end. Without a delimiter list, the
// blank, the comma and the tab separate.
TEST(VMemBlocks, AddTokens) {
    struct Case {
        const char* text;
        const char* delims;
        V tokens;
    } cases[] = {
        {"a, b,,c", nullptr, {"a", "b", "c"}},
        {"  ", nullptr, {}},
        {"x;y;;z;", ";", {"x", "y", "z"}},
        {"one\ttwo three", nullptr, {"one", "two", "three"}},
    };
    for (auto& c : cases) {
        VMemBlocks m;
        m.add_tokens(c.text, c.delims);
        EXPECT_EQ(strings(m), c.tokens) << c.text;
    }
}

TEST(VMemBlocks, ExtraBytesTravelWithTheirEntry) {
    VMemBlocks m(8192, 4096, 4);
    // Eight bytes of offset and length plus the four extra bytes asked for.
    EXPECT_EQ(m.entry_size(), 12);
    m.add_string("a");
    m.add_string("b");
    m.extra(0)[0] = 0xAA;
    m.extra(1)[0] = 0xBB;
    m.insert_string(0, "new");
    // An inserted entry starts with its extra bytes zeroed, while those of the entries behind it
    // move up with them.
    EXPECT_EQ(m.extra(0)[0], 0);
    EXPECT_EQ(m.extra(1)[0], 0xAA);
    EXPECT_EQ(m.extra(2)[0], 0xBB);
    m.delete_range(0, 2);
    EXPECT_EQ(m.extra(0)[0], 0xBB);
    EXPECT_TRUE(m.extra(5).empty());
}

TEST(VMemBlocks, MarkersKeepCoveringTheirEntries) {
    VMemBlocks m;
    for (const char* t : {"a", "b", "c", "d", "e"}) m.add_string(t);
    // Marker ends are exclusive, so 1 to 3 covers two entries; inserting in front shifts it to 2
    // to 4.
    int k = m.add_marker(1, 3);  // b, c
    EXPECT_EQ(k, 0);
    m.insert_string(0, "z");
    EXPECT_EQ(m.markers()[0].start, 2u);
    EXPECT_EQ(m.markers()[0].end, 4u);
    m.delete_range(4, 6);  // behind the marker
    EXPECT_EQ(m.markers()[0].end, 4u);
    m.delete_range(0, 1);
    EXPECT_EQ(std::string(m.string(int(m.markers()[0].start))), "b");
    EXPECT_EQ(m.markers()[0].end - m.markers()[0].start, 2u);
    // Three entries are left, so a range ending at 99 is refused and not cut to fit.
    EXPECT_EQ(m.add_marker(2, 99), -1);
    m.remove_marker(0);
    EXPECT_TRUE(m.markers().empty());
}

TEST(VMemBlocks, SaveLoadAndAssign) {
    VMemBlocks m;
    m.add_string("ab");
    m.add_string("c");
    m.add_marker(0, 1);
    vbytes::ByteWriter w;
    m.save(w);
    // Numbers are 32-bit, low byte first. The index holds pairs of offset and length, here 0 and 3
    // for "ab" and 3 and 2 for "c", each length with its zero.
    std::vector<uint8_t> want{5,   0,   0, 0,   2, 0, 0, 0, 1, 0, 0, 0,  // used, entries, markers
                              'a', 'b', 0, 'c', 0,                       // data
                              0,   0,   0, 0,   3, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,  // index
                              0,   0,   0, 0,   1, 0, 0, 0};                         // marker
    EXPECT_EQ(w.data(), want);

    vbytes::ByteReader r(w.data());
    VMemBlocks back;
    back.add_string("old");
    // Loading replaces what the list held, so "old" is gone.
    ASSERT_TRUE(back.load(r));
    EXPECT_EQ(strings(back), (V{"ab", "c"}));
    ASSERT_EQ(back.markers().size(), 1u);
    EXPECT_EQ(back.data_capacity(), 8192);

    VMemBlocks copy;
    copy.assign(back);
    // Changing the source after assign must not show in the copy, which has its own data.
    back.change_string(0, "changed");
    EXPECT_EQ(strings(copy), (V{"ab", "c"}));
    EXPECT_EQ(copy.markers().size(), 1u);
}

TEST(VMemBlocks, LoadRefusesInconsistentForms) {
    // One entry "ab": used is 3, entries 1 and markers 0, the data sits at bytes 12 to 14, the
    // offset at 15 and the length at 19. Each case changes a single byte of this form.
    std::vector<uint8_t> good{3,   0,   0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                              'a', 'b', 0, 0, 0, 0, 0, 3, 0, 0, 0};
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"used past the input", 0, 200}, {"entries past the input", 4, 9},
        {"marker past the input", 8, 1}, {"offset not packed", 15, 1},
        {"length past the data", 19, 4}, {"length short of the data", 19, 2},
    };
    for (auto& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        vbytes::ByteReader r(bad);
        VMemBlocks m;
        m.add_string("keep");
        EXPECT_FALSE(m.load(r)) << c.name;
        EXPECT_FALSE(r.ok()) << c.name;
        // A refused load marks the reader as failed and leaves the list as it was.
        EXPECT_EQ(strings(m), V{"keep"}) << c.name;
    }
    // The unchanged form loads, which shows that the refusals come from the altered byte.
    vbytes::ByteReader r(good);
    VMemBlocks m;
    EXPECT_TRUE(m.load(r));
}

}  // namespace
