/*
 * Drives the area selection screen without a terminal: the screen is headless, and the keys a run
 * will need are queued before PickArea is called, the last of them ending the run. Questions are
 * answered by hooks that return preset values, and the shell command's hook copies the screen into
 * a string while the list is still up. The tests then compare the returned area number, that copy
 * and the state of the areas or message files. cfg, Areas, the hooks and the keyboard are global,
 * so the fixture sets them up and puts them back around each test.
 */
#include "app/areas/area_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_menus.h"
#include "app/areas/area_sort.h"
#include "app/config/globals.h"
#include "app/ui/screen.h"
#include "msgbase/fido/fido.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/keys.h"
#include "tests/support/program_wiring.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace {

// The low byte of a screen cell is its character; the rest of the cell is dropped, so colours play
// no part in the comparisons.
std::string area_row_text(int row) {
    std::string s;
    for (int c = 0; c < platform::screen_cols(); ++c)
        s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
    return s;
}

// Each row ends in a newline, so row r starts at r * (columns + 1). That is where the factor 81 in
// the tests for 80 columns comes from.
std::string screen_text() {
    std::string s;
    for (int r = 0; r < platform::screen_rows(); ++r) s += area_row_text(r) + "\n";
    return s;
}

// These stand at namespace scope so that the hook lambdas can reach them without a capture. SetUp
// resets them, because they keep their values from one test to the next.
int quit_answer = 0;
int quit_asked = 0;
// Answer to the question which areas a command applies to. As used below, 1 takes all areas, 2 the
// mark set, 3 the current area and 10 the scan list; 99 selects nothing, so a command queued by
// mistake changes no area.
int area_answer = 99;
// The screen as the Alt-O shell hook saw it.
std::string shown;

struct Def {
    const char* echo;
    const char* desc;
    bool sep = false;
    std::uint32_t board = 0;
};

class AreaScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        the_keyboard.quit_request = 0;
        ResetScreenUtils();
        saved_ = cfg;
        cfg = &rec_;
        rec_.areas.area_order = "";  // keep the list order unless a test sets one
        rec_.switches[Sw::AreaListStartMarked] = 0;
        Areas.Clear();
        saved_mark_set_ = Areas.current_mark_set;
        Areas.current_mark_set = 0;  // other tests of the program choose other sets
        quit_answer = 0;
        quit_asked = 0;
        area_answer = 99;
        // Starts from default hooks, so that no hook of an earlier test or of the program's wiring
        // remains beside the three set here.
        area_screen_hooks = AreaScreenHooks{};
        area_screen_hooks.ask_quit = [] {
            ++quit_asked;
            return quit_answer;
        };
        area_screen_hooks.ask_areas = [](const char*, bool) { return area_answer; };
        // Queue AreaCmd::Shell before the key that ends the run; afterwards the list is hidden and
        // can no longer be copied.
        area_screen_hooks.shell_escape = [] { shown = screen_text(); };
        shown.clear();
    }
    // The picker keeps its windows between runs, so they are dropped explicitly before all windows
    // are closed. cfg has to go back because rec_ ends with the fixture.
    void TearDown() override {
        DropAreaPickerWindows();
        Areas.Clear();
        kbd_clear_stuffed();
        the_keyboard.quit_request = 0;
        area_screen_hooks = AreaScreenHooks{};
        Areas.current_mark_set = saved_mark_set_;
        cfg = saved_;
        win_close_all();
    }
    // Numbers the entries from 100 in list order, separators included, so the entry at index i has
    // id 100 + i. It appends and restarts at 100 on each call; clear Areas before loading again,
    // or ids occur twice.
    void load(const std::vector<Def>& defs) {
        std::uint32_t id = 100;
        for (const Def& d : defs) {
            auto a = AreaList::NewArea(d.sep ? kFmtSeparator : kFmtJam);
            a->set_texts(d.echo, d.desc, "");
            a->cfg().areano = id++;
            a->cfg().board = d.board;
            a->cfg().type = 4;
            Areas.Append(std::move(a));
        }
    }
    // Numbered areas AREA1..AREAn with a separator before every tenth.
    void load_many(int n) {
        // All names are built before any pointer into them is taken: a growing vector would move
        // the strings and leave the c_str() pointers in defs dangling.
        std::vector<std::string> names;
        for (int i = 1; i <= n; ++i) names.push_back("AREA" + std::to_string(i));
        std::vector<Def> defs;
        for (int i = 1; i <= n; ++i) {
            // Separators come before AREA1, AREA11, AREA21 and so on. AREA1 therefore has id 101,
            // but AREA11 has 112, because a second separator stands in between. Board numbers do
            // not shift: AREAn has 200 + n.
            if (i % 10 == 1) defs.push_back({"", "Section", true});
            defs.push_back({names[static_cast<std::size_t>(i - 1)].c_str(), "Some area", false,
                            static_cast<std::uint32_t>(200 + i)});
        }
        load(defs);
    }
    static void keys(std::initializer_list<vkey> ks) {
        for (vkey k : ks) kbd_stuff_key(k);
    }
    static void type(const std::string& s) {
        // Going through unsigned char keeps characters above 127 from turning into negative key
        // codes.
        for (unsigned char c : s) kbd_stuff_key(c);
    }
    std::string echo_of(long id) {
        const Area* a = Areas.AreaById(static_cast<std::uint32_t>(id));
        return a ? std::string(a->echo_id()) : "<none>";
    }
    ConfigRecord rec_;
    ConfigRecord* saved_ = nullptr;
    std::uint8_t saved_mark_set_ = 0;
};

