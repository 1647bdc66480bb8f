// QFront's echoes in a PCBoard base, and Portal's configuration (found
// through POPCMDLINE) and area file.
#include <cstdlib>

#include "tests/support/import_areafile_env.h"

using namespace importtest;

namespace {

class QFrontPortal : public ImportTest {
  protected:
    void TearDown() override {
        ::unsetenv("POPCMDLINE");
        ImportTest::TearDown();
    }
};

TEST_F(QFrontPortal, QFrontEchoesTakeBoardAndOriginNumber) {
    Rec origins(35 * 61);
    origins.pascal(0, "Zero").pascal(61, "One").pascal(122, "Two");
    write("qorigin.dat", origins);
    write("qechos.dat", std::string(Rec(147).u16(1, 7).pascal(5, "FIDO.SEVEN").u8(97, 2)) +
                            std::string(Rec(147).u16(1, 8).pascal(5, "SKIPPED").u8(96, 1)) +
                            std::string(Rec(147).u16(1, 9).pascal(5, "FAR").u8(97, 200)));
    ASSERT_EQ(run("QFront", dir.string()), 1);
    ASSERT_EQ(seen.areas.size(), 2u);
    const AreaDef* a = area("FIDO.SEVEN");
    EXPECT_EQ(a->format, 128u);
    EXPECT_EQ(a->board, 7u);
    EXPECT_EQ(a->type, 4u);
    EXPECT_EQ(a->origin, "Two");
    // An origin number past the 35 lines gives none.
    EXPECT_EQ(area("FAR")->origin, "");
}

std::string portal_cfg(unsigned net_board, std::string_view net_dir) {
    Rec c(10240);
    c.u8(645, 1).addr(646, 1, 1, 0, 0).addr(654, 2, 2, 2, 0).addr(670, 3, 3, 3, 0);
    c.text(6265, net_dir).text(6426, "/p/bad").u8(6836, net_board);
    return c;
}

TEST_F(QFrontPortal, PortalTaskFileSpecialAreasAndAddresses) {
    write("sub/portal03.cfg", portal_cfg(0, "/p/net"));
    write("sub/portal.are",
          std::string(Rec(1024).u8(0, 1).pascal(80, "ECHO.A").pascal(467, "Echo A").u8(510, 3)) +
              std::string(Rec(1024).pascal(80, "EMPTY")) +
              std::string(Rec(1024).u8(0, 1).pascal(80, "ECHO.M").pascal(179, "Orig")));
    ::setenv("POPCMDLINE", ("-T3 -H" + path("sub")).c_str(), 1);
    ASSERT_EQ(run("Portal", ""), 1);
    ASSERT_EQ(seen.areas.size(), 4u);
    const AreaDef* net = area("NETMAIL");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->path, "/p/net");
    EXPECT_TRUE(same_addr(net->address, 2, 2, 2, 0));
    EXPECT_EQ(area("ECHO_BAD")->type, 4u);
    EXPECT_EQ(area("ECHO_DUPES"), nullptr);
    EXPECT_TRUE(same_addr(area("ECHO.A")->address, 3, 3, 3, 0));
    EXPECT_EQ(area("ECHO.A")->desc, "Echo A");
    EXPECT_TRUE(same_addr(area("ECHO.M")->address, 2, 2, 2, 0));
    EXPECT_EQ(area("ECHO.M")->origin, "Orig");
    EXPECT_EQ(area("EMPTY"), nullptr);
}

TEST_F(QFrontPortal, PortalNetmailBoardOrNone) {
    write("portal.cfg", portal_cfg(17, "/p/net"));
    ASSERT_EQ(run("Portal", ""), 1);  // the area path without POPCMDLINE
    ASSERT_NE(area("NETMAIL"), nullptr);
    EXPECT_EQ(area("NETMAIL")->format, 1u);
    EXPECT_EQ(area("NETMAIL")->board, 17u);

    seen.areas.clear();
    write("portal.cfg", portal_cfg(0, ""));
    ASSERT_EQ(run("Portal", dir.string()), 1);
    EXPECT_EQ(area("NETMAIL"), nullptr);
}

}  // namespace
