/*
 * Pins down how vstring manages its buffer and its stored form: one shared buffer for empty text,
 * exact growth, sources that point into the string itself, and loading that refuses damaged input.
 * The first tests work in memory through vbytes readers and writers, and the last one repeats
 * saving and loading through a vfile on disk. Several checks compare capacity as well as text, so
 * a change of growth policy fails here even when the text is right.
 */
#include "lib/vstring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns the exact bytes save() writes, so that the layout can be compared with literal values.
std::vector<uint8_t> saved(const vstring& s) {
    vbytes::ByteWriter w;
    s.save(w);
    return w.data();
}

// Each way of becoming empty must end at the same buffer, which is why the pointers are compared
// and not just the text. Capacity 0 marks that buffer as having no room of its own to write into.
TEST(VString, EmptyStringsShareOneBuffer) {
    vstring a, b;
    vstring c("");
    vstring d(a);
    vstring e("x");
    e = "";
    vstring f(100, 'z');
    f = "";  // a 100-character buffer given up for the shared one
    vstring g("abc");
    g.resize(0);
    vstring h("abc");
    h.reserve(0);
    for (const vstring* s : {&a, &b, &c, &d, &e, &f, &g, &h}) {
        EXPECT_TRUE(s->is_shared_empty());
        EXPECT_EQ(s->c_str(), a.c_str());
        EXPECT_EQ(s->length(), 0);
        EXPECT_EQ(s->capacity(), 0);
        EXPECT_STREQ(s->c_str(), "");
    }
}

// Each append grows the buffer to just the new length, with nothing to spare: 1, then 1 + 2 = 3,
// then 3 + 4 = 7. A null pointer adds nothing, like the zero byte.
TEST(VString, ExactSizingOnAppend) {
    vstring s;
    s += 'x';
    EXPECT_STREQ(s.c_str(), "x");
    EXPECT_EQ(s.length(), 1);
    EXPECT_EQ(s.capacity(), 1);
    s += "yz";
    EXPECT_EQ(s.capacity(), 3);
    s += vstring("1234");
    EXPECT_STREQ(s.c_str(), "xyz1234");
    EXPECT_EQ(s.capacity(), 7);
    s += '\0';  // the zero byte adds nothing
    EXPECT_EQ(s.length(), 7);
    s += nullptr;
    EXPECT_EQ(s.length(), 7);
}

// Length stops at the first zero byte while capacity keeps the requested count: five bytes of
// "ab\0cd" give length 2 and capacity 5.
TEST(VString, Constructors) {
    struct Case {
        vstring s;
        const char* text;
        int length, capacity;
    } cases[] = {
        {vstring("abc"), "abc", 3, 3},
        {vstring("abcdef", 3), "abc", 3, 3},
        {vstring("ab\0cd", 5), "ab", 2, 5},
        {vstring("ab", 10), "ab", 2, 10},  // a short source is not read past its end
        {vstring(4, '-'), "----", 4, 4},
        {vstring('q'), "q", 1, 1},
        {vstring('\0'), "", 0, 0},
    };
    for (auto& c : cases) {
        EXPECT_STREQ(c.s.c_str(), c.text);
        EXPECT_EQ(c.s.length(), c.length) << c.text;
        EXPECT_EQ(c.s.capacity(), c.capacity) << c.text;
    }
    vstring big(100, 'z');
    vstring copy(big);
    // A copy of a non-empty string owns its own buffer; only empty strings share one.
    EXPECT_NE(copy.c_str(), big.c_str());
    EXPECT_STREQ(copy.c_str(), big.c_str());
}

