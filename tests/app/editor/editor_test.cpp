// The internal editor driven through RunInternalEditor on a headless screen
// with stuffed keys.
#include "app/editor/editor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/keys.h"
#include "app/start/startup.h"
#include "app/text/quotes.h"
#include "app/ui/screen.h"
#include "lib/log.h"
#include "msgbase/message.h"
#include "platform/pproc.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "platform/ptime.h"
#include "support/keys.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace fs = std::filesystem;

namespace {

// Keys of the test's own handlers (no editor binding).
constexpr vkey kAdvance = 0x6800, kSnapFile = 0x6900, kResize = 0x6A00, kSnapScreen = 0x6B00,
               kWriteFile = 0x6F00;

// Characters are taken as unsigned, so bytes from 0x80 up become key values of 128 to 255 instead
// of being sign-extended to quite different keys.
std::vector<vkey> EditorType(const std::string& text) {
    std::vector<vkey> keys;
    for (unsigned char c : text) keys.push_back(c);
    return keys;
}

// Lets a test mix typed text, repeated keys and single keys in one list; the parts are played in
// the order given.
std::vector<vkey> Join(std::initializer_list<std::vector<vkey>> parts) {
    std::vector<vkey> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<vkey> Times(vkey k, int n) {
    return std::vector<vkey>(static_cast<std::size_t>(n), k);
}

// A file that does not exist gives an empty string, and the autosave test relies on that to show
// that nothing has been written yet.
std::string EditorSlurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Key handlers are plain functions without arguments, so they share their data with the tests
// through these variables. SetUp sets snap_path, but it does not empty snaps: a test that compares
// the list must clear it first.
std::vector<std::string> snaps;
fs::path snap_path;
void SnapFile() {
    snaps.push_back(EditorSlurp(snap_path));
}
std::string snapped_screen;
// Called from a key handler, it catches the screen in the middle of a run, for example while a
// question is open. The low byte of a cell is its character, and the newline after each row keeps
// a search from matching across two rows.
void SnapScreen() {
    snapped_screen.clear();
    for (int r = 0; r < platform::screen_rows(); ++r) {
        for (int c = 0; c < platform::screen_cols(); ++c)
            snapped_screen += static_cast<char>(vid_read_cell(r, c) & 0xFF);
        snapped_screen += '\n';
    }
}
std::string file_to_write;
// Replaces the edit file while the editor is already running, which is later than the check for an
// unfinished message at its start.
void WriteFileNow() {
    std::ofstream(snap_path, std::ios::binary) << file_to_write;
}
// 31 seconds is just over the autosave interval of 30 that the tests set. It works only on the
// manual clock that SetUp installs.
void AdvanceClock() {
    platform::advance_manual_clock_ms(31000);
}
int resize_rows = 25, resize_cols = 40;
// Changes the device size and polls at once, so the resize arrives at a known point between two
// keys. A test must install ScreenResized as the handler first, or the editor is not told.
void ResizeScreen() {
    platform::screen_set_device_size(resize_rows, resize_cols);
    platform::screen_poll_resize();
}

// A line in before and after that ends with a newline closes its paragraph; one without it was
// wrapped and goes on in the next line. The lists thus check where lines break as well as what
// they say.
struct EditCase {
    const char* name;
    std::vector<std::string> before;
    std::vector<vkey> keys;
    std::vector<std::string> after;
};

// Runs the editor without a terminal: Load builds the message, Run stuffs the keys and calls
// RunInternalEditor, and Lines reads the result back from the same line list. Most tests go
// through Edit, which does all three and saves at the end. Since the cursor cannot be asked for
// from outside, they type a mark such as # and look for the place where it landed. Configuration,
// editor settings, keyboard, screen and clock are global, so SetUp replaces them and TearDown puts
// them back.
class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        kbd_free_onkey_list();
        the_keyboard.quit_request = 0;
        ResetScreenUtils();
        // The editor runs here without an area being read.
        CurrentArea = nullptr;
        saved_cfg_ = cfg;
        cfg = &rec_;
        saved_es_ = editor_settings;
        editor_settings = &es_;
        // mkdtemp writes the final name into its argument, which therefore has to be an array and
        // not a string literal.
        char tmpl[] = "/tmp/vrn_editor_XXXXXX";
        root_ = mkdtemp(tmpl);
        rec_.paths.home_path = root_.string() + "/";
        // With a margin of 20 a line holds 19 characters and then the blank or hard return that
        // ends it. "the quick brown fox " fills such a line exactly, and the expected wraps below
        // are counted this way.
        rec_.reader.margin_cfg = 20;
        rec_.paths.keys_file.clear();
        es_.quote_margin = 20;
        // No autosave by default, so the edit file is written only where a test leaves the editor
        // or asks for it.
        es_.autosave = 0;
        ReadKeyBindings(0);
        ScreenSettings.entry_mode = 2;
        snap_path = root_ / "vireon.msg";
        // Time stands still until a test moves it, so an autosave cannot come at a random moment.
        platform::use_manual_clock({1700000000, 0});
        // Deleted lines are kept from one editor run to the next, so what an earlier test left
        // must go before the first run here.
        FreeEditBuffers();
    }
    void TearDown() override {
        FreeEditBuffers();
        platform::use_real_clock();
        // The handler is global too and would otherwise answer size changes made by later tests.
        platform::screen_set_resize_handler(nullptr);
        kbd_clear_stuffed();
        kbd_free_onkey_list();
        platform::term_in_reset();
        the_keyboard.quit_request = 0;
        ScreenSettings.entry_mode = 1;
        editor_settings = saved_es_;
        cfg = saved_cfg_;
        fs::remove_all(root_);
        win_close_all();
    }

    // Builds the message's lines (quote flags as the line model gives them).
    void Load(const std::vector<std::string>& lines) {
        ResetMsg(msg_);
        LineRecord* last = nullptr;
        // AppendLineRecord gets the line before, or null for the first one, and returns the new
        // record. Only the first record is hung on the message, as the others are reached through
        // its next links.
        for (const std::string& t : lines) {
            last = AppendLineRecord(last, t);
            // Only a line that ends with a newline gets the hard return flag. The wrapping code
            // goes by these flags, so a missing newline in test data means a paragraph that
            // continues.
            last->flags = (t.empty() || t.back() != '\n') ? 0u : std::uint32_t{LINE_HARDCR};
            if (IsQuoteLine(t.c_str())) last->flags |= LINE_QUOTE;
            // rfind with position 0 looks at the start of the line only, so dashes further on do
            // not make a tearline.
            if (t.rfind("---", 0) == 0) last->flags |= LINE_TEAR;
            if (!msg_.lines) msg_.lines = last;
        }
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const LineRecord* l = msg_.lines; l; l = l->next) out.emplace_back(LineText(l));
        return out;
    }
    // Runs the editor over the lines with the keys; the exit code.
    int Run(const std::vector<vkey>& keys, int start = 0) {
        // Keys an earlier run left unread would be played before the new ones.
        kbd_clear_stuffed();
        for (vkey k : keys) kbd_stuff_key(k);
        // Goes in as the 0-based start line and comes back as the 1-based line of the cursor, so
        // an untouched start at 2 returns 3.
        start_ = start;
        return RunInternalEditor(0, start_, msg_);
    }
    std::vector<std::string> Edit(const std::vector<std::string>& lines,
                                  const std::vector<vkey>& keys) {
        Load(lines);
        std::vector<vkey> all = keys;
        // Alt-S saves and leaves with code 114. The key is added here so that the cases list only
        // what they are about.
        all.push_back(kAltS);
        EXPECT_EQ(Run(all), 114);
        return Lines();
    }
    // What the screen shows on an editor row, trailing blanks cut.
    static std::string Row(int row) {
        std::string s;
        // The editor window starts on screen row 6, below the message header, so editor row 0 is
        // read from there.
        for (int c = 0; c < platform::screen_cols(); ++c)
            s += static_cast<char>(vid_read_cell(6 + row, c) & 0xFF);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    fs::path EditFile() const { return root_ / "vireon.msg"; }
    // Each case loads its own lines and starts in insert mode again, which is why each overwrite
    // case presses Ins itself. Buffers such as the deleted lines are not freed between the cases.
    void RunCases(const std::vector<EditCase>& cases) {
        for (const EditCase& c : cases) EXPECT_EQ(Edit(c.before, c.keys), c.after) << c.name;
    }

    ConfigRecord rec_;
    ConfigRecord* saved_cfg_ = nullptr;
    EditorSettings es_;
    EditorSettings* saved_es_ = nullptr;
    fs::path root_;
    MessageRecord msg_;
    int start_ = 0;
};

}  // namespace