TEST_F(AreaScreenTest, ShowsAreasAndSeparatorsAndEnterHandsTheAreaOver) {
    load({{"", "Local areas", true},
          {"LOCAL.ONE", "First local"},
          {"LOCAL.TWO", "Second local"},
          {"", "Echo areas", true},
          {"FIDO.TALK", "Talk"}});
    Areas.at(2)->set_mark_set(0, true);
    Areas.at(2)->msg_count = 1;
    // The summary checked on row 24 appears in the status window, which has to be open before the
    // picker runs.
    ASSERT_GT(OpenStatusWindow(), 0);
    std::uint32_t id = 102;  // LOCAL.TWO
    kbd_stuff_key(AreaCmd::Shell);
    keys({kEnter});
    EXPECT_EQ(PickArea(" Areas ", 0, id), 102);
    // Entries start on row 2, below the title and the column names, so the entry at index i is on
    // row i + 2: LOCAL.TWO at index 2 is on row 4.
    auto row = [](int r) { return shown.substr(static_cast<std::size_t>(r) * 81, 80); };
    EXPECT_NE(row(0).find(" Areas "), std::string::npos);
    EXPECT_NE(row(1).find("Area"), std::string::npos);
    EXPECT_NE(row(1).find("EchoID"), std::string::npos);
    EXPECT_NE(row(2).find("Local areas"), std::string::npos);
    EXPECT_NE(row(3).find("   1"), std::string::npos);
    EXPECT_NE(row(3).find("LOCAL.ONE"), std::string::npos);
    // The character after the number marks a member of the current set, here set 0.
    EXPECT_NE(row(4).find("   2\x10"), std::string::npos) << row(4);
    EXPECT_NE(row(6).find("   3"), std::string::npos) << row(6);  // separators use no number
    EXPECT_NE(row(6).find("FIDO.TALK"), std::string::npos);
    // One message and no last-read position make 1 unread. The personal count is a question mark
    // because the area was not scanned for personal mail.
    EXPECT_NE(row(24).find("LOCAL.TWO: 1 msg, 1 unread, ? personal"), std::string::npos) << row(24);
    EXPECT_FALSE(AreaPickerRunning());
}

// The list is shown, searched and sorted by every key from what each area
// holds itself: no area, separators included, gets its driver made.
TEST_F(AreaScreenTest, ShowingSearchingAndSortingTheListMakesNoDriver) {
    load_many(25);
    for (std::size_t i = 0; i < Areas.count(); ++i) {
        Area& a = *Areas.at(i);
        if (a.is_separator()) continue;
        // Mixes the two kinds of group, a letter and a number with 0x8000 added, so that display
        // and sorting meet both.
        a.cfg().groupid = i % 2 ? 'B' : 0x8000u + 3;
        a.state = i % 4 ? kStateScanned : 0;
        a.msg_count = static_cast<std::uint32_t>(i % 7);
        // Set through the area itself. Going through driver() would make the driver whose absence
        // this test checks.
        a.lastread_index() = static_cast<std::uint32_t>(i % 3);
        if (i % 5 == 0) a.pm_list.append(1);
        a.UpdateUnread();
    }
    rec_.areas.area_columns = "A D C P U N E G";
    rec_.areas.area_order = "GTYUMPOXABZFDE";
    for (const bool count_mode : {false, true}) {
        rec_.areas.area_count_mode = count_mode;
        // Sorted once by the listed keys, each with a minus, before the screen applies the
        // configured order; the search then causes further sorting.
        Areas.Sort("-G-T-Y-U-M-P-O-X-A-B-Z-F-D-E");
        std::uint32_t id = 105;
        type("AREA17");
        kbd_stuff_key(AreaCmd::Shell);
        keys({kEnter});
        EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), "AREA17");
        EXPECT_NE(shown.find("AREA17"), std::string::npos);
        // Separators were skipped when the values were filled in, but they are checked here too.
        for (std::size_t i = 0; i < Areas.count(); ++i)
            EXPECT_FALSE(Areas.at(i)->has_driver()) << Areas.at(i)->echo_id();
    }
}

