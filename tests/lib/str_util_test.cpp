/*
 * Checks the C string helpers: case mapping, names, escapes, quoting, searching, editing in place,
 * length-prefixed strings, number formatting and character classes. Most tests run tables of
 * inputs and expected results, copying the text into a writable buffer first where the helper
 * edits its argument. Helpers that take a room are also run against a buffer with guard bytes
 * behind it, which shows whether a text that is too long is cut or refused without a write past
 * the end.
 */
#include "lib/str_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A buffer with guard bytes behind its room, to catch writes past it.
struct Guarded {
    // The helper under test is told only about room; these further bytes keep the fill value as
    // long as it stays within bounds.
    static constexpr size_t kGuard = 16;
    std::string raw;
    size_t room;
    Guarded(const char* text, size_t room_) : raw(room_ + kGuard, '\xA5'), room(room_) {
        // At most room - 1 characters are taken, so room must be at least 1. The next line sets
        // the NUL at the text's end or, for a text that is too long, in the last byte of the room.
        std::strncpy(raw.data(), text, room - 1);
        raw[std::min(std::strlen(text), room - 1)] = 0;
    }
    char* p() { return raw.data(); }
    // The search starts at index room, so whatever a helper leaves inside its room does not count.
    bool guard_intact() const { return raw.find_first_not_of('\xA5', room) == std::string::npos; }
};

TEST(StrUtil, NationalCase) {
    EXPECT_EQ(nat_toupper(148), 153);
    EXPECT_EQ(nat_tolower(153), 148);
    // 200 has no partner in the other case and comes back unchanged from both functions.
    EXPECT_EQ(nat_toupper(200), 200);
    EXPECT_EQ(nat_tolower(200), 200);
    const int pairs[][2] = {{129, 154}, {130, 144}, {132, 142}, {134, 143}, {135, 128},
                            {145, 146}, {148, 153}, {155, 157}, {164, 165}, {'a', 'A'}};
    // Each pair holds the lower-case code first, then the upper-case one, and is checked in both
    // directions.
    for (auto& p : pairs) {
        EXPECT_EQ(nat_toupper(p[0]), p[1]);
        EXPECT_EQ(nat_tolower(p[1]), p[0]);
        EXPECT_TRUE(nat_isupper(p[1]));
        EXPECT_FALSE(nat_isupper(p[0]));
    }
    EXPECT_EQ(nat_toupper('1'), '1');
}

TEST(StrUtil, Names) {
    char buf[64] = "jOHN o'bRIEN-smith";
    // A hyphen starts a new word but an apostrophe does not, hence "O'brien" beside "Smith". The
    // other letters are lowered.
    EXPECT_STREQ(capitalize_name(buf), "John O'brien-Smith");
    std::strcpy(buf, "a.b/c_d,e");
    EXPECT_STREQ(capitalize_name(buf), "A.B/C_D,E");

    // Turning to last-first moves the last word to the front, even if the name is already turned:
    // "Doe, Jane" becomes "Jane, Doe,". The opposite direction acts on a comma; without one the
    // name is kept as it is, trailing blanks included.
    struct Case {
        const char* in;
        const char* last_first;
        const char* first_last;
    } cases[] = {
        {"Jane Doe", "Doe, Jane", "Jane Doe"},
        {"John Q Public  ", "Public, John Q", "John Q Public  "},
        {"Sysop", "Sysop", "Sysop"},
        {"Doe, Jane", "Jane, Doe,", "Jane Doe"},
    };
    for (auto& c : cases) {
        char out[64];
        EXPECT_STREQ(name_last_first(out, sizeof out, c.in), c.last_first) << c.in;
        EXPECT_STREQ(name_first_last(out, sizeof out, c.in), c.first_last) << c.in;
    }
    Guarded g("", 6);
    // The full result "Longname, Johnathan" is cut to five characters and a NUL, not refused.
    EXPECT_STREQ(name_last_first(g.p(), g.room, "Johnathan Longname"), "Longn");
    EXPECT_TRUE(g.guard_intact());
}