// The margin is 20 and so is the quote margin.
TEST_F(EditorTest, TypingWrapsWordsForwardAndKeepsHardReturns) {
    // Counting columns explains the results. " AB> aaa bbb ccc" has 16 characters, and " dddd"
    // would make 21, so the last word moves down with a copy of the prefix and the row above ends
    // its paragraph. In the last case "dddd" still fits at 19; the ! makes 20 and moves the word,
    // and the ? typed next must land behind it on the new line.
    const std::vector<EditCase> cases = {
        {"typed paragraph",
         {"\n"},
         EditorType("the quick brown fox jumps over"),
         {"the quick brown fox ", "jumps over\n"}},
        {"typed into a full paragraph",
         {"aaaa bbbb cccc dddd ", "eeee\n", "next\n"},
         EditorType("xx "),
         {"xx aaaa bbbb cccc ", "dddd eeee\n", "next\n"}},
        {"pushed on over two lines",
         {"aaaa bbbb cccc dddd ", "eeee ffff gggg hhhh ", "iiii\n"},
         EditorType("xxxxx "),
         {"xxxxx aaaa bbbb ", "cccc dddd eeee ffff ", "gggg hhhh iiii\n"}},
        {"a word longer than the margin is cut hard",
         {"\n"},
         EditorType(std::string(25, 'x')),
         {std::string(19, 'x'), std::string(6, 'x') + "\n"}},
        {"a wrapped quote keeps its prefix and its own paragraph",
         {" AB> aaa bbb ccc\n"},
         Join({{kEnd}, EditorType(" dddd")}),
         {" AB> aaa bbb ccc\n", " AB> dddd\n"}},
        {"text pushed before a quote goes to a new line",
         {"aaaa bbbb cccc dddd ", " > quoted\n"},
         EditorType("xx "),
         {"xx aaaa bbbb cccc ", "dddd ", " > quoted\n"}},
        {"a letter at the end of a continued line brings a blank",
         {"ab"},
         Join({{kEnd, kRight}, EditorType("c")}),
         {"abc "}},
        {"the cursor follows the moved word",
         {"aaaa bbbb cccc ddd\n"},
         Join({{kEnd}, EditorType("d!?")}),
         {"aaaa bbbb cccc ", "dddd!?\n"}},
    };
    RunCases(cases);
}

// A quote prefix as long as the quote margin leaves no room for text: the
// line is broken at the width instead of wrapping for ever.
TEST_F(EditorTest, QuotePrefixNotShorterThanTheMarginStillWraps) {
    // The prefix " ABCD> " has 7 characters, more than the 5 that fit before the end of a row with
    // margin 6. The cut therefore goes through the prefix itself and leaves "> xy" as the rest.
    es_.quote_margin = 6;
    EXPECT_EQ(Edit({" ABCD> x\n"}, Join({{kEnd}, EditorType("y")})),
              (std::vector<std::string>{" ABCD", "> xy\n"}));
    // Margins wider than the window are clamped to it.
    rec_.reader.margin_cfg = 200;
    es_.quote_margin = 300;
    const std::vector<std::string> lines = Edit({"\n"}, EditorType(std::string(85, 'z')));
    // The window is 80 columns wide, so both margins act as 80 and a row takes 79 letters; 85 - 79
    // leaves 6 for the second. The size is asserted first because both elements are read next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(79, 'z'));
    EXPECT_EQ(lines[1], std::string(6, 'z') + "\n");
}

TEST_F(EditorTest, DeletingAHardReturnJoinsLines) {
    // A quote joined behind text drops its prefix, while one pulled up into an empty line keeps
    // it, as it still starts a line. In the overflow case the joined text has 23 characters, so it
    // breaks again after "ccccdddd ", the last blank within the margin.
    const std::vector<EditCase> cases = {
        {"delete at the end", {"first\n", "second\n"}, {kEnd, kDel}, {"firstsecond\n"}},
        {"backspace in column 0", {"one\n", "two\n"}, {kDown, kBs}, {"onetwo\n"}},
        {"a joined quote loses its prefix",
         {"reply\n", " AB> quoted\n"},
         {kEnd, kDel},
         {"replyquoted\n"}},
        {"in column 0 a quote joins whole", {"\n", " > q\n"}, {kDel}, {" > q\n"}},
        {"a join that overflows wraps again",
         {"aaaa bbbb cccc\n", "dddd eeee\n"},
         {kEnd, kDel},
         {"aaaa bbbb ccccdddd ", "eeee\n"}},
        {"backspace in column 0 of the first line does nothing", {"ab\n"}, {kBs}, {"ab\n"}},
    };
    RunCases(cases);
}

TEST_F(EditorTest, EnterSplitsLinesAndCarriesTheQuotePrefix) {
    // The typed # shows where Enter left the cursor. Inside a quote, 11 steps right reach the w of
    // world: the new row gets the prefix, but the cursor stands in column 0 before it. On the hard
    // return there is no quoted text to move, so the new row stays without a prefix.
    const std::vector<EditCase> cases = {
        {"plain", {"hello world\n"}, Join({Times(kRight, 5), {kEnter}}), {"hello\n", " world\n"}},
        {"inside a quote",
         {" AB> hello world\n"},
         Join({Times(kRight, 11), {kEnter}, EditorType("#")}),
         {" AB> hello \n", "# AB> world\n"}},
        {"on the hard return of a quote",
         {" AB> hello\n"},
         {kEnd, kEnter, '#'},
         {" AB> hello\n", "#\n"}},
        {"after a wrap took the blanks the cursor stood on",
         {" AB> abcdefghijklmn\n"},
         Join({Times(kRight, 4), {' ', kEnter, '#'}}),
         {" AB>\n", "#\n", " AB> abcdefghijklmn\n"}},
        // The row shown ends the paragraph there, within the margin, and what
        // is typed on the row opened below stays a line of its own.
        {"behind the end of a full wrapped row",
         {"aaaa bbbb cccc dddd ", "gggg hhhh\n"},
         Join({{kEnd, kRight, kEnter}, EditorType("typed line")}),
         {"aaaa bbbb cccc dddd\n", "typed line\n", "gggg hhhh\n"}},
        {"behind the end of a short wrapped row",
         {"aaaa bbbb ", "cccccccccccccccccc\n"},
         Join({{kEnd, kRight, kEnter}, EditorType("x")}),
         {"aaaa bbbb\n", "x\n", "cccccccccccccccccc\n"}},
        {"behind a word cut at the margin",
         {std::string(20, 'w'), "next\n"},
         {kEnd, kRight, kEnter},
         {std::string(19, 'w') + "\n", "w\n", "next\n"}},
        // End rests on the blank a wrapped row breaks at: Enter there is
        // Enter behind the row.
        {"on the blank a full wrapped row breaks at",
         {"aaaa bbbb cccc dddd ", "gggg hhhh\n"},
         Join({{kEnd, kEnter}, EditorType("typed line")}),
         {"aaaa bbbb cccc dddd\n", "typed line\n", "gggg hhhh\n"}},
        {"on the blank a short wrapped row breaks at",
         {"aaaa bbbb ", "cccccccccccccccccc\n"},
         Join({{kEnd, kEnter}, EditorType("x")}),
         {"aaaa bbbb\n", "x\n", "cccccccccccccccccc\n"}},
        // A row filled to the margin gives its last letter to the new row;
        // what is typed comes after it, in either mode.
        {"behind a row filled to the margin",
         {"aaaa bbbb cccc fffff", "gggg\n"},
         {kEnd, kRight, kEnter, 'Z', 'X'},
         {"aaaa bbbb cccc ffff\n", "fZX\n", "gggg\n"}},
        {"in overwrite mode behind a row filled to the margin",
         {"aaaa bbbb cccc fffff", "gggg\n"},
         {kIns, kEnd, kRight, kEnter, 'Z', 'X'},
         {"aaaa bbbb cccc ffff\n", "fZX\n", "gggg\n"}},
    };
    RunCases(cases);
}

