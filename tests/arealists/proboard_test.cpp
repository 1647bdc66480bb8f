// ProBoard's and RemoteAccess's message areas: kinds, formats, addresses
// (numbers past the address file included), groups, boards and origins.
#include "tests/support/import_areafile_env.h"

using namespace importtest;

namespace {

// Checks the ProBoard and RemoteAccess imports against records built field by field. pb_area()
// makes ProBoard areas, ra_config() and ra_new() the RemoteAccess configuration and its newer area
// records, and the last test writes the old layout directly. The version in CONFIG.RA decides how
// board numbers are formed, and without that file the old layout is read.
class ProBoardRa : public ImportTest {};

// The address number is signed here so that a test can pass -1, which lands in the 16-bit field as
// 65535.
std::string pb_area(int board, unsigned priv, unsigned kind, unsigned base, std::string_view path,
                    int aka, std::string_view tag) {
    return Rec(306)
        .u16(0, static_cast<unsigned>(board))
        .text(2, std::string(tag) + " desc")
        .u8(33, priv)
        .u8(34, kind)
        .u8(35, base)
        .text(36, path)
        .text(141, "PB origin")
        .u16(203, static_cast<unsigned>(aka))
        .text(249, tag);
}

TEST_F(ProBoardRa, ProBoardAreas) {
    write("CONFIG.PRO", Rec(2008).text(239, "/pb/hudson"));
    write("AKA.PRO",
          std::string(Rec(8).addr(0, 1, 1, 1, 0)) + std::string(Rec(8).addr(0, 2, 2, 2, 0)));
    // The areas go through the kinds 0 to 3 and the bases 0 to 3 once each, plus a 9 in both for
    // an unknown value. AKA.PRO holds two addresses, so 0 and 1 are valid, and 7 and -1 are not.
    write("msgareas.pb",
          pb_area(5, 0, 3, 0, "", 1, "HUD") + pb_area(0, 1, 1, 2, "/pb/net", 0, "NET") +
              pb_area(0, 0, 0, 3, "/pb/jam", 7, "JAM") + pb_area(0, 0, 2, 1, "/pb/sq", -1, "SQ") +
              pb_area(0, 0, 9, 9, "/pb/x", 0, "ODD"));
    ASSERT_EQ(run("ProBoard", dir.string()), 1);
    EXPECT_EQ(imp.hudson_path, "/pb/hudson/");
    ASSERT_EQ(seen.areas.size(), 5u);
    struct Want {
        const char* id;
        std::uint32_t format, board, type, attr0, attr1;
        const char* path;
    };
    const Want want[] = {
        {"HUD", 1, 5, 4, 1, kEchoBit, ""},         // kind 3 is private without byte 33
        {"NET", 16, 0, 1, 1, kNetBit, "/pb/net"},  // Opus whatever the default
        {"JAM", 4, 0, 16, 0, kLocalBit, "/pb/jam"},
        {"SQ", 8, 0, 4, 0, kEchoBit, "/pb/sq"},
        {"ODD", 0, 0, 0, 0, 0, ""},
    };
    for (const Want& w : want) {
        const AreaDef* a = area(w.id);
        ASSERT_NE(a, nullptr) << w.id;
        EXPECT_EQ(a->format, w.format) << w.id;
        EXPECT_EQ(a->board, w.board) << w.id;
        EXPECT_EQ(a->type, w.type) << w.id;
        EXPECT_EQ(a->attr.word[0], w.attr0) << w.id;
        EXPECT_EQ(a->attr.word[1], w.attr1) << w.id;
        EXPECT_EQ(a->path, w.path) << w.id;
    }
    EXPECT_TRUE(same_addr(area("HUD")->address, 2, 2, 2, 0));
    EXPECT_TRUE(same_addr(area("NET")->address, 1, 1, 1, 0));
    // Numbers past the end of AKA.PRO (or below 0) name no address.
    EXPECT_TRUE(same_addr(area("JAM")->address, 0, 0, 0, 0));
    EXPECT_TRUE(same_addr(area("SQ")->address, 0, 0, 0, 0));
    EXPECT_EQ(area("HUD")->origin, "PB origin");
}

std::string ra_config(unsigned version) {
    return Rec(6331)
        .u16(0, version)
        .pascal(995, "/ra/hudson")
        .addr(1178, 1, 1, 1, 0)
        .addr(1186, 2, 2, 2, 0);
}

// The high bit of byte 47 marks a JAM area. The path at 145 is written for every record, so a test
// can see that it counts only with that bit. Byte 143 picks the second address.
std::string ra_new(unsigned board, std::string_view name, unsigned kind, unsigned msg, bool jam,
                   unsigned group) {
    return Rec(224)
        .u16(0, board)
        .pascal(4, name)
        .u8(45, kind)
        .u8(46, msg)
        .u8(47, jam ? 0x80 : 0)
        .pascal(82, "At @ home")
        .u8(143, 1)
        .pascal(145, "/ra/jam/x")
        .u16(206, group);
}

TEST_F(ProBoardRa, RemoteAccessNewLayout) {
    write("config.ra", ra_config(0x202));
    // The second record has no name. It gives no area but still counts, so Third is the fourth
    // record and gets board 4.
    write("messages.ra", ra_new(50, "First", 0, 1, false, 3) + ra_new(0, "", 0, 0, false, 0) +
                             ra_new(0, "Jammed", 1, 3, true, 0) +
                             ra_new(0, "Third", 2, 2, false, 0));
    write("AREAS.BBS", "3 ECHO.THIRD\r\n");
    // A value of 0 means not yet set, and the import is expected to fill in 2. The later run
    // starts with 1, which has to stay.
    imp.ra2_user_file = 0;
    ASSERT_EQ(run("RemoteAccess", path("AREAS.BBS")), 1);
    EXPECT_EQ(imp.ra2_user_file, 2);
    EXPECT_EQ(imp.hudson_path, "/ra/hudson/");
    ASSERT_EQ(imp.echoes.count(), 1u);
    // The line of AREAS.BBS is kept with the board number in place of a path.
    EXPECT_EQ(imp.echoes.get(0)->path, "3");
    ASSERT_EQ(seen.areas.size(), 3u);
    const AreaDef& first = seen.areas[0];
    EXPECT_EQ(first.board, 1u);  // before 2.10 the record's count
    // Groups are numbered from 1 and stored as letters, so 3 becomes C.
    EXPECT_EQ(first.group, static_cast<std::uint32_t>('C'));
    EXPECT_EQ(first.attr.word[0], 1u);
    EXPECT_EQ(first.type, 16u);
    // The @ sign in the origin is replaced and does not appear in the area.
    EXPECT_EQ(first.origin, "At 0 home");
    EXPECT_TRUE(same_addr(first.address, 2, 2, 2, 0));
    const AreaDef& jam = seen.areas[1];
    EXPECT_EQ(jam.format, 4u);
    EXPECT_EQ(jam.path, "/ra/jam/x");
    EXPECT_EQ(jam.attr.word[1], kNetBit | 0x200);
    EXPECT_EQ(seen.areas[2].board, 4u);
    EXPECT_EQ(seen.areas[2].type, 4u);

    // From 2.10 the board number is the record's own; a format already set stays.
    seen.areas.clear();
    write("config.ra", ra_config(0x210));
    imp.ra2_user_file = 1;
    ASSERT_EQ(run("RemoteAccess", ""), 1);
    EXPECT_EQ(imp.ra2_user_file, 1);
    EXPECT_EQ(seen.areas[0].board, 50u);
}

TEST_F(ProBoardRa, RemoteAccessOldLayoutStopsAtTheFileEnd) {
    std::string file;
    // The number of areas follows from the file length alone, 150 records of 128 bytes. Each
    // record's place, counted from 1, is its board number, so the last one must be 150.
    for (int k = 0; k < 150; ++k)
        file += Rec(128).pascal(0, "B" + std::to_string(k + 1)).u8(41, 1).u8(127, 1);
    write("messages.ra", file);
    ASSERT_EQ(run("RemoteAccess", ""), 1);  // no CONFIG.RA: the old layout
    ASSERT_EQ(seen.areas.size(), 150u);
    EXPECT_EQ(seen.areas.back().board, 150u);
    EXPECT_EQ(seen.areas.back().format, 1u);
    EXPECT_EQ(seen.areas.back().type, 1u);
}

}  // namespace