TEST_F(AreaScreenTest, TypingMovesTheBar) {
    // The bar starts on the first area, as id 100 is a separator. Each typed character searches
    // anew: with "99" the first 9 finds AREA9 and the second finds nothing, so the bar remains
    // there. With board numbers on, "213" is board 200 + 13.
    const struct {
        std::string typed;
        bool boards;
        const char* want;
    } cases[] = {
        {"12", false, "AREA12"},  // display number
        {"3", false, "AREA3"},
        {"99", false, "AREA9"},     // no display number 99, nor an echo id: the bar stays
        {"12", true, "AREA12"},     // no board 12: the echo ids decide
        {"213", true, "AREA13"},    // board number 213
        {"area2", false, "AREA2"},  // prefix, any case
        {"A4", false, "AREA4"},
        {"EA1", false, "AREA1"},  // contained
        {"REA15", false, "AREA15"},
        {"XYZ", false, "AREA1"},        // nothing found: the bar stays
        {"AREA2\x08", false, "AREA1"},  // Backspace back to "AREA": first match
    };
    for (const auto& c : cases) {
        Areas.Clear();
        load_many(30);
        rec_.switches[Sw::AreaListBoardNo] = c.boards;
        std::uint32_t id = 100;
        // Character 8 in the table stands for the Backspace key, which has a key code of its own.
        for (unsigned char ch : c.typed) kbd_stuff_key(ch == 8 ? kBs : ch);
        keys({kEnter});
        EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), c.want)
            << c.typed << (c.boards ? " boards" : "");
    }
}

TEST_F(AreaScreenTest, SearchTextShowsInTheHeaderAndResortsWithTheDefaultSpecification) {
    rec_.areas.area_order = "FE";
    // BETA.ZZ is neither first in the loaded order nor first by name, so it can reach the top only
    // by matching. ZETA contains a single Z and must not match the full search text.
    load({{"ZETA", "z"}, {"BETA.ZZ", "b"}, {"ALPHA", "a"}});
    std::uint32_t id = 100;
    type("zz");
    kbd_stuff_key(AreaCmd::Shell);
    keys({kEnter});
    EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), "BETA.ZZ");
    // The search text follows the title directly and is shown in capitals.
    EXPECT_EQ(shown.substr(0, 7), "AreasZZ");
    EXPECT_EQ(Areas.at(0)->echo_id(), "BETA.ZZ");  // matches sorted first
}

TEST_F(AreaScreenTest, ExitQuestionEndsOnlyOnYes) {
    load_many(5);
    std::uint32_t id = 103;
    quit_answer = 0;
    // Both Alt-X and Esc ask, and both are answered with no. The bar then moves from AREA3 to
    // AREA4, which shows that the screen went on working.
    keys({kAltX, kEsc, kDown});
    kbd_stuff_key(AreaCmd::Choose);
    EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), "AREA4");
    EXPECT_EQ(quit_asked, 2);
    EXPECT_EQ(the_keyboard.quit_request, 0);

    // A choice leaves id as it was: AREA4 was returned, but id is still 103, so this run starts on
    // AREA3 again. Leaving without a choice is what writes the bar's area to id.
    quit_answer = 1;
    keys({kAltX});
    EXPECT_EQ(PickArea("Areas", 0, id), -1);
    EXPECT_EQ(the_keyboard.quit_request, 1);
    EXPECT_EQ(id, 103u);                      // the area under the bar comes back
    EXPECT_EQ(PickArea("Areas", 0, id), -1);  // the quit request stands: no screen at all
    EXPECT_EQ(quit_asked, 3);

    // The idle routine's time-out command ends the screen without a question.
    the_keyboard.quit_request = 0;
    // The request is cleared first, since a standing one would end PickArea before it read this
    // key. quit_asked must stay at 3.
    kbd_stuff_key(AreaCmd::QuitAtOnce);
    EXPECT_EQ(PickArea("Areas", 0, id), -1);
    EXPECT_EQ(the_keyboard.quit_request, 1);
    EXPECT_EQ(quit_asked, 3);
}

TEST_F(AreaScreenTest, NestedScreenLeavesOnEscWithoutTheQuestion) {
    load_many(5);
    std::uint32_t id = 104;
    kbd_stuff_key(AreaCmd::Shell);
    keys({kEsc});
    // The second argument is the screen row where the picker starts, so the title is expected on
    // row 3 instead of row 0. Leaving this way must not set the quit request, because the outer
    // screen carries on.
    EXPECT_EQ(PickArea("Copy to", 3, id), -1);
    EXPECT_EQ(quit_asked, 0);
    EXPECT_EQ(the_keyboard.quit_request, 0);
    EXPECT_EQ(shown.substr(3 * 81, 7), "Copy to");
}

TEST_F(AreaScreenTest, OnlySeparatorsCannotBeChosen) {
    load({{"", "One", true}, {"", "Two", true}});
    std::uint32_t id = 100;
    // A yes is needed here so that Alt-X can end the run; there is no area that a key could
    // choose.
    quit_answer = 1;
    keys({kEnter, 0x1E00 /* Alt-A */, kAltX});
    EXPECT_EQ(PickArea("Areas", 0, id), -1);
    EXPECT_EQ(quit_asked, 1);  // Enter and Alt-A did not end the screen
}

