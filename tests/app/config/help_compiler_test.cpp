// Help compiler and paragraph index.
#include "app/config/help_compiler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/keys.h"
#include "lib/file.h"
#include "winkit/help_viewer.h"

namespace fs = std::filesystem;

namespace {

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
    EXPECT_EQ(image.substr(topics[0].offset, 18), "First topic text\r\n");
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
    ASSERT_TRUE(help_find_topic_by_id(f, 8));
    EXPECT_STREQ(help_current_topic.name, "Eight");
    char line[64];
    ASSERT_NE(f.fgets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "eight\n");
}

TEST_F(HelpTest, MissingSourceLeavesTheCompiledFileAlone) {
    const std::string out = write("virehelp.veo", "old compiled help");
    EXPECT_FALSE(CompileHelpFile((dir_ / "nothere.cfg").string(), out));
    std::ifstream in(out, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "old compiled help");
}

TEST_F(HelpTest, CompileHelpRecompilesWhenTheSourceChangesOrIsForced) {
    CreateGlobals();
    cfg->paths.help_file = write("Help.CFG", "*B 1,One\none\n*E\n");
    cfg->paths.help_compiled = (dir_ / "help.veo").string();
    EXPECT_EQ(CompileHelp(0), 1);  // no compiled file yet
    EXPECT_EQ(CompileHelp(0), 0);  // current
    EXPECT_EQ(CompileHelp(2), 1);  // "-FF"
    // Same time stamp, other size: a change all the same.
    const auto t = fs::last_write_time(cfg->paths.help_file);
    write("Help.CFG", "*B 1,One\none more\n*E\n");
    fs::last_write_time(cfg->paths.help_file, t);
    EXPECT_EQ(CompileHelp(0), 1);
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
    EXPECT_EQ(bytes, std::string("\0\0\0\0\3\0\0\0", 8));
    EXPECT_FALSE(BuildParagraphIndex((dir_ / "none.txt").string(), (dir_ / "none.mdx").string()));
    EXPECT_FALSE(fs::exists(dir_ / "none.mdx"));
}

namespace {

std::string shipped_help() {
    std::string text;
    ReadWholeFile(std::string(VRN_FIXTURES) + "/../../share/vireon/virehelp.cfg", text);
    return text;
}

// The lines of a topic of a help text, from its "*B" line to its "*E" line.
std::vector<std::string> topic_lines(const std::string& text, int id) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    const std::string head = "*B " + std::to_string(id) + ",";
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!inside) {
            inside = line.rfind(head, 0) == 0;
            continue;
        }
        if (line.rfind("*E", 0) == 0) break;
        out.push_back(line);
    }
    return out;
}

// The key names a topic lists: key lines start with two blanks, then the names
// joined by ", " up to the next two blanks.
std::set<std::string> listed_keys(const std::vector<std::string>& lines) {
    std::set<std::string> keys;
    for (const std::string& l : lines) {
        if (l.size() < 3 || l.compare(0, 2, "  ") != 0 || l[2] == ' ') continue;
        const std::string names = l.substr(2, l.find("  ", 2) - 2);
        std::size_t at = 0;
        while (at <= names.size()) {
            const std::size_t comma = names.find(", ", at);
            keys.insert(
                names.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos) break;
            at = comma + 2;
        }
    }
    return keys;
}

}  // namespace

// The shipped help compiles cleanly, has a topic for every screen that asks for
// one, and every cross reference leads to a topic.
TEST_F(HelpTest, ShippedHelpCompilesWithATopicPerScreenAndWorkingLinks) {
    const std::string text = shipped_help();
    ASSERT_FALSE(text.empty());
    const std::string image = as_text(BuildHelpImage(text, "virehelp.cfg"));
    EXPECT_EQ(CfgErrorCount, 0);
    const std::vector<HelpTopic> topics = ReadHelpIndex(image);
    std::set<int> ids;
    std::set<std::string> titles;
    for (const HelpTopic& t : topics) {
        ids.insert(t.id);
        std::string lower = t.title;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        titles.insert(lower);
    }
    for (int id : {1000, 1002, 1005, 1006, 1007, 1008, 1009, 1010, 2000, 2002, 2004,
                   2006, 2008, 3000, 3010, 3013, 3016, 4000, 4005, 4007, 5000})
        EXPECT_TRUE(ids.count(id)) << "no topic " << id;
    for (std::size_t at = text.find('^'); at != std::string::npos; at = text.find('^', at + 1)) {
        const std::size_t end = text.find('^', at + 1);
        ASSERT_NE(end, std::string::npos);
        std::string ref = text.substr(at + 1, end - at - 1);
        for (char& c : ref) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(titles.count(ref)) << "link to no topic: " << ref;
        at = end;
    }
}

