// ME2's description file and Termail's configuration, both ending in the
// AREAS.BBS reader; Termail's names relative to its own directory.
#include "tests/support/import_areafile_env.h"

using namespace importtest;

namespace {

// Runs the ME2 and Termail imports on small text files and checks areas, descriptions, users and
// addresses. Both go on to an AREAS.BBS file, so their own entries are expected first in
// seen.areas and the echo areas after them. Termail is found through the TMAIL variable, which
// TearDown() removes even when an ASSERT ends the test early, since the environment outlives a
// single test.
class Me2Termail : public ImportTest {
  protected:
    void TearDown() override {
        ::unsetenv("TMAIL");
        ImportTest::TearDown();
    }
};

TEST_F(Me2Termail, Me2DescriptionsLocalAreasThenAreasBbs) {
    // LOCAL makes an area at once from its two quoted texts. LOCALS only starts with that word and
    // must count as an ordinary tag.
    write("AREADESC.ME2",
          "* comment\r\n"
          "FIDO.TEST 'Test echo' 'Net'\r\n"
          "LOCAL 'Sysop notes' 'C:\\MSG\\NOTES\\'\r\n"
          "LOCALS 'x' 'y'\r\n"
          "BROKEN no quotes\r\n");
    write("AREAS.BBS", "/m/test FIDO.TEST\r\n/m/locals LOCALS\r\n");
    ASSERT_EQ(run("ME2", "AREADESC.ME2 AREAS.BBS"), 1);
    ASSERT_EQ(seen.areas.size(), 3u);
    EXPECT_EQ(seen.areas[0].type, 16u);
    EXPECT_EQ(seen.areas[0].desc, "Sysop notes");
    EXPECT_EQ(seen.areas[0].path, "C:\\MSG\\NOTES\\");
    EXPECT_EQ(seen.areas[0].format, 32u);
    // The first text is padded to 33 columns and the second to 5: "Test echo" has 9 characters and
    // so gets 24 blanks.
    EXPECT_EQ(area("FIDO.TEST")->desc, "Test echo" + std::string(24, ' ') + "Net  ");
    EXPECT_EQ(area("LOCALS")->desc, "x" + std::string(32, ' ') + "y    ");

    // Without the description file the AREAS.BBS files are not read either.
    seen.areas.clear();
    ASSERT_EQ(run("ME2", "MISSING.ME2 AREAS.BBS"), 1);
    EXPECT_TRUE(seen.areas.empty());
}

TEST_F(Me2Termail, TermailConfiguration) {
    // NETMAIL stands twice and each line makes its own area, which with the two lines of AREAS.BBS
    // gives four.
    write("tm/tm.cfg",
          "% comment\r\n"
          "NAME John Sysop\r\nADDRESS 2:2/0\r\nORIGIN Terminate place\r\n"
          "NETMAIL msg/net\r\nNETMAIL /abs/net\r\n"
          "DESCCIKL descs.lst\r\n"  // the description-file word
          "DESC COOKING Recipes_and_food__\r\n"
          "AREAFILE areas.bbs\r\n");
    write("tm/areas.bbs", "echo/a ECHO.A\r\n/abs/b ECHO.B\r\n");
    ::setenv("TMAIL", path("tm").c_str(), 1);
    ASSERT_EQ(run("Termail", ""), 1);  // TMAIL.CFG is missing: TM.CFG is read
    EXPECT_EQ(seen.users, (std::vector<std::string>{"John Sysop"}));
    EXPECT_EQ(seen.addresses, (std::vector<std::string>{"2:2/0"}));
    // Underscores become blanks, and those at the end are removed.
    EXPECT_EQ(seen.descs, (std::vector<std::string>{"COOKING=Recipes and food"}));
    EXPECT_EQ(seen.desc_files, (std::vector<std::string>{path("tm") + "/descs.lst"}));
    ASSERT_EQ(seen.areas.size(), 4u);
    EXPECT_EQ(seen.areas[0].path, path("tm") + "/msg/net");
    EXPECT_EQ(seen.areas[0].origin, "Terminate place");
    EXPECT_EQ(seen.areas[0].desc, "Terminate Netmail");
    // Absolute paths are kept as they stand.
    EXPECT_EQ(seen.areas[1].path, "/abs/net");
    EXPECT_EQ(area("ECHO.A")->path, path("tm") + "/echo/a/");
    EXPECT_EQ(area("ECHO.B")->path, "/abs/b/");
    // Termail's directory must not stay behind as the importer's base path after the run.
    EXPECT_TRUE(imp.base_path.empty());
}

}  // namespace