TEST_F(AreaScreenTest, MarkingJumpingAndDroppingMarks) {
    load_many(25);  // separators at 0, 11, 22
    rec_.switches[Sw::AreaListStartMarked] = 0;
    Areas.current_mark_set = 3;
    std::uint32_t id = 101;  // AREA1
    // Ins marks AREA1 and moves on; Down twice; Ins marks AREA4; home; the
    // jump goes to AREA4, the next marked one after AREA1.
    keys({kIns, kDown, kDown, kIns});
    // First brings the bar back to the top, so the jump has to search forward past the unmarked
    // AREA2 and AREA3.
    kbd_stuff_key(AreaCmd::First);
    keys({kAltJ, kEnter});
    EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), "AREA4");
    EXPECT_TRUE(Areas.AreaByEchoId("AREA1")->in_mark_set(3));
    EXPECT_TRUE(Areas.AreaByEchoId("AREA4")->in_mark_set(3));
    EXPECT_FALSE(Areas.AreaByEchoId("AREA2")->in_mark_set(3));

    // Starting on an area outside the set, the bar goes to the next marked one.
    rec_.switches[Sw::AreaListStartMarked] = 1;
    // Ids are looked up by echo id because separators take numbers as well.
    id = Areas.AreaByEchoId("AREA2")->cfg().areano;
    keys({kEnter});
    EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), "AREA4");

    // Dropping message marks of the current area only.
    rec_.switches[Sw::AreaListStartMarked] = 0;
    // Both areas get a message mark, so that clearing the current area can be told from clearing
    // all of them.
    for (const char* e : {"AREA1", "AREA2"}) Areas.AreaByEchoId(e)->marks.append(7);
    area_answer = 3;
    id = Areas.AreaByEchoId("AREA2")->cfg().areano;
    kbd_stuff_key(AreaCmd::ClearMsgMarks);
    keys({kEnter});
    EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), "AREA2");
    EXPECT_EQ(Areas.AreaByEchoId("AREA2")->marks.count(), 0u);
    EXPECT_EQ(Areas.AreaByEchoId("AREA1")->marks.count(), 1u);
}

TEST_F(AreaScreenTest, LongListsAndScreenSizes) {
    // Two lists longer than their screen, 60 areas and 6 separators on 24 and on 60 rows, and one
    // that fits completely. Starting on the last area forces the long ones to scroll before the
    // first key.
    const struct { int rows, cols, areas; } cases[] = {{24, 80, 60}, {60, 200, 60}, {25, 80, 3}};
    for (const auto& c : cases) {
        win_close_all();
        platform::screen_use_headless(c.rows, c.cols);
        Areas.Clear();
        load_many(c.areas);
        const std::string last = "AREA" + std::to_string(c.areas);
        std::uint32_t id = Areas.AreaByEchoId(last)->cfg().areano;
        kbd_stuff_key(AreaCmd::Shell);
        keys({kEnter});
        EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), last) << c.rows << "x" << c.cols;
        // The bar's area is on screen, inside the list window.
        const std::size_t at = shown.find(last + " ");
        ASSERT_NE(at, std::string::npos) << c.rows << "x" << c.cols;
        const auto row = static_cast<int>(at / static_cast<std::size_t>(c.cols + 1));
        // Rows 0 and 1 hold the title and the column names, and the bottom two rows are not part
        // of the list either.
        EXPECT_GE(row, 2);
        EXPECT_LE(row, c.rows - 3);
        // Its display number counts the areas before it, not the separators.
        const AreaColumnLayout l = MakeAreaColumns(rec_.areas.area_columns, c.cols);
        // at - at % (cols + 1) is the start of the row. One more skips the window frame, and
        // l.at('A') leads to the number column.
        std::string number = shown.substr(at - static_cast<std::size_t>(at % (c.cols + 1)) + 1 +
                                              static_cast<std::size_t>(l.at('A')),
                                          static_cast<std::size_t>(l.wide('A')));
        // The number is right-aligned, so its leading blanks are removed before the comparison.
        number.erase(0, number.find_first_not_of(' '));
        EXPECT_EQ(number, std::to_string(c.areas)) << c.rows << "x" << c.cols;
        kbd_stuff_key(AreaCmd::Last);
        keys({kEnter});
        EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), last);
    }
    Areas.Clear();
    std::uint32_t id = 1;
    EXPECT_EQ(PickArea("Areas", 0, id), -1);  // an empty list offers nothing
}

TEST_F(AreaScreenTest, WindowsComeBackHiddenBetweenRuns) {
    load_many(5);
    std::uint32_t id = 101;
    keys({kEnter});
    ASSERT_EQ(PickArea("Areas", 0, id), 101);
    // Row 3 is where AREA1 stood, below its separator on row 2.
    EXPECT_EQ(area_row_text(3).find("AREA1"), std::string::npos);  // the screen beneath is back
    kbd_stuff_key(AreaCmd::Shell);
    keys({kDown, kEnter});
    EXPECT_EQ(PickArea("Areas", 0, id), 102);
    EXPECT_NE(shown.find("AREA2"), std::string::npos);
    DropAreaPickerWindows();
    keys({kEnter});
    // The picker must be able to build its windows again after they were dropped. The result is
    // 101 because the run before returned 102 without changing id.
    EXPECT_EQ(PickArea("Areas", 0, id), 101);
}

