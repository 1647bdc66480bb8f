#include "lib/str_set3.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(VStrSet3, SetLaysOutThreeStrings) {
    VStrSet3 s;
    EXPECT_STREQ(s.first(), "");
    EXPECT_STREQ(s.third(), "");
    s.set(nullptr, "d", "");
    EXPECT_STREQ(s.first(), "");
    EXPECT_STREQ(s.second(), "d");
    EXPECT_STREQ(s.third(), "");
    EXPECT_EQ(s.offset2(), 1);
    EXPECT_EQ(s.offset3(), 3);
    EXPECT_EQ(s.size(), 4);
    s.set("ECHO", "Description", "/var/spool/echo/");
    EXPECT_STREQ(s.first(), "ECHO");
    EXPECT_STREQ(s.second(), "Description");
    EXPECT_STREQ(s.third(), "/var/spool/echo/");
    EXPECT_EQ(s.size(), 5 + 12 + 17);
}

TEST(VStrSet3, ChangeFromItsOwnStrings) {
    VStrSet3 s;
    s.set("alpha", "beta", "gamma");
    s.change(s.third(), s.first() + 2, s.second());
    EXPECT_STREQ(s.first(), "gamma");
    EXPECT_STREQ(s.second(), "pha");
    EXPECT_STREQ(s.third(), "beta");
    VStrSet3 copy(s);
    s.set("x", "y", "z");
    EXPECT_STREQ(copy.first(), "gamma");
}

// Views into one buffer carry no terminator of their own; a NUL inside a
// view ends that text, as it does for set.
TEST(VStrSet3, AssignTakesViewsUpToTheirEndOrANul) {
    using namespace std::string_view_literals;
    const std::string_view all = "ECHO.ONEDescription/var/spool/x\0tail"sv;
    VStrSet3 s;
    s.assign(all.substr(0, 8), all.substr(8, 11), all.substr(19));
    EXPECT_STREQ(s.first(), "ECHO.ONE");
    EXPECT_STREQ(s.second(), "Description");
    EXPECT_STREQ(s.third(), "/var/spool/x");
    EXPECT_EQ(s.offset2(), 9);
    EXPECT_EQ(s.offset3(), 21);
    EXPECT_EQ(s.size(), 9 + 12 + 13);
    s.assign(s.third(), std::string_view(), s.first());
    EXPECT_STREQ(s.first(), "/var/spool/x");
    EXPECT_STREQ(s.second(), "");
    EXPECT_STREQ(s.third(), "ECHO.ONE");
}

// Texts laid out in storage of the caller's stay there until changed; the
// set never frees that storage (a free of it is an error under the sanitizer).
TEST(VStrSet3, AssignInKeepsTheTextsInTheCallersStorage) {
    using namespace std::string_view_literals;
    char storage[40];
    const std::string_view path = "/var/spool/x\0tail"sv;
    ASSERT_LE(VStrSet3::storage_size("ECHO", "", path), sizeof storage);
    {
        VStrSet3 s;
        s.assign_in(storage, "ECHO", "", path);
        EXPECT_EQ(s.first(), storage);
        EXPECT_STREQ(s.first(), "ECHO");
        EXPECT_STREQ(s.second(), "");
        EXPECT_STREQ(s.third(), "/var/spool/x");
        EXPECT_EQ(s.offset2(), 5);
        EXPECT_EQ(s.offset3(), 6);
        EXPECT_EQ(s.size(), 5 + 1 + 13);
        const VStrSet3 copy(s);
        EXPECT_NE(copy.first(), storage);
        EXPECT_STREQ(copy.third(), "/var/spool/x");
        // A change takes a buffer of its own and leaves the storage as it was.
        s.assign(s.third(), s.first(), "d");
        EXPECT_NE(s.first(), storage);
        EXPECT_STREQ(s.first(), "/var/spool/x");
        EXPECT_STREQ(s.second(), "ECHO");
        EXPECT_STREQ(storage, "ECHO");
        s.assign_in(storage, "", "b", "c");
        EXPECT_STREQ(s.second(), "b");
    }
    VStrSet3 loaded;
    loaded.assign_in(storage, "a", "b", "c");
    std::vector<std::uint8_t> bytes;
    vbytes::ByteWriter w(bytes);
    VStrSet3 other;
    other.set("x", "y", "z");
    other.save(w);
    vbytes::ByteReader r(bytes);
    ASSERT_TRUE(loaded.load(r));
    EXPECT_STREQ(loaded.first(), "x");
    EXPECT_STREQ(storage + 2, "b");
}

