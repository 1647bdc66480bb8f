#include "winkit/search.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bmh_search.h"
#include "lib/case_fold.h"
#include "lib/fuzzy_search.h"
#include "lib/hooks.h"
#include "lib/literal_find.h"
#include "lib/regex.h"
#include "platform/pcp437.h"
#include "platform/pscreen.h"
#include "winkit/video.h"

namespace {

TEST(PlainSearch, FindsWithAndWithoutCase) {
    const struct {
        const char* pattern;
        const char* text;
        bool ignore_case;
        bool found;
    } cases[] = {
        {"Abc", "xxaBCxx", true, true},
        {"Abc", "xxaBCxx", false, false},
        {"Abc", "xxAbcxx", false, true},
        {"abcd", "abc", true, false},  // pattern longer than the text
        {"abc", "abc", false, true},   // pattern equal to the text
        {"abc", "", true, false},
        {"", "abc", true, false},  // an empty pattern finds nothing
        {"a", "bbba", false, true},
        {"aab", "aaaaab", false, true},  // candidate fails, shift, then found at the end
        {"abab", "abaabab", true, true},
        {"xyz", "xyxyxzxy", true, false},
        {"é!", "x\x82!", false, false},  // bytes above 127 compare exactly
        {"\x82!", "ab\x82!", true, true},
    };
    for (const auto& c : cases) {
        vbmh m(c.pattern, c.ignore_case);
        EXPECT_EQ(m.find(c.text), c.found)
            << c.pattern << " in " << c.text << " ic " << c.ignore_case;
        bmh_record r;
        bmh_record_init(c.pattern, r, c.ignore_case);
        std::string text = c.text;
        const char* at = bmh_record_find(text.data(), text.size(), r);
        EXPECT_EQ(at != nullptr, c.found) << c.pattern << " in " << c.text;
        // The search object's plain kind answers alike.
        vsearch s;
        s.kind = kSearchPlain;
        s.case_sensitive = c.ignore_case ? 0 : 1;
        s.set_pattern(c.pattern);
        EXPECT_EQ(s.search(c.text), c.found ? 1 : 0) << c.pattern << " in " << c.text;
    }
}

TEST(PlainSearch, RecordFormPointsAtTheMatchAndKeepsToTheLength) {
    bmh_record r;
    bmh_record_init("cab", r, true);
    EXPECT_EQ(r.skip[static_cast<unsigned char>('B')], kBmhRecordLastChar);
    EXPECT_EQ(r.skip[static_cast<unsigned char>('b')], kBmhRecordLastChar);
    const char text[] = "abCABcab";
    EXPECT_EQ(bmh_record_find(text, 8, r), text + 2);
    EXPECT_EQ(bmh_record_find(text, 4, r), nullptr);  // the match runs past the length given
    bmh_record longer;
    bmh_record_init(std::string(100, 'x') + "y", longer, false);
    EXPECT_EQ(longer.length, kBmhRecordMaxPattern);
    EXPECT_NE(bmh_record_find(std::string(70, 'x').c_str(), 70, longer), nullptr);
}

TEST(PlainSearch, BytesAbove127IndexTheSkipTableAsUnsigned) {
    // High bytes at the pattern's end, in the text before a candidate and as the
    // last text byte: a signed index would read before the table.
    const struct {
        std::string pattern;
        std::string text;
        bool ignore_case;
        bool found;
    } cases[] = {
        {"\xff", std::string(40, '\x80') + "\xff", false, true},
        {"\xff", std::string(40, '\x80') + "\xfe", true, false},
        {"a\xe9",
         "xx\xe9\xe9"
         "A\xe9",
         true, true},
        {"a\xe9",
         "xx\xe9\xe9"
         "A\xc9",
         true, false},  // no case folding above 127
        {"\x80\x81\x82", "\xfd\xfe\xff\x80\x81\x80\x81\x82", false, true},
        {"\x82\x82", "\x82\x81\x82", false, false},  // candidate ends, shift passes the end
        {"\xc4x\xc4", std::string(300, '\xc4') + "x\xc4", true, true},
    };
    for (const auto& c : cases) {
        vbmh m(c.pattern, c.ignore_case);
        EXPECT_EQ(m.find(c.text), c.found) << testing::PrintToString(c.text);
        bmh_record r;
        bmh_record_init(c.pattern, r, c.ignore_case);
        EXPECT_EQ(bmh_record_find(c.text.data(), c.text.size(), r) != nullptr, c.found);
    }
}

TEST(ApproximateSearch, FindsWithinTheAllowedDifferences) {
    const struct {
        const char* pattern;
        int k;
        bool case_sensitive;
        const char* text;
        bool found;
        int distance;
    } cases[] = {
        {"hello", 1, false, "say helo there", true, 1},  // one deletion
        {"hello", 1, false, "hallo", true, 1},           // one substitution
        {"hello", 1, false, "xhelllox", true, 1},        // one insertion
        {"hello", 1, false, "hlo", false, -1},           // two deletions
        {"hello", 0, false, "hallo", false, -1},         // k 0 is exact search
        {"hello", 0, false, "HELLO", true, 0},
        {"hello", 0, true, "HELLO", false, -1},
        {"hello", 0, true, "a hello", true, 0},
        {"", 2, false, "anything", false, -1},
        {"abc", 1, false, "", false, -1},
    };
    for (const auto& c : cases) {
        vfuzzy f(c.pattern, c.k, c.case_sensitive);
        EXPECT_EQ(f.find(c.text), c.found) << c.pattern << " k" << c.k << " in " << c.text;
        EXPECT_EQ(f.distance(), c.distance) << c.pattern << " in " << c.text;
    }
}

TEST(ApproximateSearch, ReportsTheMatchAndContinuesAfterIt) {
    std::string text = "one hello two hallo three";
    vfuzzy f("hello", 0, false);
    ASSERT_TRUE(f.find(text));
    EXPECT_EQ(std::string(f.match_start(), f.match_end() + 1), "hello");
    EXPECT_FALSE(f.findnext());

    vfuzzy g("hello", 1, false);
    ASSERT_TRUE(g.find(text));
    // The first end within one difference is "hell" (a deletion); its start is the h.
    EXPECT_EQ(g.match_start(), text.data() + 4);
    int matches = 1;
    bool saw_hallo = false;
    while (g.findnext()) {
        ++matches;
        if (g.match_start() == text.data() + 14) saw_hallo = true;
        EXPECT_LE(g.match_start(), g.match_end());
    }
    EXPECT_TRUE(saw_hallo);
    EXPECT_GE(matches, 3);
    // find starts again from the beginning.
    ASSERT_TRUE(g.find(text));
    EXPECT_EQ(g.match_start(), text.data() + 4);
}

TEST(Wildcards, FullMatcher) {
    const struct {
        const char* text;
        const char* pattern;
        bool fold;
        bool match;
    } cases[] = {
        {"1.msg", "*.MSG", true, true},
        {"1.msg", "*.MSG", false, false},
        {"bx", "[a-c]x", false, true},
        {"dx", "[a-c]x", false, false},
        {"dx", "[^a-c]x", false, true},
        {"bx", "[^a-c]x", false, false},
        {"]", "[]]", false, true},   // "]" first in a set is a member
        {"-", "[-a]", false, true},  // so is "-"
        {"b", "[-a]", false, false},
        {"z", "[a-]", false, false},  // a trailing "-" is literal
        {"-", "[a-]", false, true},
        {"*x", "\\*x", false, true},  // escaped star is literal
        {"ax", "\\*x", false, false},
        {"", "", false, true},
        {"a", "", false, false},
        {"", "*", false, true},
        {"anything", "*", false, true},
        {"x", "x*", false, true},
        {"", "*a", false, false},
        {"abc", "a?c", false, true},
        {"ac", "a?c", false, false},
        {"abxb", "a*b", false, true},  // the full matcher backtracks
        {"a.b.c", "*.*.c", false, true},
        {"ab", "a**b", false, true},
        {"b", "[a-c", false, true},   // an unclosed set ends with the pattern
        {"a\\", "a\\", false, true},  // a trailing backslash stands for itself
        {"AbC", "abc", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.text, c.pattern, c.fold), c.match)
            << c.text << " ~ " << c.pattern << " fold " << c.fold;
}

TEST(Wildcards, CoreAbortsWhenTheTextRunsOut) {
    EXPECT_EQ(wildcard_match_core("ab", "abc", false), -1);
    EXPECT_EQ(wildcard_match_core("abc", "ab", false), 0);
    EXPECT_EQ(wildcard_match_core("abc", "*x", false), -1);
    // A long run of failing stars ends at once instead of trying every split.
    std::string text(200, 'a');
    EXPECT_FALSE(wildcard_match(text, "*a*a*a*a*a*a*a*a*a*a*b", false));
}

// The parsed matcher that searches use must answer as the recursive one for
// every pattern form, with and without case.
TEST(Wildcards, ParsedMatcherAnswersAsTheRecursiveOne) {
    const char* const patterns[] = {
        "*zeph?r*", "*ZEPH?R*", "a*b*c", "*a*a*b", "[]-a]*", "[^a-c]?*", "*[a-c",  "\\*?\\",
        "*.MSG",    "??*x",     "*",     "",       "x**y",   "*\\[*",    "[a-]*z",
    };
    const char* const texts[] = {
        "",      "a zephyr wind", "A ZEPHYR",     "zephr", "abc",   "aXbXc",
        "aab",   "aaab",          "^]_",          "d]x",   "b",     "*q\\",
        "1.msg", "xyx",           "xy",           "[",     "ab[cd", "-z",
        "Zz",    "x*y",           "zephyrzephyr",
    };
    for (bool fold : {false, true})
        for (const char* pat : patterns)
            for (const char* text : texts) {
                const bool expected =
                    std::string_view(pat) == "*" || wildcard_match_core(text, pat, fold) == 1;
                EXPECT_EQ(wildcard_program(pat, fold).match(text), expected)
                    << text << " ~ " << pat << " fold " << fold;
            }
    // Stars that would each try every split still end quickly.
    std::string text(3000, 'a');
    text += 'b';
    EXPECT_TRUE(wildcard_program("*a*a*a*a*a*a*a*a*a*a*a*a*b", false).match(text));
    EXPECT_FALSE(wildcard_program("*a*a*a*a*a*a*a*a*a*a*a*a*ab?", false).match(text));
}

// The pre-filter finds the first occurrence wherever it falls against the
// sixteen-byte steps, at the text's end and in texts shorter than a step.
TEST(LiteralFinder, FindsTheFirstOccurrenceAtEveryOffset) {
    const struct {
        const char* literal;
        bool fold;
        const char* placed;  // written into the text
    } cases[] = {
        {"zephyr", false, "zephyr"}, {"zephyr", true, "ZePhYr"},
        {"q", false, "q"},           {"Q", true, "q"},
        {"ab", true, "AB"},          {"\xe9t\xe9", true, "\xe9T\xe9"},
        {"x-y", false, "x-y"},
    };
    for (const auto& c : cases) {
        const literal_finder f(c.literal, c.fold);
        const std::size_t n = std::strlen(c.placed);
        for (std::size_t len = n; len < 48; ++len)
            for (std::size_t at = 0; at + n <= len; ++at) {
                std::string text(len, '.');
                text.replace(at, n, c.placed);
                ASSERT_EQ(f.find(text), at) << c.literal << " len " << len << " at " << at;
                text[at + n - 1] = '#';  // spoil the last byte: nowhere now
                ASSERT_EQ(f.find(text), std::string_view::npos) << c.literal << " len " << len;
            }
    }
    // Only the first and last bytes fit at most candidates.
    EXPECT_EQ(literal_finder("zephyr", false).find("zxxxxr zephyx zephyr"), 14u);
    EXPECT_EQ(literal_finder("zephyr", false).find("ZEPHYR"), std::string_view::npos);
    EXPECT_EQ(literal_finder("", false).find("abc"), 0u);
    EXPECT_EQ(literal_finder("abcd", true).find("abc"), std::string_view::npos);
}

// Literals for the NUL-ended search: the bytes it keys on fall first, last
// and inside; long ones span several blocks; repeated bytes and bytes above
// 0x7F; with and without case.
const struct {
    const char* literal;
    bool fold;
    const char* placed;  // written into the text
} kNulEndedCases[] = {
    {"zephyr", false, "zephyr"},
    {"zephyr", true, "ZePhYr"},
    {"fidonet ", true, "FidoNet "},
    {"q", false, "q"},
    {"Q", true, "q"},
    {"ab", true, "AB"},
    {"aaaa", false, "aaaa"},
    {"\xe9t\xe9", true, "\xe9T\xe9"},
    {"\xe9T\xe9", false, "\xe9T\xe9"},
    {"the rarest byte: z, sits in the middle", false, "the rarest byte: z, sits in the middle"},
};

// The NUL-ended search finds the first occurrence wherever the text starts
// against the vector blocks and wherever the literal falls in it; it finds
// nothing that the NUL cuts, that starts before the text or that lies after
// its end.
TEST(LiteralFinder, NulEndedTextAtEveryAlignment) {
    alignas(64) char buf[256];
    for (bool narrow : {false, true})
        for (const auto& c : kNulEndedCases) {
            literal_finder f(c.literal, c.fold);
            if (narrow) f.narrow_blocks();
            const std::string placed = c.placed;
            const std::size_t n = placed.size();
            for (std::size_t align = 0; align < 32; ++align) {
                char* text = buf + 64 + align;
                auto lay = [&](std::size_t len) {
                    std::memset(buf, '.', sizeof buf);
                    // A whole occurrence right after the end.
                    text[len] = '\0';
                    std::memcpy(text + len + 1, placed.data(), n);
                };
                for (std::size_t len = 0; len < 80; ++len) {
                    lay(len);
                    ASSERT_EQ(f.find(text), std::string_view::npos) << c.literal << " len " << len;
                    for (std::size_t at = 0; at + n <= len; ++at) {
                        lay(len);
                        std::memcpy(text + at, placed.data(), n);
                        ASSERT_EQ(f.find(text), at)
                            << c.literal << " narrow " << narrow << " align " << align << " len "
                            << len << " at " << at;
                        text[at + n - 1] = '#';  // spoil the last byte: nowhere now
                        ASSERT_EQ(f.find(text), std::string_view::npos)
                            << c.literal << " align " << align << " len " << len << " at " << at;
                    }
                    // Cut by the NUL, or begun before the text.
                    for (std::size_t k = 1; k < n && k <= len; ++k) {
                        lay(len);
                        std::memcpy(text + len - k, placed.data(), k);
                        std::memcpy(text + len + 1, placed.data() + k, n - k);
                        ASSERT_EQ(f.find(text), std::string_view::npos)
                            << c.literal << " align " << align << " cut after " << k;
                        if (n - k > len) continue;
                        lay(len);
                        std::memcpy(text - k, placed.data(), n);
                        ASSERT_EQ(f.find(text), std::string_view::npos)
                            << c.literal << " align " << align << " begun " << k << " before";
                    }
                }
            }
        }
    EXPECT_EQ(literal_finder("", false).find(static_cast<const char*>("abc")), 0u);
    EXPECT_EQ(literal_finder(std::string_view("a\0b", 3), false).find("a"), std::string_view::npos);
}

// A text that starts at a page's first byte or ends at its last, beside
// pages that cannot be read, is searched without touching them.
TEST(LiteralFinder, NulEndedTextAtPageEdges) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 3 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* mid = static_cast<char*>(map) + page;
    ASSERT_EQ(mprotect(mid, page, PROT_READ | PROT_WRITE), 0);
    for (bool narrow : {false, true})
        for (const auto& c : kNulEndedCases) {
            literal_finder f(c.literal, c.fold);
            if (narrow) f.narrow_blocks();
            const std::size_t n = std::strlen(c.placed);
            for (std::size_t len = 0; len < 100; ++len) {
                const bool fits = len >= n;
                // At the page's start, the literal last.
                std::memset(mid, '.', len);
                mid[len] = '\0';
                if (fits) std::memcpy(mid + len - n, c.placed, n);
                EXPECT_EQ(f.find(mid), fits ? len - n : std::string_view::npos) << c.literal << len;
                // At the page's end, the literal first.
                char* text = mid + page - 1 - len;
                std::memset(text, '.', len);
                text[len] = '\0';
                if (fits) std::memcpy(text, c.placed, n);
                EXPECT_EQ(f.find(text), fits ? 0 : std::string_view::npos) << c.literal << len;
            }
        }
    munmap(map, 3 * page);
}

