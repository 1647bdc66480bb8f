/*
 * Checks a string container that keeps its texts, each ended by a NUL, and a table of 32-bit
 * offsets in one buffer sized in blocks of 4096 bytes. The tests follow that buffer through
 * adding, changing, copying, saving and loading, and check that lookups by index stay right as
 * entries move. A last test stores a bag with two other containers in one file, where loads must
 * come in the order of the saves.
 */
#include "lib/str_bag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(VStrBag, FirstEntryLayout) {
    VStrBag bag;
    EXPECT_EQ(bag.count(), 0);
    EXPECT_EQ(bag.buffer(), nullptr);
    EXPECT_EQ(bag.add("a"), 0);
    EXPECT_EQ(bag.buffer_size(), 4096);
    EXPECT_EQ(bag.data_bytes(), 2);
    EXPECT_EQ(bag.count(), 1);
    // Two bytes of text come first, then the four-byte offset of entry 0, six bytes in all.
    EXPECT_EQ(std::memcmp(bag.buffer(), "a\0\0\0\0\0", 6), 0);  // "a", 0, offset 0
    EXPECT_STREQ(bag.get(0), "a");
}

TEST(VStrBag, GrowsInBlocksAndKeepsItsStrings) {
    VStrBag bag;
    std::vector<std::string> texts;
    bool crossed = false;
    for (int i = 0; i < 2000; ++i) {
        std::string t = "entry number " + std::to_string(i);
        // Taken before the add, so that the size of the new entry can be reckoned on top of it
        // below.
        int before = bag.used();
        bag.add(t.c_str());
        texts.push_back(t);
        EXPECT_EQ(bag.buffer_size() % 4096, 0);
        // The size lies strictly above the used bytes: 4095 used give 4096, but exactly 4096 used
        // already give 8192.
        EXPECT_EQ(bag.buffer_size(), (bag.used() / 4096 + 1) * 4096);
        // An entry costs its characters, a NUL and a four-byte offset. The first add that brings
        // the total to 4096 or more must have moved the bag to its second block.
        if (before + int(t.size()) + 1 + 4 >= 4096 && !crossed) {
            crossed = true;
            EXPECT_EQ(bag.buffer_size(), 8192);
        }
    }
    EXPECT_TRUE(crossed);
    ASSERT_EQ(bag.count(), 2000);
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(bag.get(i), texts[size_t(i)]) << i;
    // An index on either side of the valid range reads as an empty string, not as null.
    EXPECT_STREQ(bag.get(2000), "");
    EXPECT_STREQ(bag.get(-1), "");
}

TEST(VStrBag, ChangeMovesLaterEntries) {
    VStrBag bag;
    bag.add("ab");
    bag.add("cd");
    bag.add("ef");
    bag.change(0, "xyz");
    EXPECT_EQ(bag.offset(0), 0);
    // "xyz" with its NUL takes 4 bytes, so "cd" moves from offset 3 to 4, and "ef" from 6 to 4 + 3
    // = 7.
    EXPECT_EQ(bag.offset(1), 4);
    EXPECT_EQ(bag.offset(2), 7);
    EXPECT_STREQ(bag.get(0), "xyz");
    EXPECT_STREQ(bag.get(1), "cd");
    EXPECT_STREQ(bag.get(2), "ef");
    bag.change(1, "");
    EXPECT_STREQ(bag.get(1), "");
    EXPECT_STREQ(bag.get(2), "ef");
    // An entry changed to an empty text stays in the bag and still takes one byte for its NUL.
    EXPECT_EQ(bag.data_bytes(), 4 + 1 + 3);
    bag.change(2, std::string(5000, 'L').c_str());  // grows over a block boundary
    EXPECT_EQ(bag.buffer_size(), 8192);
    EXPECT_EQ(std::strlen(bag.get(2)), 5000u);
    bag.change(2, "s");  // and shrinks back
    EXPECT_EQ(bag.buffer_size(), 4096);
    EXPECT_STREQ(bag.get(0), "xyz");
    EXPECT_STREQ(bag.get(2), "s");
    // Changing an index that does not exist does nothing; in particular it does not append an
    // entry.
    bag.change(7, "ignored");
    EXPECT_EQ(bag.entries(), 3);
}

TEST(VStrBag, AddAndChangeFromItsOwnEntries) {
    VStrBag bag;
    std::string big(4000, 'q');
    bag.add(big.c_str());
    // One entry uses 4001 + 4 = 4005 bytes. The second brings that to 8010, which no longer fits
    // the first block.
    bag.add(bag.get(0));  // the buffer moves while the source lies in it
    EXPECT_EQ(bag.get(1), big);
    bag.change(0, bag.get(1));
    EXPECT_EQ(bag.get(0), big);
}