// Enter and then Backspace (or Delete on the line end above) leave the text
// as it was, wherever the Enter split it.
TEST_F(EditorTest, EnterThenBackspaceGivesTheTextBack) {
    // A row that is full up to its blank, followed by a word that does not fit. Enter on it turns
    // a soft break into a hard return, and undoing that has to bring the soft break back.
    const std::vector<std::string> wrapped = {"aaaa bbbb cccc dddd ", "gggg hhhh\n"};
    const struct {
        const char* name;
        std::vector<std::string> before;
        std::vector<vkey> keys;
    } cases[] = {
        {"End, Enter on a wrapped row", wrapped, {kEnd, kEnter, kBs}},
        {"behind a wrapped row", wrapped, {kEnd, kRight, kEnter, kBs}},
        {"Delete on the line end above", wrapped, {kEnd, kRight, kEnter, kUp, kEnd, kDel}},
        {"inside a wrapped row", wrapped, Join({Times(kRight, 5), {kEnter, kBs}})},
        {"on a hard return", {"hello world\n", "next\n"}, {kEnd, kEnter, kBs}},
    };
    // The result is compared line by line with the start, so a break in another place fails even
    // if the joined text is the same.
    for (const auto& c : cases) EXPECT_EQ(Edit(c.before, c.keys), c.before) << c.name;
}

TEST_F(EditorTest, WordAndLineMovesPlaceTheCursor) {
    const std::vector<std::string> text = {"one two three\n", "four\n"};
    // The # goes in where the move ended. From column 0 of "one two three" the first two word
    // moves reach two and three, the third stops on the hard return, and the fourth goes to the
    // next line. At the end of a text without a hard return a second step right has no effect, and
    // typing there adds a blank behind the letter.
    const std::vector<EditCase> cases = {
        {"word right", text, {kCtrlRight, '#'}, {"one #two three\n", "four\n"}},
        {"last word stops on the hard return",
         text,
         {kCtrlRight, kCtrlRight, kCtrlRight, '#'},
         {"one two three#\n", "four\n"}},
        {"then the next line",
         text,
         {kCtrlRight, kCtrlRight, kCtrlRight, kCtrlRight, '#'},
         {"one two three\n", "#four\n"}},
        {"word left", text, {kEnd, kCtrlLeft, '#'}, {"one two #three\n", "four\n"}},
        {"word left in column 0 goes up",
         text,
         {kDown, kCtrlLeft, '#'},
         {"one two three#\n", "four\n"}},
        {"end of text and home",
         text,
         {kCtrlEnd, kEnd, '#', kCtrlHome, '$'},
         {"$one two three\n", "four#\n"}},
        {"right at the end of the text does not move",
         {"ab"},
         {kEnd, kRight, kRight, '#'},
         {"ab# "}},
        {"left in column 0 of the first line does not move",
         text,
         {kLeft, '#'},
         {"#one two three\n", "four\n"}},
    };
    RunCases(cases);
}

TEST_F(EditorTest, PagesMoveByTheWindowHeight) {
    // Each line carries its number, so the line that was hit can be told from its index. With 30
    // lines the text is longer than one page of 18 rows but shorter than two.
    std::vector<std::string> text;
    for (int i = 0; i < 30; ++i) text.push_back("L" + std::to_string(i) + "\n");
    // The window has 18 rows; a page keeps one line of the old page.
    auto marked = [&](const std::vector<vkey>& keys) {
        // Types # after the moves and returns the index of the line it starts, or -1 if no line
        // does. The moves must end in column 0 for this to work.
        const std::vector<std::string> after = Edit(text, Join({keys, {'#'}}));
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i][0] == '#') return static_cast<int>(i);
        return -1;
    };
    EXPECT_EQ(marked({kPgDn}), 17);
    EXPECT_EQ(marked({kPgDn, kPgDn}), 29);
    EXPECT_EQ(marked({kPgDn, kPgDn, kPgUp}), 12);
    EXPECT_EQ(marked({kPgUp}), 0);
    EXPECT_EQ(marked({kDown, kDown, kPgDn}), 19);
    // The page shown after one page down starts with line 17.
    Load(text);
    Run({kPgDn, kAltS});
    EXPECT_EQ(start_, 18);
}

TEST_F(EditorTest, WordAndLineDeletes) {
    // Ctrl-Backspace takes a word with the blank before it, but from the start of a word, here
    // column 6, it takes only the blanks. Ctrl-T on the last letter removes that letter and leaves
    // the hard return. Alt-K keeps the hard return where there is one. Deleting the only line
    // leaves one line without text or hard return, so the editor still has a line to stand on.
    const std::vector<EditCase> cases = {
        {"word left with its blank", {"one two\n"}, {kEnd, kCtrlBs}, {"one\n"}},
        {"blanks left only", {"one   two\n"}, Join({Times(kRight, 6), {kCtrlBs}}), {"onetwo\n"}},
        {"word right with its blank", {"one two\n"}, {kCtrlT}, {"two\n"}},
        {"last character before the hard return",
         {"one two\n"},
         Join({Times(kRight, 6), {kCtrlT}}),
         {"one tw\n"}},
        {"to the end of the line",
         {"one two\n", "x\n"},
         Join({Times(kRight, 3), {kAltK}}),
         {"one\n", "x\n"}},
        {"to the end of a continued line",
         {"one two ", "x\n"},
         Join({Times(kRight, 3), {kAltK}}),
         {"one", "x\n"}},
        {"a line", {"a\n", "b\n", "c\n"}, {kDown, kCtrlY}, {"a\n", "c\n"}},
        {"a line and back", {"a\n", "b\n", "c\n"}, {kDown, kCtrlY, kCtrlU}, {"a\n", "b\n", "c\n"}},
        {"the last line leaves an empty one", {"a\n"}, {kCtrlY}, {""}},
        {"duplicated line", {"a\n", "b\n"}, {kF4, '#'}, {"a\n", "#a\n", "b\n"}},
    };
    RunCases(cases);
}

TEST_F(EditorTest, TabsAndCaseChanges) {
    // Tab stops lie 8 columns apart. From column 5, insert mode puts in 3 blanks, while overwrite
    // mode only moves and lets # replace the i in column 8. In a shorter line the move stops at
    // the hard return, in column 6. The case keys leave the cursor in place, so a step right is
    // needed between them; 0x84 and 0x8E are the small and capital form of one letter in the code
    // page.
    const std::vector<EditCase> cases = {
        {"tab in insert mode",
         {"abcdefgh\n"},
         Join({Times(kRight, 5), {kTab, '#'}}),
         {"abcde   #fgh\n"}},
        {"tab in overwrite mode",
         {"abcdefghij\n"},
         Join({{kIns}, Times(kRight, 5), {kTab, '#'}}),
         {"abcdefgh#j\n"}},
        {"overwrite tab stops at the hard return",
         {"abcdef\n"},
         Join({{kIns}, Times(kRight, 5), {kTab, '#'}}),
         {"abcdef#\n"}},
        {"reverse tab", {"abcdefgh\n"}, Join({Times(kRight, 6), {kShiftTab, '#'}}), {"abcd#gh\n"}},
        {"upper, lower, toggle", {"aB\x84\n"}, {kAlt1, kRight, kAlt2, kRight, kAlt3}, {"Ab\x8E\n"}},
        {"toggle back", {"\x8E\n"}, {kAlt3}, {"\x84\n"}},
    };
    RunCases(cases);
}

TEST_F(EditorTest, LettersOfACodePageTypedOnAUtf8TerminalAreStoredAsItsBytes) {
    Load({"\n"});
    // "äéß£" as a UTF-8 terminal sends them; no key left ends the run.
    platform::term_in_inject("\xC3\xA4\xC3\xA9\xC3\x9F\xC2\xA3");
    EXPECT_EQ(Run({}), 114);
    // Eight bytes of UTF-8 become four characters of one byte each.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\x84\x82\xE1\x9C\n"}));
}