TEST(Wildcards, SimpleMatcherTakesTheFirstOccurrenceWithoutBacktracking) {
    const struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"fido.sysop", "FIDO*", true},
        {"local.area", "*LOC*", true},
        {"abxb", "a*b", false},  // the first b is taken; the text does not end there
        {"abxb", "a*xb", true},
        {"abxb", "a*b*", true},
        {"abc", "a?c", true},
        {"ABC", "abc", true},
        {"abcd", "abc", false},
        {"abc", "abcd", false},
        {"abc", "abc*", true},    // a single star left at the end
        {"abc", "abc**", false},  // more than a single star left
        {"", "", true},
        {"", "*", true},
        {"x", "", false},
        {"sysop", "*OP", true},
        {"opsysop", "*OP", false},  // the first OP is taken, text goes on
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match_simple(c.text, c.pattern), c.match)
            << c.text << " ~ " << c.pattern;
}

TEST(RegularExpressions, CompileMatchAndReset) {
    vregex re;
    EXPECT_FALSE(re.match("abc"));  // nothing compiled yet
    ASSERT_EQ(re.compile("^ab+c$", kRegexExtended), 0);
    EXPECT_TRUE(re.match("abbbc"));
    EXPECT_FALSE(re.match("ABC"));
    EXPECT_FALSE(re.match("abc", kRegexNotBol));
    ASSERT_EQ(re.compile("ab+c", kRegexExtended | kRegexIgnoreCase), 0);  // reused record
    EXPECT_TRUE(re.match("xABBCx"));
    ASSERT_EQ(re.compile("^b", kRegexExtended | kRegexNewline), 0);
    EXPECT_TRUE(re.match("a\nb"));
    re.reset();
    EXPECT_FALSE(re.compiled());
    EXPECT_FALSE(re.match("abc"));
}

