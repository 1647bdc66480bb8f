// Squish configurations: area lines and their options, the AREAFILE group,
// origins and includes (a file that includes itself is read once), and where
// the configuration file is found.
#include "arealists/squish.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/import_records_env.h"

using importrec::addr_text;
using importrec::import_seen;

namespace {

class Squish : public importrec::ImportTest {};

TEST(SquishKeywords, HashesAreThoseOfTheirWords) {
    // The hashes other programs' configurations are matched by.
    const std::pair<const char*, std::uint16_t> documented[] = {
        {"EchoArea", 3427}, {"BadArea", 36261},   {"DupeArea", 55481},
        {"NetArea", 36636}, {"LocalArea", 44737}, {"Include", 14235},
        {"Origin", 19685},  {"AreasBBS", 63356},  {"Address", 64982}};
    ASSERT_EQ(squish_keywords().size(), std::size(documented));
    for (const auto& [word, hash] : documented) {
        bool found = false;
        for (const SquishKeyword& k : squish_keywords()) {
            if (std::string_view(k.word) != word) continue;
            found = true;
            EXPECT_EQ(k.hash, hash) << word;
        }
        EXPECT_TRUE(found) << word;
    }
}

TEST_F(Squish, AreaLinesAndTheirOptions) {
    imp.main_address.set_parts(2, 280, 9, 4);
    imp.attr_netmail.word[0] = 0x100;
    write("SQUISH.CFG",
          "; a comment\r\n"
          "  EchoArea  ECHO.A  C:\\Squish\\A  -$ -$gC\r\n"
          "echoarea ECHO.B \"C:\\Sq B\" -$nNews -p280/1\r\n"
          "NETAREA NETMAIL C:\\Net -f\r\n"
          "LocalArea LOC C:\\Loc ; the local area\r\n"
          "BadArea BAD C:\\Bad -$\r\n"
          "DupeArea DUPES C:\\Dupe\r\n"
          "EchoArea PASS C:\\Pass -$ -0\r\n"
          "EchoArea P2 C:\\P2 -$n\"Two words\" -P1:2/3.4\r\n"
          "Origin Somewhere far\r\n"
          "EchoArea AFTER C:\\After -x -F\r\n"
          "Pack nothing\r\n"
          "Address 2:280/5\r\n");
    run("Squish", d());
    struct Expect {
        const char* id;
        std::uint32_t type, format, group;
        const char* path;
        const char* desc;
        const char* addr;
        const char* origin;
    };
    const Expect expected[] = {
        {"ECHO.A", 4, 8, 'C', "C:\\Squish\\A", "", "0:0/0.0", ""},
        {"ECHO.B", 4, 8, 0, "C:\\Sq B", "News", "2:280/1.0", ""},
        {"NETMAIL", 1, 32, 0, "C:\\Net", "", "0:0/0.0", ""},
        {"LOC", 16, 32, 0, "C:\\Loc", "", "0:0/0.0", ""},
        {"BAD", 4, 8, 0, "C:\\Bad", "", "0:0/0.0", ""},
        {"DUPES", 4, 32, 0, "C:\\Dupe", "", "0:0/0.0", ""},
        {"P2", 4, 8, 0, "C:\\P2", "Two words", "1:2/3.4", ""},
        {"AFTER", 4, 32, 0, "C:\\After", "", "0:0/0.0", "Somewhere far"},
    };
    ASSERT_EQ(import_seen.areas.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Expect& e = expected[i];
        const AreaDef& a = import_seen.areas[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(a.echo_id, e.id);
        EXPECT_EQ(a.type, e.type);
        EXPECT_EQ(a.format, e.format);
        EXPECT_EQ(a.group, e.group);
        EXPECT_EQ(a.path, e.path);
        EXPECT_EQ(a.desc, e.desc);
        EXPECT_EQ(addr_text(a.address), e.addr);
        EXPECT_EQ(a.origin, e.origin);
    }
    EXPECT_EQ(import_seen.areas[2].attr.word[0], 0x100u);  // the netmail attributes
    EXPECT_EQ(import_seen.addresses, std::vector<std::string>{"2:280/5"});
    EXPECT_EQ(imp.squish_user_dir, d());
}

TEST_F(Squish, AreaFileGroupOption) {
    write("squish.cfg", "EchoArea E C:\\E\n");
    struct Case {
        const char* option;
        std::uint32_t group;
    };
    const Case cases[] = {{"-G#3", 0x8003}, {"-G=b", 0}, {"-GB", 'B'}, {"-g=#12", 0x800C}};
    for (const Case& c : cases) {
        import_seen.areas.clear();
        run("Squish", std::string(c.option) + " " + d() + "squish.cfg");
        ASSERT_EQ(import_seen.areas.size(), 1u) << c.option;
        EXPECT_EQ(import_seen.areas[0].group, c.group) << c.option;
    }
}

TEST_F(Squish, IncludesShareTheOriginAndAreReadOnce) {
    write("squish.cfg",
          "EchoArea FIRST C:\\First\n"
          "Include Sub.Cfg\n"
          "EchoArea AFTER C:\\After\n"
          "Include squish.cfg\n"
          "EchoArea LAST C:\\Last\n");
    write("SUB.CFG",
          "Origin Set in the include\n"
          "EchoArea SUB C:\\Sub\n"
          "Include SQUISH.CFG\n"
          "Include missing.cfg\n");
    run("Squish", d() + "squish.cfg");
    EXPECT_EQ(ids(), (std::vector<std::string>{"FIRST", "SUB", "AFTER", "LAST"}));
    EXPECT_EQ(area("FIRST")->origin, "");
    EXPECT_EQ(area("AFTER")->origin, "Set in the include");
    ASSERT_EQ(import_seen.errors.size(), 2u);  // both ways back into squish.cfg
    EXPECT_NE(import_seen.errors[0].find("Include cycle"), std::string::npos);
    EXPECT_EQ(import_seen.registered.size(), 2u);
}

// An include name is foreign text: the message naming it carries no control byte.
TEST_F(Squish, IncludeNamesAreReportedWithoutControlBytes) {
    write("squish.cfg", "Include a\x1b[2Jx\x07.cfg\n");
    write("a\x1b[2Jx\x07.cfg", "Include a\x1b[2Jx\x07.cfg\n");
    const std::string out = run("Squish", d() + "squish.cfg");
    EXPECT_EQ(out.find_first_of("\x1b\x07"), std::string::npos) << out;
    ASSERT_FALSE(import_seen.errors.empty());
    for (const std::string& e : import_seen.errors)
        EXPECT_EQ(e.find_first_of("\x1b\x07"), std::string::npos) << e;
    EXPECT_NE(import_seen.errors[0].find("a\\x1B[2Jx\\x07.cfg"), std::string::npos)
        << import_seen.errors[0];
}

TEST_F(Squish, DeepIncludeChainsEnd) {
    // Each file includes the next under a new name: no cycle, yet no end.
    for (int i = 0; i < 40; ++i)
        write("c" + std::to_string(i) + ".cfg", "EchoArea E" + std::to_string(i) +
                                                    " C:\\E\nInclude c" + std::to_string(i + 1) +
                                                    ".cfg\n");
    run("Squish", d() + "c0.cfg");
    EXPECT_EQ(import_seen.areas.size(), 16u);
    ASSERT_EQ(import_seen.errors.size(), 1u);
    EXPECT_NE(import_seen.errors[0].find("nested too deeply"), std::string::npos);
}

TEST_F(Squish, FindsTheConfigurationFile) {
    write("one/squish.cfg", "EchoArea ONE C:\\One\n");
    write("two/Squish.Cfg", "EchoArea TWO C:\\Two\nAreasBBS areas.bbs\n");
    write("two/AREAS.BBS", "Origin line\nC:\\Bbs ECHO.BBS\n");
    // The last path word wins; a directory gets the file name.
    run("Squish", d() + "one -x " + d() + "two/ -NOCHK");
    EXPECT_EQ(ids(), (std::vector<std::string>{"TWO", "ECHO.BBS"}));
    EXPECT_EQ(imp.squish_user_dir, d() + "two/");
    ASSERT_EQ(import_seen.options.size(), 2u);
    EXPECT_NE(import_seen.options[1].find("NOCHK"), std::string::npos);

    import_seen.areas.clear();
    ::setenv("SQUISH", (d() + "one/").c_str(), 1);
    imp.squish_user_dir = "/kept/";
    EXPECT_EQ(imp.read_areafile(5559, ""), 1);  // the reader's second word
    EXPECT_EQ(ids(), std::vector<std::string>{"ONE"});
    EXPECT_EQ(imp.squish_user_dir, "/kept/");
    ::unsetenv("SQUISH");

    import_seen.areas.clear();
    run("Squish", "");  // neither a word nor the variable: nothing
    EXPECT_TRUE(import_seen.areas.empty());
}

}  // namespace