TEST(StrUtil, UnescapeString) {
    // Numeric escapes keep only the low byte: \x4142 gives 0x42, "B", and octal 501 is 321, which
    // is 256 + 65, "A". An unknown escape vanishes with its letter, \x without a hex digit leaves
    // the x, and a lone backslash at the end is dropped.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"\\101", "A"},      {"\\x41", "A"},    {"\\q", ""},
        {"\\101\\n", "A\n"}, {"a\\tb", "a\tb"}, {"\\\"\\'\\?\\\\", "\"'?\\"},
        {"\\xg", "xg"},      {"end\\", "end"},  {"\\a\\b\\f\\r\\v", "\a\b\f\r\v"},
        {"\\x4142", "B"},    {"\\501", "A"},    {"plain", "plain"},
    };
    for (auto& c : cases) {
        std::string s = c.in;
        EXPECT_STREQ(unescape_string(s.data()), c.out) << c.in;
    }
}

TEST(StrUtil, QuotesAndRfc) {
    // Quotes are removed only when both ends have one, but the two may differ in kind. A single
    // quote character counts as both ends and leaves an empty string.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"\"", ""},         {"\"abc\"", "abc"}, {"'abc\"", "abc"},
                 {"\"abc", "\"abc"}, {"abc\"", "abc\""}, {"", ""}};
    for (auto& c : cases) {
        std::string s = c.in;
        EXPECT_STREQ(strip_quotes(s.data()), c.out) << c.in;
    }

    const char* q = "\"a\\\"b\" rest";
    // The escaped quote inside does not end the quoted part. In the next case the text ends after
    // a backslash, and the skip must stop at the NUL instead of stepping over it.
    EXPECT_STREQ(rfc_skip_quoted(q), " rest");
    EXPECT_STREQ(rfc_skip_quoted("\"open\\"), "");

    char out[32] = "";
    // What the output buffer holds beforehand selects the form: empty gives plain escaped text,
    // while a leading quote, as set below, gives text enclosed in quotes. The buffer must
    // therefore be initialised before the call.
    EXPECT_STREQ(rfc_quote(out, sizeof out, "J. Doe"), "J\\. Doe");
    std::strcpy(out, "\"");
    EXPECT_STREQ(rfc_quote(out, sizeof out, "a<b>"), "\"a\\<b\\>\"");
    char back[32];
    EXPECT_STREQ(rfc_unquote(back, sizeof back, out), "a<b>");
    // Not enough room: refused, nothing written past the room.
    Guarded g("\"", 6);
    // Escaping both dots makes seven characters; with two quotes and the NUL that is ten bytes for
    // a room of six.
    EXPECT_EQ(rfc_quote(g.p(), g.room, "a.b.c"), nullptr);
    EXPECT_TRUE(g.guard_intact());
}

TEST(StrUtil, FindAndWild) {
    const char* t = "Hello World";
    EXPECT_EQ(str_find("World", t), t + 6);
    EXPECT_EQ(str_find("world", t), nullptr);
    EXPECT_EQ(str_find_nocase("world", t), t + 6);
    // An empty needle matches at the start of a text that has characters, but is not found in an
    // empty one.
    EXPECT_EQ(str_find("", t), t);
    EXPECT_EQ(str_find("", ""), nullptr);
    EXPECT_EQ(str_find("Worlds", t), nullptr);  // needle longer than the rest

    EXPECT_EQ(strnicmp_wild("H?LLO", "hello", 5), 0);
    // The star accepts whatever follows, so "xyz" is not compared even though the count of 5
    // covers it.
    EXPECT_EQ(strnicmp_wild("he*", "hexyz", 5), 0);
    EXPECT_NE(strnicmp_wild("hel?", "hel", 4), 0);  // '?' does not match the end
    EXPECT_NE(strnicmp_wild("abc", "abd", 3), 0);
    // The wildcard search ignores case, so "w?r" finds "Wor" at index 6.
    EXPECT_EQ(str_find_wild("w?r", t), t + 6);
    EXPECT_EQ(str_find_wild("xyz?", t), nullptr);
}