TEST(RegularExpressions, APatternThatDoesNotCompileMatchesNothing) {
    vregex re;
    ASSERT_EQ(re.compile("abc", kRegexExtended), 0);
    EXPECT_NE(re.compile("a(b", kRegexExtended), 0);
    EXPECT_FALSE(re.compiled());
    EXPECT_FALSE(re.match("a(b"));
    EXPECT_FALSE(re.match("abc"));  // the earlier pattern is gone too

    vsearch s;
    s.kind = kSearchRegex;
    s.set_pattern("([unclosed");
    for (const char* text : {"", "([unclosed", "anything"}) EXPECT_EQ(s.search(text), 0) << text;
}

// Nested counts multiply what the C library builds; such patterns would take
// minutes and gigabytes to compile and are refused before it sees them.
TEST(RegularExpressions, PatternsTooCostlyToCompileAreRefused) {
    const struct {
        const char* pattern;
        int flags;
        bool refused;
    } cases[] = {
        {"(a{1,100}){1,100}", kRegexExtended, true},  // ten thousand copies
        {"x{1,1000}", kRegexExtended, true},          // one count over the limit
        {"x{300,}", kRegexExtended, true},
        {"((((x{1,9}){1,9}){1,9}){1,9})", kRegexExtended, true},
        {"\\(a\\{1,100\\}\\)\\{1,100\\}", 0, true},  // the same in basic syntax
        {"(abcdefghij){1,150}", kRegexExtended, false},
        {"[a-z]{1,255}[0-9]{3}", kRegexExtended, false},
        {"[{]{1,5}(x|y){2}", kRegexExtended, false},
        {"a{1,100}", 0, false},  // without backslashes the braces are letters here
        // An anchor under nested repetitions: the library's closure work explodes.
        {"(\\b)*{2,}*{2,}", kRegexExtended, true},
        {"((((\\B)*){2,})*){2,}", kRegexExtended, true},
        {"(^)*{2,}*{2,}*{2,}", kRegexExtended, true},
        {"(\\b)*{2,}", kRegexExtended, false},
        // Each limit alone: an anchor three repetitions deep (the same without
        // the anchor, or two deep, is taken), and repetitions four deep.
        {"(((^a)+)+)+", kRegexExtended, true},
        {"((^a)+)+", kRegexExtended, false},
        {"(((ba)+)+)+", kRegexExtended, false},
        {"((((ba)+)+)+)+", kRegexExtended, true},
        // Operators stacked on one atom are one: these took minutes to compile.
        {"a*+*+*+*+*+*+*+*+*+*+*+*+", kRegexExtended, false},
        {"[ab]++++\\`[ab]**?+*^a**?\\`!*?*+++\\`", kRegexExtended, false},
        {"a++++++++++++++++++++++++", kRegexExtended, false},
        // Counts stacked or nested deep, with optional parts: minutes each.
        {"(a?)?{,1}{0,4}{1,3}[ab]", kRegexExtended, true},
        {"x.{,2}{,2}{,9}{,3}b", kRegexExtended, true},
        {"((((a?){0,4}{2,}){2,}){,1})+", kRegexExtended, true},
        {"(a(b(c)*)*)*", kRegexExtended, false},
        // Many optional copies of what can match nothing, repeated again.
        {"(a*|b*){,13}+", kRegexExtended, true},
        {"^(|||){,13}+$", kRegexExtended, true},
        {"$$(|||){13}+$$", kRegexExtended, true},
        {"(ab|c){,13}+", kRegexExtended, false},
        // Two repeated groups that can match nothing: their work multiplies.
        {"^(|||){1,3}+^(|||){1,3}+$$", kRegexExtended, true},
        {"(a|b*)*x(c|d)+", kRegexExtended, false},
    };
    for (const auto& c : cases) {
        vregex re;
        const int rc = re.compile(c.pattern, c.flags);
        if (c.refused) {
            EXPECT_EQ(rc, REG_ESIZE) << c.pattern;
            EXPECT_FALSE(re.compiled()) << c.pattern;
        } else {
            EXPECT_EQ(rc, 0) << c.pattern;
        }
    }
    EXPECT_EQ(vregex_expanded_size("(ab){3}c", kRegexExtended), 7u);
    EXPECT_EQ(vregex_expanded_size("[]a]{4}", kRegexExtended), 4u);
}

