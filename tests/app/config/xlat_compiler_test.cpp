// Translation-table compiler: table and escape files, the compiled file and
// reading it back.
#include "app/config/xlat_compiler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/areas/area_defs.h"
#include "app/config/compiled_cache.h"
#include "app/config/config_reader.h"

namespace fs = std::filesystem;

namespace {

using Entry = std::array<std::uint8_t, 4>;
// The first byte of an entry is the number of output characters, and up to three of them follow,
// with zeros in the unused places. Here that is one character, c itself, which is also what a code
// without a line in the table gets.
Entry same(int c) {
    return {1, static_cast<std::uint8_t>(c), 0, 0};
}

// Builds the first three lines of a table. The caller must add the two lines with the set names
// before any entry, or entries would be read as names.
std::string header(int v1, int level) {
    return std::to_string(v1) + "\n0\n" + std::to_string(level) + "\n";
}

}  // namespace

TEST(XlatTable, HeaderNamesAndStartCode) {
    // Comments and blank lines do not count as lines; ';' from the third
    // character on starts a comment.
    const std::string text = "; a translation table\n\n" + header(2, 2) +
                             "  IBMPC   ; source\nLATIN-1\n"
                             "A\n";
    // The names lose their blanks and comments, and the target name gets a number appended while
    // the source name does not. The single entry line goes to code 128, the first one of a table
    // of this level.
    const XlatRecord r = ParseXlatTable(text, "t.chs");
    EXPECT_EQ(r.value1, 2);
    EXPECT_EQ(r.level, 2);
    EXPECT_EQ(r.source_set, "IBMPC");
    EXPECT_EQ(r.target_set, "LATIN-1 2");
    EXPECT_EQ(r.table[127], same(127));
    EXPECT_EQ(r.table[128], same('A'));  // starts at 128
    EXPECT_EQ(r.table[129], same(129));
}

TEST(XlatTable, EndAndOverflowRules) {
    // Level 2: 128 lines then END maps 128-255 by the file, 0-127 to themselves.
    std::string level2 = header(2, 2) + "A\nB\n";
    // Line i goes to code 128 + i and holds 255 - i, so 128 becomes 255 and 255 becomes 128. The
    // 128 lines fill the table exactly to its end.
    for (int i = 0; i < 128; ++i) level2 += "\\d" + std::to_string(255 - i) + "\n";
    const XlatRecord a = ParseXlatTable(level2 + "END\n", "a");
    EXPECT_EQ(a.table[0], same(0));
    EXPECT_EQ(a.table[127], same(127));
    EXPECT_EQ(a.table[128], same(255));
    EXPECT_EQ(a.table[255], same(128));
    // A 129th line of a table that starts at 128 is ignored.
    const XlatRecord b = ParseXlatTable(level2 + "Z\n", "b");
    EXPECT_EQ(b.table[255], same(128));
    EXPECT_EQ(b.table['Z'], same('Z'));
    // Level 1: END after 10 entries leaves 10-255 as themselves.
    std::string level1 = header(2, 1) + "A\nB\n";
    // This level starts at code 0, so ten lines fill 0 to 9. END is found in lower case too, and
    // the q after it is not read.
    for (int i = 0; i < 10; ++i) level1 += "x\n";
    const XlatRecord c = ParseXlatTable(level1 + "end\nq\n", "c");
    EXPECT_EQ(c.table[0], same('x'));
    EXPECT_EQ(c.table[9], same('x'));
    EXPECT_EQ(c.table[10], same(10));
    // value 1 above 0xFFFF also starts at code 0.
    const XlatRecord d = ParseXlatTable(header(0x10000, 0) + "A\nB\nq\n", "d");
    EXPECT_EQ(d.table[0], same('q'));
}

TEST(XlatTable, OutputEscapes) {
    struct Case {
        const char* line;
        Entry entry;
    } cases[] = {
        {"a \\d65 \\x42", {3, 'a', 65, 0x42}},
        {"\\0", {0, 0, 0, 0}},  // deletes the character
        {"\\\\", {1, '\\', 0, 0}},
        {"\\x1FF", {1, 0xFF, 0, 0}},  // low 8 bits
        {"  o e", {2, 'o', 'e', 0}},
    };
    for (const Case& c : cases) {
        // With this header the line under test is the first entry and so lands at 128. The blanks
        // around the outputs are only separators; \x1FF is 511, and its low 8 bits are 255.
        const XlatRecord r = ParseXlatTable(header(2, 2) + "A\nB\n" + c.line + "\n", "t");
        EXPECT_EQ(r.table[128], c.entry) << c.line;
    }
}

