/*
 * Tests the echo list and the area importer directly, with entries made in memory. The echo list
 * tests add entries and descriptions and then look them up by path, tag or position, also after
 * sorting and freeing. The importer tests check how a program word leads to its reader through a
 * hash, how relative paths get the base path, and how origins are cut. Where the application would
 * be called, a test puts its own function into vhooks; these hooks are shared by the whole
 * program, so each such test sets its hook back to null at the end.
 */
#include "arealists/importer.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "app/areas/area_defs.h"
#include "lib/crc.h"
#include "lib/hooks.h"

namespace {

TEST(EchoList, FindsByPathAndKeepsAGivenDescription) {
    echo_list list;
    std::string id, desc;
    EXPECT_FALSE(list.find_by_path(id, "/m/a", desc));  // empty list
    list.add("FIRST", "First area", "/m/a");
    // The same directory as FIRST, apart from case and the slash at the end. Lookups treat the two
    // as equal, and the entry added first must win.
    list.add("SECOND", "Same path later", "/M/A/");
    list.add("OTHER", "Other", "C:\\MAIL\\OTHER");
    list.add("SQUISH", "Squish base", "$/m/sq");

    struct Case {
        const char* path;
        const char* desc_in;
        bool found;
        const char* id;
        const char* desc;
    };
    const Case cases[] = {
        {"/m/a", "", true, "FIRST", "First area"},
        {"/M/A/", "  ", true, "FIRST", "First area"},
        {"/m/a", "Mine", true, "FIRST", "Mine"},
        {"c:/mail/other/", "", true, "OTHER", "Other"},
        {"/m/b", "", false, "", ""},
        {"$/M/SQ", "", true, "SQUISH", "Squish base"},
        {"/m/sq", "", false, "", ""},  // a Squish entry wants its prefix
    };
    for (const Case& c : cases) {
        id.clear();
        // `desc` works in both directions: a text passed in is kept, while an empty or blank one
        // is replaced by the description of the entry.
        desc = c.desc_in;
        EXPECT_EQ(list.find_by_path(id, c.path, desc), c.found) << c.path;
        if (!c.found) continue;
        EXPECT_EQ(id, c.id) << c.path;
        EXPECT_EQ(desc, c.desc) << c.path;
    }
    list.free_all();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_FALSE(list.find_by_path(id, "/m/a", desc));
}

TEST(EchoList, StoresPathsAsBoardsDirectoriesAndBases) {
    vhooks::rewrite_path_prefix = [](std::string& path, int direction) {
        // Matches at the start only and replaces the eight characters of the prefix, so
        // C:/MSGS/NET becomes /srv/msgs/NET. The match relies on the list calling the hook after
        // backslashes are turned and a leading $ is taken off.
        if (direction == 0 && path.rfind("C:/MSGS/", 0) == 0) path = "/srv/msgs/" + path.substr(8);
    };
    struct Case {
        const char* in;
        const char* stored;
    };
    // A plain directory gets one slash at the end; a base marked with $ or ! names files and gets
    // none. A pure number from 1 up is a board and loses its leading zeros.
    const Case cases[] = {
        {"D:/FIDO/ECHO", "D:/FIDO/ECHO/"},
        {"D:\\FIDO\\ECHO\\", "D:/FIDO/ECHO/"},
        {"$D:\\SQUISH\\ECHO\\", "$D:/SQUISH/ECHO"},
        {"!D:\\JAM\\ECHO", "!D:/JAM/ECHO"},
        {"42", "42"},
        {"012", "12"},
        {"0", "0/"},                // 0 is no board
        {"2023mail", "2023mail/"},  // digits that begin a name are no board
        {"C:\\MSGS\\NET", "/srv/msgs/NET/"},
        {"$C:\\MSGS\\SQ", "$/srv/msgs/SQ"},  // the prefix stays in front
    };
    echo_list list;
    for (const Case& c : cases) list.add("TAG", "", c.in);
    // Stops here if an entry was refused, since the loop below reads through get(i) and would
    // otherwise use a null pointer.
    ASSERT_EQ(list.count(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(list.get(i)->path, cases[i].stored) << cases[i].in;
    EXPECT_EQ(list.get(std::size(cases)), nullptr);
    vhooks::rewrite_path_prefix = nullptr;
}

TEST(EchoList, DescriptionsAreCutOrLookedUpByTag) {
    echo_list list;
    list.add_desc("ECHO.A", "Alpha");
    // The first description listed for a tag stays, so this second one must have no effect.
    list.add_desc("ECHO.A", "Second alpha");
    const std::string letters(50, 'x');
    // Blanks are trimmed before the text is cut to 44 characters. Cut first, the three leading
    // blanks would leave only 41 letters.
    list.add("LONG", "   " + letters + "  ", "/m/l");
    list.add("echo.a", std::nullopt, "/m/a");  // none given: the listed one
    list.add("echo.b", std::nullopt, "/m/b");  // none given, none listed
    list.add("ECHO.A", "Given", "/m/c");       // a given one wins
    EXPECT_EQ(list.get(0)->desc, std::string(44, 'x'));
    EXPECT_EQ(list.get(1)->desc, "Alpha");
    EXPECT_EQ(list.get(2)->desc, "");
    EXPECT_EQ(list.get(3)->desc, "Given");
    EXPECT_EQ(list.get(0)->tag, "LONG");

    list.free_all();
    list.free_all();  // twice changes nothing
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.desc_count(), 0u);
    std::string d;
    EXPECT_FALSE(list.find_desc("ECHO.A", d));
}

TEST(EchoList, SortByPathKeepsLookupsRight) {
    echo_list list;
    list.add("C", std::nullopt, "/m/c");
    list.add("A", std::nullopt, "/M/A");
    list.add("B", std::nullopt, "/m/b");
    // C moves from position 0 to 2. The lookup below then shows that find_by_path() follows the
    // new order and holds on to no old position.
    list.sort_by_path();
    EXPECT_EQ(list.get(0)->tag, "A");
    EXPECT_EQ(list.get(2)->tag, "C");
    std::string tag, desc;
    ASSERT_TRUE(list.find_by_path(tag, "/m/c/", desc));
    EXPECT_EQ(tag, "C");
    EXPECT_LT(echo_list::compare_path(*list.get(0), *list.get(1)), 0);
    // Case does not count in the comparison, so two paths that differ only in case are equal in
    // the sort as well.
    EXPECT_EQ(echo_list::compare_path(echo_entry{"X", "/A/", ""}, echo_entry{"Y", "/a/", ""}), 0);
}

TEST(AreaImporter, ProgramWordsPickTheirReader) {
    // Static, so that the lambda below can reach it without a capture; it keeps its contents
    // between runs of the test and is therefore cleared first.
    static std::vector<std::string> errors;
    errors.clear();
    vhooks::cfg_error = [](std::string_view text) { errors.emplace_back(text); };
    area_importer imp;
    // The words carry the hashes other programs' users have in their
    // configurations; each hash selects one entry, whatever the case of the word.
    const std::pair<const char*, std::uint16_t> documented[] = {
        {"AreasBBS", 63356},     {"AREAS.BBS", 48364}, {"D'Bridge", 18650},  {"DBRIDGE", 54117},
        {"Dutchie", 2824},       {"Ezycom", 51227},    {"FrontDoor", 35381}, {"Fastecho", 62192},
        {"FidoPCB", 33838},      {"FMail", 50484},     {"GEcho", 23276},     {"IMAIL", 59653},
        {"InterMail", 2281},     {"LoraBBS", 1207},    {"Maximus", 42043},   {"ME2", 56411},
        {"Opus", 4692},          {"PCBoard", 34028},   {"Portal", 30535},    {"ProBoard", 65481},
        {"QFront", 13088},       {"QuickBBS", 8612},   {"RA-ECHO", 20447},   {"RAECHO", 28703},
        {"RemoteAccess", 60624}, {"Squish", 64758},    {"SuperBBS", 18815},  {"Termail", 5242},
        {"TMAIL", 59447},        {"timEd", 59767},     {"TosScan", 17373},   {"WaterGate", 15067},
        {"WMail", 45415},        {"XMail", 40278},     {"AdeptXBBS", 25077},
    };
    // insert() reports false for a value already present, so two words with the same hash fail
    // here, where one would hide the other.
    std::set<std::uint16_t> hashes;
    for (const auto& w : area_importer::program_words())
        EXPECT_TRUE(hashes.insert(w.hash).second) << w.word;
    for (const auto& [word, hash] : documented) {
        std::string lower(word);
        // The cast is needed because tolower() is undefined for negative values, which a plain
        // char can have.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(keyword_hash(lower), hash) << word;
        EXPECT_TRUE(hashes.count(hash)) << word;
    }
    // Together with the checks above, the size shows that no word was added or lost beyond the
    // documented ones and two more.
    EXPECT_EQ(hashes.size(), std::size(documented) + 2);  // and the two further words
    // 1 means that a reader was found for the hash. An empty line is enough for that and raises no
    // error.
    EXPECT_EQ(imp.read_areafile(keyword_hash("areasbbs"), ""), 1);
    EXPECT_EQ(imp.read_areafile(keyword_hash("Areas.Bbs"), ""), 1);
    EXPECT_EQ(imp.read_areafile(keyword_hash("AREAS.BBS"), ""), 1);
    EXPECT_TRUE(errors.empty());
    // An unknown word gives 0 and no call of cfg_error.
    EXPECT_EQ(imp.read_areafile(keyword_hash("ECHOLIST"), "x"), 0);
    EXPECT_EQ(imp.read_areafile(keyword_hash("NOSUCHPROGRAM"), "x"), 0);
    EXPECT_TRUE(errors.empty());

    // No program word is left without its reader.
    for (const auto& w : area_importer::program_words()) EXPECT_NE(w.reader, nullptr) << w.word;
    vhooks::cfg_error = nullptr;
}

TEST(AreaImporter, PrefixPathOnlyForRelativePaths) {
    area_importer imp;
    struct Case {
        const char* base;
        const char* in;
        const char* out;
    };
    // A drive letter counts as absolute just like a leading slash. An empty path stays empty; with
    // the prefix it would turn into the base directory itself.
    const Case cases[] = {
        {"", "echo/a", "echo/a"},
        {"/tm/", "echo/a", "/tm/echo/a"},
        {"/tm/", "/abs/a", "/abs/a"},
        {"/tm/", "C:\\MAIL", "C:\\MAIL"},
        {"/tm/", "", ""},
    };
    for (const Case& c : cases) {
        imp.base_path = c.base;
        std::string p = c.in;
        imp.prefix_path(p);
        EXPECT_EQ(p, c.out) << c.base << " " << c.in;
    }
}

TEST(AreaImporter, OriginIsCutAndHandedToTheApplication) {
    static std::string seen;
    // Stands in for the application: it notes the text it was given, and puts 4 into the
    // definition as well as returning it.
    vhooks::area_origin_index = [](AreaDef& def, std::string_view text) -> std::uint32_t {
        seen = std::string(text);
        return def.origin_index = 4;
    };
    AreaDef def;
    const std::string long_text(100, 'o');
    // The text is cut before the hook sees it, so the returned text and the one handed on both
    // have the full width and no more.
    EXPECT_EQ(set_area_origin(def, long_text).size(), AreaDef::kOriginWidth);
    EXPECT_EQ(seen.size(), AreaDef::kOriginWidth);
    EXPECT_EQ(def.origin_index, 4u);
    vhooks::area_origin_index = nullptr;
}

}  // namespace
