// QuickBBS (both layouts) and SuperBBS boards: formats, addresses by number,
// default origins from AREAS.BBS files, and SuperBBS versions.
#include "tests/support/import_areafile_env.h"

using namespace importtest;

namespace {

class QuickSuper : public ImportTest {};

TEST_F(QuickSuper, QuickBbsNewLayoutTurnsVirebasePast200Boards) {
    write("quickcfg.dat",
          Rec(2084).pascal(822, "/q/hudson").u16(1333 + 4, 2).u16(1355 + 4, 20).u16(1377 + 4, 200));
    auto board = [](std::string_view name, unsigned kind, unsigned aka, std::string_view origin) {
        Rec r(148);
        if (!name.empty()) r.pascal(0, name);
        return std::string(r.u8(41, kind).u8(45, aka).pascal(46, origin));
    };
    std::string file = board("One", 1, 2, "") + board("Two", 0, 0, "Own origin");
    write("MSGCFG.DAT", file);
    write("AREAS.BBS", "System origin ! Sysop\r\n1 ECHO.ONE\r\n");
    ASSERT_EQ(run("QuickBBS", path("AREAS.BBS")), 1);
    EXPECT_EQ(imp.hudson_path, "/q/hudson/");
    ASSERT_EQ(seen.areas.size(), 2u);
    EXPECT_EQ(seen.areas[0].format, 1u);
    EXPECT_EQ(seen.areas[0].type, 1u);
    EXPECT_TRUE(same_addr(seen.areas[0].address, 2, 20, 200, 0));
    EXPECT_EQ(seen.areas[0].origin, "System origin ");
    EXPECT_EQ(seen.areas[1].origin, "Own origin");
    EXPECT_EQ(seen.areas[1].board, 2u);

    for (int k = 2; k < 201; ++k) file += board("B", 2, 0, "");
    write("MSGCFG.DAT", file);
    seen.areas.clear();
    ASSERT_EQ(run("QuickBBS", ""), 1);
    ASSERT_EQ(seen.areas.size(), 201u);
    for (const AreaDef& a : seen.areas) EXPECT_EQ(a.format, 2u);
}

TEST_F(QuickSuper, QuickBbsOldLayoutAddresses) {
    Rec c(9711);
    c.u16(598, 1).u16(600, 10).u16(602, 100).u16(1078, 5);                   // main address
    c.u16(1066 + 4, 3).u16(602 + 4, 30).u16(612 + 4, 300).u16(1078 + 4, 7);  // number 2
    c.pascal(1911, "Main").u8(1911 + 17, 0).u8(1911 + 18, 1);
    c.pascal(1911 + 39, "Second").u8(1911 + 39 + 17, 2).u8(1911 + 39 + 18, 3).u8(1091, 2);
    write("config.bbs", c);
    ASSERT_EQ(run("QuickBBS", ""), 1);
    ASSERT_EQ(seen.areas.size(), 2u);
    EXPECT_TRUE(same_addr(seen.areas[0].address, 1, 10, 100, 5));
    EXPECT_EQ(seen.areas[0].attr.word[0], 1u);
    EXPECT_EQ(seen.areas[0].type, 16u);
    EXPECT_TRUE(same_addr(seen.areas[1].address, 3, 30, 300, 7));
    EXPECT_EQ(seen.areas[1].attr.word[1], kEchoBit | 0x200);
    EXPECT_EQ(seen.areas[1].board, 2u);
}

TEST_F(QuickSuper, SuperBbsVersions) {
    Rec cfg(9711);
    cfg.pascal(705, "Super origin").u8(1090, 1);
    write("config.bbs", cfg);
    auto sconfig = [](unsigned version) {
        return std::string(Rec(5788)
                               .pascal(67, "/s/hudson")
                               .u16(1928, version)
                               .u16(2958 + 2, 1)
                               .u16(2988 + 2, 11)
                               .u16(3018 + 2, 111)
                               .u16(2958 + 4, 2)
                               .u16(2988 + 4, 22)
                               .u16(3018 + 4, 222));
    };
    write("boards.bbs", std::string(Rec(70).pascal(0, "Board").u8(44, 1).u8(65, 4).u8(69, 2)));

    struct Case {
        unsigned version;
        std::size_t areas;
        unsigned zone;
    };
    const Case cases[] = {{272, 1, 1}, {273, 1, 2}, {(1 << 8) | 15, 0, 0}};
    for (const Case& c : cases) {
        seen.areas.clear();
        write("sconfig.bbs", sconfig(c.version));
        testing::internal::CaptureStdout();
        ASSERT_EQ(run("SuperBBS", ""), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(seen.areas.size(), c.areas) << c.version;
        if (c.areas == 0) {
            EXPECT_NE(out.find("* Error: Unsupported version of SuperBBS: 1.15"),
                      std::string::npos);
            continue;
        }
        const AreaDef& a = seen.areas[0];
        EXPECT_EQ(a.address.zone, c.zone) << c.version;
        EXPECT_EQ(a.type, 1u);
        EXPECT_EQ(a.group, 0x8004u);
        EXPECT_EQ(a.origin, "Super origin");
    }
    EXPECT_EQ(imp.hudson_path, "/s/hudson/");
}

}  // namespace