TEST_F(EditorTest, ReflowJoinsAQuoteBlockUpToAnotherPrefixOrATearline) {
    // Reflow starts at the cursor and joins lines with the same prefix, adding one blank between
    // them. " AB> aaaa bbbb cccc" has 19 characters and fills the row, so dddd starts the next one
    // with its own prefix. Another prefix or a tearline ends the block. Started on an empty line,
    // it leaves that line and joins the paragraph below.
    const std::vector<EditCase> cases = {
        {"quote block",
         {" AB> one\n", " AB> two\n", " AB> three\n", " CD> other\n"},
         {kAltB},
         {" AB> one two three\n", " CD> other\n"}},
        {"rewrapped at the quote margin",
         {" AB> aaaa bbbb\n", " AB> cccc dddd\n", "\n"},
         {kAltB},
         {" AB> aaaa bbbb cccc\n", " AB> dddd\n", "\n"}},
        {"plain paragraph up to a tearline",
         {"one\n", "two\n", "--- tear\n"},
         {kAltB},
         {"one two\n", "--- tear\n"}},
        {"from below empty lines", {"\n", "a\n", "b\n"}, {kAltB}, {"\n", "a b\n"}},
    };
    RunCases(cases);
}

TEST_F(EditorTest, AnchorCopyCutAndPasteMoveWholeLines) {
    const std::vector<std::string> text = {"1\n", "2\n", "3\n", "4\n"};
    const std::vector<EditCase> cases = {
        {"copy and paste twice",
         text,
         {kAltA, kDown, kAltC, kDown, kDown, kAltP, kAltP},
         {"1\n", "2\n", "3\n", "1\n", "2\n", "1\n", "2\n", "4\n"}},
        {"anchor below the cursor", text, {kDown, kDown, kAltA, kUp, kAltM}, {"1\n", "4\n"}},
        {"cut and paste elsewhere",
         text,
         {kAltA, kDown, kAltM, kDown, kAltP},
         {"3\n", "1\n", "2\n", "4\n"}},
        {"cut of the whole text", text, {kAltA, kCtrlEnd, kAltM}, {"\n"}},
        {"cut to the last line puts the cursor above",
         text,
         {kDown, kDown, kAltA, kDown, kAltM, '#'},
         {"1\n", "#2\n"}},
        {"anchor pressed again clears it", text, {kAltA, kAltA, kDown, kAltC, kAltP}, text},
        {"zap the quote below",
         {"text\n", " > a\n", "\n", " > b\n", "after\n"},
         {kDown, kAltZ, '#'},
         {"text\n", "#\n", "after\n"}},
    };
    RunCases(cases);
    // Pasted copies never carry the anchor; the anchor stays on its own line.
    Load(text);
    // The copied line is the one with the anchor, so a paste that copied all flags would give two
    // anchors. One must be left, and on the first line.
    Run({kAltA, kAltC, kDown, kAltP, kAltS});
    int anchors = 0;
    for (const LineRecord* l = msg_.lines; l; l = l->next) anchors += (l->flags & kLineAnchor) != 0;
    EXPECT_EQ(anchors, 1);
    EXPECT_TRUE(msg_.lines->flags & kLineAnchor);
}

TEST_F(EditorTest, UndeleteKeepsTheNewest50LinesBetweenRuns) {
    std::vector<std::string> text;
    for (int i = 0; i < 60; ++i) text.push_back(std::to_string(i) + "\n");
    text.push_back("end\n");
    Load(text);
    ASSERT_EQ(Run(Join({Times(kCtrlY, 60), {kAltS}})), 114);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"end\n"}));
    // The next run brings back line 59 first and line 10 last, then nothing.
    ASSERT_EQ(Run(Join({Times(kCtrlU, 55), {kAltS}})), 114);
    const std::vector<std::string> back = Lines();
    // Each line brought back goes in above the one before it, so 59 ends up lowest and 10 on top.
    // With "end" that makes 51 lines, and the five surplus keys change nothing.
    ASSERT_EQ(back.size(), 51u);
    EXPECT_EQ(back.front(), "10\n");
    EXPECT_EQ(back[49], "59\n");
    EXPECT_EQ(back.back(), "end\n");
}

TEST_F(EditorTest, LeavingSavesOrDropsAndTheEditFileSaysWhich) {
    // 114 is the code for saving and 2048 the one for dropping. A marker at the head of the edit
    // file means unfinished text, which the next start offers again. It is expected only where
    // Ctrl-Q leaves without saving, as there the user was not asked.
    const struct {
        const char* name;
        std::vector<vkey> keys;
        bool save_on_quit;
        int code;
        bool marker;
    } cases[] = {
        {"save", {'x', kAltS}, true, 114, false},
        {"drop after asking", {'x', kEsc, 'y'}, true, 2048, false},
        {"no drop, then save", {'x', kEsc, 'n', kAltS}, true, 114, false},
        {"quit now saves", {'x', kCtrlQ}, true, 114, false},
        {"quit now drops but keeps the text", {'x', kCtrlQ}, false, 2048, true},
    };
    for (const auto& c : cases) {
        rec_.switches[Sw::EditQuitSave] = c.save_on_quit;
        // Leaving with Ctrl-Q is a request to quit that would still be pending for the next case.
        the_keyboard.quit_request = 0;
        Load({"a\n"});
        EXPECT_EQ(Run(c.keys), c.code) << c.name;
        const std::string file = EditorSlurp(EditFile());
        EXPECT_EQ(file.rfind(kEditMarker, 0) == 0, c.marker) << c.name;
        // The typed text is in the file in each case, dropped or not; only the marker tells the
        // two apart.
        EXPECT_NE(file.find("xa\r\n"), std::string::npos) << c.name;
        // A file with the marker would make the next case begin with the recovery question, which
        // would take its first key.
        fs::remove(EditFile());
    }
    // The start line comes back 1-based.
    Load({"a\n", "b\n", "c\n"});
    Run({kAltS}, 2);
    EXPECT_EQ(start_, 3);
}

TEST_F(EditorTest, AutosaveEveryIntervalAndRecoveryAtTheNextStart) {
    es_.autosave = 30;
    rec_.switches[Sw::EditQuitSave] = 0;
    // The two handlers act between typed keys, so one run can move the clock and record the file
    // at exact points.
    kbd_set_onkey(kAdvance, AdvanceClock, 0);
    kbd_set_onkey(kSnapFile, SnapFile, 0);
    Load({"\n"});
    snaps.clear();
    // The first snapshot finds no file. After the clock moves, the key b sets off the save, and it
    // is written before b goes into the text, so the file holds only a. The c comes within the new
    // interval and saves nothing. Ctrl-Q with EditQuitSave off then keeps abc under the marker,
    // which sets up the next run.
    ASSERT_EQ(Run({'a', kSnapFile, kAdvance, 'b', kSnapFile, 'c', kSnapFile, kCtrlQ}), 2048);
    // Nothing before the interval; then the text as it was, with the marker,
    // and no second save within the interval.
    const std::string saved = std::string(kEditMarker) +
                              "\r\n"
                              "\x01KEPT-TO: \r\n\x01KEPT-DEST: 0:0/0.0\r\n\x01KEPT-SUBJECT: \r\n"
                              "a\r\n";
    EXPECT_EQ(snaps, (std::vector<std::string>{"", saved, saved}));
    EXPECT_EQ(EditorSlurp(EditFile()),
              std::string(kEditMarker) +
                  "\r\n"
                  "\x01KEPT-TO: \r\n\x01KEPT-DEST: 0:0/0.0\r\n\x01KEPT-SUBJECT: \r\n"
                  "abc\r\n");

    // Esc keeps the file as it was.
    snaps.clear();
    Load({"other\n"});
    // The marker left by the first run brings up the question, and Esc declines it. The snapshot
    // comes before Alt-S, because saving rewrites the file.
    ASSERT_EQ(Run({kEsc, kSnapFile, kAltS}), 114);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"other\n"}));
    EXPECT_EQ(snaps, (std::vector<std::string>{
                         std::string(kEditMarker) +
                         "\r\n"
                         "\x01KEPT-TO: \r\n\x01KEPT-DEST: 0:0/0.0\r\n\x01KEPT-SUBJECT: \r\n"
                         "abc\r\n"}));
    // Saving rewrote the file without the marker: make it unfinished again.
    std::ofstream(EditFile(), std::ios::binary)
        << kEditMarker << "\r\nfirst paragraph that wraps at twenty\r\nsecond\r\n";
    const std::string unfinished = EditorSlurp(EditFile());
    Load({"other\n"});
    kbd_set_onkey(kSnapScreen, SnapScreen, 0);
    snaps.clear();
    ASSERT_EQ(Run({kSnapScreen, ' ', kSnapFile, kAltS}, 5), 114);
    EXPECT_NE(snapped_screen.find(" Unfinished message found! "), std::string::npos)
        << snapped_screen;
    // Taken into the editor, the text stays kept until the editor is left:
    // a stop before the next autosave finds it again.
    EXPECT_EQ(snaps, (std::vector<std::string>{unfinished}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"first paragraph ", "that wraps at ", "twenty\n",
                                                 "second\n"}));
    EXPECT_EQ(start_, 1);
}

