#include "app/areas/area_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/config/globals.h"
#include "app/ui/exits.h"

namespace {

struct Row {
    const char* echo;
    const char* desc;
    std::uint32_t type;
    std::uint32_t group;
    std::uint32_t board;
    std::uint32_t count;     // messages
    std::uint32_t lastread;  // last-read position
    bool sep = false;
    std::uint16_t marks = 0;
    bool personal = false;
    std::uint32_t format = kFmtJam;
    const char* path = "";
    std::uint16_t node = 0;
};

class AreaSortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = cfg;
        cfg = &rec_;
        saved_mark_set_ = Areas.current_mark_set;
        Areas.Clear();
        AreaSortSearchText.clear();
        ResetAreaTypeOrder();
    }
    void TearDown() override {
        Areas.Clear();
        AreaSortSearchText.clear();
        Areas.current_mark_set = saved_mark_set_;
        cfg = saved_;
    }
    void load(const std::vector<Row>& rows) {
        Areas.Clear();
        std::uint32_t id = 1;
        for (const Row& r : rows) {
            auto a = AreaList::NewArea(r.sep ? kFmtSeparator : r.format);
            ASSERT_TRUE(a);
            a->set_texts(r.echo, r.desc, r.path);
            a->cfg().areano = id++;
            a->cfg().type = r.type;
            a->cfg().groupid = r.group;
            a->cfg().board = r.board;
            a->cfg().aka.node = r.node;
            a->msg_count = r.count;
            a->driver().lastread_index = r.lastread;
            a->mark_bits = r.marks;
            if (r.personal) a->pm_list.append(1);
            Areas.Append(std::move(a));
        }
    }
    std::string order() const {
        std::string s;
        for (std::size_t i = 0; i < Areas.count(); ++i) {
            if (!s.empty()) s += ' ';
            s += Areas.at(i)->echo_id();
        }
        return s;
    }
    ConfigRecord rec_;
    ConfigRecord* saved_ = nullptr;
    std::uint8_t saved_mark_set_ = 0;
};

// A mixed list: every criterion has something to decide here.
const std::vector<Row> kMixed = {
    // echo   desc     type group board count lastread sep marks pm fmt path node
    {"zeta", "Beta", 4, 'B', 7, 10, 10, false, 0, false, kFmtSquish, "/b/z", 5},
    {"NET", "net", 1, 0, 2, 5, 1, false, 2, true, kFmtOpus, "/a/net", 9},
    {"Alpha", "delta", 4, 'A', 30, 3, 0, false, 0, false, kFmtJam, "/c/alpha", 1},
    {"local", "Alpha", 16, 0x8001, 1, 0, 0, false, 2, false, kFmtHudson, "/d/l", 3},
    {"mail", "Charlie", 3, 'A', 4, 8, 2, false, 0, true, kFmtJam, "/A/m", 7},
};

TEST_F(AreaSortTest, EachCriterionOrdersTheList) {
    rec_.areas.area_order = "E";
    Areas.current_mark_set = 1;
    const struct {
        const char* spec;
        const char* want;
    } cases[] = {
        {"E", "Alpha local mail NET zeta"},
        {"-E", "zeta NET mail local Alpha"},
        {"B", "local NET mail zeta Alpha"},
        {"-B", "Alpha zeta mail NET local"},
        {"D", "local zeta mail Alpha NET"},
        {"T", "NET mail zeta Alpha local"},  // equals keep their order
        {"TE", "NET mail Alpha zeta local"},
        {"-TE", "local zeta Alpha mail NET"},
        // unread 0 4 3 0 6: fewer first, none last; descending simply more first
        {"UE", "Alpha NET mail local zeta"},
        {"-UE", "mail NET Alpha zeta local"},
        {"YE", "Alpha mail NET local zeta"},
        {"ME", "local NET Alpha mail zeta"},
        {"PE", "mail NET Alpha local zeta"},
        {"O", "zeta NET Alpha local mail"},
        {"-O", "mail local Alpha NET zeta"},
        {"XE", "local Alpha mail zeta NET"},
        {"Z", "mail NET zeta Alpha local"},
        {"AE", "Alpha local zeta mail NET"},
        // letter groups by code, numeric groups above them, no group last
        {"GE", "Alpha mail zeta local NET"},
        {"g-e", "mail Alpha zeta local NET"},
        {"?E!", "Alpha local mail NET zeta"},  // unknown letters are skipped
        {"+-+E", "Alpha local mail NET zeta"},
    };
    for (const auto& c : cases) {
        load(kMixed);
        Areas.Sort(c.spec);
        EXPECT_EQ(order(), c.want) << "spec " << c.spec;
        EXPECT_EQ(Areas.sort_spec, c.spec);
    }
}