TEST_F(AreaScreenTest, CatchUpOfTheCurrentAreaMovesOnlyItsLastRead) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "vrn_areascreen_catchup";
    fs::remove_all(dir);
    FidoInit("lastread", false, false, 0, "");
    for (const char* name : {"ONE", "TWO"}) {
        fs::create_directories(dir / name);
        for (int n = 1; n <= 3; ++n) {
            std::ofstream f(dir / name / (std::to_string(n) + ".MSG"), std::ios::binary);
            // A stored message has a 190-byte header followed by its text. With the header all
            // zero, the read counter and the reply links start at 0.
            f << std::string(190, '\0') << "text\r";
        }
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts(name, name, (dir / name).string() + "/");
        // Numbers the areas from 1, so id 2 below is TWO.
        a->cfg().areano = static_cast<std::uint32_t>(Areas.count() + 1);
        a->cfg().type = 4;
        Areas.Append(std::move(a));
    }
    area_answer = 3;
    rec_.switches[Sw::TimesRead] = 1;  // with catch-up marking, unread messages count as read
    rec_.switches[Sw::CatchupRead] = 1;
    std::uint32_t id = 2;
    kbd_stuff_key(AreaCmd::MarkAllRead);
    keys({kEnter});
    EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), "TWO");
    // Reads the 16-bit little-endian position. A missing file, or one shorter than two bytes,
    // gives -1, which is how an area that was not touched is told from one at position 0.
    auto lastread = [&](const char* name) {
        std::ifstream f(dir / name / "lastread", std::ios::binary);
        unsigned char b[2] = {0, 0};
        f.read(reinterpret_cast<char*>(b), 2);
        return f ? b[0] | (b[1] << 8) : -1;
    };
    EXPECT_EQ(lastread("TWO"), 3);
    EXPECT_EQ(lastread("ONE"), -1);
    // The read counter is the 16-bit little-endian value at offset 164 of the message header.
    auto times_read = [&](const char* name, int n) {
        std::ifstream f(dir / name / (std::to_string(n) + ".MSG"), std::ios::binary);
        std::string head(190, '\0');
        f.read(head.data(), 190);
        return static_cast<unsigned char>(head[164]) | (static_cast<unsigned char>(head[165]) << 8);
    };
    // Positions alone would not show this: catching up also has to count each of the three
    // messages in TWO as read once, and leave those in ONE alone.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(times_read("TWO", n), 1) << n;
        EXPECT_EQ(times_read("ONE", n), 0) << n;
    }
    // The command opened the area to do its work and has to close it again.
    EXPECT_FALSE(Areas.AreaByEchoId("TWO")->is_open());
    FidoExit();
    fs::remove_all(dir);
}

TEST_F(AreaScreenTest, MarkSetPickerChoosesAndRenamesSets) {
    load_many(3);
    Areas.current_mark_set = 2;
    // Emptied so that the typed letters make up the whole name.
    Areas.mark_names[3] = "";
    // Down to set 3, type a name (the first letter opens the editor), choose.
    keys({kDown, 'N', 'e', 'w', kEnter, kEnter});
    PickMarkSet();
    EXPECT_EQ(Areas.current_mark_set, 3);
    EXPECT_EQ(Areas.mark_names[3], "New");
    // The bar is on set 4 when Esc comes, so the unchanged 3 shows that moving alone selects
    // nothing.
    keys({kDown, kEsc});
    PickMarkSet();
    EXPECT_EQ(Areas.current_mark_set, 3);  // Esc keeps the set
}