std::vector<std::string> g_notes;
void record_note(const char* text) {
    g_notes.emplace_back(text);
}

TEST(RegularExpressions, TheUserIsToldOnceAboutABadPattern) {
    g_notes.clear();
    auto saved = vhooks::driver_status;
    vhooks::driver_status = record_note;
    const struct {
        const char* pattern;
        int notes;
    } cases[] = {
        {"a(b", 1}, {"[z-a]", 1},     {"x{2,1}", 1},
        {"a*", 0},  {"(ok|fine)", 0}, {"(a{1,100}){1,100}", 1},  // too costly to compile
    };
    for (const auto& c : cases) {
        g_notes.clear();
        vsearch s;
        s.kind = kSearchRegex;
        s.set_pattern(c.pattern);
        for (int i = 0; i < 3; ++i) s.search("some text ok");
        EXPECT_EQ(static_cast<int>(g_notes.size()), c.notes) << c.pattern;
        if (c.notes) {
            EXPECT_EQ(s.found, 0);
            EXPECT_EQ(g_notes[0].rfind("Invalid regular expression: ", 0), 0u) << g_notes[0];
            // A new pattern that is bad too is reported again.
            s.set_pattern("((");
            s.search("x");
            s.search("y");
            EXPECT_EQ(static_cast<int>(g_notes.size()), 2);
        }
    }
    vhooks::driver_status = saved;
}

