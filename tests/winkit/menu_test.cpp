/*
 * Drives the menu code with queued keys on a headless 25 by 80 screen and checks the returned tag,
 * the error code and the cells left on the screen. Keys are stuffed before a run starts, because
 * the run itself reads them until an item is chosen or Esc ends it. A run closes its window before
 * it returns, so item actions take samples of the screen while the menu is still open. Some tests
 * define menus through the vmenu builder, others call the menu_begin, menu_add_item, menu_end and
 * menu_run engine directly. Both leave their state in the global winsys, which the fixture
 * therefore resets around each test.
 */
#include "winkit/menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/keys.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace {

// Colours: window/normal, hot key, disabled, selected.
constexpr int kNormal = 0x17, kHot = 0x1E, kDisabled = 0x18, kSelected = 0x70;

// A cell holds the character in its low byte and the attribute above it, so the mask keeps just
// the character. The cast stores frame characters such as 0xDA as the same byte that the "\xDA"
// literals hold.
std::string row_text(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
    return s;
}
int attr_at(int row, int col) {
    return vid_read_cell(row, col) >> 8;
}

// Row by row copy of characters and attributes together, so that comparing two snapshots also
// catches a cell that changed in colour alone.
std::vector<vcell> snapshot() {
    std::vector<vcell> s;
    for (int r = 0; r < platform::screen_rows(); ++r)
        for (int c = 0; c < platform::screen_cols(); ++c) s.push_back(vid_read_cell(r, c));
    return s;
}

class Menus : public ::testing::Test {
  protected:
    // The screen is made headless before the menus and windows are torn down. Key queue, menus,
    // windows and the Esc flag are all global, so whatever an earlier test left would otherwise
    // steer this one.
    void SetUp() override {
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        menu_free_all();
        win_close_all();
        winsys.esc_leaves_menu = true;
    }
    void TearDown() override {
        kbd_clear_stuffed();
        menu_free_all();
        win_close_all();
        platform::term_in_reset();
    }
    // Keys are read in the order given. A list that neither chooses an item nor leaves the menu
    // would leave run() without input.
    static void keys(const std::vector<vkey>& ks) {
        for (vkey k : ks) kbd_stuff_key(k);
    }
    static void colours(vmenu& m) {
        m.set_border(0, 0x1F);
        m.set_colors(kNormal, kHot, kDisabled, kSelected, -1);
    }
    // A list at row 2, column 10: Apple, Banana, Cherry (tags 1 to 3).
    static void fruit_list(vmenu& m) {
        colours(m);
        m.set_position(2, 10, 0, 0);
        m.begin(ML_LIST);
        // The first character of the language text is the hot key and is not shown: "AApple"
        // answers to 'a' and prints "Apple".
        m.add_item(1, "AApple");
        m.add_item(2, "BBanana");
        m.add_item(3, "CCherry");
        m.end();
    }
};