// Empty texts, texts cut at a NUL in the first, a middle or the last byte, and
// long ones: each text reads back up to its NUL, and the offsets and the size
// follow the texts as cut, in the set's own buffer and in the caller's.
TEST(VStrSet3, TextsOfEveryShapeAreLaidOutAsCut) {
    using namespace std::string_view_literals;
    const std::string long_text(300, 'x');
    struct Case {
        std::string_view a, b, c;
        const char *want_a, *want_b, *want_c;
    } cases[] = {
        {"", "", "", "", "", ""},
        {"\0"sv, "a\0"sv, "\0b"sv, "", "a", ""},
        {"ECHO\0"sv, "De\0sc"sv, "/p"sv, "ECHO", "De", "/p"},
        {long_text, "", long_text, long_text.c_str(), "", long_text.c_str()},
        {"", long_text, "\0\0\0"sv, "", long_text.c_str(), ""},
    };
    for (const Case& c : cases) {
        const std::size_t la = std::strlen(c.want_a), lb = std::strlen(c.want_b),
                          lc = std::strlen(c.want_c);
        std::vector<char> storage(VStrSet3::storage_size(c.a, c.b, c.c));
        VStrSet3 in_own, in_callers;
        in_own.assign(c.a, c.b, c.c);
        in_callers.assign_in(storage.data(), c.a, c.b, c.c);
        for (const VStrSet3* s : {&in_own, &in_callers}) {
            EXPECT_STREQ(s->first(), c.want_a) << c.want_a;
            EXPECT_STREQ(s->second(), c.want_b) << c.want_a;
            EXPECT_STREQ(s->third(), c.want_c) << c.want_a;
            EXPECT_EQ(s->offset2(), int(la + 1));
            EXPECT_EQ(s->offset3(), int(la + lb + 2));
            EXPECT_EQ(s->size(), int(la + lb + lc + 3));
        }
        EXPECT_EQ(in_callers.first(), storage.data());
    }
}

