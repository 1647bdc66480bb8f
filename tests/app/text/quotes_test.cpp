#include "app/text/quotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/config/globals.h"
#include "app/config/key_tables.h"
#include "app/ui/screen.h"

namespace {

class WithConfig : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = cfg;
        cfg = &record_;
        area_quote_chars = nullptr;
    }
    void TearDown() override {
        cfg = saved_;
        area_quote_chars = nullptr;
    }
    ConfigRecord record_;
    ConfigRecord* saved_ = nullptr;
};

using QuoteTest = WithConfig;

TEST_F(QuoteTest, QuoteLines) {
    const struct {
        const char* line;
        int quote;
    } cases[] = {
        {" MR> text", 1},     {"> text", 1}, {"-> text", 0},  // the '-' stops the scan
        {"\"MR> text\"", 0},                                  // so does a double quote
        {"abcdef> x", 1},                                     // '>' in the seventh column
        {"abcdefg> x", 0},                                    // beyond it
        {"ab\n\ncdef> x", 1},                                 // line feeds do not use up columns
        {"    ", 0},          {"", 0},       {"plain text", 0},
        {"a\tb> c", 0},  // a control character ends it
        {"| piped", 0},  // not a quote character of this area
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(IsQuoteLine(c.line), c.quote);
    }
    area_quote_chars = [] { return "|"; };
    EXPECT_EQ(IsQuoteLine("| piped"), 1);
    EXPECT_EQ(IsQuoteChar("|"), 1);
    EXPECT_EQ(IsQuoteChar(""), 0);
}

TEST_F(QuoteTest, SoftReturnsCountOnlyWhenShown) {
    const std::string line =
        "ab\x8D\x8D"
        "cde> x";  // '>' in column 8
    record_.switches[Sw::ShowSoftCr] = 0;
    EXPECT_EQ(IsQuoteLine(line.c_str()), 1);
    record_.switches[Sw::ShowSoftCr] = 1;
    EXPECT_EQ(IsQuoteLine(line.c_str()), 0);
}

TEST_F(QuoteTest, QuotePrefixes) {
    const struct {
        const char* line;
        const char* prefix;
        int length;
    } cases[] = {
        {" MR> text", " MR> ", 5},
        {" MR>> text", " MR>> ", 6},
        {"JS> MR> text", "JS> MR> ", 8},  // both levels
        {">>text", ">>", 2},
        {"> > text", "> > ", 4},
        {">\n> text", ">> ", 3},  // the line feed is left out and not counted
        {"MR> ", "MR> ", 4},
        {"plain text", "", 0},
        {"-> text", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string out = "junk";
        EXPECT_EQ(GetQuotePrefix(c.line, out), c.length);
        EXPECT_EQ(out, c.prefix);
    }
    // A prefix longer than 40 characters is cut to 40.
    const std::string deep = std::string(60, '>') + " text";
    std::string out;
    EXPECT_EQ(GetQuotePrefix(deep.c_str(), out), kQuotePrefixRoom);
    EXPECT_EQ(out, std::string(40, '>'));
}

TEST_F(QuoteTest, QuoteColourFollowsTheLevelParity) {
    record_.colours.colour_sets[kColourSetBody][4] = 0x0A;
    record_.colours.colour_sets[kColourSetBody2][8] = 0x0B;
    EXPECT_EQ(GetQuoteColour(" MR> one"), 0x0A);
    EXPECT_EQ(GetQuoteColour(" MR>> two"), 0x0B);
    EXPECT_EQ(GetQuoteColour("> > > three"), 0x0A);
    EXPECT_EQ(GetQuoteColour("JS> MR> two"), 0x0B);
}

// --- key tables ----------------------------------------------------------------------

TEST(KeyTable, FallsBackToTheCharacterByte) {
    // One key set, sorted by key.
    const std::vector<KeyTableEntry> table = {
        {0x0041, 0xFF01, 32},  // 'A' bound by its character only
        {0x1E61, 0xFF02, 32},  // 'a' with its scan code
        {0x3B00, 0xFF03, 32},  // F1
        {0x8000, 0xFF04, 32},  // a key above 0x7FFF stays unsigned
    };
    const struct {
        std::uint16_t key;
        std::uint16_t command;
    } cases[] = {
        {0x1E61, 0xFF02}, {0x1E41, 0xFF01},  // Shift-A finds the character binding
        {0x0041, 0xFF01}, {0x7841, 0xFF01},  // any scan code with that character
        {0x3B00, 0xFF03}, {0x3C00, 0},       // no character to fall back on
        {0x3062, 0},      {0x8000, 0xFF04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(SearchKeyTable(c.key, std::span<const KeyTableEntry>(table)), c.command);
    }
    EXPECT_EQ(SearchKeyTable(0x1E61, std::span<const KeyTableEntry>()), 0);
}

TEST(KeyTable, BindingOrderIsKeySetThenUnsignedKey) {
    std::vector<KeyTableEntry> all = {
        {0x0001, 1, 32}, {0x8000, 2, 1}, {0x0001, 3, 1}, {0x0002, 4, -1}, {0xFFFF, 5, 32},
    };
    std::sort(all.begin(), all.end(), [](const KeyTableEntry& a, const KeyTableEntry& b) {
        return CompareKeyBindings(a, b) < 0;
    });
    std::vector<int> order;
    for (const auto& e : all) order.push_back(e.command);
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1, 5}));
    EXPECT_EQ(CompareKeyBindings(all[0], all[0]), 0);
}