TEST(VStrBag, SaveAndLoad) {
    VStrBag bag;
    bag.add("ab");
    bag.add("c");
    vbytes::ByteWriter w;
    bag.save(w);
    // The saved form is little-endian: 5 data bytes, 2 entries, the texts with their NULs, then
    // the offsets 0 and 3.
    std::vector<uint8_t> want{5, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 'c', 0, 0, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(w.data(), want);

    vbytes::ByteReader r(w.data());
    VStrBag back;
    // The earlier entry shows that a load replaces the contents and does not append to them.
    back.add("old");
    ASSERT_TRUE(back.load(r));
    EXPECT_EQ(back.count(), 2);
    EXPECT_EQ(back.buffer_size(), 4096);
    EXPECT_STREQ(back.get(0), "ab");
    EXPECT_STREQ(back.get(1), "c");
    // A loaded bag must stay usable: the next add gets index 2 and leaves the loaded texts as they
    // were.
    EXPECT_EQ(back.add("d"), 2);
    EXPECT_STREQ(back.get(1), "c");
}

TEST(VStrBag, LoadRefusesInconsistentForms) {
    // Each form breaks one rule of the layout. A refused load must also mark the reader as failed
    // and leave the bag's old entry in place, so loading is all or nothing.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"count past the input", {2, 0, 0, 0, 9, 0, 0, 0, 'a', 0, 0, 0, 0, 0}},
        {"negative count", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"offset past the data", {2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 9, 0, 0, 0}},
        {"offsets falling",
         {4, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (auto& c : cases) {
        vbytes::ByteReader r(c.bytes);
        VStrBag bag;
        bag.add("keep");
        EXPECT_FALSE(bag.load(r)) << c.name;
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_STREQ(bag.get(0), "keep") << c.name;
    }
    // An unterminated last entry still reads as a string that ends inside the buffer.
    std::vector<uint8_t> open{2, 0, 0, 0, 1, 0, 0, 0, 'a', 'b', 0, 0, 0, 0};
    vbytes::ByteReader r(open);
    VStrBag bag;
    ASSERT_TRUE(bag.load(r));
    // Only the first two characters are compared, because the text has no NUL of its own to fix
    // where it ends.
    EXPECT_EQ(std::string(bag.get(0)).substr(0, 2), "ab");
    EXPECT_LT(std::strlen(bag.get(0)), size_t(bag.buffer_size()));
}

TEST(VStrBag, FreeBufferEmptiesAndCopyIsDeep) {
    VStrBag bag;
    bag.add("a");
    VStrBag copy(bag);
    bag.free_buffer();
    EXPECT_EQ(bag.count(), 0);
    // The index starts again at 0 after freeing, and the bag can be filled without further setup.
    EXPECT_EQ(bag.add("b"), 0);
    EXPECT_STREQ(bag.get(0), "b");
    EXPECT_STREQ(copy.get(0), "a");
}

TEST(VStrBag2, CountsPairs) {
    VStrBag2 pairs;
    for (const char* t : {"trigger", "command", "other", "cmd2", "odd"}) pairs.add(t);
    // Calling count through the base type shows that the pair count is reached there too: five
    // entries make 5 / 2 = 2 pairs, and the odd one is left out.
    VStrBag& base = pairs;
    EXPECT_EQ(base.count(), 2);
    EXPECT_EQ(pairs.entries(), 5);
    EXPECT_STREQ(pairs.get(3), "cmd2");
}

}  // namespace

#include <unistd.h>

#include <cstdio>

#include "lib/file.h"
#include "lib/mem_blocks.h"
#include "lib/str_set3.h"

namespace {

// All three containers written to one file and read back in order.
TEST(Containers, FileForms) {
    char path[] = "/tmp/vstrbagsXXXXXX";
    // mkstemp creates the file and rewrites the X characters in path, so path has to be a writable
    // array. Its descriptor is closed because vfile opens the file by name.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    VStrBag bag;
    bag.add("one");
    bag.add("two");
    VStrSet3 set;
    set.set("ECHO", "desc", "/path/");
    VMemBlocks blocks;
    blocks.add_tokens("x y z", nullptr);
    {
        vfile f;
        ASSERT_NE(f.fopen(path, "wb", VSH_DENYNO), nullptr);
        EXPECT_TRUE(bag.save(f));
        EXPECT_TRUE(set.save(f));
        EXPECT_TRUE(blocks.save(f));
        // This head announces 1000 data bytes and no entries, and the file ends right after it.
        // The fourth load below must fail on it, mark the file as bad and leave its bag empty.
        f.write32(1000);  // a bag head whose data is missing
        f.write32(0);
        f.fclose();
    }
    vfile f;
    ASSERT_NE(f.fopen(path, "rb", VSH_DENYNO), nullptr);
    VStrBag bag2;
    VStrSet3 set2;
    VMemBlocks blocks2;
    EXPECT_TRUE(bag2.load(f));
    EXPECT_TRUE(set2.load(f));
    EXPECT_TRUE(blocks2.load(f));
    EXPECT_STREQ(bag2.get(1), "two");
    EXPECT_STREQ(set2.third(), "/path/");
    EXPECT_STREQ(blocks2.string(2), "z");
    VStrBag bad;
    EXPECT_FALSE(bad.load(f));
    EXPECT_FALSE(f.okay());
    EXPECT_EQ(bad.count(), 0);
    f.fclose();
    std::remove(path);
}

}  // namespace
