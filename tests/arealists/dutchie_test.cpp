// The Dutchie area list: one FTS-1 echomail area per line.
#include "tests/support/import_env.h"

namespace {

using testsupport::import_seen;
using testsupport::ImportTest;

class Dutchie : public ImportTest {};

TEST_F(Dutchie, LinesBecomeEchoAreasAndOthersAreSkipped) {
    // An area line needs a path, a description and a tag; with two tags the later one counts. The
    // byte 0x1A ends the file, so D.EOF is never seen. It stands in a literal of its own because
    // the C after it is a hex digit and would be taken into the escape.
    write("dutchie.are",  // found whatever the case of its name
          "  C:\\FD\\MAIL\\DUTCH Dutch_Chat DUTCH.CHAT  \r\n"
          "C:\\X\\Y Y_Area AREA.OLD AREA.NEW\r\n"
          "; comment\r\n"
          "-C:\\A A A\r\n"
          "passthru C:\\B B B\r\n"
          "C:\\C TwoWords\r\n"
          "\r\n"
          "\x1A"
          "C:\\D D_after_eof D.EOF\r\n");
    // The "* Reading" line checked at the end is expected with quiet off.
    imp.quiet = false;
    const std::string out = run("dutchie", d() + " -NOCHK");
    EXPECT_EQ(ids(), (std::vector<std::string>{"DUTCH.CHAT", "AREA.NEW"}));
    const AreaDef* a = area("DUTCH.CHAT");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->desc, "Dutch Chat");
    EXPECT_EQ(a->path, "C:\\FD\\MAIL\\DUTCH");
    EXPECT_EQ(a->format, 32u);
    EXPECT_EQ(a->type, 4u);
    EXPECT_EQ(a->attr.word[0], imp.attr_echo.word[0]);
    EXPECT_EQ(area("AREA.NEW")->desc, "Y Area");
    ASSERT_EQ(import_seen.registered.size(), 1u);
    EXPECT_EQ(import_seen.registered[0], d() + "DUTCHIE.ARE");
    EXPECT_NE(out.find("* Reading " + d() + "DUTCHIE.ARE"), std::string::npos) << out;
}

TEST_F(Dutchie, DirectoryFromTheEnvironmentThenTheAreaPath) {
    write("DUTCHIE.ARE", "C:\\E E_area E.TAG\n");
    // The variable is removed first, so that only area_path can lead to the file. The second run
    // turns this round: area_path points nowhere, and "-X" is an option, not a directory.
    imp.area_path = d();
    ::unsetenv("DUTCHIE");
    run("Dutchie", "");
    EXPECT_EQ(ids(), std::vector<std::string>{"E.TAG"});

    import_seen.areas.clear();
    imp.area_path = "/nonexistent/";
    ::setenv("DUTCHIE", dir.c_str(), 1);
    run("Dutchie", "-X");
    ::unsetenv("DUTCHIE");
    EXPECT_EQ(ids(), std::vector<std::string>{"E.TAG"});
}

}  // namespace