TEST(StrUtil, DeleteAndReplace) {
    char a[32] = "one two one";
    // The edit is made in the buffer itself, so the failing search on the next line already runs
    // on "two one".
    EXPECT_STREQ(str_delete_first("one ", a), "two one");
    EXPECT_EQ(str_delete_first("zzz", a), nullptr);
    std::strcpy(a, "AbcabcABC");
    EXPECT_STREQ(str_delete_all_nocase("abc", a), "");
    // The buffer is empty by now. Null means that nothing was deleted, which differs from the
    // empty string returned when everything was.
    EXPECT_EQ(str_delete_all_nocase("abc", a), nullptr);
    EXPECT_EQ(str_delete_all_nocase("", a), nullptr);
    std::strcpy(a, "xAAx");
    EXPECT_STREQ(str_delete_first_nocase("aa", a), "xx");

    // Inserted text is not searched again: replacing "a" by "aa" in "aXa" without regard to case
    // gives "aaXaa" and stops. An empty search text replaces nothing and returns null.
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        bool all, nocase;
        const char* out;  // null: nothing replaced
    } cases[] = {
        {"aXa", "a", "aa", true, true, "aaXaa"}, {"aXa", "A", "aa", true, false, nullptr},
        {"aXa", "A", "b", false, true, "bXa"},   {"a.b.c", ".", "", true, false, "abc"},
        {"abc", "abc", "", false, false, ""},    {"abc", "", "x", true, false, nullptr},
    };
    for (auto& c : cases) {
        char buf[32];
        std::strcpy(buf, c.text);
        // The flags all and nocase together pick one of the four functions, so a single table
        // covers them.
        char* r = c.all ? (c.nocase ? str_replace_all_nocase(buf, sizeof buf, c.from, c.to)
                                    : str_replace_all(buf, sizeof buf, c.from, c.to))
                        : (c.nocase ? str_replace_nocase(buf, sizeof buf, c.from, c.to)
                                    : str_replace(buf, sizeof buf, c.from, c.to));
        if (c.out)
            EXPECT_STREQ(r, c.out) << c.text;
        else
            EXPECT_EQ(r, nullptr) << c.text;
    }
}

TEST(StrUtil, GrowingEditsNeverPassTheRoom) {
    // Each result would need 9 bytes; the room is 8: refused, text and guard untouched.
    {
        Guarded g("abcd", 8);
        // Four characters plus four inserted plus the NUL make 9.
        EXPECT_EQ(str_insert("XYZW", g.p(), g.room, 2), nullptr);
        EXPECT_STREQ(g.p(), "abcd");
        EXPECT_TRUE(g.guard_intact());
    }
    {
        Guarded g("aaaa", 8);
        EXPECT_EQ(str_replace_all(g.p(), g.room, "a", "aa"), nullptr);
        EXPECT_STREQ(g.p(), "aaaa");
        EXPECT_TRUE(g.guard_intact());
    }
    {
        Guarded g("abcd", 8);
        EXPECT_EQ(str_replace(g.p(), g.room, "b", "bbbbb"), nullptr);
        EXPECT_TRUE(g.guard_intact());
    }
    {
        Guarded g("abcd", 8);
        // Position 99 lies past the end and is taken as the end, so the text is appended; 4 + 3 +
        // 1 bytes fill the room of 8.
        EXPECT_STREQ(str_insert("XYZ", g.p(), g.room, 99), "abcdXYZ");  // exactly fits
        EXPECT_TRUE(g.guard_intact());
    }
    {
        Guarded g("ab", 4);
        // The wanted length of 10 is lowered to what fits, three characters and the NUL. Padding
        // is cut where insertion and replacement refuse.
        EXPECT_STREQ(set_length_padded(g.p(), g.room, 10), "ab ");
        EXPECT_TRUE(g.guard_intact());
    }
}

TEST(StrUtil, ReplaceChar) {
    char a[] = "a,b,c;d,e";
    // Replacement stops at the semicolon, and the result points at it. The comma behind it is left
    // for the replace_char call below, which therefore returns 1.
    EXPECT_STREQ(replace_char_until(a, ';', ',', ' '), ";d,e");
    EXPECT_STREQ(a, "a b c;d,e");
    EXPECT_EQ(replace_char(a, ',', '.'), 1);
    EXPECT_EQ(replace_char(a, 'z', '.'), 0);
}