TEST(SearchObject, BadPatternsAreCutOrFindNothing) {
    std::string longest(kSearchPatternMax, 'a');
    std::string too_long = longest + "bcd";
    const struct {
        std::uint8_t kind;
        std::string pattern;
        std::string text;
        int found;
    } cases[] = {
        {kSearchPlain, "", "text", 0},
        {kSearchFuzzy, "", "text", 0},
        {kSearchWildcard, "", "text", 0},
        {kSearchWildcard, "", "", 1},          // the wildcard kind matches it to an empty text only
        {kSearchRegex, "", "text", 1},         // POSIX: the empty expression matches
        {kSearchPlain, too_long, longest, 1},  // cut to the longest pattern
        {kSearchFuzzy, too_long, "x" + longest, 1},
        {kSearchRegex, too_long, longest, 1},
        {kSearchWildcard, too_long + "*", longest, 1},
        {kSearchRegex, std::string(300, '('), "((", 0},
        {kSearchWildcard, std::string(100, '*') + "b", std::string(300, 'a'), 0},
        {kSearchWildcard, std::string(254, '*') + "?b", std::string(300, 'a'),
         1},  // the b is cut off
    };
    auto saved = vhooks::driver_status;
    vhooks::driver_status = nullptr;
    for (const auto& c : cases) {
        vsearch s;
        s.kind = c.kind;
        s.set_pattern(c.pattern.c_str());
        EXPECT_LE(static_cast<std::size_t>(s.pattern.length()), kSearchPatternMax);
        EXPECT_EQ(s.search(c.text.c_str()), c.found)
            << int(c.kind) << " pattern of " << c.pattern.size();
    }
    vhooks::driver_status = saved;
}