// While an external editor works on the edit file a mark beside it says the
// text is unfinished: made when the edit starts, gone when it ends. A copy
// killed meanwhile leaves it, and the next start offers the text by it.
TEST_F(EditorTest, TheExternalEditFileIsMarkedUnfinishedWhileTheEditorRuns) {
    const fs::path mark = root_ / "vireon.msg.open";
    // The rest relies on the external editor using the same file, as the mark's name is that
    // file's name with .open added.
    ASSERT_EQ(fs::path(ExternalEditFileName()), EditFile());
    std::ofstream(EditFile(), std::ios::binary) << "what the editor wrote\r\n";
    {
        // With false the scope does nothing: the internal editor keeps its marker inside the file.
        const ExternalEditScope internal(false);
        EXPECT_FALSE(fs::exists(mark));
    }
    {
        const ExternalEditScope editing(true);
        EXPECT_TRUE(fs::exists(mark));
        // The mark beside the file counts as a marker, although the file itself holds only what
        // the editor wrote.
        EXPECT_TRUE(EditFileHasMarker());
    }
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_FALSE(EditFileHasMarker());

    // A child process is needed because SIGKILL ends it without running destructors, which is how
    // the mark can be left behind.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const ExternalEditScope editing(true);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Shows that the child died by the signal and did not reach the _exit after it.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(fs::exists(mark));
    // The key must be waiting before the call, since the recovery question reads it as the answer
    // to take the text.
    kbd_stuff_key(' ');
    EXPECT_EQ(TakeUnfinishedMessage(), std::optional<std::string>("what the editor wrote\r\n"));
}

TEST_F(EditorTest, SavedFileHoldsOneLinePerParagraph) {
    Load({"first paragraph ", "wrapped\n", "second\n"});
    Run({kCtrlQ});
    // Soft breaks disappear, so the wrapped pair becomes one line, and each paragraph ends with CR
    // and LF. With the built-in switch Ctrl-Q saves, so no marker stands in front.
    EXPECT_EQ(EditorSlurp(EditFile()), "first paragraph wrapped\r\nsecond\r\n");
}

// A kept text is the user's alone and never written through a link: where a
// link stands in the edit file's place, the text goes to a new file beside it
// (mode 0600) that the log names, and F7 tells where until a key is pressed.
TEST_F(EditorTest, AKeptTextIsTheUsersAloneAndNeverWrittenThroughALink) {
    const fs::path other = root_ / "elsewhere";
    const std::string log_name = (root_ / "vireon.log").string();
    // Sends the program's log to a file in the test directory for as long as the object lives. The
    // destructor puts the global pointer back before it closes the log, so report_log does not
    // point to a closed one.
    struct LogHere {
        vlog log;
        vlog* saved = report_log;
        explicit LogHere(const std::string& name) {
            log.open(name.c_str(), "vrn", "VRN", 0, 0, VSH_DENYNO);
            report_log = &log;
        }
        ~LogHere() {
            report_log = saved;
            log.close();
        }
    } logged(log_name);
    struct Case {
        const char* name;
        bool link;          // the edit file is a symbolic link to `other`
        bool other_exists;  // holding "theirs", mode 0644
        bool f7;            // saved with F7 in the editor, else kept for the next write
    };
    const Case cases[] = {
        {"an older file of mode 0644", false, false, false},
        // First, as the notice comes with the first text kept elsewhere.
        {"F7 over a link to a file of mode 0644", true, true, true},
        {"a dangling link", true, false, false},
        {"a link to a file of mode 0644", true, true, false},
    };
    for (const Case& c : cases) {
        // Removes what the cases before left behind. The F7 branch finds its file by this prefix
        // alone, so an older one could be taken for the new one.
        for (const auto& e : fs::directory_iterator(root_))
            if (e.path().filename().string().rfind("vireon.msg.kept-", 0) == 0)
                fs::remove(e.path());
        fs::remove(EditFile());
        fs::remove(other);
        // Someone else's file is put where the write could do harm: at the link's target, or in
        // the edit file's own place if there is no link. In the dangling case nothing is created,
        // so the target must still be missing at the end.
        if (c.other_exists || !c.link) {
            std::ofstream(c.link ? other : EditFile(), std::ios::binary) << "theirs";
            fs::permissions(c.link ? other : EditFile(), fs::perms(0644));
        }
        if (c.link) fs::create_symlink(other, EditFile());
        std::string name;
        if (c.f7) {
            Load({"private words\n"});
            kbd_set_onkey(kSnapScreen, SnapScreen, 0);
            snapped_screen.clear();
            // 0x4100 is F7. The screen is recorded right after it, while the notice with the file
            // name is still up.
            Run({0x4100, kSnapScreen, kAltS});
            for (const auto& e : fs::directory_iterator(root_))
                if (e.path().filename().string().rfind("vireon.msg.kept-", 0) == 0)
                    name = e.path().string();
        } else {
            Load({"private words\n"});
            name = KeepTextForRecovery(msg_);
        }
        ASSERT_FALSE(name.empty()) << c.name;
        EXPECT_NE(EditorSlurp(name).find("private words"), std::string::npos) << c.name;
        // Also required where a file of mode 0644 was there before: writing into it must not leave
        // the old, wider mode.
        EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, fs::perms(0600)) << c.name;
        if (!c.link) {
            // Without a link the text goes to the usual file, and the checks on logging and on the
            // link's target do not apply.
            EXPECT_EQ(name, EditFile().string()) << c.name;
            continue;
        }
        EXPECT_NE(EditorSlurp(log_name).find("The text is kept in " + name), std::string::npos)
            << c.name;
        if (c.f7)
            EXPECT_NE(snapped_screen.find("the text is kept in"), std::string::npos)
                << snapped_screen;
        // The link itself must survive, the target must neither appear nor vanish, and an existing
        // target keeps its contents and mode.
        EXPECT_TRUE(fs::is_symlink(EditFile())) << c.name;
        EXPECT_EQ(fs::exists(other), c.other_exists) << c.name;
        if (c.other_exists) {
            EXPECT_EQ(EditorSlurp(other), "theirs") << c.name;
            EXPECT_EQ(fs::status(other).permissions() & fs::perms::all, fs::perms(0644)) << c.name;
        }
    }
}

