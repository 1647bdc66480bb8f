/*
 * Checks how an echo list looks up areas by path, what the area importer answers for a program it
 * cannot read, and how an origin line is shortened before it reaches the application. The list
 * test fills one list, runs a table of lookups against it and then empties it. The origin test
 * puts its own function into a global hook and takes it out again at the end.
 */
#include "vcfg/vedacfg.h"

#include <gtest/gtest.h>

#include "app/vcarea.h"
#include "vall/vcrc.h"
#include "vall/vhooks.h"

namespace {

TEST(EchoList, FindsByPathAndKeepsAGivenDescription) {
    echo_list list;
    std::string id, desc;
    EXPECT_FALSE(list.find_by_path(id, "/m/a", desc));  // empty list
    list.add("FIRST", "First area", "/m/a");
    list.add("SECOND", "Same path later", "/M/A/");
    list.add("OTHER", "Other", "C:\\MAIL\\OTHER");

    struct Case {
        const char* path;
        const char* desc_in;
        bool found;
        const char* id;
        const char* desc;
    };
    // Case, slash direction and a trailing slash do not matter in a path, so "/m/a" and "/M/A/"
    // are one area and the entry added first wins. A description of blanks counts as none given.
    const Case cases[] = {
        {"/m/a", "", true, "FIRST", "First area"},
        {"/M/A/", "  ", true, "FIRST", "First area"},
        {"/m/a", "Mine", true, "FIRST", "Mine"},
        {"c:/mail/other/", "", true, "OTHER", "Other"},
        {"/m/b", "", false, "", ""},
    };
    for (const Case& c : cases) {
        // The description is both input and output, and the id is written on a hit, so both are
        // set afresh for each row.
        id.clear();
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

TEST(AreaImporter, KnowsNoProgramYet) {
    area_importer imp;
    EXPECT_EQ(imp.read_areafile(keyword_hash("SQUISH"), "/fido/squish.cfg"), 0);
}

TEST(AreaImporter, OriginIsCutAndHandedToTheApplication) {
    // Static, because the lambda captures nothing and can reach only variables of static storage.
    static std::string seen;
    vhooks::area_origin_index = [](AreaDef& def, std::string_view text) -> std::uint32_t {
        seen = std::string(text);
        return def.origin_index = 4;
    };
    AreaDef def;
    const std::string long_text(100, 'o');
    // The 100 characters are cut to the field width, and both the returned text and the text the
    // hook receives have that length.
    EXPECT_EQ(set_area_origin(def, long_text).size(), AreaDef::kOriginWidth);
    EXPECT_EQ(seen.size(), AreaDef::kOriginWidth);
    EXPECT_EQ(def.origin_index, 4u);
    // The hook is global and would otherwise stay in force for later tests in this program.
    vhooks::area_origin_index = nullptr;
}

}  // namespace