// Heat and zap set the high-water mark (the reply link of message 1) of
// every area the answer selects, and of no other.
TEST_F(AreaScreenTest, HeatAndZapActOnTheSelectedAreasOnly) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "vrn_areascreen_heat";
    // The reply link is the 16-bit little-endian value at offset 184 of the header; it is 0 as
    // long as no command has written it.
    auto replyto = [&](const char* name) {
        std::ifstream f(dir / name / "1.MSG", std::ios::binary);
        std::string head(190, '\0');
        f.read(head.data(), 190);
        return static_cast<unsigned char>(head[184]) | (static_cast<unsigned char>(head[185]) << 8);
    };
    // Messages 2, 3 and 4 are real and 1 only carries the mark. Setting it therefore gives 4, the
    // highest number, and resetting gives 2, the lowest apart from message 1 itself. An area that
    // was not selected keeps 0.
    const struct {
        std::uint16_t command;
        int answer;
        int want[3];  // ONE TWO THREE
    } cases[] = {
        {AreaCmd::SetHighwater, 3, {0, 4, 0}},    // the current area (TWO)
        {AreaCmd::SetHighwater, 2, {4, 0, 4}},    // the mark set: ONE and THREE
        {AreaCmd::SetHighwater, 1, {4, 4, 4}},    // all
        {AreaCmd::ResetHighwater, 3, {0, 2, 0}},  // back to the lowest message (1 is the mark)
        {AreaCmd::SetHighwater, 99, {0, 0, 0}},   // nothing
    };
    for (const auto& c : cases) {
        // The commands write into the message files, so each case starts from new directories and
        // a new list.
        fs::remove_all(dir);
        Areas.Clear();
        FidoInit("lastread", true, false, 0, "");
        const char* names[] = {"ONE", "TWO", "THREE"};
        for (const char* name : names) {
            fs::create_directories(dir / name);
            for (int n : {2, 3, 4}) {
                std::ofstream f(dir / name / (std::to_string(n) + ".MSG"), std::ios::binary);
                f << std::string(190, '\0') << "text\r";
            }
            std::ofstream(dir / name / "1.MSG", std::ios::binary) << std::string(190, '\0');
            auto a = AreaList::NewArea(kFmtFts1);
            a->set_texts(name, name, (dir / name).string() + "/");
            a->cfg().areano = static_cast<std::uint32_t>(Areas.count() + 1);
            a->cfg().type = 4;
            // The comparison is by content because of the std::string. TWO is the current area and
            // the one outside the set, so the answers 2 and 3 select areas with no overlap.
            a->set_mark_set(5, name != std::string("TWO"));
            Areas.Append(std::move(a));
        }
        Areas.current_mark_set = 5;
        area_answer = c.answer;
        std::uint32_t id = 2;
        kbd_stuff_key(c.command);
        keys({kEnter});
        EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), "TWO");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(replyto(names[i]), c.want[i])
                << names[i] << " command " << std::hex << c.command << std::dec << " answer "
                << c.answer;
        FidoExit();
    }
    fs::remove_all(dir);
}

TEST_F(AreaScreenTest, ColumnsShowCountsGroupsAndBoardNumbers) {
    load({{"LETTER", "Letter group", false, 17},
          {"NUMBER", "Number group", false, 18},
          {"UNSCANNED", "Not scanned", false, 19}});
    Area& letter = *Areas.at(0);
    letter.cfg().groupid = 'K';
    // The first flag makes the counts valid, the second puts the asterisk into column N. NUMBER
    // has only the first, and UNSCANNED has neither.
    letter.state = kStateScanned | kStateUnreadChanged;
    letter.msg_count = 12;
    letter.driver().lastread_index = 5;
    letter.pm_list.append(3);
    Area& number = *Areas.at(1);
    // 0x8000 marks a numeric group, which is shown as 42; a group without it is shown as its
    // letter.
    number.cfg().groupid = 0x8000u + 42;
    number.state = kStateScanned;
    number.msg_count = 1;
    number.driver().lastread_index = 1;
    rec_.areas.area_columns = "A D C P U N E G";
    // With board numbers on, the first column shows 17, 18 and 19 in place of the positions 1, 2
    // and 3.
    const struct {
        std::int32_t count_mode;  // 1 unread counts, 0 last-read positions
        bool boards;
        const char* line0;
        const char* line1;
        const char* line2;
    } cases[] = {
        {1, false, "   1 Letter", "   2 Number", "   3 Not scanned"},
        {0, true, "  17 Letter", "  18 Number", "  19 Not scanned"},
    };
    for (const auto& c : cases) {
        rec_.areas.area_count_mode = c.count_mode;
        rec_.switches[Sw::AreaListBoardNo] = c.boards;
        std::uint32_t id = 100;
        kbd_stuff_key(AreaCmd::Shell);
        keys({kEnter});
        ASSERT_EQ(PickArea("Areas", 0, id), 100);
        // Skips the left frame and keeps the 78 cells inside it, so the column starts from the
        // layout can be used directly.
        auto row = [](int r) { return shown.substr(static_cast<std::size_t>(r) * 81 + 1, 78); };
        const AreaColumnLayout l = MakeAreaColumns(rec_.areas.area_columns, 80);
        // Returns a column's text without leading blanks; a cell that is entirely blank gives an
        // empty string.
        auto col = [&](int r, char letter) {
            std::string v = row(r).substr(static_cast<std::size_t>(l.at(letter)),
                                          static_cast<std::size_t>(l.wide(letter)));
            return v.substr(v.find_first_not_of(' ') == std::string::npos
                                ? v.size()
                                : v.find_first_not_of(' '));
        };
        EXPECT_EQ(row(2).substr(0, std::string(c.line0).size()), c.line0);
        EXPECT_EQ(row(3).substr(0, std::string(c.line1).size()), c.line1);
        EXPECT_EQ(row(4).substr(0, std::string(c.line2).size()), c.line2);
        EXPECT_EQ(col(2, 'C'), "12");
        // LETTER has 12 messages with position 5, so the column shows 12 - 5 = 7 unread or the
        // position 5 itself. NUMBER is read to its end and shows 0 or 1.
        EXPECT_EQ(col(2, 'U'), c.count_mode == 1 ? "7" : "5");
        EXPECT_EQ(col(2, 'P'), "+");
        EXPECT_EQ(col(2, 'N'), "*");
        EXPECT_EQ(col(2, 'G'), "K");
        EXPECT_EQ(col(3, 'G'), "42");
        EXPECT_EQ(col(3, 'U'), c.count_mode == 1 ? "0" : "1");
        // A dash, not 0: without a scan the counts are unknown.
        EXPECT_EQ(col(4, 'C'), "-");
        EXPECT_EQ(col(4, 'U'), "-");
        EXPECT_NE(shown.find(c.count_mode == 1 ? "New" : "Last"), std::string::npos);
    }
}