TEST(StrUtil, TrimPadMove) {
    // These functions share one signature and edit in place. The \x01 cases tell them apart:
    // strip_leading and strip_trailing remove control characters too, while strip_trailing_space
    // stops at them. right_justify moves trailing blanks to the front and keeps the length.
    struct Case {
        const char* name;
        char* (*fn)(char*);
        const char* in;
        const char* out;
    } cases[] = {
        {"strip_leading", strip_leading, " \t\x01 ab ", "ab "},
        {"strip_trailing", strip_trailing, " ab \x01\r\n", " ab"},
        {"strip_trailing empty", strip_trailing, "", ""},
        {"strip_trailing_space", strip_trailing_space, "ab\x01 \t", "ab\x01"},
        {"right_justify", right_justify, "ab  ", "  ab"},
        {"right_justify none", right_justify, "ab", "ab"},
    };
    for (auto& c : cases) {
        std::string s = c.in;
        EXPECT_STREQ(c.fn(s.data()), c.out) << c.name;
    }
    char b[16] = "abcdef";
    EXPECT_STREQ(set_length_padded(b, sizeof b, 3), "abc");
    // The buffer held "abcdef" before it was cut to "abc", so lengthening must write blanks and
    // not bring the old "de" back.
    EXPECT_STREQ(set_length_padded(b, sizeof b, 5), "abc  ");
    std::strcpy(b, "ab");
    EXPECT_STREQ(set_length_padded(b, sizeof b, 4), "ab  ");
    std::strcpy(b, "abcdef");
    // Shifts keep the length of six: two characters leave on the left and two blanks come in on
    // the right. A shift by more than the length, as with 50 below, leaves only blanks.
    EXPECT_STREQ(shift_left_padded(b, 2), "cdef  ");
    EXPECT_STREQ(shift_right_padded(b, 3), "   cde");
    EXPECT_STREQ(shift_left_padded(b, 50), "      ");
    EXPECT_TRUE(is_blank(""));
    EXPECT_TRUE(is_blank(" \t\r\n"));
    EXPECT_FALSE(is_blank(" x "));

    char out[16];
    // The result has exactly the wanted length: for 5, three characters, the mark and one from the
    // end. With 6, the extra character goes to the tail.
    EXPECT_STREQ(abbreviate_middle(out, sizeof out, "abcdefghij", 5), "abc~j");
    EXPECT_STREQ(abbreviate_middle(out, sizeof out, "abcdefghij", 6), "abc~ij");
    EXPECT_STREQ(abbreviate_middle(out, sizeof out, "abc", 5), "abc");
}

TEST(StrUtil, CopyBounded) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    // The size counts the NUL, so 5 leaves room for four characters.
    EXPECT_STREQ(copy_bounded(out, "abcdefgh", 5), "abcd");
    EXPECT_EQ(out[5], 'x');  // nothing past the size
    std::memset(out, 'x', sizeof out);
    copy_bounded(out, "ab", 6);
    // The space after a short text is filled with zeros up to the size, here four of them, as
    // strncpy would do.
    EXPECT_EQ(std::string(out, 6), std::string("ab\0\0\0\0", 6));
    std::memset(out, 'x', sizeof out);
    copy_bounded(out, "ab", 0);  // no room at all: nothing written
    EXPECT_EQ(out[0], 'x');
}

TEST(StrUtil, SkipAndSplit) {
    const char* t = "  word  123abc";
    EXPECT_STREQ(skip_blanks(t), "word  123abc");
    EXPECT_STREQ(skip_word(skip_blanks(t)), "  123abc");
    EXPECT_STREQ(skip_digits(t + 8), "abc");
    EXPECT_STREQ(skip_to_char(t, 'a'), "abc");
    // A character that is not found leads to the terminator, not to null, so the result can be
    // read without a check.
    EXPECT_STREQ(skip_to_char(t, 'z'), "");
    EXPECT_STREQ(skip_char_run("---x", '-'), "x");
    EXPECT_STREQ(skip_set("-+-x", "+-"), "x");
    EXPECT_STREQ(skip_set("-+-", "+-"), "");  // the terminator is not in the set
    EXPECT_EQ(str_end(t), t + std::strlen(t));

    EXPECT_STREQ(rfc_skip_blanks(" \t a"), "a");
    EXPECT_STREQ(rfc_skip_delimiters(" <>"), "");  // stops at the end
    EXPECT_STREQ(rfc_skip_to_delimiter("abc<d"), "<d");
    const char* r = "ab \t";
    EXPECT_EQ(rfc_last_nonblank(r), r + 1);
    const char* all_blank = "  ";
    // With no nonblank character the result is the start of the text, so it may point at a blank.
    EXPECT_EQ(rfc_last_nonblank(all_blank), all_blank);
    EXPECT_TRUE(rfc_is_blank(" \t"));
    EXPECT_FALSE(rfc_is_blank(" \r"));

    char s[] = "a b";
    // The blank at index 1 is overwritten with a NUL and the character after it is returned. At a
    // terminator, as in the last check, the pointer comes back unmoved, so repeated splitting
    // cannot leave the string.
    char* rest = split_at(s + 1);
    EXPECT_STREQ(s, "a");
    EXPECT_STREQ(rest, "b");
    EXPECT_EQ(split_at(rest + 1), rest + 1);
}

