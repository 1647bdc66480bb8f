#include "app/write/compose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_menus.h"
#include "app/areas/area_settings.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/run_state.h"
#include "app/editor/editor.h"
#include "app/text/charsets.h"
#include "app/text/line_model.h"
#include "app/write/templates.h"
#include "msgbase/message.h"
#include "support/reader_env.h"
#include "winkit/keyboard.h"

namespace fs = std::filesystem;

namespace {

// Answers for the save menu, taken from the front. Once the queue is empty the answer is Save, so
// a test that sets none still ends.
std::deque<int> save_answers;
int save_asked = 0;
int views = 0;
int editor_runs = 0;
// What the internal editor stand-in puts in place of the lines it gets.
std::vector<std::string> editor_lines;
std::vector<std::string> editor_got;
int editor_result = WriterAction::Save;
// The compose_notices said until a key, each with how often the save menu was asked before it.
std::vector<std::pair<std::string, int>> compose_notices;

// The first record appended becomes the head, which relies on FreeLineList leaving msg.lines null.
// The tail is carried along so that a line is added without walking the list.
void ReplaceLines(MessageRecord& msg, const std::vector<std::string>& lines) {
    FreeLineList(msg.lines);
    LineRecord* last = nullptr;
    for (const std::string& t : lines) {
        last = AppendLineRecord(last, t);
        if (!msg.lines) msg.lines = last;
    }
}

// With editor_lines empty the message keeps the lines it came with, as when a user saves without
// typing.
int StandInEditor(int, int&, MessageRecord& msg) {
    ++editor_runs;
    editor_got.clear();
    for (const LineRecord* l = msg.lines; l; l = l->next) editor_got.emplace_back(l->text);
    if (!editor_lines.empty()) ReplaceLines(msg, editor_lines);
    return editor_result;
}

std::vector<std::string> LineTexts(const MessageRecord& msg) {
    std::vector<std::string> out;
    for (const LineRecord* l = msg.lines; l; l = l->next) out.emplace_back(l->text);
    return out;
}

// Writes in ECHO3 as Joe User, with the other areas as cross-post targets. The fixture's own
// editor settings and configuration are in force until TearDown.
class ComposeTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        saved_editor_ = editor_settings;
        editor_settings = &editor_;
        home_ = root_ / "home";
        fs::create_directories(home_);
        rec_.paths.home_path = home_.string() + "/";
        rec_.ident.users = {ConfigUser{"Joe User", {}}};
        // The entry "-" becomes a separator in the middle of the list. It takes up a position
        // without being an area, so a pattern such as * has to pass over it and positions after it
        // still have to be right.
        for (const char* id : {"ECHO1", "ECHO2", "-", "ECHO3", "NEWS"}) {
            auto a = AreaList::NewArea(id[0] == '-' ? kFmtSeparator : kFmtFts1);
            a->set_texts(id[0] == '-' ? "SEP" : id, id, (root_ / "base").string() + "/");
            a->cfg().areano = next_id_++;
            a->cfg().type = std::strcmp(id, "NEWS") == 0 ? kTypeNews : kTypeEcho;
            Areas.Append(std::move(a));
        }
        // The directory has to exist before Enter opens an area in it.
        fs::create_directories(root_ / "base");
        Enter("ECHO3");
        // Hooks that aren't set below stay at their defaults, so a hook set by an earlier test
        // can't leak in.
        compose_hooks = ComposeHooks{};
        compose_hooks.internal_editor = StandInEditor;
        compose_hooks.ask_save = [](MessageRecord&) {
            ++save_asked;
            if (save_answers.empty()) return WriterAction::Save;
            const int a = save_answers.front();
            save_answers.pop_front();
            return a;
        };
        compose_hooks.view_message = [](MessageRecord&) { ++views; };
        compose_hooks.notice = [](std::string_view t) {
            // Storing save_asked beside the text gives the order of events: 0 means the notice
            // came before the first save menu.
            compose_notices.emplace_back(t, save_asked);
        };
        compose_notices.clear();
        save_answers.clear();
        save_asked = views = editor_runs = 0;
        editor_lines.clear();
        editor_got.clear();
        editor_result = WriterAction::Save;
        EditorActive = UnattendedWriting = false;
    }
    void TearDown() override {
        compose_hooks = ComposeHooks{};
        // The global pointer leads into this fixture and has to be turned away before editor_ is
        // destroyed.
        editor_settings = saved_editor_;
        ReaderEnvTest::TearDown();
    }
    // Makes the named area the one being written in. The look-up gives a position in the list
    // while SetCurrentById wants an area number, hence the step through AreaIdAt. The user name is
    // set after the open and decides whose messages count as the user's own.
    void Enter(const char* echo) {
        if (CurrentArea && CurrentArea->is_open()) CurrentArea->Close();
        const long i = Areas.IndexByEchoId(echo);
        Areas.SetCurrentById(Areas.AreaIdAt(i));
        CurrentArea->Open();
        CurrentArea->settings->user_name = "Joe User";
        reader.home_area_id = CurrentAreaId;
    }
    // Cross-post targets are kept as positions in the area list, not as area numbers, so expected
    // values go through here.
    std::uint32_t Index(const char* echo) {
        return static_cast<std::uint32_t>(Areas.IndexByEchoId(echo));
    }
    // A message whose lines come from the text ("\r" line ends).
    void Text(MessageRecord& m, const std::string& text) {
        std::memcpy(SetMsgText(m, text.size() + 1), text.c_str(), text.size() + 1);
        TextToLines(m, 79, 1);
    }
    // The file name holds a blank, so an edit through the external editor also depends on the name
    // being quoted. Clearing Builtin is what makes ComposeText choose the command.
    void UseExternal(const std::string& command) {
        editor_.set_external_editor(command);
        editor_.set_editor_file("edit file.msg");
        editor_.set_flag(EditorSettings::Builtin, false);
    }
    std::string EditFile() const { return (home_ / "edit file.msg").string(); }

    EditorSettings editor_;
    EditorSettings* saved_editor_ = nullptr;
    fs::path home_;
    // msg_ is the message being written, source_ the one it answers, forwards or changes.
    MessageRecord msg_, source_, snapshot_;
    CrossPostList xpost_;
};