// Each value stays inside its column: a long one is cut at the column's end and
// the next column keeps its own text.
TEST_F(AreaScreenTest, ColumnsCutValuesWiderThanTheirWidth) {
    // Def keeps bare pointers, so these strings have to exist until load() has passed them on.
    const std::string long_desc(70, 'd'), long_echo(40, 'E');
    load({{long_echo.c_str(), long_desc.c_str(), false, 17}, {"SHORT", "Short", false, 18}});
    Area& wide = *Areas.at(0);
    wide.state = kStateScanned;
    wide.msg_count = 123456789;
    wide.driver().lastread_index = 5;
    rec_.areas.area_columns = "A D C P U N E G";
    rec_.areas.area_count_mode = 0;
    std::uint32_t id = 100;
    kbd_stuff_key(AreaCmd::Shell);
    keys({kEnter});
    ASSERT_EQ(PickArea("Areas", 0, id), 100);
    const AreaColumnLayout l = MakeAreaColumns(rec_.areas.area_columns, 80);
    auto cell = [&](int r, char letter) {
        return shown.substr(static_cast<std::size_t>(r) * 81 + 1 + l.at(letter),
                            static_cast<std::size_t>(l.wide(letter)));
    };
    const struct {
        char letter;
        std::string want;
    } cases[] = {
        {'D', long_desc.substr(0, static_cast<std::size_t>(l.wide('D')))},
        {'C', std::string(static_cast<std::size_t>(l.wide('C')) - 4, ' ') + "123M"},
        {'U', std::string(static_cast<std::size_t>(l.wide('U')) - 1, ' ') + "5"},
        {'E', long_echo.substr(0, static_cast<std::size_t>(l.wide('E')))},
    };
    for (const auto& c : cases) {
        // With a width of 0 the text columns would compare empty with empty and prove nothing.
        ASSERT_GT(l.wide(c.letter), 0) << c.letter;
        EXPECT_EQ(cell(2, c.letter), c.want) << c.letter;
    }
    // The row below the wide one holds its own short text, padded to the full column width.
    EXPECT_EQ(cell(3, 'D'), "Short" + std::string(static_cast<std::size_t>(l.wide('D')) - 5, ' '));
}

// A count wider than its column is shortened, never cut into another number,
// and the status line's summary gives way in the echo id, not in the counts.
TEST_F(AreaScreenTest, LargeCountsAndLongEchoIdsAreShownWhole) {
    const std::string long_echo(40, 'E');
    const struct {
        std::uint32_t count;
        const char* column;  // the C column, six wide
    } cases[] = {{999999, "999999"}, {1000000, " 1000k"}, {12345678, "12345k"}};
    for (const auto& c : cases) {
        Areas.Clear();
        load({{long_echo.c_str(), "Big", false, 17}});
        Area& big = *Areas.at(0);
        big.state = kStateScanned | kStatePersonalScanned;
        big.msg_count = c.count;
        big.driver().lastread_index = 1;
        // The columns as start-up lays them out: counts six wide.
        AreaListColumns = LayoutAreaColumns("A D C P U N E G", 80, 40, 0, 0);
        ASSERT_EQ(AreaListColumns.width[3], 6);
        ASSERT_GT(OpenStatusWindow(), 0);
        std::uint32_t id = 100;
        kbd_stuff_key(AreaCmd::Shell);
        keys({kEnter});
        ASSERT_EQ(PickArea("Areas", 0, id), 100);
        // The start is saved before the layout is emptied; emptying it keeps these widths out of
        // the following tests.
        const auto at = static_cast<std::size_t>(AreaListColumns.start[3]);
        AreaListColumns = AreaColumns{};
        EXPECT_EQ(shown.substr(2 * 81 + 1 + at, 6), c.column) << c.count;
        const std::string status = shown.substr(24 * 81, 80);
        // Position 1 leaves count - 1 unread. The personal count is a plain 0 rather than a
        // question mark because the area is flagged as scanned for personal mail.
        EXPECT_NE(status.find(": " + std::to_string(c.count) + " msgs, " +
                              std::to_string(c.count - 1) + " unread, 0 personal "),
                  std::string::npos)
            << status;
        // At least the beginning of the echo id must remain in the line.
        EXPECT_NE(status.find(" EEEE"), std::string::npos) << status;
        // The next case opens its own status window and picker windows, so both kinds are removed
        // here.
        DropAreaPickerWindows();
        win_close_all();
    }
}