// --- own addresses ----------------------------------------------------------------------

TEST(OwnAddress, MatchLevels) {
    const ftn_addr any(ftn_wild_any, ftn_wild_any, ftn_wild_any, ftn_wild_any);
    const struct {
        ftn_addr pattern, address;
        int level;
    } cases[] = {
        {{1, 100, 5, 0}, {1, 100, 5, 0}, 4},
        {{1, 100, 5, 0}, {1, 100, 5, 3}, 3},
        {{1, 100, 5, ftn_wild_any}, {1, 100, 5, 3}, 4},
        {{1, 100, 5, 0}, {1, 100, 6, 0}, 2},
        {{1, 100, 5, 0}, {1, 101, 5, 0}, 1},
        {{1, 100, 5, 0}, {2, 100, 5, 0}, 0},
        {{1, 100, 5, 0}, {0, 100, 5, 0}, 4},  // no zone on one side
        {any, {3, 7, 8, 9}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.make_string());
        EXPECT_EQ(AddressMatchLevel(c.pattern, c.address), c.level);
    }
}

class AkaTest : public WithConfig {
  protected:
    void SetUp() override {
        WithConfig::SetUp();
        auto add = [&](ftn_addr a, std::uint16_t point_net) {
            ConfigAka aka;
            aka.addr = a;
            aka.point_net = point_net;
            record_.ident.akas.push_back(aka);
        };
        add({2, 200, 1, 0}, 0);      // 0: main address
        add({1, 100, 5, 0}, 0);      // 1
        add({1, 100, 6, 0}, 0);      // 2
        add({1, 9999, 1, 0}, 9999);  // 3: a point's own net address
    }
};

TEST_F(AkaTest, BestOwnAddressForADestination) {
    const struct {
        ftn_addr given, dest;
        int index;
    } cases[] = {
        {{2, 200, 1, 0}, {1, 100, 77, 0}, 1},  // the first with the best level
        {{1, 100, 6, 0}, {1, 100, 77, 0}, 2},  // the given AKA is as good: kept
        {{2, 200, 1, 0}, {1, 100, 6, 0}, 2},   // the exact node wins
        {{2, 200, 1, 0}, {1, 9999, 1, 0}, 1},  // never the point net address
        {{1, 100, 6, 0}, {5, 5, 5, 0}, 2},     // no level: the given address's index
        {{4, 4, 4, 0}, {5, 5, 5, 0}, 0},       // neither: the main address
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest.make_string());
        ftn_addr a = c.given;
        EXPECT_EQ(MatchAka(a, c.dest), c.index);
        EXPECT_EQ(a, record_.ident.akas[static_cast<std::size_t>(c.index)].addr);
    }
}

TEST_F(AkaTest, AddressMatchEntriesComeFirstWhenTheirAddressIsOurs) {
    const ftn_addr zone3(3, ftn_wild_any, ftn_wild_any, ftn_wild_any);
    record_.ident.aka_patterns.push_back({zone3, {3, 333, 3, 0}});  // not an AKA: skipped
    ftn_addr a(1, 100, 5, 0);
    EXPECT_EQ(MatchAka(a, {3, 1, 1, 0}), 1);  // falls through to the level search
    record_.ident.aka_patterns.push_back({zone3, {1, 100, 6, 0}});
    a = {1, 100, 5, 0};
    EXPECT_EQ(MatchAka(a, {3, 1, 1, 0}), 2);
    EXPECT_EQ(a, ftn_addr(1, 100, 6, 0));
    a = {1, 100, 5, 0};
    EXPECT_EQ(MatchAka(a, {1, 100, 6, 0}), 2);  // pattern not matching: level search
}

TEST_F(AkaTest, WithoutAddressesNothingChanges) {
    record_.ident.akas.clear();
    ftn_addr a(1, 2, 3, 4);
    EXPECT_EQ(MatchAka(a, {1, 2, 3, 0}), -1);
    EXPECT_EQ(a, ftn_addr(1, 2, 3, 4));
    EXPECT_EQ(AkaIndex(a), -1);
}

TEST(OwnAddress, ZonegateAndPrefixes) {
    ftn_addr out;
    MakeZonegateAddress(out, {2, 200, 1, 5}, {1, 100, 5, 0});
    EXPECT_EQ(out, ftn_addr(2, 2, 1, 0));

    const struct {
        const char* text;
        const char* prefix;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"C:\\FIDO\\nodelist", "c:\\fido\\", "/srv/fido/", "/srv/fido/nodelist"},
        {"D:\\FIDO\\x", "c:\\fido\\", "/srv/fido/", "D:\\FIDO\\x"},
        {"c:", "c:\\fido", "/x", "c:"},
    };
    for (const auto& c : cases) {
        std::string t = c.text;
        ReplacePrefix(t, c.prefix, c.replacement);
        EXPECT_EQ(t, c.result);
    }
    std::string t = "ab" + std::string(250, 'z');
    ReplacePrefix(t, "AB", std::string(20, 'y'));
    EXPECT_EQ(t.size(), 255u);
    EXPECT_EQ(t.substr(0, 21), std::string(20, 'y') + "z");
}

}  // namespace