TEST_F(AreaSortTest, SearchTextBringsMatchesFirstUnderTheDefaultSpecification) {
    load(kMixed);
    AreaSortSearchText = "AL";  // in "Alpha" and "local"
    Areas.Sort(nullptr);        // the configured default "FYTUE"
    EXPECT_EQ(Areas.sort_spec, "FYTUE");
    EXPECT_EQ(order(), "Alpha local NET mail zeta");
    AreaSortSearchText.clear();
    Areas.Sort(nullptr);
    EXPECT_EQ(order(), "NET mail Alpha zeta local");
}

TEST_F(AreaSortTest, EmptySpecificationAndRangesLeaveTheRestAlone) {
    load(kMixed);
    Areas.Sort("");
    EXPECT_EQ(order(), "zeta NET Alpha local mail");
    Areas.Sort("E", 1, 4);
    EXPECT_EQ(order(), "zeta Alpha local NET mail");
    Areas.Sort("-E", 3);  // end -1: to the end
    EXPECT_EQ(order(), "zeta Alpha local NET mail");
    Areas.Sort("E", 2, 99);  // an end past the list stops at the list
    EXPECT_EQ(order(), "zeta Alpha local mail NET");
    Areas.Sort("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(Areas.sort_spec.size(), 19u);
}

// Separators head their group: they sort before the areas of the same group
// in either direction, and two separators of one group compare equal.
TEST_F(AreaSortTest, SeparatorsLeadTheirGroupAndCompareEqualToEachOther) {
    const std::vector<Row> rows = {
        {"b2", "", 4, 'B', 0, 0, 0},
        {"SEPB", "B areas", 0, 'B', 0, 0, 0, true},
        {"a1", "", 4, 'A', 0, 0, 0},
        {"SEPA", "A areas", 0, 'A', 0, 0, 0, true},
        {"SEPA2", "more A", 0, 'A', 0, 0, 0, true},
        {"none", "", 4, 0, 0, 0, 0},
    };
    load(rows);
    Areas.Sort("GE");
    EXPECT_EQ(order(), "SEPA SEPA2 a1 SEPB b2 none");
    load(rows);
    Areas.Sort("-G");
    EXPECT_EQ(order(), "none SEPB b2 SEPA SEPA2 a1");

    for (std::size_t i = 0; i < Areas.count(); ++i)
        for (std::size_t j = 0; j < Areas.count(); ++j) {
            for (const char* spec : {"G", "-G", "TG", "GT", "-TG"}) {
                const int ab = CompareAreasBy(Areas.at(i), Areas.at(j), spec, 0);
                const int ba = CompareAreasBy(Areas.at(j), Areas.at(i), spec, 0);
                EXPECT_EQ(ab<0, ba> 0) << spec << " " << i << " " << j;
                EXPECT_EQ(ab == 0, ba == 0) << spec << " " << i << " " << j;
            }
        }
}

TEST_F(AreaSortTest, TypeOrderAroundTheGroupDecidesForUngroupedAreas) {
    const std::vector<Row> rows = {
        {"echo", "", 4, 0, 0, 0, 0},
        {"SEP", "", 16, 0, 0, 0, 0, true},
        {"grp", "", 4, 'A', 0, 0, 0},
        {"net", "", 1, 0, 0, 0, 0},
    };
    // T before G: an ungrouped separator keeps group 0 and goes first among
    // equals of type; G then T: equal groups fall to the type order.
    load(rows);
    Areas.Sort("GTE");
    EXPECT_EQ(order(), "grp net echo SEP");
    load(rows);
    Areas.Sort("TGE");
    EXPECT_EQ(order(), "net grp echo SEP");
    load(rows);
    Areas.Sort("GE");
    EXPECT_EQ(order(), "grp SEP echo net");
}

TEST_F(AreaSortTest, ManyRandomAreasSortConsistently) {
    std::mt19937 rng(7);
    std::vector<std::string> names;
    std::vector<Row> rows;
    for (int i = 0; i < 300; ++i) names.push_back("A" + std::to_string(i));
    for (int i = 0; i < 300; ++i) {
        Row r{names[i].c_str(),
              "",
              static_cast<std::uint32_t>(rng() % 2 ? 4 : 16),
              static_cast<std::uint32_t>("\0AB"[rng() % 3]),
              0,
              static_cast<std::uint32_t>(rng() % 4),
              0,
              rng() % 4 == 0};
        rows.push_back(r);
    }
    for (const char* spec : {"GE", "-GE", "TGE", "GTE", "G-T"}) {
        load(rows);
        Areas.Sort(spec);
        for (std::size_t i = 1; i < Areas.count(); ++i)
            EXPECT_LE(CompareAreasBy(Areas.at(i - 1), Areas.at(i), spec, 0), 0)
                << spec << " at " << i;
    }
    // Without the group criterion the headings stay in place and each run of
    // areas between them is in order.
    for (const char* spec : {"FYTUE", "-E"}) {
        load(rows);
        Areas.Sort(spec);
        for (std::size_t i = 0; i < Areas.count(); ++i)
            EXPECT_EQ(Areas.at(i)->is_separator(), rows[i].sep) << spec << " at " << i;
        for (std::size_t i = 1; i < Areas.count(); ++i) {
            if (Areas.at(i - 1)->is_separator() || Areas.at(i)->is_separator()) continue;
            EXPECT_LE(CompareAreasBy(Areas.at(i - 1), Areas.at(i), spec, 0), 0)
                << spec << " at " << i;
        }
    }
}

// Sort reads each area's numbers once and takes the runs already in order as
// they come; the order must be the one a stable sort by CompareAreasBy gives,
// ties included. Few distinct values make many ties; wide ones (full board
// numbers, areas numbered above 2^31, addresses, a negative type rank) make
// the numbers take more than one word, and texts of one beginning are told
// apart after it. Each order is sorted from a random arrangement, from the
// order itself, from it reversed and from it with one area out of place.
TEST_F(AreaSortTest, SortAgreesWithTheComparisonTiesIncluded) {
    AreaTypeOrder[2] = -3;
    std::mt19937 rng(11);
    const char* echoes[] = {"x1", "X1", "x2", "b", "B.A.C.D.", "b.a.c.d.e"};
    const char* descs[] = {"", "d", "D", "e"};
    // Long shared beginnings, and ends on both sides of 8 and 16 bytes past them.
    const char* paths[] = {"/var/spool/b",
                           "/VAR/spool/abcdefgh",
                           "/var/spool/abcdefghi",
                           "/var/Spool/ABCDEFGHIJ",
                           "/var/spool/abcdefghijklmnop",
                           "/var/spool/abcdefghijklmnopq",
                           "/var/spool/ABCDEFGHIJKLMNOPQ",
                           "/var/spool/abcdefghijklmnopr"};
    const std::uint32_t types[] = {1, 2, 3, 4, 12, 16};
    const std::uint32_t boards[] = {0, 5, 0xFFFFFFFFu};
    const std::uint16_t words[] = {0, 2, 0xFFFF};
    std::vector<Row> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back({echoes[rng() % 6], descs[rng() % 4], types[rng() % 6], 0, boards[rng() % 3],
                        static_cast<std::uint32_t>(rng() % 3),
                        static_cast<std::uint32_t>(rng() % 3), false,
                        static_cast<std::uint16_t>(rng() % 4), rng() % 2 == 0,
                        rng() % 2 ? kFmtJam : kFmtSquish, paths[rng() % 8]});
    Areas.current_mark_set = 1;
    enum Arrangement { kRandom, kSorted, kReversed, kOneOutOfPlace };
    for (const char* spec :
         {"FYTUE", "-U+E", "BOA", "-A-B-OXE", "YUTMPXF-Z", "UYBOATXMP", "DEZ", "-d-e-z", "tue"}) {
        for (const char* search : {"", "1"}) {
            AreaSortSearchText = search;
            // Each row's area number and address, whatever its place.
            std::vector<ftn_addr> akas;
            for (std::size_t k = 0; k < rows.size(); ++k)
                akas.emplace_back(words[rng() % 3], words[rng() % 3], words[rng() % 3],
                                  words[rng() % 3]);
            std::vector<std::size_t> sorted_rows;
            for (const Arrangement arrangement : {kRandom, kSorted, kReversed, kOneOutOfPlace}) {
                std::vector<std::size_t> place(rows.size());
                std::iota(place.begin(), place.end(), std::size_t{0});
                if (arrangement != kRandom) place = sorted_rows;
                if (arrangement == kReversed) std::reverse(place.begin(), place.end());
                if (arrangement == kOneOutOfPlace)
                    std::rotate(place.begin() + 20, place.begin() + 21, place.begin() + 150);
                std::vector<Row> arranged;
                for (const std::size_t k : place) arranged.push_back(rows[k]);
                load(arranged);
                std::vector<std::pair<Area*, std::size_t>> want;
                for (std::size_t i = 0; i < Areas.count(); ++i) {
                    Area* a = Areas.at(i);
                    a->cfg().areano = static_cast<std::uint32_t>(place[i] + 1);
                    if (place[i] % 2) a->cfg().areano |= 0x80000000u;
                    a->cfg().aka = akas[place[i]];
                    want.emplace_back(a, place[i]);
                }
                std::stable_sort(want.begin(), want.end(), [&](const auto& x, const auto& y) {
                    return CompareAreasBy(x.first, y.first, spec, 1) < 0;
                });
                if (arrangement == kRandom)
                    for (const auto& w : want) sorted_rows.push_back(w.second);
                Areas.Sort(spec);
                std::size_t same = 0;
                while (same < want.size() && Areas.at(same) == want[same].first) ++same;
                EXPECT_EQ(same, want.size()) << spec << " with search text \"" << search
                                             << "\", arrangement " << arrangement;
            }
        }
    }
}

// The default order (unread first, then type, then echo id) sorts the areas
// under each heading and leaves the headings where they were configured, also
// when a scan changed the unread counts.
TEST_F(AreaSortTest, HeadingsStayAboveTheAreasTheyHeadUnlessSortedByGroup) {
    const std::vector<Row> rows = {
        // echo desc type group board count lastread sep
        {"net", "", 1, 0, 0, 2, 2},          {"LOCALS", "", 0, 0, 0, 0, 0, true},
        {"zlocal", "", 16, 0, 0, 5, 5},      {"alocal", "", 16, 0, 0, 3, 3},
        {"ECHOES", "", 0, 0, 0, 0, 0, true}, {"zecho", "", 4, 0, 0, 9, 1},
        {"becho", "", 4, 0, 0, 4, 4},        {"aecho", "", 4, 0, 0, 6, 6},
    };
    load(rows);
    Areas.Sort(nullptr);
    EXPECT_EQ(order(), "net LOCALS alocal zlocal ECHOES zecho aecho becho");
    // A scan found new mail in alocal and read all of zecho.
    Areas.at(2)->msg_count = 4;
    Areas.at(5)->driver().lastread_index = 9;
    Areas.Sort(nullptr);
    EXPECT_EQ(order(), "net LOCALS alocal zlocal ECHOES aecho becho zecho");
    // A range sorts what it covers of each section: alocal, before it, stays.
    Areas.Sort("-E", 3);
    EXPECT_EQ(order(), "net LOCALS alocal zlocal ECHOES zecho becho aecho");
}

// Start-up asks for the order again and again: a list still in order stays as
// it is, and one whose keys changed (a scan found new mail) is sorted anew,
// its look-ups following.
TEST_F(AreaSortTest, SortingAgainFollowsChangedKeysOnly) {
    load({{"b", "", 4, 0, 0, 0, 0}, {"a", "", 4, 0, 0, 0, 0}, {"c", "", 4, 0, 0, 5, 0}});
    Areas.Sort("YE");
    EXPECT_EQ(order(), "c a b");
    Areas.Sort(nullptr);  // the configured order, the same here
    Areas.Sort("YE");
    EXPECT_EQ(order(), "c a b");
    EXPECT_EQ(Areas.IndexByEchoId("b"), 2);

    Areas.at(2)->msg_count = 3;  // "b" has unread mail now
    Areas.Sort("YE");
    EXPECT_EQ(order(), "b c a");
    EXPECT_EQ(Areas.IndexByEchoId("b"), 0);
    EXPECT_EQ(Areas.IndexByEchoId("a"), 2);
    EXPECT_EQ(Areas.AreaAt(1)->echo_id(), "c");
}

// Sorting again reads every key afresh: whatever changed between two sorts,
// on whichever area (the first, the last, either side of every 64th, the
// first without unread mail), the list comes out as a stable sort by
// CompareAreasBy puts it.
TEST_F(AreaSortTest, SortingAgainFollowsAnyChangedKeyAnywhere) {
    struct Change {
        const char* spec;
        void (*apply)(Area&);
    };
    const Change changes[] = {
        {"YE", [](Area& a) { a.msg_count = 5; }},
        {"-UE", [](Area& a) { a.msg_count = 9; }},
        {"YE", [](Area& a) { a.driver().lastread_index = a.msg_count; }},
        {"UE", [](Area& a) { a.driver().lastread_index = 1; }},
        {"ME", [](Area& a) { a.set_mark_set(1, true); }},
        {"ME", [](Area&) { Areas.current_mark_set = 2; }},
        {"FE", [](Area&) { AreaSortSearchText = "7"; }},
        {"PE", [](Area& a) { a.pm_list.append(1); }},
        {"TE", [](Area& a) { a.cfg().type = 1; }},
        {"TE", [](Area&) { AreaTypeOrder[4] = 9; }},
        {"-E", [](Area& a) { a.set_texts("AAA", "", ""); }},
        {"YE", [](Area& a) { a.set_texts("ZZZ", "", ""); }},
        {"DE", [](Area& a) { a.set_texts(std::string(a.echo_id()), "Zz", ""); }},
        {"ZE", [](Area& a) { a.set_texts(std::string(a.echo_id()), "", "/A/B/c/d/e/f/g/h"); }},
        {"BE", [](Area& a) { a.cfg().board = 1; }},
        {"-OE", [](Area& a) { a.cfg().areano = 0; }},
        {"AE", [](Area& a) { a.cfg().aka.point = 1; }},
        {"GE", [](Area& a) { a.cfg().groupid = 'A'; }},
    };
    // Sorted by unread mail and name, names E1000 to E1074 (with unread mail)
    // come before E1075 to E1149.
    std::vector<std::string> names;
    std::vector<Row> rows;
    for (int i = 0; i < 150; ++i) names.push_back("E" + std::to_string(1000 + i * 7 % 150));
    for (int i = 0; i < 150; ++i)
        rows.push_back({names[i].c_str(), "d", 4, 0, 2, 3, i * 7 % 150 < 75 ? 1u : 3u, false, 0,
                        false, kFmtJam, "/a/b/c/d/e/f/g/h"});
    for (const Change& change : changes) {
        for (const std::size_t at : {0, 1, 63, 64, 65, 75, 127, 128, 149}) {
            load(rows);
            Areas.current_mark_set = 1;
            AreaSortSearchText.clear();
            ResetAreaTypeOrder();
            for (std::size_t i = 0; i < Areas.count(); ++i) {
                Areas.at(i)->cfg().areano = static_cast<std::uint32_t>(i + 1);
                Areas.at(i)->set_mark_set(1, i % 3 == 0);
            }
            Areas.Sort(change.spec);
            change.apply(*Areas.at(at));
            std::vector<Area*> want;
            for (std::size_t i = 0; i < Areas.count(); ++i) want.push_back(Areas.at(i));
            std::stable_sort(want.begin(), want.end(), [&](const Area* x, const Area* y) {
                return CompareAreasBy(x, y, change.spec, Areas.current_mark_set) < 0;
            });
            Areas.Sort(change.spec);
            std::size_t same = 0;
            while (same < want.size() && Areas.at(same) == want[same]) ++same;
            EXPECT_EQ(same, want.size()) << change.spec << " changed at " << at;
        }
    }
}

// After a scan the list is sorted again only when the scan changed a value
// the order ranks by; either way it comes out as a stable sort by
// CompareAreasBy puts it.
TEST_F(AreaSortTest, SnapshotAsksForASortOnlyWhenTheOrderReadsWhatChanged) {
    struct Change {
        const char* what;
        const char* reads;  // the letters whose order the change can upset
        void (*apply)(Area&);
    };
    const Change changes[] = {
        {"nothing", "", [](Area&) {}},
        {"new mail", "UY", [](Area& a) { a.msg_count = 9; }},
        {"mail read", "UY", [](Area& a) { a.driver().lastread_index = 0; }},
        {"personal mail", "P", [](Area& a) { a.pm_list.append(1); }},
        {"marked", "M", [](Area& a) { a.set_mark_set(1, !a.in_mark_set(1)); }},
        {"other mark set", "*", [](Area&) { Areas.current_mark_set = 2; }},
        {"search text", "*", [](Area&) { AreaSortSearchText = "7"; }},
        {"sorted by another order", "*", [](Area&) { Areas.Sort("-B"); }},
    };
    const char* const orders[] = {"E",  "-E", "D",   "Z",   "A",  "B",   "O",    "T",
                                  "X",  "GE", "FE",  "YE",  "UE", "-UE", "-YE",  "PE",
                                  "ME", "-M", "TPE", "OUE", "yE", "pe",  "FYTUE"};
    std::vector<std::string> names;
    std::vector<Row> rows;
    for (int i = 0; i < 150; ++i) names.push_back("E" + std::to_string(1000 + i * 7 % 150));
    for (int i = 0; i < 150; ++i)
        rows.push_back({names[i].c_str(), names[(i + 40) % 150].c_str(),
                        static_cast<std::uint32_t>(i % 2 ? 4 : 3), 0, 2, 3,
                        i * 7 % 150 < 75 ? 1u : 3u, false, 0, false, kFmtJam,
                        names[(i + 90) % 150].c_str(), static_cast<std::uint16_t>(i % 5)});
    for (const char* order : orders) {
        for (const Change& change : changes) {
            for (const std::size_t at : {0, 75, 149}) {
                load(rows);
                Areas.current_mark_set = 1;
                AreaSortSearchText.clear();
                for (std::size_t i = 0; i < Areas.count(); ++i) {
                    Areas.at(i)->cfg().areano = static_cast<std::uint32_t>(150 - i);
                    Areas.at(i)->set_mark_set(1, i % 3 == 0);
                }
                Areas.Sort(order);
                const AreaOrderSnapshot snapshot(Areas, order);
                change.apply(*Areas.at(at));
                const std::string upper = [&] {
                    std::string u = order;
                    for (char& c : u) c = static_cast<char>(std::toupper(c));
                    return u;
                }();
                const bool reads = std::string_view(change.reads) == "*" ||
                                   upper.find_first_of(change.reads) != std::string::npos;
                const bool needed = snapshot.SortNeeded(Areas);
                EXPECT_EQ(needed, reads) << order << ", " << change.what << " at " << at;
                std::vector<Area*> want;
                for (std::size_t i = 0; i < Areas.count(); ++i) want.push_back(Areas.at(i));
                std::stable_sort(want.begin(), want.end(), [&](const Area* x, const Area* y) {
                    return CompareAreasBy(x, y, order, Areas.current_mark_set) < 0;
                });
                if (needed) Areas.Sort(order);
                std::size_t same = 0;
                while (same < want.size() && Areas.at(same) == want[same]) ++same;
                EXPECT_EQ(same, want.size()) << order << ", " << change.what << " at " << at;
            }
        }
    }
}

// A snapshot of a list sorted by another order, or of one that gained an
// area, asks for the sort.
TEST_F(AreaSortTest, SnapshotOfAListNotInTheOrderAsksForASort) {
    load(kMixed);
    Areas.Sort("E");
    EXPECT_TRUE(AreaOrderSnapshot(Areas, "D").SortNeeded(Areas));
    const AreaOrderSnapshot snapshot(Areas, "E");
    EXPECT_FALSE(snapshot.SortNeeded(Areas));
    Areas.Append(AreaList::NewArea(kFmtJam, "aaa", "", ""));
    EXPECT_TRUE(snapshot.SortNeeded(Areas));
}

TEST_F(AreaSortTest, LookupsByEchoIdAndNumber) {
    load(kMixed);
    EXPECT_EQ(Areas.IndexByEchoId("ALPHA"), 2);
    EXPECT_EQ(Areas.AreaByEchoId("net"), Areas.at(1));
    EXPECT_EQ(Areas.IndexByEchoId("alph"), -1);
    EXPECT_EQ(Areas.AreaByEchoId("nothing"), nullptr);
    EXPECT_EQ(Areas.IndexById(4), 3);
    EXPECT_EQ(Areas.AreaById(5), Areas.at(4));
    EXPECT_EQ(Areas.IndexById(77), -1);
    EXPECT_EQ(Areas.AreaIdAt(0), 1u);
    EXPECT_EQ(Areas.SetCurrentById(3), 2);
    EXPECT_EQ(CurrentArea, Areas.at(2));
    EXPECT_EQ(CurrentAreaId, 3u);
    EXPECT_EQ(Areas.SetCurrentById(99), -1);
    EXPECT_EQ(CurrentArea, Areas.at(2));
    Areas.Clear();
    EXPECT_EQ(Areas.IndexById(1), -1);
}

TEST(AreaSortDeathTest, AreaAtOutsideTheListEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Areas.Clear();
            Areas.Append(AreaList::NewArea(kFmtJam));
            Areas.AreaAt(-1);
        },
        ::testing::ExitedWithCode(34), "");
}

}  // namespace