// Texts taken where they are, from a page that cannot be written: reading,
// copying and every later change work without a write to that page, which
// stays as it was. A block that does not hold three NUL-ended texts at the
// offsets given leaves the set unchanged.
TEST(VStrSet3, ReferToKeepsTheTextsInReadOnlyStorage) {
    using namespace std::string_view_literals;
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    void* raw = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(raw, MAP_FAILED);
    char* const storage = static_cast<char*>(raw);
    const std::string_view block = "ECHO.ONE\0Description\0/var/spool/x\0"sv;
    std::memcpy(storage, block.data(), block.size());
    ASSERT_EQ(mprotect(storage, page, PROT_READ), 0);
    const std::string_view stored(storage, block.size());
    {
        VStrSet3 s;
        ASSERT_TRUE(s.refer_to(stored, 9, 21));
        EXPECT_EQ(s.first(), storage);
        EXPECT_STREQ(s.second(), "Description");
        EXPECT_STREQ(s.third(), "/var/spool/x");
        EXPECT_EQ(s.offset2(), 9);
        EXPECT_EQ(s.offset3(), 21);
        EXPECT_EQ(s.size(), int(block.size()));
        const VStrSet3 copy(s);
        EXPECT_NE(copy.first(), storage);
        EXPECT_STREQ(copy.third(), "/var/spool/x");
        // A change from its own texts takes a buffer of its own.
        s.assign(s.first(), "Changed", s.third());
        EXPECT_NE(s.first(), storage);
        EXPECT_STREQ(s.first(), "ECHO.ONE");
        EXPECT_STREQ(s.second(), "Changed");
        ASSERT_TRUE(s.refer_to(stored, 9, 21));
        s.set("a", "b", "c");
        EXPECT_STREQ(s.second(), "b");
        ASSERT_TRUE(s.refer_to(stored, 9, 21));
        vbytes::ByteWriter w;
        copy.save(w);
        vbytes::ByteReader r(w.data());
        ASSERT_TRUE(s.load(r));
        EXPECT_STREQ(s.second(), "Description");
        EXPECT_NE(s.first(), storage);
    }
    EXPECT_EQ(std::string_view(storage, block.size()), block);
    munmap(raw, page);

    struct Case {
        std::string_view block;
        std::size_t offset2, offset3;
        bool ok;
        const char *a, *b, *c;
    } cases[] = {
        {"\0\0\0"sv, 1, 2, true, "", "", ""},
        {"a\0\0c\0"sv, 2, 3, true, "a", "", "c"},
        {"a\0x\0b\0c\0"sv, 4, 6, true, "a", "b", "c"},  // a text ends at its first NUL
        {""sv, 1, 2, false, "", "", ""},
        {"a\0b\0c"sv, 2, 4, false, "", "", ""},     // the last text has no NUL
        {"ab\0c\0d\0"sv, 2, 5, false, "", "", ""},  // the first runs into the second
        {"a\0bc\0d\0"sv, 2, 4, false, "", "", ""},  // the second runs into the third
        {"a\0b\0c\0"sv, 0, 4, false, "", "", ""},
        {"a\0b\0c\0"sv, 4, 4, false, "", "", ""},
        {"a\0b\0c\0"sv, 2, 6, false, "", "", ""},  // the third starts past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.block.size() << ' ' << c.offset2 << ' ' << c.offset3);
        EXPECT_EQ(VStrSet3::holds_texts(c.block, c.offset2, c.offset3), c.ok);
        VStrSet3 s;
        s.set("k1", "k2", "k3");
        EXPECT_EQ(s.refer_to(c.block, c.offset2, c.offset3), c.ok);
        if (!c.ok) {
            EXPECT_STREQ(s.second(), "k2");
            continue;
        }
        EXPECT_EQ(s.first(), c.block.data());
        EXPECT_STREQ(s.first(), c.a);
        EXPECT_STREQ(s.second(), c.b);
        EXPECT_STREQ(s.third(), c.c);
        EXPECT_EQ(s.size(), int(c.block.size()));
    }
}

TEST(VStrSet3, SaveAndLoad) {
    VStrSet3 s;
    s.set("a", "bc", "");
    vbytes::ByteWriter w;
    s.save(w);
    std::vector<uint8_t> want{6, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 'a', 0, 'b', 'c', 0, 0};
    EXPECT_EQ(w.data(), want);
    vbytes::ByteReader r(w.data());
    VStrSet3 back;
    ASSERT_TRUE(back.load(r));
    EXPECT_STREQ(back.first(), "a");
    EXPECT_STREQ(back.second(), "bc");
    EXPECT_STREQ(back.third(), "");

    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"size past the input", 0, 60},        {"second offset outside", 4, 9},
        {"third before second", 8, 1},         {"first string runs into the second", 13, 'x'},
        {"last string unterminated", 17, 'x'},
    };
    for (auto& c : cases) {
        std::vector<uint8_t> bad = want;
        bad[c.at] = c.value;
        vbytes::ByteReader rb(bad);
        VStrSet3 keep;
        keep.set("k1", "k2", "k3");
        EXPECT_FALSE(keep.load(rb)) << c.name;
        EXPECT_FALSE(rb.ok()) << c.name;
        EXPECT_STREQ(keep.second(), "k2") << c.name;
    }
}

}  // namespace