// A token is replaced wherever it stands, so "@files" becomes the quoted name with an s behind it,
// while "@fil" is no token and stays. A quote inside the name closes the quoted part, adds an
// escaped quote and opens it again, which leaves the name one single word for the shell.
TEST(ComposeCommand, LineAndFileTokensInAnyCaseAndTheFileQuoted) {
    const struct {
        const char* command;
        const char* file;
        const char* want;
    } cases[] = {
        {"edit @FILE +@Line", "/h/vireon.msg", "edit '/h/vireon.msg' +7"},
        {"ed @file @LINE @file", "/h/a.msg", "ed '/h/a.msg' 7 '/h/a.msg'"},
        {"vi @files", "/h/m", "vi '/h/m's"},
        {"edit @fil", "/h/m", "edit @fil"},
        // What comes from outside never reaches the shell as words of its own.
        {"edit @file", "/h/x'; rm -rf y; '.msg", "edit '/h/x'\\''; rm -rf y; '\\''.msg'"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandEditorCommand(c.command, 7, c.file), c.want);
}

// A first decimal of 5 still rounds down and 6 rounds up: 1 of 8 is 12.5 and gives 12, 5 of 1000
// is 0.5 and gives 0, and 6 of 1000 is 0.6 and gives 1. A total of 0 gives 0 and must not be
// divided by.
TEST(ComposeQuote, PercentRoundsOnTheFirstDecimal) {
    const struct {
        std::uint64_t total, quoted;
        std::uint32_t want;
    } cases[] = {
        {0, 0, 0},  {10, 10, 100},  {100, 0, 0},  {3, 1, 33},
        {8, 1, 12}, {200, 101, 50}, {1000, 5, 0}, {1000, 6, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuotePercent(c.total, c.quoted), c.want) << c.total << " " << c.quoted;
}

// Style 3 puts a note per area in place of the line, 4 leaves the line standing and 0 removes it
// without a note. A # in front of a name gives the area its copy but no note. A line that names no
// known area stays whatever the style, so the user can see it had no effect.
TEST_F(ComposeTest, CrossPostLines) {
    std::ofstream(home_ / "list.txt") << "ECHO2, @other.lst\r\n#ECHO1 ECHO2\n";
    const struct {
        // Targets are expected in the order they are found: with "@list.txt ECHO2" the file gives
        // ECHO2 and ECHO1, and the second ECHO2 adds nothing. "XP: *" gives neither the separator
        // nor ECHO3, the area being written in.
        const char* line;
        int style;
        std::vector<const char*> areas;
        std::vector<const char*> notes;
        bool line_stays;
    } cases[] = {
        {"XC: ECHO1, #ECHO2", 3, {"ECHO1", "ECHO2"}, {"ECHO1"}, false},
        {"XP: *", 4, {"ECHO1", "ECHO2", "NEWS"}, {}, true},
        {"xp: echo?", 0, {"ECHO1", "ECHO2"}, {}, false},
        {"XC: NOSUCH", 0, {}, {}, true},
        {"XC: NOSUCH", 3, {}, {}, true},
        // The area being written in gets its note but no copy.
        {"Xc: ECHO3", 3, {}, {"ECHO3"}, false},
        // A list file of the home directory; an area named twice gets one copy.
        {"XC: @list.txt ECHO2", 3, {"ECHO2", "ECHO1"}, {"ECHO2"}, false},
        {"XC: @missing.txt", 3, {}, {}, true},
    };
    for (const auto& c : cases) {
        rec_.editor_kw.crosspost_note = c.style;
        MessageRecord m;
        Text(m, std::string("Hello\r") + c.line + "\rBye\r");
        CrossPostList xp;
        ScanCrossPostLines(m, xp);
        std::vector<std::uint32_t> want;
        for (const char* a : c.areas) want.push_back(Index(a));
        EXPECT_EQ(xp.areas, want) << c.line;
        EXPECT_EQ(xp.active, !want.empty()) << c.line;
        // The notes are expected where the command line stood, between Hello and Bye, and not at
        // the end of the text.
        std::vector<std::string> lines{"Hello"};
        if (c.line_stays) lines.emplace_back(c.line);
        for (const char* n : c.notes) lines.push_back(std::string("* Crossposted in ") + n);
        lines.emplace_back("Bye");
        EXPECT_EQ(LineTexts(m), lines) << c.line;
    }
}

// The file in the other directory exists and names a real area, so an empty result there comes
// from the refusal and not from a failed open. The path with ../ begins with the home directory
// yet leads out of it, so comparing beginnings of names would not be enough.
TEST_F(ComposeTest, ListFilesOutsideTheConfiguredDirectoriesAreRefused) {
    fs::create_directories(root_ / "elsewhere");
    std::ofstream(root_ / "elsewhere" / "l.txt") << "ECHO1\n";
    std::ofstream(home_ / "l.txt") << "ECHO1\n";
    const std::string home = home_.string();
    const struct {
        std::string name;
        bool allowed;
    } cases[] = {
        {"l.txt", true},
        {home + "/l.txt", true},
        {(root_ / "elsewhere" / "l.txt").string(), false},
        {home + "/../elsewhere/l.txt", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) {
        MessageRecord m;
        Text(m, "XC: @" + c.name + "\r");
        CrossPostList xp;
        ScanCrossPostLines(m, xp);
        EXPECT_EQ(xp.areas.size(), c.allowed ? 1u : 0u) << c.name;
        // The look-up reports a refused name as an empty path.
        EXPECT_EQ(CrossPostListFile(c.name).empty(), !c.allowed) << c.name;
    }
}

TEST_F(ComposeTest, QuotePercentOfTheSavedText) {
    MessageRecord m;
    Text(m, " JP> one\r JP> two\r");
    CrossPostList xp;
    ScanCrossPostLines(m, xp);
    EXPECT_EQ(m.quote_percent, 100u);
    // The second scan starts from 100 percent, so it shows that the figure is worked out anew and
    // that an empty text gives 0.
    Text(m, "");
    ScanCrossPostLines(m, xp);
    EXPECT_EQ(m.quote_percent, 0u);
}

// The forward flag is 0 and the action isn't Edit in these cases, so the call has to return before
// it runs an editor, makes a text or touches the action.
TEST_F(ComposeTest, NothingHappensOutsideTheEditAction) {
    int forward = 0, start = 0;
    for (const auto& [mode, action] :
         {std::pair{WriterMode::New, 0}, {WriterMode::New, 114}, {WriterMode::Reply, 2048}}) {
        int a = action;
        ComposeText(mode, a, forward, start, xpost_, msg_, source_, snapshot_);
        EXPECT_EQ(a, action);
    }
    EXPECT_EQ(editor_runs, 0);
    EXPECT_EQ(msg_.text, nullptr);
}

// The editor gets a line ending in \n where a paragraph ends and in a blank where the text was
// only wrapped. Its own lines come back in the same form, lose the \n, and are then searched for
// cross-post lines, so the XC line typed here turns into a note.
TEST_F(ComposeTest, InternalEditorSeesParagraphMarksAndItsTextIsSaved) {
    editor_lines = {"First line of a\n", "XC: ECHO1\n", "Last\n"};
    int action = WriterAction::Edit, forward = 0, start = 0;
    ComposeText(WriterMode::New, action, forward, start, xpost_, msg_, source_, snapshot_);
    EXPECT_EQ(action, WriterAction::Save);
    EXPECT_EQ(editor_runs, 1);
    ASSERT_FALSE(editor_got.empty());
    for (const std::string& l : editor_got) {
        // back() may not be called on an empty string, so this check has to come first and stop
        // the test.
        ASSERT_FALSE(l.empty());
        EXPECT_TRUE(l.back() == '\n' || l.back() == ' ') << l;
    }
    EXPECT_EQ(save_asked, 1);
    EXPECT_EQ(LineTexts(msg_),
              (std::vector<std::string>{"First line of a", "* Crossposted in ECHO1", "Last"}));
    EXPECT_EQ(xpost_.areas, std::vector<std::uint32_t>{Index("ECHO1")});
    EXPECT_FALSE(EditorActive);
}

// The line "--" typed by the user is stored as "-- " in NEWS and unchanged in ECHO3. The
// comparison is of the whole stored text, so the \r line ends count as well.
TEST_F(ComposeTest, SignatureSeparatorGetsItsBlankInNewsAreasOnly) {
    for (const auto& [echo, want] :
         {std::pair{"NEWS", "Body\r-- \rSig\r"}, {"ECHO3", "Body\r--\rSig\r"}}) {
        Enter(echo);
        MessageRecord m;
        editor_lines = {"Body\n", "--\n", "Sig\n"};
        int action = WriterAction::Edit, forward = 0, start = 0;
        ComposeText(WriterMode::New, action, forward, start, xpost_, m, source_, snapshot_);
        EXPECT_STREQ(m.text, want) << echo;
    }
}

// The answers are the menu's action numbers. 114 saves, 2048 drops, 116 shows the message and asks
// again, and 512 goes back to the editor: {116, 116, 114} asks three times with two views, {512,
// 114} asks twice with two editor runs.
TEST_F(ComposeTest, SaveMenuAnswers) {
    const struct {
        std::deque<int> answers;
        bool quit;
        int want_action, want_asked, want_views, want_editor_runs;
    } cases[] = {
        {{}, false, 114, 1, 0, 1},
        {{2048}, false, 2048, 1, 0, 1},
        {{116, 116, 114}, false, 114, 3, 2, 1},
        {{512, 114}, false, 114, 2, 0, 2},
        // The program is quitting: saved without a question.
        {{2048}, true, 114, 0, 0, 1},
    };
    for (const auto& c : cases) {
        save_answers = c.answers;
        save_asked = views = editor_runs = 0;
        // Set for a row and put back to 0 after the loop, since the keyboard is shared and a quit
        // request left standing would silence the save menu in later tests.
        the_keyboard.quit_request = c.quit ? 1 : 0;
        MessageRecord m;
        editor_lines = {"Text\n"};
        int action = WriterAction::Edit, forward = 0, start = 0;
        ComposeText(WriterMode::New, action, forward, start, xpost_, m, source_, snapshot_);
        EXPECT_EQ(action, c.want_action);
        EXPECT_EQ(save_asked, c.want_asked);
        EXPECT_EQ(views, c.want_views);
        EXPECT_EQ(editor_runs, c.want_editor_runs);
    }
    the_keyboard.quit_request = 0;
}

// The editor itself can end with Drop, and then there is nothing left to ask about.
TEST_F(ComposeTest, InternalEditorDropEndsWithoutTheSaveMenu) {
    editor_result = WriterAction::Drop;
    int action = WriterAction::Edit, forward = 0, start = 0;
    ComposeText(WriterMode::New, action, forward, start, xpost_, msg_, source_, snapshot_);
    EXPECT_EQ(action, WriterAction::Drop);
    EXPECT_EQ(save_asked, 0);
}

// The forward flag together with the action Save skips the editor, but the save menu is still
// asked once.
TEST_F(ComposeTest, ForwardGoesStraightToTheSaveMenu) {
    int action = WriterAction::Save, forward = 1, start = 0;
    ComposeText(WriterMode::Forward, action, forward, start, xpost_, msg_, source_, snapshot_);
    EXPECT_EQ(editor_runs, 0);
    EXPECT_EQ(save_asked, 1);
    EXPECT_EQ(action, WriterAction::Save);
}

// A forward is made from the lines the reader showed, already in the screen's
// set: the table that read the original (still loaded, its level still on the
// copy) never translates them a second time, neither in the lines nor in the
// external editor's file the text is read back from.
TEST_F(ComposeTest, AForwardIsTranslatedOnce) {
    UseExternal("true");
    MessageRecord src;
    CopyField(src.from, "Stranger");
    Text(src, "Gr\x81\341e aus K\x94ln.\r");  // octal: the "e" is no digit of it
    auto latin = std::make_unique<CharsetTable>();
    // The table starts by mapping a byte to itself, so the two entries changed below are the only
    // ones that can alter the text.
    for (int b = 0; b < 256; ++b)
        latin->entries[static_cast<std::size_t>(b)] = {1, static_cast<std::uint8_t>(b), 0, 0};
    // These two entries make a second translation visible: "Gr\x81\341e" would turn into
    // "Gr?\xA0e", as octal 341 is 0xE1.
    latin->entries[0x81] = {1, '?', 0, 0};   // a C1 control in LATIN-1
    latin->entries[0xE1] = {1, 0xA0, 0, 0};  // LATIN-1's a-acute
    latin->name = "LATIN-1";
    latin->level = 2;
    Xlat.current = std::move(latin);
    const LineModelCharset saved = line_model_charset;
    // Without a loaded table the byte passes unchanged and counts as one read and one written,
    // which is why used and out are filled first.
    line_model_charset.translate = [](const unsigned char* p, std::size_t n, char* out,
                                      std::size_t& used) {
        used = 1;
        out[0] = static_cast<char>(p[0]);
        return Xlat.current ? XlatChar(*Xlat.current, p, n, out, used) : 1;
    };
    // Gives the copy the name and level of the loaded table, the state in which a second
    // translation could happen.
    CopyField(msg_.charset, "LATIN-1");
    msg_.charset_level = 2;
    int action = WriterAction::Save, forward = 1, start = 0;
    ComposeText(WriterMode::Forward, action, forward, start, xpost_, msg_, src, snapshot_);
    // The hook and the table are global, so they are taken down before the checks; left in place
    // they would translate the text of later tests.
    line_model_charset = saved;
    Xlat.current.reset();
    const std::vector<std::string> lines = LineTexts(msg_);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Gr\x81\341e aus K\x94ln."), lines.end());
}

// The message's author is compared with the area's user name, Joe User. A change to one's own
// message keeps the text as it is, while one to another person's message gets the "Changed by"
// line and keeps the original words as well.
TEST_F(ComposeTest, ChangeRunsTheTemplateOnlyForAnotherUsersMessage) {
    for (const auto& [from, changed_note] :
         {std::pair{"Joe User", false}, {"Other Person", true}}) {
        MessageRecord m;
        CopyField(m.from, from);
        CopyField(m.to, "All");
        Text(m, "Original text\r");
        // The writer hands the stored message over as the source of a change.
        MessageRecord src;
        CopyField(src.from, from);
        Text(src, "Original text\r");
        int action = WriterAction::Edit, forward = 0, start = 0;
        editor_lines.clear();
        ComposeText(WriterMode::Change, action, forward, start, xpost_, m, src, snapshot_);
        ASSERT_NE(m.text, nullptr);
        EXPECT_NE(std::string(m.text).find("Original text"), std::string::npos);
        EXPECT_EQ(std::string(m.text).find("Changed by") != std::string::npos, changed_note)
            << from;
    }
}

// A line that starts with \x01 is a control line. With both settings at 0 it must not reach the
// editor, with both at 1 it must, and the user's own line gets there in either case.
TEST_F(ComposeTest, HiddenAndControlLinesReachTheEditorOnlyWhenTheAreaKeepsThem) {
    for (const int keep : {0, 1}) {
        CurrentArea->settings->show_hidden = keep;
        CurrentArea->settings->show_control = keep;
        MessageRecord m;
        CopyField(m.from, "Joe User");
        Text(m, "\x01MSGID: 2:280/1 12345678\rOwn text\r");
        int action = WriterAction::Edit, forward = 0, start = 0;
        ComposeText(WriterMode::Change, action, forward, start, xpost_, m, source_, snapshot_);
        bool control_seen = false;
        for (const std::string& l : editor_got)
            control_seen = control_seen || l.find("MSGID") != std::string::npos;
        EXPECT_EQ(control_seen, keep == 1);
        EXPECT_NE(std::find(editor_got.begin(), editor_got.end(), "Own text\n"), editor_got.end());
    }
}

// The first printf appends below what the template wrote, as a user typing at the very end would.
// The second has no effect on the file and is there so that @Line has to be expanded within the
// same command.
TEST_F(ComposeTest, ExternalEditorTextIsReadBack) {
    // Two lines of a paragraph as the editor laid it out.
    UseExternal(
        "printf 'Added by the editor\\nand its next line\\n' >> @FILE; printf '@Line' > /dev/null");
    int action = WriterAction::Edit, forward = 0, start = 0;
    ComposeText(WriterMode::New, action, forward, start, xpost_, msg_, source_, snapshot_);
    EXPECT_EQ(action, WriterAction::Save);
    // Marked as the internal editor's text is, its line ends kept.
    EXPECT_STREQ(msg_.charset, "IBMPC 2");
    EXPECT_EQ(msg_.charset_level, 2u);
    ASSERT_NE(msg_.text, nullptr);
    // The \r between the two lines shows that they weren't joined into one paragraph on the way
    // back.
    EXPECT_NE(std::string(msg_.text).find("Added by the editor\rand its next line\r"),
              std::string::npos)
        << msg_.text;
    EXPECT_EQ(editor_runs, 0);
    EXPECT_EQ(save_asked, 1);
    ASSERT_NE(msg_.text, nullptr);
    // Typed below the origin line: moved above the tearline, and said before the save menu.
    const std::string text = msg_.text;
    // The \r in front ties the search to a line that starts with the dashes, so dashes within a
    // line don't count as the tearline.
    const std::size_t added = text.find("Added by the editor"), tear = text.find("\r---");
    ASSERT_NE(tear, std::string::npos) << text;
    EXPECT_LT(added, tear) << text;
    ASSERT_EQ(compose_notices.size(), 1u);
    EXPECT_NE(compose_notices[0].first.find("moved above the tearline"), std::string::npos);
    EXPECT_EQ(compose_notices[0].second, 0);
    EXPECT_TRUE(fs::exists(EditFile()));
}

// Characters the screen's code page lacks become '?', and the user is told
// how many; those it has are taken into it.
TEST_F(ComposeTest, ExternalEditorCharactersThePageLacksAreCounted) {
    // The shell's printf turns the octal escapes into UTF-8 bytes. Caf\303\251 ends in an e-acute,
    // which the code page has at 0x82. The six bytes after the blank are two characters of three
    // bytes, so two question marks and a count of 2 are expected, not six.
    UseExternal("printf 'Caf\\303\\251 \\344\\270\\255\\346\\226\\207.\\n' >> @file");
    int action = WriterAction::Edit, forward = 0, start = 0;
    ComposeText(WriterMode::New, action, forward, start, xpost_, msg_, source_, snapshot_);
    EXPECT_EQ(action, WriterAction::Save);
    ASSERT_NE(msg_.text, nullptr);
    EXPECT_NE(std::string(msg_.text).find("Caf\x82 ??."), std::string::npos) << msg_.text;
    bool told = false;
    for (const auto& n : compose_notices)
        told = told || n.first.find(" 2 character(s) of the edited text cannot be shown here") !=
                           std::string::npos;
    EXPECT_TRUE(told);
}

// A text kept from a refused save or an ended run is offered before the
// external editor starts. Taken, the editor starts on it, and it goes to the
// save menu even when the editor leaves it as it was; one a copy that ended
// left becomes this copy's. Declined (Esc), the editor gets the template and
// the ended copy's file stays for a later offer.
TEST_F(ComposeTest, ExternalEditorIsOfferedAKeptText) {
    constexpr vkey kSpace = 0x3920, kEsc = 0x011B;
    const char* const append = "printf 'Added by the editor\\n' >> @file";
    // "edit file.msg" is the name this copy uses itself, and "edit file-1.msg" stands for one left
    // by another copy. The row with the command "true" adds nothing, so there the kept words alone
    // have to bring up the save menu.
    const struct {
        const char* how;
        const char* file;  // where the kept text lies
        vkey key;
        const char* command;
        bool taken, added;
    } cases[] = {
        {"own file, taken", "edit file.msg", kSpace, append, true, true},
        {"own file, taken, left as it was", "edit file.msg", kSpace, "true @file", true, false},
        {"an ended copy's file, taken", "edit file-1.msg", kSpace, append, true, true},
        {"an ended copy's file, declined", "edit file-1.msg", kEsc, append, false, true},
    };
    for (const auto& c : cases) {
        // Both names are cleared first, so the file written below is the one kept text that can be
        // offered.
        fs::remove(home_ / "edit file.msg");
        fs::remove(home_ / "edit file-1.msg");
        UseExternal(c.command);
        // The marker at the start of the file is what makes it count as a kept text and not as an
        // ordinary file.
        std::ofstream(home_ / c.file, std::ios::binary)
            << kEditMarker << "\r\nKept words of the user\r\nSecond line\r\n";
        kbd_clear_stuffed();
        // The single key answers the offer; the save menu is a hook and reads no key.
        kbd_stuff_key(c.key);
        save_asked = 0;
        MessageRecord m;
        int action = WriterAction::Edit, forward = 0, start = 0;
        ComposeText(WriterMode::New, action, forward, start, xpost_, m, source_, snapshot_);
        EXPECT_EQ(action, WriterAction::Save) << c.how;
        EXPECT_EQ(save_asked, 1) << c.how;
        const std::string text = m.text ? m.text : "";
        auto has = [&](const char* t) { return text.find(t) != std::string::npos; };
        EXPECT_EQ(has("Kept words of the user") && has("Second line"), c.taken) << c.how;
        EXPECT_EQ(has("Added by the editor"), c.added) << c.how;
        // This copy's own file is used for the new edit in either case, so its presence would say
        // nothing. The other copy's file tells more: it goes when its text was taken over and
        // stays when the offer was declined.
        if (std::string(c.file) != "edit file.msg") {
            EXPECT_EQ(fs::exists(home_ / c.file), !c.taken) << c.how;
        }
    }

    // Taken and then dropped in the save menu: kept again for the next offer.
    UseExternal(append);
    // Starts from a fresh kept text, as the loop above has used this same file.
    std::ofstream(EditFile(), std::ios::binary) << kEditMarker << "\r\nKept words of the user\r\n";
    kbd_clear_stuffed();
    kbd_stuff_key(kSpace);
    save_answers = {WriterAction::Drop};
    MessageRecord m;
    int action = WriterAction::Edit, forward = 0, start = 0;
    ComposeText(WriterMode::New, action, forward, start, xpost_, m, source_, snapshot_);
    EXPECT_EQ(action, WriterAction::Drop);
    std::ifstream in(EditFile(), std::ios::binary);
    const std::string kept{std::istreambuf_iterator<char>(in), {}};
    // Searching from position 0 backwards can match at the start alone, so this asks whether the
    // file begins with the marker.
    EXPECT_EQ(kept.rfind(kEditMarker, 0), 0u) << kept;
    EXPECT_NE(kept.find("Kept words of the user"), std::string::npos) << kept;
}

// From the end of the editor that saves it until the base holds it, the
// text is kept marked unfinished in the edit file: a stop in between offers
// it at the next write. Edited again or dropped in the save menu, it is no
// longer kept; a forward that runs no editor leaves a text kept before alone.
TEST_F(ComposeTest, ATextToBeSavedIsKeptUnfinishedUntilTheWriterStoresIt) {
    using namespace WriterAction;
    const struct {
        const char* how;
        int mode;
        std::deque<int> answers;
        bool external;
        bool kept;
    } cases[] = {
        {"internal editor, saved", WriterMode::New, {Save}, false, true},
        {"internal editor, edited again and saved", WriterMode::New, {Edit, Save}, false, true},
        {"internal editor, dropped in the save menu", WriterMode::New, {Drop}, false, false},
        {"external editor, saved", WriterMode::New, {Save}, true, true},
        {"external editor, dropped in the save menu", WriterMode::New, {Drop}, true, false},
        {"forward, saved without an editor", WriterMode::Forward, {Save}, false, false},
    };
    const std::string older = std::string(kEditMarker) + "\r\nOlder kept words\r\n";
    for (const auto& c : cases) {
        // An external row before this one has cleared the flag, so it is set again before the row
        // chooses its editor.
        editor_.set_flag(EditorSettings::Builtin, true);
        if (c.external) UseExternal("printf 'Typed words\\n' >> @file");
        // Asked for after the editor has been set, since the settings hold the file's name.
        const fs::path file = ExternalEditFileName();
        fs::remove(file);
        const bool forward = c.mode == WriterMode::Forward;
        // The forward row finds a text kept earlier and has to leave it byte for byte.
        if (forward) std::ofstream(file, std::ios::binary) << older;
        editor_lines = {"Typed words\n"};
        save_answers = c.answers;
        MessageRecord m;
        // A forward starts with the action Save and the flag set, the pair that runs no editor;
        // the other rows start in the editor.
        int action = forward ? Save : Edit, fwd = forward, start = 0;
        // The result tells the caller whether a kept text is waiting in the edit file. It has to
        // agree with what the file holds, which is checked next.
        const bool kept = ComposeText(c.mode, action, fwd, start, xpost_, m, source_, snapshot_);
        EXPECT_EQ(kept, c.kept) << c.how;
        std::ifstream in(file, std::ios::binary);
        const std::string now{std::istreambuf_iterator<char>(in), {}};
        // Both parts are needed: the marker shows the text counts as kept, the words show it is
        // this row's text. A file that is missing reads as empty and fails the first part, which
        // is right for the dropped rows.
        EXPECT_EQ(now.rfind(kEditMarker, 0) == 0 && now.find("Typed words") != std::string::npos,
                  c.kept)
            << c.how << ": " << now;
        if (forward) {
            EXPECT_EQ(now, older) << c.how;
        }
    }
}

// The cross-post and carbon-copy lines of a forwarded message are someone
// else's: they act neither as forwarded, nor wrapped onto a line of their own,
// nor after an editor ran; a line the user adds still acts.
TEST_F(ComposeTest, CommandLinesOfAForwardedMessageNeverAct) {
    // Wrapped at 79, the long paragraph puts "XC: ECHO1" at the start of a line.
    const std::string source_text =
        "Hi all.\rXC: *\rcc: Bob Smith, Ann Other\r" + std::string(76, 'a') + " XC: ECHO1\r";
    const struct {
        const char* how;
        int action, forward;
        bool external;
        std::vector<std::string> typed;  // what the internal editor leaves
        std::vector<std::uint32_t> areas;
    } cases[] = {
        {"straight", WriterAction::Save, 1, false, {}, {}},
        {"internal editor", WriterAction::Edit, 0, false, {}, {}},
        {"internal editor, own line",
         WriterAction::Edit,
         0,
         false,
         {"Hi all.\n", "XC: *\n", "XC: ECHO2\n", "XC: ECHO1\n"},
         {Index("ECHO2")}},
        {"external editor", WriterAction::Edit, 0, true, {}, {}},
    };
    for (const auto& c : cases) {
        if (c.external) UseExternal("printf 'Also mine\\n' >> @file");
        editor_lines = c.typed;
        MessageRecord m, src;
        CopyField(src.from, "Stranger");
        Text(src, source_text);
        CrossPostList xp;
        int action = c.action, forward = c.forward, start = 0;
        ComposeText(WriterMode::Forward, action, forward, start, xp, m, src, snapshot_);
        EXPECT_EQ(action, WriterAction::Save) << c.how;
        EXPECT_EQ(xp.areas, c.areas) << c.how;
        bool xc_kept = false, wrapped_kept = false;
        for (const std::string& l : LineTexts(m)) {
            // Without a cross-post there must be no note either. The row that posts to ECHO2 is
            // left out, as a note may stand there.
            if (c.areas.empty()) {
                EXPECT_NE(l.rfind("* Crossposted", 0), 0u) << c.how << ": " << l;
            }
            // A forwarded command may not stand at the start of a line, where a later edit would
            // take it for the user's own.
            EXPECT_FALSE(l.size() >= 3 &&
                         (l.compare(0, 3, "XC:") == 0 || l.compare(0, 3, "cc:") == 0))
                << c.how << ": " << l;
            // The words of the stranger are kept with a blank in front and not cut out of the
            // text.
            xc_kept = xc_kept || l == " XC: *";
            wrapped_kept = wrapped_kept || l == " XC: ECHO1";
        }
        EXPECT_TRUE(xc_kept) << c.how;
        EXPECT_TRUE(wrapped_kept) << c.how;
    }
}

// A template's own cross-post and carbon-copy lines are the user's and act;
// one a value of the answered message made (its sender's name) does not.
TEST_F(ComposeTest, ATemplatesOwnCommandLinesActAndOnesMadeByValuesDoNot) {
    const fs::path tpl = root_ / "own.tpl";
    // @oname is filled with the sender's name, here "XC: ECHO2", so the finished text holds a
    // command line the template's owner never wrote. It stands beside two the owner did write.
    std::ofstream(tpl, std::ios::binary) << "XC: ECHO1\ncc: Ann Other\n@oname\nHello.\n";
    CurrentArea->settings->template_file = tpl.string();
    MessageRecord m, src;
    CopyField(src.from, "XC: ECHO2");
    Text(src, "Text of the answered message\r");
    CrossPostList xp;
    int action = WriterAction::Edit, forward = 0, start = 0;
    ComposeText(WriterMode::Reply, action, forward, start, xp, m, src, snapshot_);
    EXPECT_EQ(xp.areas, (std::vector<std::uint32_t>{Index("ECHO1")}));
    const std::vector<std::string> lines = LineTexts(m);
    // Disarmed by a leading blank, like the commands of a forwarded message.
    EXPECT_NE(std::find(lines.begin(), lines.end(), " XC: ECHO2"), lines.end());
    // The list of foreign lines must not hold the template's own cc line, or that line would be
    // passed over when carbon copies are made.
    EXPECT_FALSE(ForeignTextHolds(xp.foreign, "cc: Ann Other"));
}

// Five echo areas pass without a question and six bring one up, while a single netmail area is
// enough for it. "E*" finds ECHO1, ECHO2 and E4 to E7, which makes six; ECHO3 matches too but is
// the area being written in.
TEST_F(ComposeTest, ManyCrossPostsOrAnyIntoNetmailAreAskedFirst) {
    for (const char* id : {"NET", "E4", "E5", "E6", "E7"}) {
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts(id, id, (root_ / "base").string() + "/");
        a->cfg().areano = next_id_++;
        a->cfg().type = std::strcmp(id, "NET") == 0 ? kTypeNet : kTypeEcho;
        Areas.Append(std::move(a));
    }
    // Static so that the captureless lambda can use them, and cleared by hand for a row because
    // they last beyond it.
    static std::vector<std::pair<std::size_t, bool>> asked;
    static bool answer = false;
    compose_hooks.confirm_crosspost = [](std::size_t n, bool net) {
        asked.emplace_back(n, net);
        return answer;
    };
    const struct {
        const char* line;
        bool answer;
        std::vector<std::pair<std::size_t, bool>> asked;
        std::size_t copies;
    } cases[] = {
        {"XC: ECHO1 E4 E5 E6 E7", false, {}, 5},  // a handful: no question
        {"XC: E*", false, {{6, false}}, 0},       // ECHO1, ECHO2, E4-E7
        {"XC: E*", true, {{6, false}}, 6},       {"XC: NET", false, {{1, true}}, 0},
        {"XC: NET", true, {{1, true}}, 1},
    };
    for (const auto& c : cases) {
        asked.clear();
        answer = c.answer;
        rec_.editor_kw.crosspost_note = 3;
        MessageRecord m;
        Text(m, std::string("Hello\r") + c.line + "\r");
        CrossPostList xp;
        ScanCrossPostLines(m, xp);
        EXPECT_EQ(asked, c.asked) << c.line;
        EXPECT_EQ(xp.areas.size(), c.copies) << c.line;
        // A refusal counts for the whole line: not one copy is made and the line stays as it was
        // typed.
        if (c.copies == 0) {
            EXPECT_EQ(LineTexts(m), (std::vector<std::string>{"Hello", c.line})) << c.line;
        }
    }

    // Writing unattended, nobody can say yes.
    compose_hooks.confirm_crosspost = nullptr;
    UnattendedWriting = true;
    MessageRecord m;
    Text(m, "XC: NET\r");
    CrossPostList xp;
    ScanCrossPostLines(m, xp);
    EXPECT_TRUE(xp.areas.empty());
    // Cleared here too, so the flag doesn't stay set after the test that needed it.
    UnattendedWriting = false;
}

TEST_F(ComposeTest, ExternalEditThatChangesNothingDropsTheMessage) {
    // The command succeeds and leaves the file as it was, so the unchanged text is the reason for
    // the drop and not a failure.
    UseExternal("true @file");
    int action = WriterAction::Edit, forward = 0, start = 0;
    ComposeText(WriterMode::New, action, forward, start, xpost_, msg_, source_, snapshot_);
    EXPECT_EQ(action, WriterAction::Drop);
    EXPECT_EQ(save_asked, 0);

    // A header changed before the editor ran keeps the message.
    MessageRecord m;
    // The subject is what sets m apart from the empty snapshot_ and source_. The text is left
    // untouched as before, yet the message now goes on to be saved.
    CopyField(m.subject, "New subject");
    action = WriterAction::Edit;
    ComposeText(WriterMode::New, action, forward, start, xpost_, m, source_, snapshot_);
    EXPECT_EQ(action, WriterAction::Save);
}

// An editor that cannot start or fails leaves no message behind unless it
// changed the text, which then still reaches the save menu.
TEST_F(ComposeTest, AFailingEditorOffersOnlyTextItChanged) {
    // The second command exits before it gets to "true @FILE", so the file stays unchanged and the
    // message is dropped without a question. The third ends with the same status 3 but has added a
    // line first, and losing that line would cost the user typed text.
    const struct {
        const char* command;
        int action, save_asked;
    } cases[] = {
        {"/nonexistent/myeditor @FILE", WriterAction::Drop, 0},
        {"exit 3; true @FILE", WriterAction::Drop, 0},
        {"printf 'Typed before the crash\\n' >> @FILE; exit 3", WriterAction::Save, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        UseExternal(c.command);
        // Counted per row, since a question left over from the row before would hide a missing
        // one.
        save_asked = 0;
        MessageRecord m;
        int action = WriterAction::Edit, forward = 0, start = 0;
        ComposeText(WriterMode::New, action, forward, start, xpost_, m, source_, snapshot_);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(save_asked, c.save_asked);
    }
}

}  // namespace