TEST_F(Menus, ListKeysChooseTheExpectedItem) {
    // Each case starts on Apple, tag 1. For "Home and End", End goes to 3, Home to 1, Down to 2,
    // and Enter returns 2. The hot key case has no Enter, since the letter chooses by itself.
    const struct {
        const char* what;
        std::vector<vkey> keys;
        int result;
        int error;
    } cases[] = {
        {"Enter on the initial item", {kEnter}, 1, WERR_NONE},
        {"Down", {kDown, kEnter}, 2, WERR_NONE},
        {"Up on the top item wraps", {kUp, kEnter}, 3, WERR_NONE},
        {"Down on the bottom item wraps", {kEnd, kDown, kEnter}, 1, WERR_NONE},
        {"Home and End", {kEnd, kHome, kDown, kEnter}, 2, WERR_NONE},
        {"hot key chooses, ignoring case", {ch('c')}, 3, WERR_NONE},
        {"extended key chooses nothing", {kF2, kLeft, kRight, kEnter}, 1, WERR_NONE},
        {"unknown character chooses nothing", {ch('z'), kDown, kEnter}, 2, WERR_NONE},
        {"Esc leaves", {kDown, kEsc}, -1, WERR_ESCAPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the menu runs, so the comparison after it proves that the covered cells
        // came back.
        const auto before = snapshot();
        keys(c.keys);
        vmenu m;
        fruit_list(m);
        EXPECT_EQ(m.run(), c.result);
        EXPECT_EQ(m.last_error(), c.error);
        EXPECT_EQ(snapshot(), before);  // the menu's window is gone
        EXPECT_TRUE(winsys.active.empty());
        EXPECT_EQ(menu_current(), nullptr);
        // Drops keys that a failing case did not read, which would otherwise be taken as the first
        // input of the next case.
        kbd_clear_stuffed();
    }
}

TEST_F(Menus, ListWindowIsSizedToItsItems) {
    std::vector<std::string> rows;
    // Down goes from Apple to Cherry, Enter runs Cherry's action with the window open, and Esc
    // then ends the run with -1.
    keys({kDown, kEnter, kEsc});
    vmenu m;
    colours(m);
    m.set_position(2, 10, 0, 0);
    m.begin(ML_LIST);
    m.add_item(1, "AApple");
    m.add_item_flags(2, "BBanana split", MI_DISABLED);
    m.add_item_action(
        3, "CCherry",
        [&] {
            // Rows 2 to 7 are the top frame, three items, the bottom frame and one row below.
            // Fifteen columns are the 12 of "Banana split", two for the frame and one outside it.
            for (int r = 2; r <= 7; ++r) rows.push_back(row_text(r, 10, 15));
        },
        0);
    m.end();
    EXPECT_EQ(m.run(), -1);  // the action keeps the menu open until Esc
    // A fatal check, because the lines below index the vector and it stays empty if the action
    // never ran.
    ASSERT_EQ(rows.size(), 6u);
    // Down passed over the disabled item; the frame fits the longest text.
    EXPECT_EQ(rows[0], "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF ");
    // The literal is split because a hex escape takes every hex digit that follows: the 'A' of
    // "Apple" would become part of \xB3. The same goes for the 'B' and 'C' below.
    EXPECT_EQ(rows[1],
              "\xB3"
              "Apple       \xB3 ");
    EXPECT_EQ(rows[2],
              "\xB3"
              "Banana split\xB3 ");
    EXPECT_EQ(rows[3],
              "\xB3"
              "Cherry      \xB3 ");
    EXPECT_EQ(rows[4], "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9 ");
    // The row under the bottom frame is still blank, so the window is no taller than its items
    // need.
    EXPECT_EQ(rows[5], std::string(15, ' '));
}

TEST_F(Menus, BarCellsFollowTheSelection) {
    std::vector<int> apple, cherry;
    std::vector<int> misc;
    // End selects Cherry, the last item, and Enter samples the attributes while the bar is there.
    keys({kEnd, kEnter, kEsc});
    vmenu m;
    colours(m);
    m.set_position(2, 10, 0, 0);
    m.begin(ML_LIST);
    m.add_item(1, "AApple");
    m.add_item_flags(2, "BBanana split", MI_DISABLED);
    m.add_item_action(
        3, "CCherry",
        [&] {
            // The frame starts at row 2, column 10, so Apple is on row 3, Banana split on 4 and
            // Cherry on 5, and the interior covers columns 11 to 22.
            for (int c = 11; c <= 22; ++c) apple.push_back(attr_at(3, c));
            for (int c = 11; c <= 22; ++c) cherry.push_back(attr_at(5, c));
            misc.push_back(attr_at(4, 11));
        },
        0);
    m.end();
    m.run();
    ASSERT_EQ(cherry.size(), 12u);
    for (int a : cherry) EXPECT_EQ(a, kSelected);  // the bar fills the interior width
    // An item without the bar shows its hot-key letter in the hot colour and the rest, padding
    // included, in the normal one.
    EXPECT_EQ(apple[0], kHot);
    for (std::size_t i = 1; i < apple.size(); ++i) EXPECT_EQ(apple[i], kNormal);
    // Column 11 is the letter that would be highlighted on an enabled item. On a disabled one it
    // has the disabled colour as well.
    EXPECT_EQ(misc[0], kDisabled);
}

// With nothing to select, run() has to fail before it opens a window or reads a key. The Enter
// queued here is still there afterwards, and the screen is unchanged.
TEST_F(Menus, OnlyDisabledItemsGiveErrorWithoutWindow) {
    const auto before = snapshot();
    keys({kEnter});
    vmenu m;
    colours(m);
    m.begin(ML_LIST);
    m.add_item_flags(1, "AApple", MI_DISABLED);
    m.add_item_flags(2, "BBanana", MI_DISABLED);
    m.end();
    EXPECT_EQ(m.run(), -1);
    EXPECT_EQ(m.last_error(), WERR_NOSELECTABLE);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(winsys.active.empty());
    EXPECT_TRUE(kbd_has_stuffed());  // no key was read
}

TEST_F(Menus, RepeatedHotKeyFindsTheItemAfterTheCurrentOne) {
    // Engine items may share a hot key; the builder drops the second one.
    for (int hot_select : {0, 1}) {
        SCOPED_TRACE(hot_select);
        keys({ch('s'), ch('s'), kEnter});
        // The level flags are given to both menu_begin and menu_end, so the hot-select bit is
        // repeated in the two calls.
        ASSERT_EQ(menu_begin(0, 0, 5, 20, 0, 7, 7, ML_LIST | (hot_select ? ML_HOTSELECT : 0)), 0);
        menu_add_item(0, 0, "Save", 'S', 1, 0);
        menu_add_item(1, 0, "Quit", 'Q', 2, 0);
        menu_add_item(2, 0, "Send", 'S', 3, 0);
        // The first argument is the tag the menu starts on: 2, which is Quit, between the two
        // items that share 'S'.
        ASSERT_EQ(menu_end(2, ML_LIST | (hot_select ? ML_HOTSELECT : 0), 255, 0, 7, 14, 8, 0x70),
                  0);
        // From Quit the first 's' goes to Send; with hot-select the second wraps to Save.
        EXPECT_EQ(menu_run(), hot_select ? 1 : 3);
        // When the first 's' already chose, the second 's' and Enter are still queued and would
        // feed the next run.
        kbd_clear_stuffed();
    }

    // Down moves to Send, then 's' chooses Save and returns 1. The run ends there, so the last
    // three keys are not needed and TearDown drops them.
    keys({kDown, ch('s'), kDown, kDown, ch('S')});
    vmenu m;
    colours(m);
    m.begin(ML_LIST);
    m.add_item(1, "SSave");
    m.add_item(2, "sSend");  // same letter: no hot key
    m.add_item(3, "QQuit");
    m.end();
    EXPECT_EQ(m.run(), 1);
}

TEST_F(Menus, EscWithEscFlagOffKeepsTheTopLevelOpen) {
    // Both Esc keys are passed over, Down moves to Banana and Enter returns 2. If Esc were obeyed,
    // the result would be -1.
    keys({kEsc, kEsc, kDown, kEnter});
    vmenu m;
    fruit_list(m);
    m.set_esc(false);
    EXPECT_EQ(m.run(), 2);
    EXPECT_TRUE(winsys.esc_leaves_menu);  // restored after the run
}

// Adds a bar with three pull-downs to the fixture. The tests rely on the tag of an item deep in
// the tree coming back from the outermost run().
class BarMenus : public Menus {
  protected:
    // File (New 11, Open 12), Edit (Cut 21, Copy 22), Help (About 31) on row 0;
    // the pull-downs end the whole tree when an item is chosen.
    static void build(vmenu& m, std::function<void()> probe = {}) {
        colours(m);
        m.set_position(0, 0, 40, 3);
        m.begin(ML_BAR);
        // Set before the items are added, so that choosing one inside a pull-down closes the bar
        // too instead of returning to it.
        m.set_item_flags(MI_ENDTREE);
        m.add_item(1, "FFile ");
        // A begin() after an item opens a level under that item, and the matching end() goes back
        // to the bar. The order of add_item, begin and end is thus what builds the tree.
        m.begin(ML_PULLDOWN);
        m.add_item(11, "NNew");
        m.add_item(12, "OOpen");
        m.end();
        m.add_item(2, "EEdit ");
        m.begin(ML_PULLDOWN);
        m.add_item(21, "CCut");
        // This call takes its own flags, so MI_ENDTREE is repeated. An action without it would
        // keep the menu open, as the list tests show.
        m.add_item_full(22, "oCopy", MI_ENDTREE, probe, 0);
        m.end();
        m.add_item(3, "HHelp");
        m.begin(ML_PULLDOWN);
        m.add_item(31, "AAbout");
        m.end();
        m.end();
    }
};

TEST_F(BarMenus, PullDownKeys) {
    // Once a pull-down is open, Left and Right move along the bar and open the neighbour: Down
    // opens File, Right shows Edit's pull-down, and Enter takes Cut, 21. After Esc has closed it,
    // Right moves on the bar alone, so the Esc case needs two Enters at Help, one to open and one
    // to choose 31.
    const struct {
        const char* what;
        std::vector<vkey> keys;
        int result;
    } cases[] = {
        {"Enter opens, Enter chooses", {kEnter, kEnter}, 11},
        {"Down opens, Down moves", {kDown, kDown, kEnter}, 12},
        {"Right on the bar, then open", {kRight, kDown, kEnter}, 21},
        {"Right in an opened pull-down opens the next one", {kDown, kRight, kEnter}, 21},
        {"Left from the first wraps to the last bar item", {kDown, kLeft, kEnter}, 31},
        {"hot key on the bar opens its pull-down", {ch('h'), kEnter}, 31},
        {"hot key inside a pull-down", {ch('e'), ch('o')}, 22},
        {"Up in a pull-down wraps", {kEnter, kUp, kEnter}, 12},
        {"Esc closes the pull-down only", {kEnter, kEsc, kRight, kRight, kEnter, kEnter}, 31},
        {"Esc twice leaves", {kEnter, kEsc, kEsc}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keys(c.keys);
        vmenu m;
        build(m);
        EXPECT_EQ(m.run(), c.result);
        EXPECT_TRUE(winsys.active.empty());
        kbd_clear_stuffed();
    }
}

TEST_F(BarMenus, PullDownOpensUnderItsBarItem) {
    std::vector<std::string> seen;
    // Right goes to Edit, Enter opens its pull-down, Down goes to Copy and Enter runs the probe.
    keys({kRight, kEnter, kDown, kEnter});
    vmenu m;
    build(m, [&] {
        // Rows 1 to 4 hold the pull-down's top frame, Cut, Copy and bottom frame. Row 1 is also
        // the bar's text row, so File is still visible to the left.
        seen.push_back(row_text(1, 0, 40));
        seen.push_back(row_text(2, 0, 20));
        seen.push_back(row_text(3, 0, 20));
        seen.push_back(row_text(4, 0, 20));
    });
    EXPECT_EQ(m.run(), 22);
    ASSERT_EQ(seen.size(), 4u);
    // A pull-down opens one row below the bar's top, at the column of its bar item,
    // so its interior lines up with the item's text.
    EXPECT_EQ(seen[0].substr(0, 13),
              "\xB3"
              "File \xDA\xC4\xC4\xC4\xC4\xBF ");
    // The slice starts at column 5, one left of the pull-down. "FFile " counts six characters, so
    // Edit's text starts at column 1 + 6 = 7 and the pull-down's frame stands at 6.
    EXPECT_EQ(seen[1].substr(5, 7),
              "\xC4\xB3"
              "Cut \xB3");  // over the bar's frame
    EXPECT_EQ(seen[2].substr(5, 7),
              " \xB3"
              "Copy\xB3");
    EXPECT_EQ(seen[3].substr(5, 7), " \xC0\xC4\xC4\xC4\xC4\xD9");
}

TEST_F(Menus, SubLevelReopensOnTheItemLastLeft) {
    // Enter opens the sub-level, Down goes to Beta and Esc closes it. The next Enter reopens it on
    // Beta, so the last one returns 12. A sub-level that started afresh would return 11.
    keys({kEnter, kDown, kEsc, kEnter, kEnter});
    vmenu m;
    colours(m);
    m.begin(ML_LIST);
    m.add_item(1, "OOptions");
    m.set_item_flags(MI_ENDTREE);
    m.begin(ML_LIST);
    m.add_item(11, "AAlpha");
    m.add_item(12, "BBeta");
    m.end();
    m.end();
    EXPECT_EQ(m.run(), 12);
}

TEST_F(Menus, ActionCanMoveTheSelectionAndGlobalHotKeyRunsAction) {
    int global_runs = 0;
    // F5 runs Global's action and leaves the bar on Jump. The first Enter runs Jump's action,
    // which moves the bar to Cherry, and the second returns 3.
    keys({kF5, kEnter, kEnter});
    vmenu m;
    colours(m);
    m.begin(ML_LIST);
    m.add_item_action(
        1, "JJump", [] { EXPECT_EQ(menu_set_current(3), WERR_NONE); }, 0);
    m.add_item_full(
        2, "GGlobal", 0, [&] { ++global_runs; }, kF5);
    m.add_item(3, "CCherry");
    m.end();
    EXPECT_EQ(m.run(), 3);
    // A count of two would mean that F5 had also moved the bar to Global, where the next Enter
    // runs the action again.
    EXPECT_EQ(global_runs, 1);
}

// The checks build on each other: first no menu at all, then a level being defined, then a
// finished menu. Moving a call changes which error is due.
TEST_F(Menus, EngineDefinitionErrors) {
    EXPECT_EQ(menu_add_item(0, 0, "x", 'x', 1, 0), WERR_ITEMOUTSIDE);
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(winsys.last_error, WERR_NOMENU);
    // A null result alone does not tell a missing menu from a missing tag. last_error does:
    // WERR_NOMENU here, WERR_NOTFOUND once a menu exists.
    EXPECT_EQ(menu_find_item(1), nullptr);
    EXPECT_EQ(winsys.last_error, WERR_NOMENU);

    ASSERT_EQ(menu_begin(0, 0, 4, 10, 0, 7, 7, ML_LIST), WERR_NONE);
    EXPECT_EQ(menu_begin(1, 1, 4, 10, 0, 7, 7, ML_LIST), WERR_MENULEVEL);  // no item to hang under
    EXPECT_EQ(menu_end(1, ML_LIST, 0, 0, 7, 7, 7, 7), WERR_MENULEVEL);     // no item yet
    ASSERT_EQ(menu_add_item(0, 0, "One", 'O', 1, 0), WERR_NONE);
    // The level has an item but was not ended, so the run is refused and the definition stays open
    // for the calls below.
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(winsys.last_error, WERR_MENUOPEN);
    // The start tag must belong to an item of the level. The failed call does not end the level,
    // so the next menu_end with tag 1 still succeeds.
    EXPECT_EQ(menu_end(9, ML_LIST, 0, 0, 7, 7, 7, 7), WERR_NOTAG);
    ASSERT_EQ(menu_end(1, ML_LIST, 0, 0, 7, 7, 7, 7), WERR_NONE);
    ASSERT_NE(menu_find_item(1), nullptr);
    EXPECT_EQ(menu_find_item(2), nullptr);
    EXPECT_EQ(winsys.last_error, WERR_NOTFOUND);
    // The single level has already ended, so there is none left to close.
    EXPECT_EQ(menu_end(1, ML_LIST, 0, 0, 7, 7, 7, 7), WERR_MENULEVEL);

    vmenu b;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(b.begin(ML_LIST), WERR_NONE) << i;
        // Each level needs an item before the next begin() can hang a level under it.
        b.add_item(i, "xItem");
    }
    EXPECT_EQ(b.begin(ML_LIST), WERR_MENULEVEL);  // eleven levels
}

TEST_F(Menus, EngineRefusesAnEleventhLevelAndStaysUsable) {
    for (int i = 0; i < kMenuMaxLevels; ++i) {
        ASSERT_EQ(menu_begin(i, i, i + 4, i + 10, 0, 7, 7, ML_LIST), WERR_NONE) << i;
        ASSERT_EQ(menu_add_item(0, 0, "Item", 'I', i + 1, 0), WERR_NONE) << i;
    }
    EXPECT_EQ(menu_begin(11, 11, 15, 21, 0, 7, 7, ML_LIST), WERR_MENULEVEL);
    // The refused call must not count as a level, or the menu_end calls below would no longer
    // match the nesting.
    EXPECT_EQ(winsys.menu_nesting, kMenuMaxLevels);
    // The ten levels end normally and the tree holds every item.
    for (int i = kMenuMaxLevels; i > 0; --i)
        ASSERT_EQ(menu_end(i, ML_LIST, 0, 0, 7, 7, 7, 7), WERR_NONE) << i;
    EXPECT_EQ(winsys.menu_nesting, 0);
    // The deepest item has the highest tag, so finding it shows that the search goes down through
    // all levels.
    EXPECT_NE(menu_find_item(kMenuMaxLevels), nullptr);
}

TEST_F(Menus, NarrowWindowGrowsToTheTextsAndBarWidthCoversEveryItem) {
    std::string list_row, bar_row;
    // Two runs share this queue. Each takes one Enter, which runs the action, and one Esc, which
    // closes the menu.
    keys({kEnter, kEsc, kEnter, kEsc});
    {
        vmenu m;
        colours(m);
        // A width of 4 is a minimum here: "Longer text" needs 11 columns plus two for the frame.
        // The sample takes 14, so its last blank shows where the window ends.
        m.set_position(5, 5, 4, 0);  // narrower than the text
        m.begin(ML_LIST);
        m.add_item_action(
            1, "LLonger text", [&] { list_row = row_text(6, 5, 14); }, 0);
        m.end();
        m.run();
    }
    {
        vmenu m;
        colours(m);
        m.set_position(10, 0, 0, 0);
        m.begin(ML_BAR);
        m.add_item_action(
            1, "AAlpha ", [&] { bar_row = row_text(11, 0, 22); }, 0);
        m.add_item(2, "BBeta ");
        m.add_item(3, "GGamma");
        m.end();
        m.run();
    }
    EXPECT_EQ(list_row,
              "\xB3"
              "Longer text\xB3 ");
    // Each bar item steps by its language text, hot-key letter included.
    EXPECT_EQ(bar_row,
              "\xB3"
              "Alpha  Beta  Gamma\xB3  ");
}

TEST_F(Menus, LevelOverAnExistingWindowEndsOnPagingAndOtherExtendedKeys) {
    // All three keys end the run with WERR_ESCAPE. They differ in whether the key is put back in
    // the queue, where the caller can still read it.
    const struct {
        vkey key;
        bool stuffed_back;
    } cases[] = {{0x5100, false}, {0x4900, false}, {kF2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const int h = win_open(3, 3, 12, 40, 0, 7, 7);
        ASSERT_GT(h, 0);
        keys({c.key});
        // This level uses the window opened above and does not own it, so the run must leave it
        // open and the test closes it itself.
        ASSERT_EQ(menu_begin_in_window(), WERR_NONE);
        menu_add_item(2, 4, "first link", 0, 1, 0);
        menu_add_item(5, 4, "second link", 0, 2, 0);
        ASSERT_EQ(menu_end(1, ML_LIST, 0, 0, 7, 7, 7, 0x70), WERR_NONE);
        EXPECT_EQ(menu_run(), -1);
        EXPECT_EQ(winsys.last_error, WERR_ESCAPE);
        EXPECT_EQ(win_active_handle(), h);  // the window stays open, only the bar is gone
        // Item positions count from the interior. The window's corner is at 3, 3, its interior
        // starts at 4, 4, and row 2, column 4 there is screen row 6, column 8.
        EXPECT_EQ(row_text(6, 8, 10), "first link");
        EXPECT_EQ(attr_at(6, 8), 7);
        EXPECT_EQ(kbd_has_stuffed(), c.stuffed_back);
        kbd_clear_stuffed();
        win_close();
    }
}

}  // namespace
