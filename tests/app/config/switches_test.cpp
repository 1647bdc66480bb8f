// Switch keywords: every keyword stores its value at its own index.
#include "app/config/switches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "lib/crc.h"

namespace {

// Checks the table that maps switch keywords to places in the switch array, and the values stored
// there. The table is tested by itself first: its order by hash, its names and its indices. Then
// each keyword goes through the full dispatcher with cfg pointed at a local record, while the
// parsing of values calls SetSwitchKeyword directly on a local array.
TEST(SwitchKeywords, TableIsSortedAndCoversEveryIndexButTheUnusedOnes) {
    const auto table = SwitchKeywordTable();
    ASSERT_EQ(table.size(), 53u);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const auto& a, const auto& b) { return a.hash < b.hash; }));
    std::set<int> indices;
    for (const auto& k : table) {
        EXPECT_EQ(k.hash, keyword_hash(k.name)) << k.name;
        indices.insert(k.index);
    }
    for (int unused : {2, 8, 18, 52, 56}) EXPECT_EQ(indices.count(unused), 0u) << unused;
    // Indices run from 0 to 57, which is 58 places, less the five unused ones. As the table also
    // has 53 rows, no two keywords share an index.
    EXPECT_EQ(indices.size(), 53u);
    EXPECT_EQ(*indices.rbegin(), 57);
}

// Each keyword, read as a configuration line in lower case, stores the value
// at its index and nowhere else.
TEST(SwitchKeywords, EveryKeywordStoresAtItsIndex) {
    ConfigRecord rec;
    ConfigRecord* saved = cfg;
    cfg = &rec;
    for (const auto& k : SwitchKeywordTable()) {
        // 7 is not what "ask" stores, so a write to any place other than k.index shows up as a
        // changed 7.
        rec.switches.fill(7);
        std::string line = k.name;
        std::transform(line.begin(), line.end(), line.begin(), ::tolower);
        line += " ask";
        char* keyword = nullptr;
        char* value = line.data();
        const std::uint16_t hash = keyword_crc16(keyword, value);
        EXPECT_TRUE(DispatchKeyword(hash, keyword[0], value)) << k.name;
        for (std::size_t i = 0; i < kSwitchCount; ++i)
            EXPECT_EQ(rec.switches[i], i == k.index ? 2 : 7) << k.name << " at " << i;
    }
    cfg = saved;
}

TEST(SwitchKeywords, ValuesAndMisses) {
    SwitchArray sw{};
    const std::uint16_t h = keyword_hash("TIMESREAD");
    // An empty value counts as yes, a number is stored as it stands, and a word that is not known
    // gives 4.
    struct {
        const char* value;
        int result;
    } cases[] = {{"", 1},    {"Yes", 1},    {"true", 1}, {"ON", 1},    {"No", 0}, {"off", 0},
                 {"ask", 2}, {"Always", 2}, {"auto", 3}, {"maybe", 4}, {"17", 17}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SetSwitchKeyword(sw, h, c.value));
        EXPECT_EQ(sw[Sw::TimesRead], c.result) << c.value;
    }
    // A switch given twice keeps the last value.
    SetSwitchKeyword(sw, h, "yes");
    SetSwitchKeyword(sw, h, "no");
    EXPECT_EQ(sw[Sw::TimesRead], 0);
    const SwitchArray before = sw;
    EXPECT_FALSE(SetSwitchKeyword(sw, keyword_hash("ORIGIN"), "1"));
    // 0 and 0xFFFF try the two ends of the hash range, where a search through the sorted table
    // could run off its edge.
    EXPECT_FALSE(SetSwitchKeyword(sw, 0, "1"));
    EXPECT_FALSE(SetSwitchKeyword(sw, 0xFFFF, "1"));
    EXPECT_EQ(sw, before);
}

TEST(SwitchKeywords, BuiltInValues) {
    int on = 0;
    // Adding the values counts the switches that are on, as long as the defaults are 0 or 1.
    for (std::int32_t v : kDefaultSwitches) on += v;
    EXPECT_EQ(on, 29);
    for (std::size_t i : {Sw::ChrsKludge, Sw::DefaultKeys, Sw::AkaPickNet, Sw::EditQuitSave})
        EXPECT_EQ(kDefaultSwitches[i], 1) << i;
    for (std::size_t i : {Sw::InternetViaGate, Sw::TimesRead, Sw::AkaPickEcho, Sw::ListWrap})
        EXPECT_EQ(kDefaultSwitches[i], 0) << i;
}

}  // namespace