TEST(SearchObject, PicksTheMatcherByKind) {
    const struct {
        std::uint8_t kind;
        int case_sensitive;
        const char* pattern;
        const char* text;
        int found;
    } cases[] = {
        {kSearchPlain, 0, "Abc", "xxaBCxx", 1},
        {kSearchPlain, 1, "Abc", "xxaBCxx", 0},
        {kSearchPlain, 0, "abc", "", 0},  // an empty text finds nothing
        {kSearchWildcard, 0, "*.MSG", "1.msg", 1},
        {kSearchWildcard, 1, "*.MSG", "1.msg", 0},
        {kSearchFuzzy, 0, "hello", "HALLO world", 1},
        {kSearchFuzzy, 1, "hello", "HALLO world", 0},
        {kSearchRegex, 0, "^re: +hi", "RE:  HI there", 1},
        {kSearchRegex, 1, "^re: +hi", "RE:  HI there", 0},
        {kSearchRegex, 0, "a|b", "xyz", 0},
    };
    for (const auto& c : cases) {
        vsearch s;
        s.kind = c.kind;
        s.case_sensitive = c.case_sensitive;
        s.set_pattern(c.pattern);
        EXPECT_EQ(s.search(c.text), c.found) << int(c.kind) << " " << c.pattern << " in " << c.text;
        EXPECT_EQ(s.found, c.found);
        EXPECT_EQ(s.search(vstring(c.text)), c.found);  // again, with the matcher already built
    }
}

TEST(SearchObject, NewPatternRebuildsTheMatcherAndScoresFollowTheResult) {
    vsearch s;
    s.set_pattern("abc");
    EXPECT_EQ(s.search("xabcx"), 1);
    s.set_pattern("zzz");
    EXPECT_EQ(s.search("xabcx"), 0);
    EXPECT_EQ(s.search("azzz"), 1);

    s.score_match = 5;
    s.score_nomatch = -2;
    int score = 0;
    EXPECT_EQ(s.search("azzz", score), 1);
    EXPECT_EQ(score, 5);
    EXPECT_EQ(s.search("nothing", score), 0);
    EXPECT_EQ(score, -2);
    s.negate = 1;  // success if not found
    EXPECT_EQ(s.search("nothing", score), 0);
    EXPECT_EQ(score, 5);
    EXPECT_EQ(s.search("azzz", score), 1);
    EXPECT_EQ(score, -2);
}