TEST_F(EditorTest, ImportsTextQuoteUuencodeAndBase64) {
    const fs::path text = root_ / "in.txt";
    // The first two lines look like the control lines at the end of a message. The import must
    // change them, to -+- and + Origin, or the imported text would pass for the end of this one.
    // The tab becomes a blank.
    std::ofstream(text, std::ios::binary) << "--- not a tearline\n * Origin: not ours\nplain\ttab";
    const fs::path bin = root_ / "data.bin";
    std::string bytes;
    // The values pass 255 and wrap in the cast, so the data holds bytes that are not text, which a
    // plain import would damage.
    for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(i * 7 + 3));
    std::ofstream(bin, std::ios::binary) << bytes;
    // choice is the number of steps down in the import menu: 0 for text, 1 for a quote, 2 for
    // uuencode and 3 for base64. The file name is typed into the field that follows.
    auto import = [&](int choice, const fs::path& file) {
        Load({"\n"});
        std::vector<vkey> keys = {kAltI};
        for (int i = 0; i < choice; ++i) keys.push_back(kDown);
        keys.push_back(kEnter);
        for (vkey k : EditorType(file.string())) keys.push_back(k);
        keys.push_back(kEnter);
        keys.push_back(kAltS);
        EXPECT_EQ(Run(keys), 114);
        return Lines();
    };
    EXPECT_EQ(import(0, text),
              (std::vector<std::string>{"\n", "=== Cut ===\n", "-+- not a tearline\n",
                                        " + Origin: not ours\n", "plain tab\n", "=== Cut ===\n"}));
    const std::vector<std::string> quoted = import(1, text);
    EXPECT_NE(std::find(quoted.begin(), quoted.end(), " > plain tab\n"), quoted.end());
    EXPECT_EQ(quoted[2], " > -+- not a\n");  // a quote wraps as a paragraph of its own

    const std::vector<std::string> uu = import(2, bin);
    // 100 bytes make two lines of 45 and one of 10. With the empty first line, two cut lines,
    // begin, the zero line and end that makes 9.
    ASSERT_EQ(uu.size(), 9u);
    EXPECT_EQ(uu[2], "begin 644 data.bin\n");
    // The first character of a line gives its byte count plus 32: 45 + 32 is M and 10 + 32 is *.
    EXPECT_EQ(uu[3][0], 'M');
    EXPECT_EQ(uu[4][0], 'M');
    EXPECT_EQ(uu[5][0], '*');
    EXPECT_EQ(uu[6], "`\n");
    EXPECT_EQ(uu[7], "end\n");
    EXPECT_EQ(uu[8], "=== Cut ===\n");
    // An independent decoder gives the bytes back.
    const fs::path uufile = root_ / "uu.txt";
    {
        // The inner block closes the stream, so the data is on disk before the decoder opens the
        // file.
        std::ofstream out(uufile, std::ios::binary);
        for (int i = 3; i <= 5; ++i) out << uu[static_cast<std::size_t>(i)];
    }
    const std::string cmd =
        "python3 -c 'import binascii,sys\nfor l in open(sys.argv[1],\"rb\"): "
        "sys.stdout.buffer.write(binascii.a2b_uu(l))' " +
        pproc::shell_quote(uufile.string());
    std::string decoded;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) decoded.append(buf, n);
        pclose(p);
    }
    EXPECT_EQ(decoded, bytes);

    const fs::path b54 = root_ / "b54.bin";
    // 54 bytes are 18 groups of three and give 18 * 4 = 72 characters, so with the newline the one
    // data line has a size of 73.
    std::ofstream(b54, std::ios::binary) << bytes.substr(0, 54);
    const std::vector<std::string> mime = import(3, b54);
    ASSERT_EQ(mime.size(), 8u);
    EXPECT_EQ(mime[2], "Content-type: application/octet-stream; name=\"b54.bin\"\n");
    EXPECT_EQ(mime[3], "Content-transfer-encoding: base64\n");
    EXPECT_EQ(mime[4], "\n");
    EXPECT_EQ(mime[5].size(), 73u);
    EXPECT_EQ(mime[6], "\n");
    const fs::path b64 = root_ / "b64.txt";
    std::ofstream(b64, std::ios::binary) << mime[5];
    std::string out;
    if (FILE* p = popen(("base64 -d " + pproc::shell_quote(b64.string())).c_str(), "r")) {
        char buf[256];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    EXPECT_EQ(out, bytes.substr(0, 54));

    // A file that is not there: the notice, then nothing imported.
    const std::vector<std::string> none = [&] {
        Load({"\n"});
        // Esc answers the notice about the missing file, and Alt-S then leaves the editor as
        // usual.
        Run(Join(
            {{kAltI, kEnter}, EditorType((root_ / "missing").string()), {kEnter, kEsc, kAltS}}));
        return Lines();
    }();
    EXPECT_EQ(none, (std::vector<std::string>{"\n"}));
}

TEST_F(EditorTest, ExportWritesTheTextAndAPlusAppends) {
    const fs::path out = root_ / "out.txt";
    auto export_keys = [&](const std::string& name) {
        return Join({{kAltW}, EditorType(name), {kEnter}});
    };
    Load({"para ", "graph\n", "two\n"});
    Run(Join({export_keys(out.string()), {kAltS}}));
    // An export begins with an empty line and writes the rows as they stand, so the wrapped
    // paragraph comes out in two lines, with the blank before its break.
    EXPECT_EQ(EditorSlurp(out), "\npara \ngraph\ntwo\n");
    // The block from the anchor down to the line above the cursor, appended.
    Load({"a\n", "b\n", "c\n"});
    // The anchor is on a and the cursor on c. The cursor's own line is left out, unlike in a cut
    // or copy, so a and b are written. The plus sign is not part of the file name.
    Run(Join({{kAltA, kDown, kDown}, export_keys("+" + out.string()), {kAltS}}));
    EXPECT_EQ(EditorSlurp(out), "\npara \ngraph\ntwo\n\na\nb\n");
}

TEST_F(EditorTest, SpellCheckerRunsOnTheQuotedFileNameAndItsResultIsLoaded) {
    // A home directory whose name a shell would split or expand.
    const fs::path odd = root_ / "my $HOME dir";
    fs::create_directories(odd);
    rec_.paths.home_path = odd.string() + "/";
    // @FILE is replaced by the name of the edit file. Unquoted, the shell would split it at the
    // blanks and expand $HOME, so sed would not find the file and teh would remain.
    es_.set_spell_checker("sed -i s/teh/the/ @FILE");
    Load({"teh end\n"});
    // 0x4300 runs the checker. sed changes the file in place, and the editor has to read it back
    // for the change to show in the message.
    Run({0x4300, kAltS});
    EXPECT_EQ(Lines(), (std::vector<std::string>{"the end\n"}));
}

TEST_F(EditorTest, TheWindowAndMarginsFollowAResize) {
    // A margin of 0 follows the window width; the fixed 20 from SetUp would hide the effect of a
    // resize.
    rec_.reader.margin_cfg = 0;
    platform::screen_set_resize_handler(ScreenResized);
    kbd_set_onkey(kResize, ResizeScreen, 0);
    const std::string para = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu\n";
    Load({para});
    // At 40 columns the first row takes 39 characters and a blank, up to "eta ". The paragraph was
    // one row before the resize or broke much later, so Down, End and ! reach "mu" only if the
    // cursor moves over the newly made rows.
    ASSERT_EQ(Run({kResize, kDown, kEnd, '!', kAltS}), 114);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "alpha beta gamma delta epsilon zeta eta ");
    EXPECT_EQ(lines[1], "theta iota kappa lambda mu!\n");
    EXPECT_EQ(platform::screen_cols(), 40);
    EXPECT_EQ(Row(0), "alpha beta gamma delta epsilon zeta eta");
    EXPECT_EQ(Row(1), "theta iota kappa lambda mu!");
}

// Words a narrower window moves from the line above push the cursor's line
// on: the cursor stays on the letter it was on, wherever the wrap put it.
TEST_F(EditorTest, AResizeKeepsTheCursorOnItsLetter) {
    rec_.reader.margin_cfg = 0;
    platform::screen_set_resize_handler(ScreenResized);
    kbd_set_onkey(kResize, ResizeScreen, 0);
    const std::string first = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda ";
    Load({first, "mu nu xi omicron pi rho sigma\n"});
    // The cursor stands on the n of nu, in column 3 of the second line. Narrowing pushes words
    // from the first line in front of it, so a cursor that kept its row and column would put the #
    // somewhere else.
    ASSERT_EQ(Run({kDown, kRight, kRight, kRight, kResize, '#', kAltS}), 114);
    std::string text;
    for (const std::string& l : Lines()) text += l;
    // The rows are joined before comparing because only the place of the mark matters, not where
    // the lines break. The row count below shows that a new wrap did take place.
    EXPECT_EQ(text, first + "mu #nu xi omicron pi rho sigma\n");
    EXPECT_GT(Lines().size(), 2u);
}