// Every help category a screen of the program opens has a topic in the shipped
// help, so F1 never says the category is missing. The categories are read from
// the sources by the forms the code passes them in.
TEST_F(HelpTest, EveryHelpCategoryTheCodeOpensHasATopic) {
    const std::string text = shipped_help();
    std::set<int> topics;
    for (const HelpTopic& t : ReadHelpIndex(as_text(BuildHelpImage(text, "virehelp.cfg"))))
        topics.insert(t.id);

    // Each form that passes a category, and the number in it: the first
    // four-digit argument of the call, or the value assigned.
    const char* const calls[] = {
        "help_push_category(", "help_set_category(", "set_help_category(", "set_help(",
        "form.run(",           "help_category =",    "SetupQuestionMenu(", "AskAreaAction(",
        "PickFromStrings(",    "ChangeFromList(",    "AskYesNo(",          "yes_no("};
    const std::regex number(R"([(,=]\s*([1-9][0-9]{3})\s*[,);])");
    const std::regex constant(R"(constexpr int k\w*Help\w* = ([1-9][0-9]{3}))");
    std::map<int, std::string> opened;  // category -> a file that opens it
    const fs::path app = fs::path(VRN_FIXTURES) / ".." / ".." / "app";
    for (const auto& entry : fs::recursive_directory_iterator(app)) {
        if (entry.path().extension() != ".cpp") continue;
        std::string source;
        ReadWholeFile(entry.path().string(), source);
        const std::string file = entry.path().filename().string();
        std::smatch m;
        for (const char* call : calls)
            for (std::size_t at = source.find(call); at != std::string::npos;
                 at = source.find(call, at + 1)) {
                const std::size_t end = source.find(';', at);
                const std::string statement =
                    source.substr(at, std::min<std::size_t>(end - at + 1, 400));
                if (std::regex_search(statement, m, number)) opened[std::stoi(m[1])] = file;
            }
        for (std::size_t at = source.find("constexpr int k"); at != std::string::npos;
             at = source.find("constexpr int k", at + 1)) {
            const std::string line = source.substr(at, source.find('\n', at) - at);
            if (std::regex_search(line, m, constant)) opened[std::stoi(m[1])] = file;
        }
    }
    // The scan must see the forms in use: these are opened in each of them.
    for (int id : {1002, 1003, 1006, 2000, 2005, 3000, 3002, 3007, 3015, 3017, 4000, 4006, 4008,
                   5000, 5002, 6000, 9002, 9999})
        EXPECT_TRUE(opened.count(id)) << "the scan of the sources misses category " << id;
    for (const auto& [id, file] : opened)
        EXPECT_TRUE(topics.count(id))
            << file << " opens help category " << id << ", which has no topic";
}

// Every key bound by default on the area screen and in the reader is named in
// that screen's help topic, so the help cannot fall behind the bindings.
TEST_F(HelpTest, ShippedHelpNamesEveryDefaultKeyOfItsScreen) {
    const std::string text = shipped_help();
    const struct {
        std::uint32_t key_set;
        int topic;
    } screens[] = {{KeySet::AreaList, 2000}, {KeySet::Reader, 3000}, {KeySet::Nodelist, 4007},
                   {KeySet::MsgList, 3010},  {KeySet::Editor, 5000}, {KeySet::FilePicker, 4005}};
    // A key bound to a spare command does nothing but beep: no help names it.
    std::set<std::pair<std::uint32_t, std::uint16_t>> spare;
    for (const KeyCommandName& n : KeyCommandNames())
        if (std::string_view(n.name).find("Spare") != std::string_view::npos)
            spare.insert({n.key_set, n.value});
    for (const auto& s : screens) {
        const std::set<std::string> keys = listed_keys(topic_lines(text, s.topic));
        ASSERT_FALSE(keys.empty()) << s.topic;
        EXPECT_TRUE(keys.count("F1")) << s.topic;
        for (const KeyBinding& b : DefaultKeyBindings()) {
            if (b.key_set != s.key_set || spare.count({b.key_set, b.command})) continue;
            const std::uint16_t key =
                b.key < 0x00FF ? static_cast<std::uint16_t>(std::tolower(b.key)) : b.key;
            EXPECT_TRUE(keys.count(KeyDisplayName(key)))
                << "topic " << s.topic << " does not name " << KeyDisplayName(key);
        }
    }
}

TEST(HelpKeyNames, KeysReadAsTheHelpWritesThem) {
    const struct {
        std::uint16_t key;
        const char* name;
    } cases[] = {
        {0x1E00, "Alt-A"},     {0x2C00, "Alt-Z"},     {0x1000, "Alt-Q"},      {0x1011, "Ctrl-Q"},
        {0x011B, "Esc"},       {0x1C0D, "Enter"},     {0x1C0A, "Ctrl-Enter"}, {0x3920, "Space"},
        {0x0F09, "Tab"},       {0x0F00, "Shift-Tab"}, {0x3B00, "F1"},         {0x4400, "F10"},
        {0x5D00, "Shift-F10"}, {0x7100, "Alt-F10"},   {0x6600, "Ctrl-F9"},    {0x4D00, "Right"},
        {0x9B00, "Alt-Left"},  {0x1F73, "s"},         {0x002B, "+"},          {0x7800, "Alt-1"},
        {0x8100, "Alt-0"},     {0xFF00, "0xFF00"},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyDisplayName(c.key), c.name) << std::hex << c.key;
    // The editor's word delete and copy-above keys.
    EXPECT_EQ(KeyDisplayName(0x0E7F), "Ctrl-Backspace");
    EXPECT_EQ(KeyDisplayName(0x0C1F), "Ctrl-Minus");
}

TEST_F(HelpTest, ShippedHelpIsFoundNextToTheProgramOrInItsShareDirectory) {
    const fs::path build = dir_ / "build", prefix = dir_ / "usr", none = dir_ / "none";
    fs::create_directories(build);
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "vireon");
    fs::create_directories(none);
    write("build/virehelp.cfg", "*B 1000,x\n*E\n");
    write("usr/share/vireon/virehelp.cfg", "*B 1000,x\n*E\n");
    EXPECT_EQ(ShippedHelpSource(build.string()), (build / "virehelp.cfg").string());
    EXPECT_EQ(ShippedHelpSource((prefix / "bin").string()),
              (prefix / "bin").string() + "/../share/vireon/virehelp.cfg");
    EXPECT_EQ(ShippedHelpSource(none.string()), "");
    EXPECT_EQ(ShippedHelpSource(""), "");
}
