// Help compiler and paragraph index.
#include "app/vchelp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/vccfgg.h"
#include "app/veglob.h"
#include "vall/vfile.h"
#include "vall/vwinhlp1.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a directory for its files and a zeroed CfgErrorCount. The count is a global the
// compiler raises, so errors provoked by one test would otherwise show up in the next.
class HelpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vrn_help_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        CfgErrorCount = 0;
    }
    void TearDown() override {
        fs::remove_all(dir_);
        CfgErrorCount = 0;
    }
    // Binary mode keeps each line end as given, which the comparisons byte for byte depend on.
    // Returns the full path, ready to be passed to the compiler.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    fs::path dir_;
};

std::string as_text(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

}  // namespace

TEST_F(HelpTest, TwoTopicsGiveThreeRecordsAndOffsetsAfterTheirBeginLines) {
    // Mixes both line ends, both cases of the markers and spare blanks around a title, all of
    // which the compiler must accept.
    const std::string src =
        "comment before\r\n"
        "*B 1000,  Area list help  \r\n"
        "First topic text\r\n"
        "*E\r\n"
        "between the topics: a comment\r\n"
        "*b 2000,A title that is far longer than twenty-seven characters\n"
        "Second\n"
        "*e\n";
    const std::string image = as_text(BuildHelpImage(src, "virehelp.cfg"));
    EXPECT_EQ(CfgErrorCount, 0);
    ASSERT_EQ(image.substr(0, 4), "*I\r\n");
    // The marker line takes 4 bytes, each of the three records 36, and the two line ends after
    // them 4, so the first topic's begin line starts at 4 + 108 + 4 = 116.
    const std::size_t head = 4 + 36 * 3 + 4;
    EXPECT_EQ(image.substr(head - 4, 4), "\r\n\r\n");
    // End record: id 0, empty title, offset -1.
    EXPECT_EQ(image.substr(4 + 72, 36), std::string(32, '\0') + "\xFF\xFF\xFF\xFF");

    const auto topics = ReadHelpIndex(image);
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[0].id, 1000);
    EXPECT_EQ(topics[0].title, "Area list help");
    EXPECT_EQ(topics[1].id, 2000);
    EXPECT_EQ(topics[1].title, "A title that is far longer ");  // 27 characters
    // The offset leads past the begin line to the text itself. The 18 bytes are sixteen characters
    // and the line end.
    EXPECT_EQ(image.substr(topics[0].offset, 18), "First topic text\r\n");
    // The last topic is compared up to the end of the image, which shows that its end line is kept
    // and that nothing follows it.
    EXPECT_EQ(image.substr(topics[1].offset), "Second\n*e\n");
    // Lines outside topics never reach the file; the topics' lines stay byte for byte.
    EXPECT_EQ(image.substr(head),
              "*B 1000,  Area list help  \r\nFirst topic text\r\n*E\r\n"
              "*b 2000,A title that is far longer than twenty-seven characters\nSecond\n*e\n");
}

TEST_F(HelpTest, BrokenLinesAreReportedAndTheRestCompiles) {
    const std::string src =
        "*B nonsense\n"  // no number: left out
        "lost\n"
        "*E\n"
        "*E\n"  // end outside a topic
        "*B 5,Five\n"
        "five\n"
        "*B 6,Six\n"  // opened inside topic 5
        "six\n";      // never ended
    const std::string image = as_text(BuildHelpImage(src, "virehelp.cfg"));
    // One error each for the begin line without a number, the second end line, the topic begun
    // inside another and the topic still open at the end. The first end line closes the rejected
    // topic and is no error. Topics 5 and 6 are both kept in spite of theirs.
    EXPECT_EQ(CfgErrorCount, 4);
    const auto topics = ReadHelpIndex(image);
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[0].id, 5);
    EXPECT_EQ(topics[1].id, 6);
    EXPECT_EQ(image.find("lost"), std::string::npos);
}