// A narrower window wraps the user's paragraph again but never a quoted line:
// its text is what was quoted, shown cut at the window's edge.
TEST_F(EditorTest, AResizeLeavesQuotedLinesAsTheyWere) {
    rec_.reader.margin_cfg = 0;
    es_.quote_margin = 0;
    platform::screen_set_resize_handler(ScreenResized);
    kbd_set_onkey(kResize, ResizeScreen, 0);
    const std::string quote = " AB> one two three four five six seven eight nine ten eleven\n";
    Load({"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu\n", quote,
          " AB> moves\n", "end\n"});
    // After the resize the first paragraph has two rows, and ! goes to the end of the second.
    // Three steps down then cross the quote, the short quote and reach "end". If the long quote
    // had been wrapped, the ? would land on an earlier line.
    ASSERT_EQ(Run({kResize, kDown, kEnd, '!', kDown, kDown, kDown, kEnd, '?', kAltS}), 114);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"alpha beta gamma delta epsilon zeta eta ",
                                                 "theta iota kappa lambda mu!\n", quote,
                                                 " AB> moves\n", "end?\n"}));
    EXPECT_EQ(Row(2), quote.substr(0, 40));
}

TEST_F(EditorTest, ARangeCheckAnsweredWithContinueStopsThePrimitive) {
    Load({"abc\n"});
    // Columns 0 to 79 and rows 6 to 23 form the same window of 18 rows that a normal run has. The
    // primitives are called directly here, so the editor's message, current line and margins must
    // be set by hand first.
    InternalEditor e(0, 79, 6, 23, 5);
    e.msg = &msg_;
    e.current = msg_.lines;
    EditSetMargins(e);
    // The range check asks a question, and the waiting blank answers it with continue. Each call
    // that fails the check needs a key of its own.
    kbd_stuff_key(' ');
    // Column 9 lies behind the end of "abc", so the insertion must be given up and the line left
    // alone.
    EditInsertCharAt(e, e.current, 'x', 9);
    EXPECT_EQ(LineText(e.current), "abc\n");
    kbd_stuff_key(' ');
    Editgotorowcol(e, 5, 40);
    EXPECT_EQ(e.screen_row, 0);
    // The text was saved for recovery before the question.
    EXPECT_EQ(EditorSlurp(EditFile()),
              std::string(kEditMarker) +
                  "\r\n"
                  "\x01KEPT-TO: \r\n\x01KEPT-DEST: 0:0/0.0\r\n\x01KEPT-SUBJECT: \r\n"
                  "abc\r\n");
}

// A control line wider than the window is shown cut at its edge and the
// cursor stops there; nothing asks about a range.
TEST_F(EditorTest, LinesWiderThanTheWindowAreShownCut) {
    const std::string kludge = "\x01PID: " + std::string(90, 'k') + "\n";
    // End goes to the last visible column, 79. Moving down to the short line pulls the cursor back
    // to its end, behind the a. No key is given for a question, so an unwanted one would swallow
    // the #.
    EXPECT_EQ(Edit({kludge, "a\n"}, {kEnd, kDown, '#'}),
              (std::vector<std::string>{kludge, "a#\n"}));
    EXPECT_EQ(Row(0), kludge.substr(0, 80));
}

TEST_F(EditorTest, StartLineAndWindowRowMoves) {
    std::vector<std::string> text;
    for (int i = 0; i < 30; ++i) text.push_back("L" + std::to_string(i) + "\n");
    const struct {
        const char* name;
        int start;
        std::vector<vkey> keys;
        int marked;   // the line that gets the typed mark
        int top_row;  // the line shown on the window's top row
    } cases[] = {
        {"start on the first line", 0, {}, 0, 0},
        {"start inside the first page", 5, {}, 5, 0},
        {"start below the first page", 20, {}, 20, 19},
        {"start past the end", 100, {}, 29, 28},
        {"bottom row of the window", 0, {kDown, kDown, 0x7600}, 17, 0},
        {"top row of the window", 0, {kPgDn, kDown, kDown, 0x8400}, 17, 17},
    };
    for (const auto& c : cases) {
        Load(text);
        std::vector<vkey> keys = c.keys;
        keys.push_back('#');
        keys.push_back(kAltS);
        ASSERT_EQ(Run(keys, c.start), 114) << c.name;
        const std::vector<std::string> after = Lines();
        int marked = -1;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i][0] == '#') marked = static_cast<int>(i);
        EXPECT_EQ(marked, c.marked) << c.name;
        EXPECT_EQ(start_, c.marked + 1) << c.name;
        std::string top = Row(0);
        // If the marked line is also the top one, its # has to be removed before the name is
        // compared.
        if (!top.empty() && top[0] == '#') top.erase(0, 1);
        EXPECT_EQ(top, "L" + std::to_string(c.top_row)) << c.name;
    }
    // A one-line text is shown from its line whatever the start line.
    Load({"only\n"});
    Run({kAltS}, 40);
    EXPECT_EQ(Row(0), "only");
    EXPECT_EQ(start_, 1);
}

TEST_F(EditorTest, ReloadingTheEditFileAndImportingTheQuoteBuffer) {
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> after;
    } cases[] = {
        {"without the marker the whole file", "one\r\ntwo\r\n", {"one\n", "two\n"}},
        {"with the marker what follows it",
         std::string(kEditMarker) + "\r\nthree\r\n",
         {"three\n"}},
        {"an empty file leaves one empty paragraph", "", {"\n"}},
    };
    kbd_set_onkey(kWriteFile, WriteFileNow, 0);
    for (const auto& c : cases) {
        // Written once the run has started, so that no recovery is offered.
        file_to_write = c.file;
        Load({"text\n"});
        // 0x4200 reloads the edit file that the key before it has just written.
        Run({kWriteFile, 0x4200, kAltS});
        EXPECT_EQ(Lines(), c.after) << c.name;
    }
    // The quote buffer is imported as text, without the import menu.
    std::ofstream(root_ / "vireon.qbf", std::ios::binary) << " JS> quoted before\n";
    // 0x1000 imports the quote buffer, whose text is put between cut lines like an imported file.
    EXPECT_EQ(
        Edit({"\n"}, {0x1000, kEnter}),
        (std::vector<std::string>{"\n", "=== Cut ===\n", " JS> quoted before\n", "=== Cut ===\n"}));
}

// An edit file that is a directory (whose length ext4 gives as the largest
// offset) is no text: reloading it leaves the text as it is.
TEST_F(EditorTest, ReloadingAnEditFileThatIsADirectoryLeavesTheText) {
    // A directory can be opened and has a length, so a reload that trusted the length would try to
    // read that much.
    fs::create_directory(EditFile());
    EXPECT_EQ(Edit({"text\n"}, {0x4200}), (std::vector<std::string>{"text\n"}));
}

TEST_F(EditorTest, TypingTriggersReplaceAndCommentsShowInTheStatusLine) {
    // Triggers are added in pairs: first the text to look for, then what replaces it or what is
    // shown as a comment.
    es_.replace_triggers.add("teh");
    es_.replace_triggers.add("the");
    es_.comment_triggers.add("fido");
    es_.comment_triggers.add("FidoNet rocks");
    // A trigger matches its case only; the typed text is replaced in place.
    EXPECT_EQ(Edit({"\n"}, EditorType("teh TEH x")), (std::vector<std::string>{"the TEH x\n"}));
    // A comment matches any case; the status line shows the cursor and it.
    Load({"\n"});
    Run(Join({EditorType("say FIDO"), {kAltS}}));
    // Columns are shown from 1, so behind the eight characters of "say FIDO" the cursor is in
    // column 9. With one letter missing there is no match, and the comment part stays empty.
    EXPECT_EQ(ScreenState.status_text, "Edit 1,9. FidoNet rocks");
    Load({"\n"});
    Run(Join({EditorType("say fid"), {kAltS}}));
    EXPECT_EQ(ScreenState.status_text, "Edit 1,8. ");
}