// A scan of the current area counts its messages; the scan's own sort order
// does not move the bar or the current area off it.
TEST_F(AreaScreenTest, ScanOfTheCurrentAreaKeepsTheBarOnIt) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "vrn_areascreen_scan";
    fs::remove_all(dir);
    FidoInit("lastread", false, false, 0, "");
    for (const char* name : {"ONE", "TWO"}) {
        fs::create_directories(dir / name);
        for (int n = 1; n <= 4; ++n) {
            std::ofstream f(dir / name / (std::to_string(n) + ".MSG"), std::ios::binary);
            f << std::string(190, '\0') << "text\r";
        }
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts(name, name, (dir / name).string() + "/");
        a->cfg().areano = static_cast<std::uint32_t>(Areas.count() + 1);
        a->cfg().type = 4;
        Areas.Append(std::move(a));
    }
    // The screen's questions keep the test's answers.
    const AreaScreenHooks answers = area_screen_hooks;
    // Held in an optional so that the wiring can be ended below while the areas still exist,
    // before the list is cleared and FidoExit is called.
    std::optional<ProgramWiring> wired(std::in_place);
    area_screen_hooks = answers;
    // The two orders are opposites: the list shows ONE, TWO, while the scan sorts TWO to the
    // front. If the bar kept its row instead of its area, it would end up on the wrong one.
    rec_.areas.area_order = "E";
    rec_.areas.scan_order = "-E";
    area_answer = 3;
    std::uint32_t id = 2;
    kbd_stuff_key(AreaCmd::Scan);
    keys({kEnter});
    EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), "TWO");
    // Has to be an ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(CurrentArea, nullptr);
    EXPECT_EQ(CurrentArea->echo_id(), "TWO");
    EXPECT_EQ(Areas.at(0)->echo_id(), "ONE");  // the configured order again
    EXPECT_EQ(Areas.AreaByEchoId("TWO")->msg_count, 4u);
    EXPECT_FALSE(Areas.AreaByEchoId("ONE")->state & kStateScanned);
    wired.reset();
    Areas.Clear();
    FidoExit();
    fs::remove_all(dir);
}

// The scan-list answer scans the areas of the list the menu chose, not
// always those of the first list.
TEST_F(AreaScreenTest, ScanListAnswerUsesTheChosenList) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "vrn_areascreen_scanlist";
    fs::remove_all(dir);
    FidoInit("lastread", false, false, 0, "");
    for (const char* name : {"ONE", "TWO"}) {
        fs::create_directories(dir / name);
        std::ofstream f(dir / name / "1.MSG", std::ios::binary);
        f << std::string(190, '\0') << "text\r";
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts(name, name, (dir / name).string() + "/");
        a->cfg().areano = static_cast<std::uint32_t>(Areas.count() + 1);
        a->cfg().type = 4;
        Areas.Append(std::move(a));
        // Each list file names one area, so the area that ends up scanned tells which list was
        // used.
        std::ofstream(dir / (std::string(name) + ".lst")) << name << "\n";
    }
    Areas.scan_lists.clear();
    Areas.scan_lists.add("First", (dir / "ONE.lst").string());
    Areas.scan_lists.add("Second", (dir / "TWO.lst").string());
    const int saved_list = CurrentScanList;
    // Counts from 0, so 1 is the second list. The variable is global and is restored at the end.
    CurrentScanList = 1;
    area_answer = 10;
    // The bar starts on ONE, so a scan of the current area instead of the list would fail the
    // checks below.
    std::uint32_t id = 1;
    kbd_stuff_key(AreaCmd::Scan);
    keys({kEnter});
    PickArea("Areas", 0, id);
    EXPECT_TRUE(Areas.AreaByEchoId("TWO")->state & kStateScanned);
    EXPECT_FALSE(Areas.AreaByEchoId("ONE")->state & kStateScanned);
    CurrentScanList = saved_list;
    Areas.scan_lists.clear();
    Areas.Clear();
    FidoExit();
    fs::remove_all(dir);
}

TEST_F(AreaScreenTest, SearchInALongListResortsAndShowsTheArea) {
    rec_.areas.area_order = "FE";
    load_many(60);
    std::uint32_t id = Areas.AreaByEchoId("AREA40")->cfg().areano;  // bar low on the page
    type("rea55");
    kbd_stuff_key(AreaCmd::Shell);
    keys({kEnter});
    EXPECT_EQ(echo_of(PickArea("Areas", 0, id)), "AREA55");
    // The only match sorts first under its heading; the heading stays above it.
    const long i = Areas.IndexByEchoId("AREA55");
    ASSERT_GT(i, 0);
    EXPECT_TRUE(Areas.at(static_cast<std::size_t>(i - 1))->is_separator());
    EXPECT_EQ(Areas.at(static_cast<std::size_t>(i + 1))->echo_id(), "AREA51");
    // The title line shows the search text REA55 right after "Areas", which does not contain this
    // string, so the match found is the list row.
    const std::size_t at = shown.find("AREA55 ");
    ASSERT_NE(at, std::string::npos);
    // The heading is looked for one row higher, so the area must not be on row 0, where the
    // subtraction would wrap around.
    ASSERT_GE(at / 81, 1u);
    EXPECT_NE(shown.substr((at / 81 - 1) * 81, 81).find("Section"), std::string::npos);
}

}  // namespace