TEST(StrUtil, LengthPrefixed) {
    char b[8] = {3, 'a', 'b', 'c', 'x', 'x', 'x', 'x'};
    // The conversion works within the same bytes: dropping the length byte moves the text down by
    // one and frees a place for the NUL. The next call turns it back.
    EXPECT_STREQ(lenstr_to_c(b, sizeof b), "abc");
    EXPECT_EQ(c_to_lenstr(b, sizeof b), b);
    // The literal is split because a hex escape takes every hex digit that follows, and a, b and c
    // are hex digits.
    EXPECT_EQ(std::string(b, 4), std::string("\x03"
                                             "abc"));

    char m[8] = {5, 'a', 'b', 'c', 'd', 'e', 0, 0};
    EXPECT_STREQ(lenstr_to_c_max(m, sizeof m, 2), "ab");

    // A stored length larger than the field is cut to the field.
    char f[4] = {char(200), 'a', 'b', 'c'};
    // The field has 4 bytes, so at most three characters can follow the length byte, whatever the
    // stored 200 says.
    EXPECT_STREQ(lenstr_to_c(f, sizeof f), "abc");

    const unsigned char src[] = {250, 'h', 'i'};
    char out[16];
    // The smallest of three limits counts: the stored 250, the two bytes left in the source and
    // the maximum of 35 give two characters. On the next line the maximum of 1 decides.
    EXPECT_STREQ(lenstr_copy_to_c(out, sizeof out, src, sizeof src, 35), "hi");
    EXPECT_STREQ(lenstr_copy_to_c(out, sizeof out, src, sizeof src, 1), "h");

    Guarded g("", 4);
    c_copy_to_lenstr(g.p(), g.room, "abcdef");
    EXPECT_EQ(std::string(g.p(), 4), std::string("\x03"
                                                 "abc"));
    EXPECT_TRUE(g.guard_intact());

    // More than 255 characters: the length byte says 255, not the length modulo 256.
    std::string longtext(300, 'z');
    // The field is widened to 400 bytes so that its size is not the limit; 300 modulo 256 would be
    // 44.
    longtext.resize(400, '\0');
    c_to_lenstr(longtext.data(), longtext.size());
    EXPECT_EQ(static_cast<unsigned char>(longtext[0]), 255);
}