TEST(VString, AssignmentFromItsOwnText) {
    vstring s("hello world");
    // The source lies inside the buffer being replaced, so it must be copied before that buffer is
    // overwritten or freed. The appends below carry the same risk when growth moves the text.
    s = s.c_str() + 6;
    EXPECT_STREQ(s.c_str(), "world");
    EXPECT_EQ(s.length(), 5);
    s += s;
    EXPECT_STREQ(s.c_str(), "worldworld");
    s += s.c_str() + 5;
    EXPECT_STREQ(s.c_str(), "worldworldworld");
    const vstring& same = s;  // assignment to itself
    s = same;
    EXPECT_STREQ(s.c_str(), "worldworldworld");
    // A typed null pointer selects the const char* assignment, which leaves the old text in place
    // instead of clearing it.
    const char* none = nullptr;
    s = none;
    EXPECT_STREQ(s.c_str(), "worldworldworld");
}

TEST(VString, ReserveAndResize) {
    vstring s("abc");
    s.reserve(2);  // already room: text kept
    EXPECT_STREQ(s.c_str(), "abc");
    // Growing through reserve() drops the text, unlike resize(), which keeps it. A caller that
    // still needs the contents must not use reserve() to make room.
    s.reserve(10);
    EXPECT_EQ(s.capacity(), 10);
    EXPECT_EQ(s.length(), 0);
    s = "ab";
    s.resize(5, '.');
    EXPECT_STREQ(s.c_str(), "ab...");
    EXPECT_EQ(s.capacity(), 10);
    s.resize(1);
    EXPECT_STREQ(s.c_str(), "a");
    // Twelve exceeds the capacity of 10, so the buffer is replaced by one of exactly 12 and the
    // "a" is carried over.
    s.resize(12, 'x');
    EXPECT_EQ(s.capacity(), 12);
    EXPECT_EQ(s.length(), 12);
    EXPECT_STREQ(s.c_str(), "axxxxxxxxxxx");
}

TEST(VString, Members) {
    vstring s(" \t Hello World \r\n");
    // trim() works on the right end only; strip() clears both ends.
    s.trim();
    EXPECT_STREQ(s.c_str(), " \t Hello World");
    s.strip();
    EXPECT_STREQ(s.c_str(), "Hello World");
    EXPECT_EQ(s.length(), 11);
    EXPECT_EQ(s.find_char('o'), 4);
    // The search starts at index 5 but the result still counts from the start of the text: the "o"
    // of World is at 7.
    EXPECT_EQ(s.find_char('o', 5), 7);
    EXPECT_EQ(s.find_char('z'), -1);
    EXPECT_EQ(s.find_char('o', 99), -1);
    s.upper();
    EXPECT_STREQ(s.c_str(), "HELLO WORLD");
    s.lower();
    EXPECT_STREQ(s.c_str(), "hello world");
    s.cut_at(s.c_str() + 5);
    EXPECT_STREQ(s.c_str(), "hello");
    EXPECT_EQ(s.length(), 5);
    s.cut_at(s.c_str() + 50);  // outside the text: ignored
    EXPECT_EQ(s.length(), 5);

    vstring q("\"quoted\"");
    q.strip_quotes();
    EXPECT_STREQ(q.c_str(), "quoted");
    EXPECT_EQ(q.length(), 6);

    EXPECT_TRUE(vstring().is_blank());
    EXPECT_TRUE(vstring(" \t").is_blank());
    EXPECT_FALSE(vstring(" x").is_blank());

    EXPECT_LT(vstring("abc").compare(vstring("abd")), 0);
    EXPECT_EQ(vstring("ABC").compare_nocase(vstring("abc")), 0);
    EXPECT_NE(vstring("ABC").compare(vstring("abc")), 0);
    EXPECT_GT(vstring("abcd").compare_nocase(vstring("ABC")), 0);
}

TEST(VString, ReplaceAll) {
    vstring s("aXa");
    // The search ignores case, and inserted text is not searched again. Otherwise the "a" in the
    // replacement would match "A" without end.
    EXPECT_TRUE(s.replace_all("A", "aa"));
    EXPECT_STREQ(s.c_str(), "aaXaa");
    EXPECT_FALSE(s.replace_all("q", "z"));
    // A replacement that more than doubles the text.
    vstring t("ab");
    EXPECT_TRUE(t.replace_all("a", "0123456789"));
    EXPECT_STREQ(t.c_str(), "0123456789b");
    EXPECT_EQ(t.length(), 11);
}

