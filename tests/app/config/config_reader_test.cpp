// The configuration text reader: comments, conditions, IGNORE, INCLUDE,
// unknown keywords, older names, the group file and bad input.
#include "app/config/config_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/config/compiled_cache.h"
#include "app/config/compiled_fields.h"
#include "app/config/globals.h"
#include "lib/crc.h"

namespace {

// Gives each test a directory and a configuration record of its own. The reader works through the
// globals cfg, CfgParse and CfgErrorCount, so SetUp points or resets them before a test reads
// anything, and the tests then look at rec_ directly.
class CfgReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vccfgg_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        saved_ = cfg;
        cfg = &rec_;
        ResetCfgReader();
        // Relative names are put right behind this string, so it has to end with a slash.
        CfgParse.home = dir_ + "/";
        CfgErrorCount = 0;
    }
    void TearDown() override {
        // rec_ goes away with the fixture, so the global must not keep pointing at it.
        cfg = saved_;
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    void write(const std::string& name, const std::string& text) {
        // The stream is a temporary: it is closed at the end of this statement, so the text is on
        // disk before the reader opens the file.
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    // Reads the text as the main file and returns what the console showed.
    std::string read(const std::string& text, const std::string& name = "main.cfg") {
        write(name, text);
        ::testing::internal::CaptureStdout();
        // A failure here does not leave the function, so the capture of stdout is ended in either
        // case and the next read can start its own.
        EXPECT_TRUE(ReadConfigText(name));
        return ::testing::internal::GetCapturedStdout();
    }

    std::string dir_;
    ConfigRecord rec_;
    ConfigRecord* saved_ = nullptr;
};

// Turns a record into its compiled bytes, so that two records can be compared over all stored
// fields at once.
std::vector<std::uint8_t> stored(ConfigRecord& r) {
    std::vector<std::uint8_t> out;
    CfgOut o(out);
    o(r);
    return out;
}

TEST_F(CfgReadTest, CommentsAndBlankLinesSetNothing) {
    ConfigRecord fresh;
    // Besides ; and #, a line that begins with a slash, digit or dash is passed over without an
    // error: TIMESREAD and AKA take no effect here.
    read("; comment\n# another\n\n   \t\n/ slash\n1TIMESREAD yes\n-AKA 2:2/2\n");
    EXPECT_EQ(stored(rec_), stored(fresh));
    EXPECT_EQ(CfgErrorCount, 0);
}

TEST_F(CfgReadTest, ValueCutAtCommentAndTabsBecomeBlanks) {
    // The semicolon inside the quotes belongs to the value, the one outside starts a comment. The
    // quotes themselves and the blank before the comment are not kept.
    read("\tORIGIN\t\"a;b\" ; note\nTAGLINE x ; trailing comment\n");
    ASSERT_EQ(rec_.ident.origins.size(), 1u);
    EXPECT_EQ(rec_.ident.origins[0], "a;b");
    ASSERT_EQ(rec_.ident.taglines.size(), 1u);
    EXPECT_EQ(rec_.ident.taglines[0], "x");
}

// Each case: the lines between and the origins in force afterwards.
struct CondCase {
    const char* text;
    // Each branch of a case sets another ORIGIN, so this list tells exactly which lines were read
    // and which were skipped.
    std::vector<std::string> origins;
    int errors;
};

class CfgConditionTest : public CfgReadTest, public ::testing::WithParamInterface<CondCase> {};

TEST_P(CfgConditionTest, BranchesInForce) {
    const CondCase& c = GetParam();
    read(c.text);
    EXPECT_EQ(rec_.ident.origins, c.origins) << c.text;
    EXPECT_EQ(CfgErrorCount, c.errors) << c.text;
}

// In the nested case, IF 0 is counted as an error but still applied, so a is skipped. The first
// ENDIF then closes the only IF state there is, which lets b through and makes the second ENDIF
// the other error. With two ELSE lines the second one is counted and flips the branch again: a is
// read, b skipped, c read. A condition that is an unknown word is simply false and counts no
// error.
INSTANTIATE_TEST_SUITE_P(
    Conditions, CfgConditionTest,
    ::testing::Values(
        CondCase{"IF yes\nORIGIN a\nELSE\nORIGIN b\nENDIF\nORIGIN c\n", {"a", "c"}, 0},
        CondCase{"if YeS\nORIGIN a\nelse\nORIGIN b\nendif\n", {"a"}, 0},
        CondCase{"IF 1\nORIGIN a\nELSE\nORIGIN b\nENDIF\n", {"a"}, 0},
        CondCase{"IF 0\nORIGIN a\nELSE\nORIGIN b\nENDIF\n", {"b"}, 0},
        CondCase{"IF NO\nORIGIN a\nELSE\nORIGIN b\nENDIF\n", {"b"}, 0},
        CondCase{"IF WIN32\nORIGIN a\nELSE\nORIGIN b\nENDIF\n", {"b"}, 0},
        // The platform words describe this platform.
        CondCase{"IF OS/2\nORIGIN a\nELSE\nORIGIN b\nENDIF\n", {"b"}, 0},
        CondCase{"IF inos2\nORIGIN a\nELSE\nORIGIN b\nENDIF\n", {"b"}, 0},
        CondCase{"IF LINUX\nORIGIN a\nELSE\nORIGIN b\nENDIF\n", {"a"}, 0},
        CondCase{"IF unix\nORIGIN a\nELSE\nORIGIN b\nENDIF\n", {"a"}, 0},
        CondCase{"IF -3\nORIGIN a\nENDIF\n", {"a"}, 0},
        CondCase{"IF word\nORIGIN a\nENDIF\n", {}, 0},
        CondCase{"IF 1\nORIGIN a\nELIF 1\nORIGIN b\nELSE\nORIGIN c\nENDIF\n", {"a"}, 0},
        CondCase{"IF 0\nORIGIN a\nELIF 1\nORIGIN b\nELSE\nORIGIN c\nENDIF\n", {"b"}, 0},
        CondCase{"IF 0\nORIGIN a\nELSEIF 0\nORIGIN b\nELSE\nORIGIN c\nENDIF\n", {"c"}, 0},
        CondCase{"IF 0\nORIGIN a\nELIF 0\nORIGIN b\nELIF yes\nORIGIN c\nENDIF\n", {"c"}, 0},
        // Misplaced words are counted and applied all the same.
        CondCase{"ELSE\nORIGIN a\n", {"a"}, 1}, CondCase{"ENDIF\nORIGIN a\n", {"a"}, 1},
        CondCase{"ELIF 0\nORIGIN a\n", {}, 1},
        CondCase{"IF 1\nORIGIN a\nELSE\nORIGIN b\nELSE\nORIGIN c\nENDIF\n", {"a", "c"}, 1},
        CondCase{"IF 1\nIF 0\nORIGIN a\nENDIF\nORIGIN b\nENDIF\nORIGIN c\n", {"b", "c"}, 2},
        // IGNORE toggles; inside a false branch it turns lines on until the next
        // IGNORE or control word.
        CondCase{"ORIGIN a\nIGNORE\nORIGIN b\nIGNORE\nORIGIN c\n", {"a", "c"}, 0},
        CondCase{"IF 0\nORIGIN a\nIGNORE\nORIGIN b\nIGNORE\nORIGIN c\nENDIF\n", {"b"}, 0},
        CondCase{"IGNORE\nORIGIN a\nIF 1\nORIGIN b\nENDIF\nORIGIN c\n", {"b", "c"}, 0}));

TEST_F(CfgReadTest, UnknownKeywordIsCountedWithItsMessage) {
    const std::string out = read("ORIGIN a\n\nFooBar 12\nIF 1\nENDIF\nENDIF\n");
    EXPECT_EQ(CfgErrorCount, 2);
    EXPECT_NE(out.find("\n* main.cfg: Unknown keyword \"FooBar\" at line 3."), std::string::npos)
        << out;
    EXPECT_NE(out.find("\n* main.cfg: Misplaced ENDIF at line 6."), std::string::npos) << out;
    CfgErrorCount = 0;
    EXPECT_NE(read("IF 1\nIF 1\nENDIF\n").find("Misplaced IF at line 2. IF's cannot be nested."),
              std::string::npos);
}

TEST_F(CfgReadTest, UnknownKeywordInSkippedLinesIsNotAnError) {
    // FOOBAR stands in a false branch and BAZ between two IGNORE lines, so both ways of skipping
    // are covered.
    read("IF 0\nFOOBAR\nENDIF\nIGNORE\nBAZ\nIGNORE\n");
    EXPECT_EQ(CfgErrorCount, 0);
}

TEST_F(CfgReadTest, KeywordCaseDoesNotMatter) {
    read("origin a\nOrIgIn b\ntimesread yes\n");
    EXPECT_EQ(rec_.ident.origins, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rec_.switches[Sw::TimesRead], 1);
}

TEST_F(CfgReadTest, OlderNamesRefusedWithDashD) {
    read("SHARE 0\n");
    EXPECT_EQ(rec_.paths.share_mode, 0);
    EXPECT_EQ(CfgErrorCount, 0);
    rec_.paths.share_mode = 0x40;
    // With old_names off, SHARE counts as an error while FILESHARING still works. The value ends
    // at 17 whether or not SHARE was obeyed, so the error count is what shows the refusal.
    CfgParse.old_names = false;
    read("SHARE 0\nFILESHARING 17\n");
    EXPECT_EQ(rec_.paths.share_mode, 17);
    EXPECT_EQ(CfgErrorCount, 1);
}

TEST_F(CfgReadTest, IncludeRelativeAndAbsolute) {
    std::system(("mkdir -p '" + dir_ + "/sub'").c_str());
    write("sub/two.cfg", "ORIGIN two\n");
    write("one.cfg", "ORIGIN one\nINCLUDE " + dir_ + "/sub/two.cfg\nORIGIN one-after\n");
    // Turns on the progress messages checked below; error messages are shown without this.
    CfgParse.quiet = false;
    const std::string out = read("INCLUDE one.cfg\nORIGIN main\n");
    // An included file is read at the place of its INCLUDE line, and the including file goes on
    // after it: two comes before one-after.
    EXPECT_EQ(rec_.ident.origins, (std::vector<std::string>{"one", "two", "one-after", "main"}));
    EXPECT_EQ(CfgErrorCount, 0);
    // Each "Resuming" names the file that did the including.
    EXPECT_NE(out.find("* Resuming " + dir_ + "/one.cfg"), std::string::npos) << out;
    EXPECT_NE(out.find("* Resuming " + dir_ + "/main.cfg"), std::string::npos) << out;
    EXPECT_NE(out.find("* Including one.cfg"), std::string::npos) << out;
}

TEST_F(CfgReadTest, IncludeSharesTheIfStateButNotTheSkipState) {
    // This ENDIF closes the IF opened in main.cfg. Were the IF state kept per file, it would be
    // counted as misplaced.
    write("inc.cfg", "ORIGIN inc\nENDIF\n");
    read("IF 1\nINCLUDE inc.cfg\nORIGIN after\n");
    EXPECT_EQ(rec_.ident.origins, (std::vector<std::string>{"inc", "after"}));
    EXPECT_EQ(CfgErrorCount, 0);
    EXPECT_FALSE(CfgParse.in_if);
}

TEST_F(CfgReadTest, IncludeCycleIsRefusedNamingTheFile) {
    write("a.cfg", "ORIGIN a\nINCLUDE b.cfg\n");
    write("b.cfg", "ORIGIN b\nINCLUDE a.cfg\n");
    // The main file opens a.cfg, that opens b.cfg, and the INCLUDE of a.cfg in there is refused
    // because a.cfg is still open. The refusal skips just that line, so each origin appears once
    // and the main file is read to its end.
    const std::string out = read("INCLUDE a.cfg\nORIGIN main\n");
    EXPECT_EQ(rec_.ident.origins, (std::vector<std::string>{"a", "b", "main"}));
    EXPECT_EQ(CfgErrorCount, 1);
    EXPECT_NE(out.find(dir_ + "/a.cfg"), std::string::npos) << out;
    // A file including itself.
    CfgErrorCount = 0;
    read("ORIGIN self\nINCLUDE self.cfg\n", "self.cfg");
    EXPECT_EQ(CfgErrorCount, 1);
    EXPECT_EQ(CfgParse.depth, 0);
}

TEST_F(CfgReadTest, IncludeDepthIsLimited) {
    // f0 includes f1 includes ... f19: the main file and 15 includes are read.
    for (int i = 0; i < 20; ++i)
        write("f" + std::to_string(i) + ".cfg",
              "ORIGIN " + std::to_string(i) + "\nINCLUDE f" + std::to_string(i + 1) + ".cfg\n");
    const std::string out = read("INCLUDE f0.cfg\n");
    // main.cfg uses one level and sets no origin, so the limit less one remains for f0 to f14. The
    // INCLUDE of f15.cfg is the single error.
    EXPECT_EQ(rec_.ident.origins.size(), std::size_t(kMaxCfgIncludeDepth - 1));
    EXPECT_EQ(CfgErrorCount, 1);
    EXPECT_NE(out.find("f15.cfg"), std::string::npos) << out;
    EXPECT_EQ(CfgParse.depth, 0);
}

TEST_F(CfgReadTest, MissingFileIsFatal) {
    // The call ends the process, so it runs in a child. The empty pattern accepts whatever is
    // printed.
    EXPECT_DEATH(ReadConfigText("missing.cfg"), "");
}

TEST_F(CfgReadTest, GroupFileReadOnlyWithoutGroupBlock) {
    write("virerand.cfg", "ORIGIN group\n");
    // No INCLUDE names virerand.cfg: the reader takes it by itself after the main file, as long as
    // group_counter is still -1.
    read("ORIGIN main\n");
    EXPECT_EQ(rec_.ident.origins, (std::vector<std::string>{"main", "group"}));
    EXPECT_EQ(CfgParse.group_counter, -1);

    // The record is not reset between two reads, so the origins of the first would otherwise stay
    // in the list.
    rec_.ident.origins.clear();
    CfgParse.group_counter = 1;  // a GROUP block was met
    read("ORIGIN main\n");
    EXPECT_EQ(rec_.ident.origins, (std::vector<std::string>{"main"}));
}

TEST_F(CfgReadTest, OverLongLinesAreReadInPieces) {
    // The first 1,023 characters are one line, the rest a line of its own.
    std::string line = "ORIGIN " + std::string(2000, 'x');
    // The keyword, its blank and 1,016 y's fill exactly 1,023 characters. The next piece then
    // starts with the dash and is passed over, so z is never set. The x line has 2,007 characters:
    // its second piece is 984 x's, which is the one unknown keyword.
    std::string text = line + "\nORIGIN " + std::string(1016, 'y') + "-ORIGIN z\n";
    read(text);
    ASSERT_EQ(rec_.ident.origins.size(), 2u);
    // Whatever the length of the line, an origin keeps 63 characters at most.
    EXPECT_EQ(rec_.ident.origins[0], std::string(63, 'x'));
    EXPECT_EQ(rec_.ident.origins[1], std::string(63, 'y'));
    // The pieces of x's are lines beginning with a letter: unknown keywords.
    EXPECT_EQ(CfgErrorCount, 1);
}

TEST_F(CfgReadTest, BinaryFileDoesNotCrash) {
    std::string bytes;
    // A fixed start value gives the same bytes in each run, so a failure can be repeated.
    unsigned v = 12345;
    for (int i = 0; i < 20000; ++i) {
        v = v * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(v >> 16));
    }
    // The line break ends the last random line, and ENDIF ends any skipping the random bytes may
    // have switched on, so the last ORIGIN has to be read. Its carriage return must not end up in
    // the value.
    bytes += "\nENDIF\nORIGIN end\r\n";
    read(bytes);
    ASSERT_FALSE(rec_.ident.origins.empty());
    EXPECT_EQ(rec_.ident.origins.back(), "end");
    EXPECT_EQ(CfgParse.depth, 0);
}