TEST(StrUtil, NumbersAndWords) {
    struct Case {
        uint32_t n;
        const char* grouped;
    } cases[] = {{1234567, "1.234.567"},
                 {999, "999"},
                 {0, "0"},
                 {1000, "1.000"},
                 {4294967295u, "4.294.967.295"}};
    for (auto& c : cases) {
        char out[32];
        EXPECT_STREQ(format_grouped(out, sizeof out, c.n), c.grouped);
        EXPECT_STREQ(format_grouped_static(c.n), c.grouped);
    }
    char small[4];
    // "1.234" needs six bytes with its NUL. The result is refused, and the buffer is left as an
    // empty string, not with part of a number.
    EXPECT_EQ(format_grouped(small, sizeof small, 1234), nullptr);
    EXPECT_STREQ(small, "");
    char d[12];
    EXPECT_STREQ(format_decimal(d, sizeof d, 4294967295u), "4294967295");

    EXPECT_STREQ(first_word("  alpha beta gamma "), "alpha");
    EXPECT_STREQ(last_word("  alpha beta gamma "), "gamma");
    EXPECT_STREQ(first_word(""), "");
    EXPECT_STREQ(last_word("single"), "single");
    // The returned word is cut to 39 characters, however long the input word is.
    EXPECT_EQ(std::strlen(first_word(std::string(100, 'w').c_str())), 39u);

    EXPECT_STREQ(concat_static("/home/", "file"), "/home/file");
    EXPECT_EQ(
        std::strlen(concat_static(std::string(200, 'a').c_str(), std::string(200, 'b').c_str())),
        255u);
    EXPECT_STREQ(format_static("%s-%03d", "x", 7), "x-007");

    const char* list[] = {"Alpha", "beta", "GAMMA", nullptr};
    // Positions count from 1, since 0 means not found. The list ends at its null pointer, case is
    // ignored, and an entry must match in full, so "bet" does not find "beta".
    EXPECT_EQ(find_in_list(list, "gamma"), 3);
    EXPECT_EQ(find_in_list(list, "BETA"), 2);
    EXPECT_EQ(find_in_list(list, "bet"), 0);
    EXPECT_EQ(find_in_list(list, ""), 0);
    EXPECT_EQ(find_in_list(nullptr, "x"), 0);
    // Null selects the default separators; a given set is used as it is.
    EXPECT_STREQ(tokenizer(nullptr), ", \t");
    EXPECT_STREQ(tokenizer(";"), ";");
}

TEST(StrUtil, Pictures) {
    struct Case {
        char pic;
        const char* accepted;
        const char* refused;
    } cases[] = {
        {'%', "0 9", "a-"},           {'#', "05", " a"},      {'9', "1+-.", " a"},
        {'A', "aZ ", "1."},           {'D', "1-/", "a "},     {'F', "a.\\_", "*?;,=+<>|/[]\""},
        {'W', "a*?", ";,=+<>|/[]\""}, {'H', "09afAF", "gG "}, {'T', "1()- ", "a."},
        {'P', "a1 ", ".-"},           {'Y', "YNyn", "xX "},   {'*', " a~\x80", "\x01\x1f\x7f"},
    };
    for (auto& c : cases) {
        for (const char* p = c.accepted; *p; ++p)
            EXPECT_EQ(picture_char_ok(static_cast<unsigned char>(*p), c.pic), 1)
                << c.pic << " " << *p;
        for (const char* p = c.refused; *p; ++p)
            EXPECT_EQ(picture_char_ok(static_cast<unsigned char>(*p), c.pic), 0)
                << c.pic << " " << *p;
    }
    EXPECT_EQ(picture_char_ok(1, '?'), 1);
    // The answer has three values: 1 accepted, 0 refused, and -1 for a picture character that is
    // not known. A plain truth test would take -1 for accepted.
    EXPECT_EQ(picture_char_ok('a', 'Q'), -1);
}

TEST(StrUtil, RfcClasses) {
    struct Case {
        int c;
        uint32_t bits;
    } cases[] = {
        {0, RFC_ASCII | RFC_CONTROL | RFC_DELIMITER},
        {'\t', RFC_ASCII | RFC_CONTROL | RFC_BLANK | RFC_DELIMITER},
        {' ', RFC_ASCII | RFC_BLANK | RFC_DELIMITER},
        {'A', RFC_ASCII | RFC_LETTER},
        {'@', RFC_ASCII | RFC_SPECIAL822 | RFC_DELIMITER | RFC_SPECIAL_MIME | RFC_SPECIAL},
        {'.', RFC_ASCII | RFC_SPECIAL822 | RFC_DELIMITER | RFC_SPECIAL},
        {'=', RFC_ASCII | RFC_SPECIAL_MIME | RFC_SPECIAL},
        {127, RFC_ASCII | RFC_CONTROL},
        {'1', RFC_ASCII},
        {200, 0},
    };
    // The whole mask is compared, so an extra class bit fails as much as a missing one. For
    // example, "=" is special for MIME but neither an RFC 822 special nor a delimiter, and 200
    // lies outside ASCII and has no bits.
    for (auto& c : cases) EXPECT_EQ(rfc_ctype[c.c], c.bits) << c.c;
}

}  // namespace
