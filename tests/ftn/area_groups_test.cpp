/*
 * Checks the table that assigns settings to echo areas by name masks. Groups, masks and values are
 * added first, then prepare() is called, then an area name selects the current group and values
 * are read from it by kind and index. The values themselves live in a separate data store, while
 * save() and load() carry the index that points into it. A loaded table therefore needs the same
 * store attached before its values can be read.
 */
#include "ftn/area_groups.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Kinds are indexes into a table of 55 slots per group, so they must lie between 0 and 54.
constexpr int kOrigin = 3;
constexpr int kColour = 7;

// The view borrows the string and has no terminator. With a temporary it is valid only until the
// end of the calling statement.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Reads the value with index n. The buffer starts zeroed so that a stored value without terminator
// still ends as a C string, which holds for values of up to 15 bytes.
std::string item(vgroups& g, int kind, int n, int* count = nullptr) {
    std::uint8_t buf[16] = {};
    const int c = g.get_item(kind, buf, n);
    if (count) *count = c;
    return std::string(reinterpret_cast<const char*>(buf));
}

// Two groups whose values interleave in the data file, as the configuration
// lines would write them.
struct Fixture {
    // Declared before the table that keeps its address, so it is destroyed after it.
    memory_group_data data;
    vgroups g{55, 81};
    Fixture() {
        // The values added below go into this store, so it has to be attached first.
        g.set_data_file(&data);
        g.add_group("FIDO*");
        g.add_mask("LOCAL.*");
        g.add_item(kColour, bytes_of("red"));
        g.add_group("*.SYSOP");
        g.add_item(kColour, bytes_of("blue"));
        g.add_string_item(kOrigin, "Second origin A");
        g.add_group("NET*");
        g.add_string_item(kOrigin, "one");
        g.add_string_item(kOrigin, "two");
        g.add_string_item(kOrigin, "three");
        g.add_string_item(kOrigin, "");
        g.add_item(kColour, bytes_of("green"));
        g.prepare();
    }
};

// Masks ignore case and are tried in the order they were added, not by how specific they are. The
// name of a group serves as its first mask. When nothing matches, the current group becomes -1.
TEST(Groups, SelectByMaskInOrderOfAddition) {
    Fixture f;
    struct Case {
        const char* echo;
        const char* mask;
        int group;
    } cases[] = {
        {"fido.sysop", "FIDO*", 0},  // both groups match: the first mask added wins
        {"local.test", "LOCAL.*", 0}, {"RA.SYSOP", "*.SYSOP", 1}, {"netmail", "NET*", 2},
        {"OTHER", nullptr, -1},       {"", nullptr, -1},
    };
    for (const auto& c : cases) {
        const char* mask = f.g.select_by_area(c.echo);
        if (c.mask) {
            ASSERT_NE(mask, nullptr) << c.echo;
            EXPECT_STREQ(mask, c.mask);
        } else {
            EXPECT_EQ(mask, nullptr) << c.echo;
        }
        EXPECT_EQ(f.g.current_group(), c.group) << c.echo;
    }
    // No current group: every lookup says so.
    std::string s;
    EXPECT_EQ(f.g.get_item(kColour, {}, 0), -1);
    EXPECT_EQ(f.g.get_string_item(kOrigin, s, -1), -1);
}

TEST(Groups, ValuesFoundUnderTheirOwnGroupAndKind) {
    Fixture f;
    int count = 0;
    f.g.select_by_area("FIDO.ANY");
    EXPECT_EQ(item(f.g, kColour, 0, &count), "red");
    EXPECT_EQ(count, 1);
    // Zero means that the group has no value of this kind; -1 is kept for having no group at all.
    EXPECT_EQ(f.g.get_item(kOrigin, {}, 0), 0);

    f.g.select_by_area("ZONE.SYSOP");
    EXPECT_EQ(item(f.g, kColour, 0), "blue");
    std::string s;
    EXPECT_EQ(f.g.get_string_item(kOrigin, s, 0), 1);
    EXPECT_EQ(s, "Second origin A");

    f.g.select_by_area("NETMAIL");
    EXPECT_EQ(item(f.g, kColour, 0), "green");
    // The result is the number of values of this kind, not the length of the text.
    EXPECT_EQ(f.g.get_string_item(kOrigin, s, 1), 4);
    EXPECT_EQ(s, "two");  // configuration order
    EXPECT_EQ(f.g.get_string_item(kOrigin, s, 3), 4);
    EXPECT_EQ(s, "");
    std::set<std::string> seen;
    // Index -1 picks a value at random. If the picks are even, 200 rounds miss one of the four
    // values with a chance of about 4 in 10^25.
    for (int i = 0; i < 200; ++i) {
        // The marker separates a picked empty value from a call that wrote nothing.
        s = "unset";
        EXPECT_EQ(f.g.get_string_item(kOrigin, s, -1), 4);
        seen.insert(s);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"one", "two", "three", ""}));

    // Indexes outside the values, and kinds outside the table, read nothing.
    s = "kept";
    // Four values make 0 to 3 valid, and -1 is the only negative index with a meaning. Kind 55 is
    // the first one behind the table.
    EXPECT_EQ(f.g.get_string_item(kOrigin, s, 4), 0);
    EXPECT_EQ(f.g.get_string_item(kOrigin, s, -2), 0);
    EXPECT_EQ(f.g.get_string_item(55, s, 0), 0);
    EXPECT_EQ(s, "kept");
}