TEST(XlatTable, BrokenLinesAreReportedAndKeepTheirCode) {
    CfgErrorCount = 0;
    testing::internal::CaptureStdout();
    const XlatRecord r = ParseXlatTable("two\n0\n2\nA\nB\n\\q\na b c d\n\\d\nz\n", "broken.chs");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CfgErrorCount, 4);  // bad number, unknown escape, four outputs, \d without digits
    EXPECT_NE(out.find("broken.chs: Bad translation table line at line 6."), std::string::npos)
        << out;
    EXPECT_NE(out.find("broken.chs: Bad number in translation table at line 1."),
              std::string::npos);
    EXPECT_EQ(r.table[128], same(128));
    EXPECT_EQ(r.table[130], same(130));
    EXPECT_EQ(r.table[131], same('z'));
    CfgErrorCount = 0;
}

TEST(EscapeTable, EntriesSortedWithZeroBytes) {
    // An entry is two key characters and up to three outputs without a count, so \0 stays as a
    // zero between A and x. Sorting is by byte value: the quote character comes before A, and A
    // before a.
    const EscapeRecord r = ParseEscapeTable(
        "; escapes\nMNEMONIC\n\"a \\x84\nAE \\d146\n\"A \\0 x\nEND\nzz q\n", "e.esc");
    EXPECT_EQ(r.name, "MNEMONIC");
    using E = std::array<std::uint8_t, 5>;
    EXPECT_EQ(r.entries[0], (E{'"', 'A', 0, 'x', 0}));
    EXPECT_EQ(r.entries[1], (E{'"', 'a', 0x84, 0, 0}));
    EXPECT_EQ(r.entries[2], (E{'A', 'E', 146, 0, 0}));
    EXPECT_EQ(r.entries[3], (E{}));  // END stops before "zz"
}

TEST(XlatFile, CompilesInOrderAndReadsBack) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("vrn_xlat_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "one.chs") << header(2, 2) << "CP437\nLATIN-1\n\\xC7\n";
    std::ofstream(dir / "two.chs") << header(2, 1) << "LATIN-1\nCP437\n\\0\n";
    std::ofstream(dir / "mn.esc") << "MNEMONIC\n\"a \\x84\n";
    const std::vector<std::string> tables = {
        (dir / "one.chs").string(), (dir / "missing.chs").string(), (dir / "two.chs").string()};
    const std::vector<std::string> escapes = {(dir / "gone.esc").string(),
                                              (dir / "mn.esc").string()};
    CfgSources.clear();
    const std::string out = (dir / "virexlat.veo").string();
    // Files that cannot be read do not make the compilation fail.
    ASSERT_TRUE(CompileTranslationFiles(out, tables, escapes));
    // Each name gets a record of fixed size, readable or not. That keeps the index of a file in
    // the list equal to the index of its record.
    EXPECT_EQ(fs::file_size(out), 3 * kXlatRecordSize + 2 * kEscapeRecordSize);
    EXPECT_EQ(CfgSources.size(), 3u);  // the files that could be read

    XlatRecord r;
    ASSERT_TRUE(ReadCompiledXlat(out, 0, r));
    EXPECT_EQ(r.source_set, "CP437");
    EXPECT_EQ(r.target_set, "LATIN-1 2");
    EXPECT_EQ(r.table[128], same(0xC7));
    ASSERT_TRUE(ReadCompiledXlat(out, 1, r));  // identity in place of the missing file
    EXPECT_EQ(r.source_set, "");
    EXPECT_EQ(r.table[200], same(200));
    ASSERT_TRUE(ReadCompiledXlat(out, 2, r));
    EXPECT_EQ(r.table[0], (Entry{0, 0, 0, 0}));

    EscapeRecord e;
    // Escape records lie behind the tables, so the reader must be told how many tables, here 3, to
    // step over. Record 0 stands in for the unreadable file and has no name.
    ASSERT_TRUE(ReadCompiledEscape(out, 3, 0, e));
    EXPECT_EQ(e.name, "");
    ASSERT_TRUE(ReadCompiledEscape(out, 3, 1, e));
    EXPECT_EQ(e.name, "MNEMONIC");
    EXPECT_EQ(e.entries[0], (std::array<std::uint8_t, 5>{'"', 'a', 0x84, 0, 0}));
    EXPECT_FALSE(ReadCompiledEscape(out, 3, 2, e));  // past the end
    fs::remove_all(dir);
    // CfgSources is global and would otherwise still list files of the removed directory.
    CfgSources.clear();
}