TEST(SearchObject, CopyTakesSettingsNotMatchers) {
    search_item a;
    a.kind = kSearchFuzzy;
    a.fuzzy_degree = 2;
    a.case_sensitive = 1;
    a.negate = 1;
    a.score_match = 3;
    a.text2 = "second";
    a.logic = 0;
    a.options[kSearchSubject] = 1;
    a.set_pattern("abcdef");
    EXPECT_EQ(a.search("abXdYf"), 1);

    search_item b;
    b = a;
    EXPECT_EQ(b.kind, kSearchFuzzy);
    EXPECT_EQ(b.fuzzy_degree, 2);
    EXPECT_EQ(b.negate, 1);
    EXPECT_EQ(b.score_match, 3);
    EXPECT_STREQ(b.text2.c_str(), "second");
    EXPECT_STREQ(b.pattern.c_str(), "abcdef");
    EXPECT_EQ(b.logic, 0);
    EXPECT_EQ(b.options[kSearchSubject], 1);
    EXPECT_EQ(b.search("abXdYf"), 1);
    EXPECT_EQ(b.search("ABCDEF"), 0);  // case-sensitive copied
    // The copy owns its matcher: changing the original's pattern leaves it alone.
    a.set_pattern("zzz");
    EXPECT_EQ(b.search("abcdef"), 1);

    search_item d;
    EXPECT_EQ(d.logic, 1);
    EXPECT_EQ(d.kind, kSearchPlain);
    EXPECT_EQ(d.fuzzy_degree, 1);
}

TEST(SearchManager, ItsWindowClosesWithIt) {
    win_close_all();
    platform::screen_use_headless(25, 80);
    const vcell before = vid_read_cell(5, 5);
    {
        search_manager m;
        EXPECT_EQ(m.flags[0], 1);
        ASSERT_EQ(m.window.open(2, 2, 10, 40, 0, 0x1F, 0x1F), WERR_NONE);
        vwindow above;
        ASSERT_EQ(above.open(4, 4, 8, 20, 0, 0x2F, 0x2F), WERR_NONE);
        m.items.resize(2);
        vstring dest("x");
        m.add_field(1, 0, 0, 10, &dest, 20, kCaseNone, 1);
        EXPECT_EQ(&m.owner, &m.window);
        above.close();
        EXPECT_NE(vid_read_cell(5, 5), before);
    }
    EXPECT_EQ(vid_read_cell(5, 5), before);
    EXPECT_EQ(win_active(), nullptr);
}

// The characters of bytes 128-255 of a DOS code page or an ISO set.
std::array<char32_t, 128> HighHalf(std::string_view set) {
    std::array<char32_t, 128> high{};
    const char32_t* carried = platform::single_byte_set(set);
    for (unsigned b = 0x80; b < 256; ++b)
        high[b - 0x80] =
            carried ? carried[b - 0x80] : platform::cp437_to_unicode(static_cast<std::uint8_t>(b));
    return high;
}

// A UTF-8 text in the bytes of a set (ASCII as it is).
std::string InSet(std::string_view utf8, const std::array<char32_t, 128>& high) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t ch = n == 1 ? lead : lead & (0x3F >> (n - 1));
        for (std::size_t k = 1; k < n; ++k)
            ch = (ch << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (ch < 0x80) {
            out += static_cast<char>(ch);
            continue;
        }
        const auto* at = std::find(high.begin(), high.end(), ch);
        EXPECT_NE(at, high.end()) << "U+" << std::hex << static_cast<unsigned>(ch);
        out += static_cast<char>(0x80 + (at - high.begin()));
    }
    return out;
}