TEST_F(CfgReadTest, WholeConfigurationWithAreasAndRegisteredSources) {
    // The area list and the source list are global and not part of the fixture, so they are
    // emptied before and after this test.
    Areas.Clear();
    ResetAreaDefCounters();
    CfgSources.clear();
    write("areas.inc",
          "AREASEP HEAD \"--- Echo ---\" 0 ECHO\nAREADEF FIDO.TEST Test 0 ECHO JAM /m/test\n");
    // A FILEDEPENDENCY is registered as a source but its text is not read as configuration: the x
    // in it counts no error.
    write("dep.txt", "x");
    read(
        "; main configuration\nADDRESS 2:201/330\nUSERNAME John Doe\nTimesRead yes\n"
        "HUDSONPATH C:\\HUDSON\nIF linux\nINCLUDE areas.inc\nENDIF\nFILEDEPENDENCY dep.txt\n");
    EXPECT_EQ(CfgErrorCount, 0);
    // The AREASEP line takes a place in the list as well, next to the one AREADEF.
    ASSERT_EQ(Areas.count(), 2u);
    EXPECT_EQ(rec_.ident.akas.size(), 1u);
    EXPECT_EQ(rec_.ident.users.size(), 1u);
    EXPECT_EQ(rec_.switches[Sw::TimesRead], 1);
    // Backslashes become slashes and a closing slash is added, while the drive letter stays.
    EXPECT_EQ(rec_.paths.hudson_path, "C:/HUDSON/");
    std::vector<std::string> sources;
    for (const CfgSourceRecord& r : CfgSources) sources.push_back(r.path);
    // Sources stand in the order they were met, with relative names completed by the home
    // directory.
    EXPECT_EQ(sources, (std::vector<std::string>{dir_ + "/main.cfg", dir_ + "/areas.inc",
                                                 dir_ + "/dep.txt"}));
    Areas.Clear();
    CfgSources.clear();
}

