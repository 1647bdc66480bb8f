#include "app/text/text_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/areas/area_menus.h"
#include "app/config/globals.h"
#include "app/reader/toggles.h"
#include "app/text/line_model.h"
#include "tests/support/program_wiring.h"

namespace fs = std::filesystem;

namespace {

std::string Visible(const char* t) {
    std::string s = t ? t : "";
    for (char& c : s)
        if (c == '\r') c = '|';
    return s;
}

class TextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = cfg;
        cfg = &record_;
        file_ = fs::temp_directory_path() / ("vetext_" + std::to_string(::getpid()) + ".txt");
    }
    void TearDown() override {
        cfg = saved_;
        fs::remove(file_);
    }
    std::string Load(const std::string& content, const TextSettings& s) {
        std::ofstream(file_, std::ios::binary) << content;
        ResetMsg(msg_);
        EXPECT_TRUE(LoadTextFile(msg_, file_.string(), s));
        return Visible(msg_.text);
    }
    void Lines(const std::string& text, int width = 79) {
        ResetMsg(msg_);
        std::memcpy(SetMsgText(msg_, text.size() + 1), text.c_str(), text.size() + 1);
        TextToLines(msg_, width, 0);
    }
    ConfigRecord record_;
    ConfigRecord* saved_ = nullptr;
    fs::path file_;
    MessageRecord msg_;
};

TEST_F(TextTest, TextFilesBecomeParagraphs) {
    TextSettings s;
    EXPECT_EQ(Load("one\r\ntwo\n\nthree\nfour\n", s), "one two||three four|");
    EXPECT_EQ(Load("CC: Ann\nCC: Bob\n\nText\x1A"
                   "after",
                   s),
              "CC: Ann|CC: Bob||Text|");
    EXPECT_EQ(Load("a\tb\n", s), "a    b|");
    EXPECT_EQ(Load("> quoted\nline\n", s), "> quoted|line|");
    // Lines that stand on their own end the paragraph above them.
    EXPECT_EQ(Load("some text\n--- Tear\n * Origin: Here (1:2/3)\n", s),
              "some text|--- Tear| * Origin: Here (1:2/3)|");
    EXPECT_EQ(Load("a\nb\n\x01MSGID: 1:2/3 4\nCC: Ann\n", s), "a b|\x01MSGID: 1:2/3 4|CC: Ann|");
    // Without a marker, empty lines only end paragraphs.
    EXPECT_EQ(Load("a\n\nb\nc\n\nd\n", s), "a||b c||d|");
    s.marker = "%%";
    EXPECT_EQ(Load("a\n%%\nkept\nas is\n%%\nb\nc\n", s), "a|kept|as is||b c|");
    // Tabs may make the text longer than the file.
    const std::string tabs(3000, '\t');
    s.tab_width = 8;
    EXPECT_EQ(Load(tabs + "\n", s).size(), 3000u + 7 + 1);
    ResetMsg(msg_);
    EXPECT_FALSE(LoadTextFile(msg_, "/nonexistent/vetext", s));
}

TEST_F(TextTest, LinesBackToRawText) {
    TextSettings s;
    Lines(
        "\x01MSGID: 1:2/3 4\rA paragraph that is long enough to be wrapped at twenty.\r"
        "\rLast\r",
        20);
    LinesToText(msg_, s);
    EXPECT_EQ(Visible(msg_.text),
              "\x01MSGID: 1:2/3 4|A paragraph that is long enough to be wrapped at twenty.||Last|");
    s.hard = true;
    Lines("A paragraph that is long enough to be wrapped.\r", 20);
    LinesToText(msg_, s);
    EXPECT_EQ(Visible(msg_.text), "A paragraph that is|long enough to be|wrapped.|");
    s.crlf = true;
    Lines("a\rb\r");
    LinesToText(msg_, s);
    EXPECT_STREQ(msg_.text, "a\r\nb\r\n");
    s.pcboard = true;
    LinesToText(msg_, s);
    EXPECT_STREQ(msg_.text, "a\rb\r");
    // A long text grows its buffer as far as needed.
    Lines(std::string(100000, 'x') + "\r", 79);
    LinesToText(msg_, TextSettings{});
    EXPECT_EQ(std::strlen(msg_.text), 100001u);
}

// The lines of a message being written give back the text they were made
// from at any width: a quote broken at the width goes on without the prefix
// the wrap copied, and no quote line takes the next one into it.
TEST_F(TextTest, WritersLinesGiveTheTextBackAtAnyWidth) {
    const std::string text =
        " AB> one two three four five six seven eight nine ten eleven\r AB> moves along\r"
        " AB>> a deeper quote of some length, cut at any width\r\r"
        "My own paragraph, long enough to be wrapped at each of these widths.\r"
        "--- Tear\r * Origin: Here (1:2/3)\r";
    for (const int width : {12, 20, 40, 79}) {
        ResetMsg(msg_);
        std::memcpy(SetMsgText(msg_, text.size() + 1), text.c_str(), text.size() + 1);
        TextToLines(msg_, width, 0, true);
        LinesToText(msg_, TextSettings{});
        EXPECT_EQ(Visible(msg_.text), Visible(text.c_str())) << "width " << width;
    }
}

TEST_F(TextTest, Rot13TwiceGivesTheText) {
    Lines("\x01PID: Abc\rHello, World! \xE4z\r--- Tear\r * Origin: Here (1:2/3)\r");
    Rot13Msg(msg_);
    std::vector<std::string> got;
    for (LineRecord* l = msg_.lines; l; l = l->next) got.push_back(l->text);
    EXPECT_EQ(got, (std::vector<std::string>{"\x01PID: Abc", "Uryyb, Jbeyq! \xE4m", "--- Tear",
                                             " * Origin: Here (1:2/3)"}));
    Rot13Msg(msg_);
    EXPECT_STREQ(msg_.lines->next->text, "Hello, World! \xE4z");
    // The reader's toggle and the writer's menus reach it once start-up installed it.
    const ProgramWiring wired;
    EXPECT_EQ(toggle_services.rot13, &Rot13Msg);
    EXPECT_EQ(writer_menu_hooks.rot13, &Rot13Msg);
}

}  // namespace