// A search without case finds a letter of the text's set in either case in
// every kind of search; with case it does not. An ASCII letter never finds a
// letter of another script, nor the reverse.
TEST(SearchWithoutCase, LettersOfTheTextsSetInEveryKind) {
    constexpr unsigned kAll = 0xF;
    const struct {
        const char* set;
        const char* pattern;
        const char* text;
        bool found;
        unsigned kinds = kAll;  // bit per search_kind
    } cases[] = {
        {"CP866", "надежда", "Вера, Надежда, Любовь", true},
        {"CP866", "НАДЕЖДА", "вера, надежда", true},
        {"CP866", "ПРИВЕТ, ЁЖ", "привет, ёж", true},  // cases apart by more than one bit
        {"CP866", "привет", "прибет", false},
        {"CP437", "ünicode", "Ünicode", true},
        {"CP437", "ÄPFEL", "äpfel und Birnen", true},
        {"CP850", "ünicode", "ÜNICODE", true},
        {"ISO-8859-1", "grüße aus köln", "GRÜßE AUS KÖLN", true},
        {"CP737", "ΣΟΦΟΣ", "σοφο\u03c2", true},  // the final sigma is a sigma
        {"CP857", "istanbul", "İSTANBUL", false},
        {"CP857", "IRMAK", "ırmak", false},
        // Bracket expressions and the C library's engine (a back-reference).
        {"CP866", "НАД[е]ЖДА", "надежда", true, 1u << kSearchRegex},
        {"CP866", "над[^Е]жда", "НАДЕЖДА", false, 1u << kSearchRegex},
        {"CP866", "[а-я]+ежда", "НАДЕЖДА", true, 1u << kSearchRegex},
        {"CP866", "(Н)А\\1", "нан", true, 1u << kSearchRegex},
        {"CP850", "[]ü-]nicode", "Ünicode", true, 1u << kSearchRegex},
    };
    for (const auto& c : cases) {
        const auto high = HighHalf(c.set);
        const case_fold letters(high);
        const std::string pattern = InSet(c.pattern, high), text = InSet(c.text, high);
        for (const std::uint8_t kind :
             {kSearchRegex, kSearchWildcard, kSearchFuzzy, kSearchPlain}) {
            if (!(c.kinds & (1u << kind))) continue;
            SCOPED_TRACE(std::string(c.set) + " " + c.pattern + " in " + c.text + " kind " +
                         std::to_string(kind));
            vsearch s;
            s.kind = kind;
            s.fuzzy_degree = 0;
            s.set_letters(letters);
            s.set_pattern((kind == kSearchWildcard ? "*" + pattern + "*" : pattern).c_str());
            EXPECT_EQ(s.search(text.c_str()), c.found ? 1 : 0);
            s.case_sensitive = 1;
            s.set_pattern(s.pattern.c_str());
            EXPECT_EQ(s.search(text.c_str()), c.found && pattern == text ? 1 : 0);
        }
    }
}

// The first and last byte, and the keys of the NUL-ended scan, let through
// every case of a letter and, where its cases differ in more than one bit,
// other bytes that only the full compare turns away.
TEST(LiteralFinder, LettersOfOtherScriptsAtEveryOffset) {
    const auto high = HighHalf("CP866");
    const case_fold letters(high);
    const std::string lower = InSet("рябь", high), upper = InSet("РЯБЬ", high);
    // Bytes the masks of "р" and "ь" let through that are no case of them.
    const std::string near = InSet("░ябЬ", high), near_end = InSet("ряб╝", high);
    literal_finder f(lower, &letters);
    alignas(64) char buf[160];
    for (bool narrow : {false, true}) {
        if (narrow) f.narrow_blocks();
        for (std::size_t len = 4; len < 72; ++len)
            for (std::size_t at = 0; at + 4 <= len; ++at)
                for (const std::string& placed : {upper, lower, near, near_end}) {
                    std::memset(buf, '.', sizeof buf);
                    char* text = buf + 32 + len % 32;
                    std::memcpy(text + at, placed.data(), 4);
                    text[len] = '\0';
                    const std::size_t want =
                        placed == near || placed == near_end ? std::string_view::npos : at;
                    ASSERT_EQ(f.find(std::string_view(text, len)), want) << len << " at " << at;
                    ASSERT_EQ(f.find(static_cast<const char*>(text)), want)
                        << len << " at " << at << " narrow " << narrow;
                }
    }
}

// The screen's code page gives the letters: each upper case byte folds to
// its lower case, which stays; a byte without case stays.
TEST(CaseFold, ScreenCodePageLetters) {
    const struct {
        int page;
        const char* pairs;  // each upper case letter, then its lower
    } cases[] = {{437, "ÜüÄäÉéÇç"}, {866, "АаЯяЁёЎў"}, {850, "ØøÕõÞþ"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::set_screen_codepage(c.page));
        const case_fold fold = screen_case_fold();
        const std::string pairs = InSet(c.pairs, HighHalf("CP" + std::to_string(c.page)));
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            const auto up = static_cast<unsigned char>(pairs[i]);
            const auto low = static_cast<unsigned char>(pairs[i + 1]);
            EXPECT_EQ(fold.lower(up), low) << c.page << " " << i;
            EXPECT_EQ(fold.lower(low), low) << c.page << " " << i;
        }
        EXPECT_EQ(fold.lower('Q'), 'q');
        EXPECT_EQ(fold.lower(0xB0), 0xB0);  // a shade has no case
    }
    platform::set_screen_codepage(437);
}

}  // namespace