TEST(CfgEvaluateCondition, Words) {
    // Numbers other than 0 are true, with a leading blank or sign allowed, yet 386 is false: it is
    // taken as a platform word and not as a number. Empty text and unknown words are false.
    struct {
        const char* text;
        bool result;
    } cases[] = {{"yes", true},   {"TRUE", true},   {"On", true},     {"TornFell", true},
                 {"linux", true}, {"UNIX", true},   {"1", true},      {" +12", true},
                 {"OS/2", false}, {"os2", false},   {"INOS2", false}, {"NT", false},
                 {"W32", false},  {"win32", false}, {"386", false},   {"DOS", false},
                 {"0", false},    {"NO", false},    {"off", false},   {"FALSE", false},
                 {"", false},     {"maybe", false}};
    for (const auto& c : cases) EXPECT_EQ(EvaluateCondition(c.text), c.result) << c.text;
}

TEST(CfgKeywordTables, NoTwoKeywordsShareLetterAndHash) {
    // A shared hash would hide one keyword behind the other.
    std::vector<std::pair<char, std::uint16_t>> seen;
    // Runs in step with seen, so that index i gives the name behind a pair.
    std::vector<std::string> names;
    for (auto table : {identity_keywords(), paths_keywords(), area_keywords()})
        for (const CfgKeyword& k : table) {
            const std::pair<char, std::uint16_t> key{k.name[0], keyword_hash(k.name)};
            for (std::size_t i = 0; i < seen.size(); ++i)
                if (seen[i] == key)
                    ADD_FAILURE() << k.name << " and " << names[i] << " share a hash";
            seen.push_back(key);
            names.push_back(k.name);
            SwitchArray sw{};
            // SetSwitchKeyword gets the hash without the first letter, so a keyword must not share
            // its hash with any switch, whatever letter that one starts with.
            EXPECT_FALSE(SetSwitchKeyword(sw, key.second, "1")) << k.name << " hidden by a switch";
        }
}

}  // namespace