TEST_F(HelpTest, CompiledFileIsFoundByTheHelpViewer) {
    const std::string src =
        write("virehelp.cfg", "*B 7,Seven\nline of seven\n*E\n*B 8,Eight\neight\n*E\n");
    const std::string out = (dir_ / "virehelp.veo").string();
    ASSERT_TRUE(CompileHelpFile(src, out));
    vfile f(out, "rb", VSH_DENYNO);
    ASSERT_TRUE(f.okay());
    // Finding a topic also places the file at its first line of text, so the next read returns
    // that line and not the begin line.
    ASSERT_TRUE(help_find_topic_by_id(f, 8));
    EXPECT_STREQ(help_current_topic.name, "Eight");
    char line[64];
    ASSERT_NE(f.fgets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "eight\n");
}

TEST_F(HelpTest, MissingSourceLeavesTheCompiledFileAlone) {
    // The earlier output must survive a failed run, so the compiler may not truncate it before it
    // has the source.
    const std::string out = write("virehelp.veo", "old compiled help");
    EXPECT_FALSE(CompileHelpFile((dir_ / "nothere.cfg").string(), out));
    std::ifstream in(out, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "old compiled help");
}

TEST_F(HelpTest, CompileHelpRecompilesWhenTheSourceChangesOrIsForced) {
    // Must come before the first use of cfg below; DeleteGlobals at the end undoes it.
    CreateGlobals();
    cfg->paths.help_file = write("Help.CFG", "*B 1,One\none\n*E\n");
    cfg->paths.help_compiled = (dir_ / "help.veo").string();
    // CompileHelp returns 1 when it has compiled and 0 when the compiled file is still current.
    EXPECT_EQ(CompileHelp(0), 1);  // no compiled file yet
    EXPECT_EQ(CompileHelp(0), 0);  // current
    EXPECT_EQ(CompileHelp(2), 1);  // "-FF"
    // Same time stamp, other size: a change all the same.
    const auto t = fs::last_write_time(cfg->paths.help_file);
    // Five bytes longer than before. The time stamp is then set back, so that only the size can
    // give the change away.
    write("Help.CFG", "*B 1,One\none more\n*E\n");
    fs::last_write_time(cfg->paths.help_file, t);
    EXPECT_EQ(CompileHelp(0), 1);
    // CompileHelp also tells the help viewer which file to read.
    EXPECT_EQ(help_def.file_name, cfg->paths.help_compiled);
    EXPECT_EQ(help_current_category(), 1000);
    DeleteGlobals();
}

TEST(ParagraphIndex, OffsetsOfParagraphs) {
    struct Case {
        const char* text;
        std::vector<std::uint32_t> offsets;
    } cases[] = {
        {"one\ntwo\n\nthree\n", {0, 9}},  // last paragraph without a blank line
        {"one\n\nthree\n\n", {0, 5}},     // every paragraph ends with a blank line
        {"a\n\n\nb\n", {0, 3, 4}},        // two blank lines: an empty paragraph
        {"a\r\n  \t\r\nb", {0, 8}},       // white space only is blank
        {"", {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParagraphOffsets(c.text), c.offsets) << c.text;
}

TEST_F(HelpTest, ParagraphIndexFileHoldsLittleEndianOffsets) {
    const std::string text = write("rand.txt", "x\n\n" + std::string(300, 'y') + "\n");
    const std::string idx = (dir_ / "rand.mdx").string();
    ASSERT_TRUE(BuildParagraphIndex(text, idx));
    std::ifstream in(idx, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The second paragraph follows "x" and two line ends, so its offset is 3, stored low byte
    // first. The length 8 is given because the literal holds zero bytes, which would otherwise end
    // it at once.
    EXPECT_EQ(bytes, std::string("\0\0\0\0\3\0\0\0", 8));
    EXPECT_FALSE(BuildParagraphIndex((dir_ / "none.txt").string(), (dir_ / "none.mdx").string()));
    // A failed build must not leave an empty index behind.
    EXPECT_FALSE(fs::exists(dir_ / "none.mdx"));
}
