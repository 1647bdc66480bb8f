#include "lib/regex.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Every form of the extended syntax: the compiled engine must find what the C
// library's engine finds (both are asked), and must take the pattern itself
// unless it holds a form only the library has.
TEST(RegexGrammar, TranslatedEngineFindsWhatTheLibraryFinds) {
    const struct {
        const char* pattern;
        bool icase;
        const char* text;
        bool match;
        bool translated;
    } cases[] = {
        // literals and the dot (which takes a line break too)
        {"zephyr", false, "a zephyr wind", true, true},
        {"zephyr", false, "a Zephyr", false, true},
        {"ZePhYr", true, "a zephyr", true, true},
        {"a.c", false, "a\nc", true, true},
        {"a.c", false, "ac", false, true},
        {"x\\.y", false, "xzy", false, true},
        {"", false, "anything", true, true},
        // bracket expressions
        {"fidonet [0-9]+:[0-9]+/[0-9]+", false, "see fidonet 2:240/12", true, true},
        {"fidonet [0-9]+:[0-9]+/[0-9]+", true, "FidoNet 2:/12", false, true},
        {"[^a-c]x", false, "bx", false, true},
        {"[^a-c]x", false, "dx", true, true},
        {"[]a]", false, "]", true, true},
        {"[^]a]", false, "]", false, true},
        {"[a-]", false, "-", true, true},
        {"[\\d]", false, "\\", true, true},  // a backslash is itself in a set
        {"[\\d]", false, "5", false, true},
        {"[[:digit:]][[:alpha:]]", false, "7b", true, true},
        {"[[:upper:]]", false, "abc", false, true},
        {"[[:upper:]]", true, "abc", true, true},  // without case: every letter
        {"[^[:lower:]]", true, "aB", false, true},
        {"[[:space:]][[:punct:]]", false, "a\t!", true, true},
        {"^[[:xdigit:]]+$", false, "Beef", true, true},
        {"[[:alnum:]_]", false, "_", true, true},
        {"[.-c]", true, "B", true, true},  // without case the range is ".-C"
        {"[.-c]", true, "]", false, true},
        {"[.-c]", true, "d", false, true},
        {"[\xe0-\xff]", false, "caf\xe9", true, true},
        // anchors
        {"^abc", false, "xabc", false, true},
        {"abc$", false, "x abc", true, true},
        {"abc$", false, "abc\n", false, true},  // only at the very end
        {"a^b", false, "a^b", false, true},     // an anchor everywhere
        {"\\`abc\\'", false, "abc", true, true},
        {"\\bnet\\b", false, "fido net", true, true},
        {"\\bnet\\b", false, "fidonet", false, true},
        {"\\Bnet", false, "fidonet", true, true},
        {"\\<net", false, "fidonet", false, true},
        {"\\<net", false, "a net", true, true},
        {"net\\>", false, "nets", false, true},
        {"net\\>", false, "fidonet!", true, true},
        {"\\w+\\s\\W\\S", false, "ab !x", true, true},
        {"\\w", false, "!?", false, true},
        // alternation and groups
        {"^(abc|de)+$", false, "abcdeabc", true, true},
        {"^(abc|de)+$", false, "abcd", false, true},
        {"zephyr|mistral", false, "the mistral", true, true},
        {"a|", false, "zzz", true, true},
        {"a)b", false, "a)b", true, true},  // an unmatched ")" is a character
        {"()", false, "x", true, true},
        // repetition
        {"ab*c", false, "ac", true, true},
        {"ab+c", false, "ac", false, true},
        {"ab?c", false, "abbc", false, true},
        {"a{2,3}b", false, "aab", true, true},
        {"^a{2,3}b", false, "aaaab", false, true},
        {"^a{,2}b", false, "b", true, true},
        {"a{3,}", false, "aa", false, true},
        {"^(ab){2}$", false, "abab", true, true},
        {"^x{2}{3}$", false, "xxxxx", false, true},
        {"^x{2}{3}$", false, "xxxxxx", true, true},
        {"^a+?b", false, "b", true, true},  // (a+)?, not a lazy a+
        {"^a*+b", false, "aab", true, true},
        // a backslash before any other character is that character
        {"\\d", false, "d", true, true},
        {"\\d", false, "5", false, true},
        {"\\n", false, "n", true, true},
        {"\\{", false, "{", true, true},
        {"\\d", true, "D", true, true},  // and without case it is any case of it
        {"\\X", true, "x", true, true},
        // forms left to the library
        {"(ab)\\1", false, "abab", true, false},
        {"(ab)\\1", false, "abba", false, false},
        {"[[.a.]]b", false, "ab", true, false},
        {"[[=e=]]", false, "e", true, false},
    };
    for (const auto& c : cases) {
        const int flags = kRegexExtended | (c.icase ? kRegexIgnoreCase : 0);
        vregex fast, libc;
        ASSERT_EQ(fast.compile(c.pattern, flags), 0) << c.pattern;
        ASSERT_EQ(libc.compile(c.pattern, flags | kRegexLibcOnly), 0) << c.pattern;
        EXPECT_EQ(fast.translated(), c.translated) << c.pattern;
        EXPECT_FALSE(libc.translated());
        EXPECT_EQ(fast.match(c.text), c.match) << c.pattern << " in " << c.text;
        EXPECT_EQ(libc.match(c.text), c.match) << c.pattern << " in " << c.text << " (library)";
    }
    // The flags that a text's start or end is no line start or end.
    vregex re;
    ASSERT_EQ(re.compile("^a|b$", kRegexExtended), 0);
    EXPECT_TRUE(re.match("a"));
    EXPECT_FALSE(re.match("a", kRegexNotBol));
    EXPECT_FALSE(re.match("b", kRegexNotEol));
    ASSERT_EQ(re.compile("\\`a", kRegexExtended), 0);
    EXPECT_TRUE(re.match("a", kRegexNotBol));  // the text's start is still its start
}

