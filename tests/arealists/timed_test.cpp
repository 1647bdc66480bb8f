// timEd configurations: area lines and their options, includes (and a file
// that includes itself), the paths it fills, and the hand-over of a tosser's
// configuration to that tosser's reader.
#include "tests/support/import_areafile_env.h"

using namespace importtest;

namespace {

class TimEd : public ImportTest {};

TEST_F(TimEd, AreaLinesAndTheirOptions) {
    write("timed.cfg",
          "; areas\r\n"
          "ORIGIN First origin\r\n"
          "ECHOAREA \"Local board\" LOCAL 12 -H\r\n"
          "ECHOAREA \"Squish one\" SQ 12 -$\r\n"
          "NETAREA Jammed JAMMED /var/jam/jammed -Jam\r\n"
          "LOCALAREA Plain PLAIN /var/msg/plain -p1:2/3.4\r\n"
          "ORIGIN Second origin\r\n"
          "echoarea Addressed ADDR /var/msg/addr -P.7 -x\r\n");
    imp.main_address = ftn_addr(2, 5020, 1, 0);
    ASSERT_EQ(run("timEd", dir.string()), 1);
    ASSERT_EQ(seen.areas.size(), 5u);

    const AreaDef* h = area("LOCAL");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->format, 1u);
    EXPECT_EQ(h->board, 12u);
    EXPECT_EQ(h->desc, "Local board");
    EXPECT_EQ(h->type, 4u);
    EXPECT_EQ(h->attr.word[1], kEchoBit);
    EXPECT_EQ(h->origin, "First origin");

    const AreaDef* s = area("SQ");
    EXPECT_EQ(s->format, 8u);
    EXPECT_EQ(s->path, "12");

    const AreaDef* j = area("JAMMED");
    EXPECT_EQ(j->format, 4u);
    EXPECT_EQ(j->type, 1u);
    EXPECT_EQ(j->attr.word[1], kNetBit);

    const AreaDef* p = area("PLAIN");
    EXPECT_EQ(p->format, 32u);
    EXPECT_EQ(p->type, 16u);
    EXPECT_TRUE(same_addr(p->address, 1, 2, 3, 4));

    // The address after -p starts from the primary address.
    const AreaDef* a = area("ADDR");
    EXPECT_TRUE(same_addr(a->address, 2, 5020, 1, 7));
    EXPECT_EQ(a->origin, "Second origin");
}

TEST_F(TimEd, SettingsAndIncludes) {
    write("sub/more.cfg", "NAME Jane Doe\r\nADDRESS 2:2/2\r\nECHOAREA Inner INNER /m/inner\r\n");
    write("loop.cfg", "ECHOAREA Loop LOOP /m/loop\r\nINCLUDE loop.cfg\r\n");
    write("my.cfg",
          "HUDSONPATH /new/hudson\r\nLASTREAD lastread.tim\r\nJAMLOG /jam/base\r\n"
          "SQUISHOFFSET 7\r\nINCLUDE sub/more.cfg\r\nINCLUDE loop.cfg\r\nINCLUDE missing.cfg\r\n"
          "ECHOAREA After AFTER /m/after\r\n");
    imp.hudson_path = "/old/hudson/";
    imp.msg_lastread_name = "lastread";
    ASSERT_EQ(run("timEd", "-CMY.CFG " + dir.string()), 1);
    EXPECT_EQ(imp.hudson_path, "/old/hudson/");
    EXPECT_EQ(imp.msg_lastread_name, "lastread.tim");
    EXPECT_EQ(imp.jam_path, "/jam/base/");
    EXPECT_EQ(imp.squish_user_number, 7);
    EXPECT_EQ(seen.users, (std::vector<std::string>{"Jane Doe"}));
    EXPECT_EQ(seen.addresses, (std::vector<std::string>{"2:2/2"}));
    // The file that includes itself is read once, reported, and the rest goes on.
    ASSERT_EQ(seen.areas.size(), 3u);
    EXPECT_EQ(seen.areas[0].echo_id, "INNER");
    EXPECT_EQ(seen.areas[1].echo_id, "LOOP");
    EXPECT_EQ(seen.areas[2].echo_id, "AFTER");
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_NE(seen.errors[0].find("loop.cfg"), std::string::npos);
}

TEST_F(TimEd, TosserConfigurationGoesToItsReader) {
    write("xm/XMAIL.CFG", "NETMAIL /var/xm/net/\r\n");
    write("timed.cfg", "XMAILCFG " + path("xm/XMAIL.CFG") + "\r\n");
    ::setenv("TIMED", dir.string().c_str(), 1);
    ASSERT_EQ(run("timEd", ""), 1);
    ::unsetenv("TIMED");
    ASSERT_EQ(seen.areas.size(), 1u);
    EXPECT_EQ(seen.areas[0].path, "/var/xm/net/");
    EXPECT_EQ(seen.areas[0].desc, "xMail Netmail");
    EXPECT_TRUE(seen.errors.empty());
}

TEST(StripLastPathPart, EndsAtTheLastSeparator) {
    EXPECT_EQ(strip_last_path_part("D:\\FE\\FASTECHO.CFG"), "D:\\FE");
    EXPECT_EQ(strip_last_path_part("/etc/fido/x/gecho.cfg"), "/etc/fido/x");
    EXPECT_EQ(strip_last_path_part("D:\\A/B"), "D:");
    EXPECT_EQ(strip_last_path_part("FMAIL.CFG"), "FMAIL.CFG");
}

}  // namespace