TEST(Groups, BuffersAreNeverOverrun) {
    memory_group_data data;
    vgroups g(55, 81);
    g.set_data_file(&data);
    g.add_group("*");
    g.add_item(1, bytes_of("0123456789"));
    g.prepare();
    g.select_by_area("x");
    std::uint8_t small[4] = {};
    // The ten bytes are cut to the four that fit, without a terminator, so the check below passes
    // the length itself. The result 1 counts values, not bytes.
    EXPECT_EQ(g.get_item(1, small, 0), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 4), "0123");
}

TEST(Groups, NamesAreCutAndItemsNeedAGroup) {
    memory_group_data data;
    vgroups g(55, 81);
    g.set_data_file(&data);
    // Without a group, masks and items are refused, and a refused item must not leave bytes in the
    // store.
    EXPECT_FALSE(g.add_mask("LOST"));
    EXPECT_FALSE(g.add_item(1, bytes_of("x")));
    EXPECT_TRUE(data.bytes.empty());
    const std::string longname(100, 'G');
    g.add_group(longname);
    // A name field of 81 bytes holds 80 characters and the terminator.
    EXPECT_EQ(g.name(0), std::string(80, 'G'));
    EXPECT_FALSE(g.add_item(-1, bytes_of("x")));
    EXPECT_FALSE(g.add_item(55, bytes_of("x")));
}

TEST(Groups, SaveAndLoad) {
    vgroups empty(55, 81);
    vbytes::ByteWriter w0;
    empty.save(w0);
    EXPECT_EQ(w0.data(), std::vector<std::uint8_t>(16, 0));
    vbytes::ByteReader r0(w0.data());
    EXPECT_TRUE(empty.load(r0));
    EXPECT_EQ(r0.remaining(), 0u);

    Fixture f;
    vbytes::ByteWriter w;
    f.g.save(w);
    // 7 names, 4 masks, 3 groups, 8 entries.
    EXPECT_EQ(w.data().size(), 16u + 7 * 81 + 4 * 8 + 3 * 4 + 3 * 55 * 8 + 8 * 16);

    vgroups back(55, 81);
    // load() restores the prepared index, so only the store is needed here and no further
    // prepare().
    back.set_data_file(&f.data);
    vbytes::ByteReader r(w.data());
    ASSERT_TRUE(back.load(r));
    EXPECT_STREQ(back.select_by_area("local.x"), "LOCAL.*");
    EXPECT_EQ(item(back, kColour, 0), "red");
    back.select_by_area("NETMAIL");
    std::string s;
    EXPECT_EQ(back.get_string_item(kOrigin, s, 2), 4);
    EXPECT_EQ(s, "three");

    // Damaged forms are refused whole.
    auto damaged = w.data();
    // The count rises from 3 to 64, and the kind tables alone would then need 64 * 55 * 8 = 28160
    // bytes.
    damaged[8] = 0x40;  // group count far beyond the data
    vbytes::ByteReader rd(damaged);
    EXPECT_FALSE(back.load(rd));
    // A failed load leaves the table empty; the groups loaded before are gone.
    EXPECT_EQ(back.group_count(), 0);
    EXPECT_EQ(back.select_by_area("NETMAIL"), nullptr);

    auto bad_mask = w.data();
    // Each mask takes 8 bytes with its group number in the second half, and only groups 0 to 2
    // exist.
    bad_mask[16 + 7 * 81 + 4] = 9;  // first mask names group 9
    vbytes::ByteReader rm(bad_mask);
    EXPECT_FALSE(back.load(rm));

    auto short_form = w.data();
    short_form.pop_back();
    vbytes::ByteReader rs(short_form);
    EXPECT_FALSE(back.load(rs));
}

// The matcher does not back up: in "abxb" against "a*b" the star stops at the first b, and the
// remaining "xb" makes it fail. A change to full wildcard matching would alter which group an area
// gets. One star matches an empty text, but two do not.
TEST(Groups, SimpleMaskMatcher) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"fido.sysop", "FIDO*", true},
        {"local.area", "*LOC*", true},
        {"abxb", "a*b", false},
        {"abc", "a?c", true},
        {"abc", "abcd", false},
        {"abcd", "abc", false},
        {"", "", true},
        {"", "*", true},
        {"", "**", false},
        {"x", "", false},
        {"abc", "*", true},
        {"ABC", "a*c", true},
        {"abc", "*c", true},
        {"abcabc", "*c*c", true},
        {"ab", "a*?", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(group_mask_match(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

}  // namespace