// "^" and "$" mean the text's start and end only: a line break inside the text
// is a character like any other, also where the match goes over it, and the
// match flags take the start's or end's anchor away. Both engines give each
// answer (the C library's own would match beside a line break it went over).
TEST(RegexGrammar, AnchorsBesideALineBreakMeanTheTextsEndsInBothEngines) {
    const struct {
        const char* pattern;
        const char* text;
        int flags;  // kRegexNotBol, kRegexNotEol
        bool match;
    } cases[] = {
        {".^", "\n", 0, false},
        {"\n^b", "a\nb", 0, false},
        {"a.^b", "a\nb", 0, false},
        {"(\n|x)^", "\n", 0, false},
        {"$.", "a\nb", 0, false},
        {"a$\n", "a\n", 0, false},
        {"$\n", "\n", 0, false},
        {"a$.*", "a\n\nb", 0, false},
        {"^b", "a\nb", 0, false},
        {"a$", "a\nb", 0, false},
        {"^a\nb$", "a\nb", 0, true},
        {"^a.b$", "a\nb", 0, true},
        {"^(a|\n)*$", "a\n\na", 0, true},
        {"^a", "a\nb", kRegexNotBol, false},
        {"b$", "a\nb", kRegexNotEol, false},
        {"a$|^b", "a\nb", kRegexNotBol | kRegexNotEol, false},
        {"\n|^a", "a\nb", kRegexNotBol, true},
        {"[$^]\n", "^\n", 0, true},  // in a set they are characters
        {"\\^", "^", 0, true},
        {"\\$\n", "$\n", 0, true},
        {"(a)\\1$.", "aa\nb", 0, false},  // left to the library
        {"(a)\\1.^", "aa\n", 0, false},
        {"(a)\\1$", "aa", 0, true},
    };
    for (const auto& c : cases)
        for (const int icase : {0, kRegexIgnoreCase}) {
            vregex fast, libc;
            ASSERT_EQ(fast.compile(c.pattern, kRegexExtended | icase), 0) << c.pattern;
            ASSERT_EQ(libc.compile(c.pattern, kRegexExtended | icase | kRegexLibcOnly), 0)
                << c.pattern;
            EXPECT_EQ(fast.match(c.text, c.flags), c.match) << c.pattern << " " << c.flags;
            EXPECT_EQ(libc.match(c.text, c.flags), c.match)
                << c.pattern << " " << c.flags << " (library)";
        }
}

// Message text is in a single-byte character set: a byte is a character even
// where the locale says UTF-8.
TEST(RegexGrammar, TextIsReadAsBytesWhateverTheLocale) {
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    for (int flags : {0, kRegexLibcOnly}) {
        vregex re;
        ASSERT_EQ(re.compile("^.$", kRegexExtended | flags), 0);
        EXPECT_TRUE(re.match("\xe9")) << flags;
        EXPECT_FALSE(re.match("\xc3\xa9")) << flags;  // two bytes, two characters
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

// A pattern that would backtrack without end in the compiled engine is
// answered by the library's, which does not backtrack.
TEST(RegexGrammar, RunawayBacktrackingIsAnsweredByTheLibrary) {
    vregex re;
    ASSERT_EQ(re.compile("(a|a)*b", kRegexExtended), 0);
    ASSERT_TRUE(re.translated());
    EXPECT_TRUE(re.match((std::string(40, 'a') + "cb").c_str()));
    EXPECT_FALSE(re.match((std::string(40, 'a') + "c").c_str()));
}

}  // namespace