TEST(VString, Format) {
    vstring s;
    EXPECT_EQ(s.format("%s %u", "area", 42u), 7);
    EXPECT_STREQ(s.c_str(), "area 42");
    EXPECT_EQ(s.format("%s", std::string(2047, 'a').c_str()), 2047);
    EXPECT_EQ(s.format("%s", std::string(3000, 'a').c_str()), 2047);  // cut, not overrun
}

TEST(VString, SaveAndLoad) {
    // The layout is a four-byte little-endian length, the text, then a zero byte that the length
    // does not count. An empty string therefore still takes five bytes.
    EXPECT_EQ(saved(vstring("abc")), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0}));
    EXPECT_EQ(saved(vstring()), (std::vector<uint8_t>{0, 0, 0, 0, 0}));

    vbytes::ByteWriter w;
    w << vstring("abc") << vstring() << vstring("x");
    vbytes::ByteReader r(w.data());
    vstring a, b("old"), c;
    r >> a >> b >> c;
    EXPECT_TRUE(r.ok());
    EXPECT_STREQ(a.c_str(), "abc");
    EXPECT_EQ(a.length(), 3);
    EXPECT_STREQ(b.c_str(), "");
    EXPECT_STREQ(c.c_str(), "x");
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(VString, LoadRefusesBadLengths) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"length past the end", {10, 0, 0, 0, 'a', 'b', 0}},
        {"terminator missing", {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"negative length", {0xFF, 0xFF, 0xFF, 0xFF, 0}},
        {"short head", {3, 0}},
    };
    for (auto& c : cases) {
        vbytes::ByteReader r(c.bytes);
        vstring s("keep");
        // A refused load must leave the old text whole and also mark the reader as failed, so a
        // chain of >> can be checked once at its end.
        EXPECT_FALSE(s.load(r)) << c.name;
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_STREQ(s.c_str(), "keep") << c.name;
    }
    // A zero byte inside the stored text ends it; the length follows the text.
    std::vector<uint8_t> inner{4, 0, 0, 0, 'a', 0, 'c', 'd', 0};
    vbytes::ByteReader r(inner);
    vstring s;
    EXPECT_TRUE(s.load(r));
    EXPECT_STREQ(s.c_str(), "a");
    EXPECT_EQ(s.length(), 1);
}

}  // namespace

#include <unistd.h>

#include <cstdio>

#include "lib/file.h"

namespace {

TEST(VString, FileForms) {
    // mkstemp() writes the chosen name over the X characters, so the path has to be a writable
    // array.
    char path[] = "/tmp/vstrgstrXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        vfile f;
        ASSERT_NE(f.fopen(path, "wb", VSH_DENYNO), nullptr);
        f << vstring("abc") << vstring();
        EXPECT_TRUE(f.okay());
        f.write32(50).write8('x');  // a length that runs past the end of the file
        f.fclose();
    }
    // "abc" takes 4 + 3 + 1 = 8 bytes, the empty string 4 + 1 = 5, and the broken entry 4 + 1 = 5.
    EXPECT_EQ(file_size(path), 8 + 5 + 5);
    vfile f;
    ASSERT_NE(f.fopen(path, "rb", VSH_DENYNO), nullptr);
    vstring a, b("old"), c("keep");
    EXPECT_TRUE(a.load(f));
    EXPECT_TRUE(b.load(f));
    EXPECT_STREQ(a.c_str(), "abc");
    EXPECT_STREQ(b.c_str(), "");
    // The stored length of 50 has a single byte behind it, so the load fails, marks the file as
    // failed and keeps the old text.
    EXPECT_FALSE(c.load(f));
    EXPECT_FALSE(f.okay());
    EXPECT_STREQ(c.c_str(), "keep");
    f.fclose();
    std::remove(path);
}

}  // namespace