// The line number that the status line shows and the run hands back follows
// the cursor through moves, pages, joins, splits, wraps and block commands.
TEST_F(EditorTest, TheLineNumberFollowsTheCursor) {
    std::vector<std::string> text;
    // Soft-wrapped rows of 15 characters first, then single-line paragraphs, so the cases cross
    // both kinds of line end. The 41 lines are more than two windows.
    for (int i = 0; i < 20; ++i) text.push_back("aaaa bbbb cccc ");
    text.push_back("end of paragraph\n");
    for (int i = 0; i < 20; ++i) text.push_back("L" + std::to_string(i) + "\n");
    const struct {
        const char* name;
        int start;
        std::vector<vkey> keys;
    } cases[] = {
        {"down and up", 0, {kDown, kDown, kDown, kUp}},
        {"pages down and up", 0, {kPgDn, kPgDn, kPgUp}},
        {"pages from the middle", 25, {kPgUp, kDown, kPgDn, kPgDn, kPgDn}},
        {"end and start of the text", 3, {kCtrlEnd, kUp, kCtrlHome, kDown}},
        {"window's bottom and top rows", 10, {0x7600, kUp, 0x8400}},
        {"left over line starts", 5, {kHome, kLeft, kLeft}},
        {"right over line ends", 5, {kEnd, kRight, kRight}},
        {"words across lines", 5, {kEnd, kCtrlRight, kCtrlRight, kHome, kCtrlLeft}},
        {"enter splits lines", 5, {kRight, kEnter, kEnter}},
        {"backspace joins lines", 30, {kBs, kBs}},
        {"delete joins lines", 28, {kEnd, kDel}},
        {"typing wraps onto the next lines", 0, EditorType(std::string(45, 'x'))},
        {"tabs", 2, {kEnd, kTab, kTab, kShiftTab}},
        {"duplicate, delete and undelete", 4, {kF4, kCtrlY, kCtrlY, kCtrlU}},
        {"block cut and paste", 2, {kAltA, kDown, kDown, kAltM, kDown, kAltP}},
        {"reflow", 22, {kAltB, kDown}},
    };
    for (const auto& c : cases) {
        Load(text);
        ASSERT_EQ(Run(Join({c.keys, {'#', kAltS}}), c.start), 114) << c.name;
        const std::vector<std::string> after = Lines();
        int marked = -1;
        // The # may stand anywhere in its line, since the moves end in different columns, so the
        // whole line is searched.
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i].find('#') != std::string::npos) marked = static_cast<int>(i);
        ASSERT_GE(marked, 0) << c.name;
        // The number from the run and the one in the status line are both held against the line
        // where the mark really went, so a count that drifts by one fails.
        EXPECT_EQ(start_, marked + 1) << c.name;
        EXPECT_EQ(ScreenState.status_text.rfind("Edit " + std::to_string(marked + 1) + ",", 0), 0u)
            << c.name << ": " << ScreenState.status_text;
    }
}

// Typing at the end of a paragraph also wraps a following line that is wider
// than the margin, however that line came into the text.
TEST_F(EditorTest, TypingWrapsAWideLineAfterTheParagraph) {
    const std::string wide = "bbbb cccc dddd eeee ffff gggg\n";
    const std::vector<std::string> wrapped = {"bbbb cccc dddd eeee ", "ffff gggg\n"};
    EXPECT_EQ(Edit({"aaaa\n", wide}, {'x'}),
              (std::vector<std::string>{"xaaaa\n", wrapped[0], wrapped[1]}));
    // The wide line is reached from the second row of a wrapped paragraph as well. Line "end"
    // shows that the wrapping stops with the wide paragraph.
    EXPECT_EQ(
        Edit({"aaaa bbbb cccc ", "dddd\n", wide, "end\n"},
             Join({{kDown, kDown}, {kUp}, EditorType("y")})),
        (std::vector<std::string>{"aaaa bbbb cccc ", "ydddd\n", wrapped[0], wrapped[1], "end\n"}));
    // A line deleted at a wider margin comes back wide in the next run.
    rec_.reader.margin_cfg = 40;
    // At margin 40 the 29 characters fit, so the line goes into the deleted lines unwrapped.
    // Brought back at margin 20 it is still wide until typing in the line above wraps it. The w
    // before it shows that the first key has no such line to deal with yet.
    Load({"short\n", wide});
    ASSERT_EQ(Run({kDown, kCtrlY, kAltS}), 114);
    rec_.reader.margin_cfg = 20;
    EXPECT_EQ(Edit({"aaaa\n", "zz\n"}, {'w', kDown, kCtrlU, kUp, 'x'}),
              (std::vector<std::string>{"wxaaaa\n", wrapped[0], wrapped[1], "zz\n"}));
}

// Typing near the start of a long packed paragraph pushes words down lines
// below the window; whatever the keys, the lines and the edit file come out
// as when every line is on the screen (a window tall enough for all).
TEST_F(EditorTest, WordsPushedBelowTheWindowLandAsWithEveryLineShown) {
    // Makes words of 1 to 6 letters from a fixed seed, so a failure can be repeated. A row is
    // closed when the next word and its blank would pass 20, the same limit as the margin. The
    // text is therefore already wrapped as tightly as possible, and one more letter near the top
    // can push words through many rows.
    auto packed = [](int lines) {
        std::vector<std::string> text;
        unsigned seed = 3;
        std::string line;
        while (static_cast<int>(text.size()) < lines) {
            seed = seed * 1103515245u + 12345u;
            const std::string word =
                std::string(1 + (seed >> 16) % 6, static_cast<char>('a' + (seed >> 20) % 26));
            if (line.size() + word.size() + 1 > 20) {
                text.push_back(line);
                line.clear();
            }
            line += word + ' ';
        }
        // The last row ends with a blank, which becomes the hard return that closes the paragraph.
        text.back().back() = '\n';
        return text;
    };
    // The packed paragraph with one line of its own far below the window.
    auto with = [&](const std::string& odd) {
        std::vector<std::string> text = packed(50);
        // Row 30 is well below the 18 visible ones, so the odd row is met only by words pushed
        // down from above.
        text.insert(text.begin() + 30, odd);
        return text;
    };
    std::vector<std::string> tail = packed(40);
    tail.insert(tail.end(), {" AB> quoted line one\n", "after the quote\n"});
    const struct {
        const char* name;
        std::vector<std::string> text;
    } cases[] = {
        {"plain words", packed(60)},
        {"a quote and a paragraph follow", tail},
        {"a word cut at the margin", with(std::string(19, 'w'))},
        {"two blanks", with("ab  cd ")},
        {"a blank in front", with(" abc ")},
        {"a quote character that pushed words bring to the front", with("abcdefgh ij>k ")},
    };
    const vkey moves[] = {kDel, kBs, kLeft, kRight, kUp, kDown, kHome, kEnd, kEnter, '>'};
    kbd_set_onkey(kAdvance, AdvanceClock, 0);
    kbd_set_onkey(kSnapFile, SnapFile, 0);
    es_.autosave = 30;
    for (const auto& c : cases) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            // Mostly words typed at the cursor, now and then another key; an
            // autosave in the middle.
            std::vector<vkey> keys;
            unsigned r = seed;
            // Of 100 picks, 60 give a letter from a to e, 20 a blank and 20 one of the ten other
            // keys, each with the same share. Typing outweighs deleting, so words keep being
            // pushed down.
            for (int i = 0; i < 300; ++i) {
                r = r * 1103515245u + 12345u;
                const unsigned pick = (r >> 16) % 100;
                if (pick < 60)
                    keys.push_back(static_cast<vkey>('a' + pick % 5));
                else if (pick < 80)
                    keys.push_back(' ');
                else
                    keys.push_back(moves[pick % std::size(moves)]);
                // The clock moves on, the Left key gives the editor the chance to save, and then
                // the file is recorded. This compares the text kept in the middle of the work, not
                // only the final one.
                if (i == 150) keys.insert(keys.end(), {kAdvance, kLeft, kSnapFile});
            }
            keys.push_back(kAltS);
            std::vector<std::string> got[2];
            std::vector<std::string> files[2];
            int at[2];
            for (int tall = 0; tall < 2; ++tall) {
                // The same text and keys run first in 25 rows and then in 120, and the tall run
                // serves as the expected result. Clearing snaps keeps the two recordings apart.
                platform::screen_use_headless(tall ? 120 : 25, 80);
                snaps.clear();
                Load(c.text);
                ASSERT_EQ(Run(keys), 114) << c.name;
                got[tall] = Lines();
                files[tall] = snaps;
                at[tall] = start_;
            }
            // Lines, autosaved file and cursor line must all agree. The seed in the message is
            // enough to build the failing key list again.
            EXPECT_EQ(got[0], got[1]) << c.name << ", seed " << seed;
            EXPECT_EQ(files[0], files[1]) << c.name << ", seed " << seed;
            EXPECT_EQ(at[0], at[1]) << c.name << ", seed " << seed;
        }
    }
}
