/*
 * Covers three pickers: the string grid, the generic browse_list loop, and the file picker that
 * walks real directories. Input is queued up front, and a hook on one key copies the screen while
 * a picker is open, since the window is gone once the call returns. The file tests build a small
 * directory tree of their own and check that the current directory never changes. Several strings,
 * tags and flags live in globals, so the fixtures reset them before and after each test.
 */
#include "winkit/pickers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/keys.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace fs = std::filesystem;

namespace {

// kSnap is bound to snap() in SetUp, so a test can place it between other keys to choose the
// moment of the picture.
constexpr vkey kPlus = 0x0D2B, kStar = 0x092A, kSlash = 0x352F,
               kSnap = 0x4400;  // F10 takes a picture of the screen
constexpr int kPickersWin = 0x17, kPickersBar = 0x70, kPickersBorder = 0x1F;

// Global because snap() is a plain function that takes no arguments. Both tables are indexed by
// screen row, and g_attrs then by column.
std::vector<std::string> g_screen;
std::vector<std::vector<int>> g_attrs;

void snap() {
    // Each call replaces the earlier picture, so a test sees the last one it asked for.
    g_screen.clear();
    g_attrs.clear();
    for (int r = 0; r < platform::screen_rows(); ++r) {
        std::string s;
        std::vector<int> a;
        for (int c = 0; c < platform::screen_cols(); ++c) {
            s += static_cast<char>(vid_read_cell(r, c) & 0xFF);
            a.push_back(vid_read_cell(r, c) >> 8);
        }
        g_screen.push_back(s);
        g_attrs.push_back(a);
    }
}

// The letter tests depend on the order: Bravo, Bishop and Beta are at 1, 4 and 11, and no name
// begins with 'z' or 'x'.
std::vector<std::string> nato() {
    return {"Alpha", "Bravo", "Charlie", "Delta",  "Bishop", "Foxtrot",
            "Golf",  "Hotel", "India",   "Juliet", "Kilo",   "Beta"};
}

class Pickers : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        // Emptied before the hook is installed, so that snap() is the one handler in the list.
        kbd_free_onkey_list();
        kbd_set_onkey(kSnap, snap, 0);
        win_close_all();
        winsys.esc_leaves_menu = true;
        // Zero turns tagging off. The tag test sets it, so it is put back here and in TearDown.
        pick_tag_char = 0;
        // An empty picture lets a test notice that the hook never ran, instead of checking the
        // screen of an earlier test.
        g_screen.clear();
    }
    void TearDown() override {
        kbd_clear_stuffed();
        kbd_free_onkey_list();
        win_close_all();
        pick_tag_char = 0;
        winsys.esc_leaves_menu = true;
        platform::term_in_reset();
    }
    static void keys(const std::vector<vkey>& ks) {
        for (vkey k : ks) kbd_stuff_key(k);
    }
};

TEST_F(Pickers, GridLayoutPutsShortStringsInColumns) {
    // Twelve strings of 8 in an interior 60 wide: 5 columns, spare 20, gap 3, margin 1.
    std::vector<std::string> s;
    for (int i = 0; i < 12; ++i) s.push_back("Item" + std::to_string(1000 + i));
    // Down goes one row, from 0 to 5, and Right to 6. The picture is taken with the bar there,
    // before Enter returns 6.
    keys({kDown, kRight, kSnap, kEnter});
    EXPECT_EQ(pick_string(2, 0, 7, 61, 0, kPickersBorder, kPickersWin, kPickersBar, s, 0), 6);
    ASSERT_FALSE(g_screen.empty());
    const int row0 = 3, base = 1;  // interior origin
    // Each cell takes 8 columns and a gap of 3. The first text starts at 4, the margin plus one
    // gap, and the next at 4 + 8 + 3 = 15.
    EXPECT_EQ(g_screen[row0].substr(base, 60),
              "    Item1000   Item1001   Item1002   Item1003   Item1004    ");
    EXPECT_EQ(g_screen[row0 + 1].substr(base, 26), "    Item1005   Item1006   ");
    EXPECT_EQ(g_screen[row0 + 2].substr(base, 26), "    Item1010   Item1011   ");
    // The bar covers exactly the cell of item 6.
    EXPECT_EQ(g_attrs[row0 + 1][base + 14], kPickersWin);
    for (int c = 15; c < 23; ++c) EXPECT_EQ(g_attrs[row0 + 1][base + c], kPickersBar) << c;
    EXPECT_EQ(g_attrs[row0 + 1][base + 23], kPickersWin);
    EXPECT_TRUE(winsys.active.empty());
}

TEST_F(Pickers, StringPickerKeys) {
    // nato() in an interior 24 wide: 2 columns of 7, 2 rows visible (a page of 4).
    const struct {
        const char* what;
        std::vector<vkey> keys;
        int result;
    } cases[] = {
        {"Enter", {kEnter}, 0},
        {"Right, Right, Left", {kRight, kRight, kLeft, kEnter}, 1},
        {"Left at the first item", {kLeft, kEnter}, 0},
        {"Down", {kDown, kEnter}, 2},
        {"Down past the page scrolls", {kDown, kDown, kDown, kEnter}, 6},
        {"Up on the first row", {kRight, kUp, kEnter}, 1},
        {"Right at the last item", {kEnd, kRight, kEnter}, 11},
        {"Down on the last row", {kEnd, kDown, kEnter}, 11},
        {"End, Home", {kEnd, kHome, kEnter}, 0},
        {"PgDn to the last visible", {kPgDn, kEnter}, 3},
        {"PgDn twice: next page, same place", {kPgDn, kPgDn, kEnter}, 7},
        {"PgDn at the end stays", {kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kEnter}, 11},
        {"PgUp to the first visible", {kPgDn, kPgDn, kPgUp, kEnter}, 4},
        {"PgUp twice", {kPgDn, kPgDn, kPgUp, kPgUp, kEnter}, 0},
        {"letter", {ch('d'), kEnter}, 3},
        {"letter twice walks", {ch('b'), ch('B'), kEnter}, 4},
        {"letter wraps", {ch('b'), ch('b'), ch('b'), ch('b'), kEnter}, 1},
        {"no match", {kRight, ch('z'), kEnter}, 1},
        {"tag keys without a tag character", {kIns, kDel, kSpace, kPlus, kStar, kSlash, kEnter}, 0},
        {"Esc", {kDown, kEsc}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, because the picker can write tags into the strings it is
        // given. Without a tag character they must come back unchanged, which is compared below.
        std::vector<std::string> s = nato();
        keys(c.keys);
        EXPECT_EQ(pick_string(0, 0, 3, 25, 0, kPickersBorder, kPickersWin, kPickersBar, s, 0),
                  c.result);
        // The result -1 alone does not say why. last_error tells Esc from the refusals that
        // WindowSizeEdgeCases provokes.
        EXPECT_EQ(winsys.last_error, c.result < 0 ? WERR_ESCAPE : WERR_NONE);
        EXPECT_EQ(s, nato());
        EXPECT_TRUE(winsys.active.empty());
        kbd_clear_stuffed();
    }
}

TEST_F(Pickers, InitialIndexIsShownOnThePageEndingWithItsRow) {
    std::vector<std::string> s = nato();
    keys({kSnap, kEnter});
    EXPECT_EQ(pick_string(0, 0, 3, 25, 0, kPickersBorder, kPickersWin, kPickersBar, s, 9), 9);
    // Item 9 is in row 9 / 2 = 4 of the grid. Two rows are visible, so the page shows rows 3 and
    // 4, items 6 to 9, with the initial item at the bottom.
    EXPECT_EQ(g_screen[1].substr(1, 24), "   Golf      Hotel      ");
    EXPECT_EQ(g_screen[2].substr(1, 24), "   India     Juliet     ");
    keys({kEnter});
    // The list has 12 strings, so a start index of 40 falls back to the first one.
    EXPECT_EQ(pick_string(0, 0, 3, 25, 0, kPickersBorder, kPickersWin, kPickersBar, s, 40),
              0);  // out of range
}

TEST_F(Pickers, TagCharacterMarksItems) {
    pick_tag_char = '+';
    // The first character of each string is the place for the tag, so the texts begin with a
    // blank.
    std::vector<std::string> s = {" Alpha", " Bravo", " Charlie", " Delta"};
    keys({kIns, kSpace, kSpace, ch('c'), kDel, kEnter});
    // Ins tags Alpha, Space tags Bravo, Space tags Charlie, 'c' finds Charlie again
    // (by its second character, past the tag), Del untags it and moves on.
    EXPECT_EQ(pick_string(0, 0, 5, -1, 0, kPickersBorder, kPickersWin, kPickersBar, s, 0), 3);
    EXPECT_EQ(s, (std::vector<std::string>{"+Alpha", "+Bravo", " Charlie", " Delta"}));
    // The strings keep their tags from the call before. Star tags the two that were still blank
    // and leaves the others tagged.
    keys({kStar, kEnter});
    pick_string(0, 0, 5, -1, 0, kPickersBorder, kPickersWin, kPickersBar, s, 0);
    EXPECT_EQ(s, (std::vector<std::string>{"+Alpha", "+Bravo", "+Charlie", "+Delta"}));
    // All four are tagged at this point. Slash clears them, and Space then tags Alpha, the item
    // under the bar.
    keys({kSlash, kSpace, kEnter});
    pick_string(0, 0, 5, -1, 0, kPickersBorder, kPickersWin, kPickersBar, s, 0);
    EXPECT_EQ(s, (std::vector<std::string>{"+Alpha", " Bravo", " Charlie", " Delta"}));
}

TEST_F(Pickers, WindowSizeEdgeCases) {
    std::vector<std::string> s = {"short", "a longer one"};
    keys({kSnap, kEnter});
    // Right column -1: exactly the longest string plus the frame.
    EXPECT_EQ(pick_string(1, 3, 4, -1, 0, kPickersBorder, kPickersWin, kPickersBar, s, 1), 1);
    // The longest string has 12 characters, so the frame runs from column 3 to 16. The blank at 17
    // shows that the window is not wider.
    EXPECT_EQ(g_screen[1].substr(3, 15), "\xDA" + std::string(12, '\xC4') + "\xBF ");
    EXPECT_EQ(g_screen[3].substr(3, 14),
              "\xB3"
              "a longer one\xB3");

    // Taken after the first picker has closed, as the state that the two refused calls below must
    // leave alone.
    const std::vector<vcell> before = [] {
        std::vector<vcell> v;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) v.push_back(vid_read_cell(r, c));
        return v;
    }();
    keys({kEnter});
    // Columns 3 to 10 leave an interior of 6, too narrow for the 12 characters of the second
    // string. The call fails and does not cut the text.
    EXPECT_EQ(pick_string(1, 3, 4, 10, 0, kPickersBorder, kPickersWin, kPickersBar, s, 0),
              -1);  // narrower than the texts
    EXPECT_EQ(winsys.last_error, WERR_TOOLONG);
    std::vector<std::string> none;
    EXPECT_EQ(pick_string(1, 3, 4, 30, 0, kPickersBorder, kPickersWin, kPickersBar, none, 0), -1);
    EXPECT_EQ(winsys.last_error, WERR_NOSELECTABLE);
    EXPECT_TRUE(winsys.active.empty());
    // The single Enter queued before the two refused calls is still there, which shows that
    // neither of them started reading keys.
    EXPECT_TRUE(kbd_has_stuffed());  // no key was read
    for (int r = 0, i = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c, ++i) ASSERT_EQ(vid_read_cell(r, c), before[i]);

    std::vector<std::string> one = {"only"};
    // Without this the Enter left over from above would end the next picker at once and none of
    // its moves would be tried.
    kbd_clear_stuffed();
    keys({kDown, kUp, kRight, kLeft, kPgDn, kPgUp, kEnd, kHome, ch('x'), kEnter});
    EXPECT_EQ(pick_string(0, 0, 5, -1, 0, kPickersBorder, kPickersWin, kPickersBar, one, 0), 0);
}

TEST_F(Pickers, EscIgnoredWhileTheEscFlagIsOff) {
    winsys.esc_leaves_menu = false;
    std::vector<std::string> s = nato();
    // Both Esc keys are ignored. Down goes one row in the two-column grid, from 0 to 2, and Enter
    // returns it.
    keys({kEsc, kDown, kEsc, kEnter});
    EXPECT_EQ(pick_string(0, 0, 3, 25, 0, kPickersBorder, kPickersWin, kPickersBar, s, 0), 2);
}

// --- browse_list ---------------------------------------------------------------

struct BrowseRun {
    browse_state s;
    // Grows by one for each page draw, in contrast to scrolls, which counts the calls that shift
    // the page.
    std::vector<int> pages;  // current index at each page draw
    int scrolls = 0;
    int handled = 0;
    browse_ops ops;
    // The callbacks capture this, so the object must stay where it was built. A copy would go on
    // writing to the members of the first one.
    BrowseRun(unsigned max_index, unsigned max_bar_row) {
        s.max_index = max_index;
        s.max_bar_row = max_bar_row;
        ops.draw_line = [](browse_state&) {};
        ops.draw_page = [this](browse_state& st) { pages.push_back(static_cast<int>(st.current)); };
        ops.scroll = [this](browse_state&, int) { ++scrolls; };
        // The return value and the key together tell the loop what to do. Zero ends it with
        // st.result, 1 with a changed key goes on with the new key, and 1 with the same key means
        // that it is used up.
        ops.handle_key = [this](browse_state& st, vkey* key) {
            ++handled;
            if (*key == ch('j')) {
                *key = kDown;  // handled next as if typed
                return 1;
            }
            if (*key == ch('x')) return 1;  // left as it was: consumed
            st.result = *key == kEnter ? static_cast<int>(st.current) : -1;
            return 0;
        };
    }
};

TEST_F(Pickers, BrowseListMoves) {
    const struct {
        const char* what;
        std::vector<vkey> keys;
        int wrap;
        unsigned current, bar_row;
    } cases[] = {
        {"Up with wrap lands on the last item", {kUp}, 1, 49, 9},
        {"Down with wrap from the last", {kEnd, kDown}, 1, 0, 0},
        {"Up without wrap", {kUp}, 0, 0, 0},
        {"Down", {kDown, kDown}, 0, 2, 2},
        {"Down scrolls", std::vector<vkey>(11, kDown), 0, 11, 9},
        {"PgDn", {kPgDn}, 0, 9, 9},
        {"PgDn twice", {kPgDn, kPgDn}, 0, 18, 9},
        {"PgUp", {kPgDn, kPgDn, kPgUp}, 0, 9, 0},
        {"End", {kEnd}, 0, 49, 9},
        {"End, Home", {kEnd, kHome}, 0, 0, 0},
        {"a key the handler replaces", {ch('j'), ch('j')}, 0, 2, 2},
        {"a key the handler leaves alone", {ch('x'), kDown}, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keys(c.keys);
        // Enter reaches the handler, which stores the current index as the result and ends the
        // loop. The cases list just the keys before it.
        keys({kEnter});
        BrowseRun b(49, 9);
        b.s.wrap = c.wrap;
        // A max_index of 49 means 50 items, and the bar can be on rows 0 to 9. Eleven Downs reach
        // row 9 after nine moves and scroll twice, giving item 11 on row 9.
        EXPECT_EQ(browse_list(b.s, b.ops), static_cast<int>(c.current));
        EXPECT_EQ(b.s.current, c.current);
        EXPECT_EQ(b.s.bar_row, c.bar_row);
        // The loop must read exactly the keys of the case and the Enter.
        EXPECT_FALSE(kbd_has_stuffed());
    }
}

// For a tick the handler sets the result to -1 and returns 0, which would end the loop for a
// normal key. The run goes on, Down moves to item 1 and Enter returns 1. Down is a key the loop
// handles itself, so the handler is called twice and not three times.
TEST_F(Pickers, BrowseListIdleTickGoesToTheHandlerOnly) {
    kbd_stuff_key(kKeyIdleTick);
    keys({kDown, kEnter});
    BrowseRun b(5, 9);
    EXPECT_EQ(browse_list(b.s, b.ops), 1);
    EXPECT_EQ(b.handled, 2);  // the tick (its result ignored) and Enter
}

// --- pick_file -------------------------------------------------------------------

class FilePicker : public Pickers {
  protected:
    void SetUp() override {
        // The base fixture goes first because it sets up the screen, the key queue and the
        // snapshot hook that these tests use.
        Pickers::SetUp();
        // The process id keeps test programs that run at the same time out of each other's
        // directory.
        root = fs::temp_directory_path() / ("vrn_pickf_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Area");
        fs::create_directories(root / "sub");
        // The extensions differ in case to try the mask both ways, and c.txt must never match. The
        // directories are created first because opening a stream does not create them.
        for (const char* f : {"A.MSG", "b.msg", "c.txt", "Zeta.Msg", "Area/inner.msg"})
            std::ofstream(root / f) << "x";
        cwd = fs::current_path();
    }
    void TearDown() override {
        // Checked after every test, since the picker has to list other directories without making
        // them current. The tree is removed before the base fixture resets the rest.
        EXPECT_EQ(fs::current_path(), cwd);  // never moved
        fs::remove_all(root);
        Pickers::TearDown();
    }
    // Room is the buffer size told to the picker. Tests may make it smaller to force a refusal,
    // but it must not exceed the 260 bytes of buf.
    const char* pick(const std::string& spec, int case_sensitive = 0, std::size_t room = 260) {
        return pick_file(0, 0, 20, 60, 0, kPickersBorder, kPickersWin, kPickersBar, 1, spec, buf,
                         room, {}, case_sensitive);
    }
    fs::path root, cwd;
    char buf[260] = {};
};

TEST_F(FilePicker, ListsDirectoriesFirstThenMatchingFilesWithoutCase) {
    keys({kSnap, kEnd, kEnter});
    const std::string dir = root.string() + "/";
    ASSERT_NE(pick(dir + "*.MSG"), nullptr);
    EXPECT_EQ(std::string(buf), dir + "Zeta.Msg");
    // Directories first, then A.MSG, b.msg, Zeta.Msg in reading order; not c.txt.
    ASSERT_FALSE(g_screen.empty());
    // The grid puts several names on a row, so three rows are joined and the names are searched in
    // reading order.
    const std::string shown = g_screen[1] + g_screen[2] + g_screen[3];
    std::size_t at = 0;
    for (const char* name : {"../", "Area/", "sub/", "A.MSG", "b.msg", "Zeta.Msg"}) {
        // Each search starts after the previous hit, so a name that is present but out of order is
        // not found.
        const std::size_t found = shown.find(name, at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found + 1;
    }
    EXPECT_EQ(shown.find("c.txt"), std::string::npos);
    // The first "./ " on the screen must be the tail of "../". A separate entry for the directory
    // itself, listed ahead of it, would be found at another place.
    EXPECT_EQ(shown.find("./ "), shown.find("../") + 1);  // "." itself is not offered
    // The directory and mask appear in the top frame line with a blank on each side.
    EXPECT_NE(g_screen[0].find(" " + dir + "*.MSG "), std::string::npos) << g_screen[0];
}

TEST_F(FilePicker, WalksIntoDirectoriesAndBackUpKeepingTheMask) {
    const std::string dir = root.string() + "/";
    // In root the list starts with "../" and "Area/", so Right and Enter go into Area, where End
    // finds inner.msg. From Area, Enter on "../" goes up, and End finds Zeta.Msg because the mask
    // is still in force. With case respected, b.msg is the one match for "*.msg".
    const struct {
        const char* what;
        std::string spec;
        std::vector<vkey> keys;
        int case_sensitive;
        const char* result;  // relative to root, nullptr for none
    } cases[] = {
        {"into Area", dir + "*.msg", {kRight, kEnter, kEnd, kEnter}, 0, "Area/inner.msg"},
        {"up from Area", dir + "Area/*.MSG", {kSnap, kEnter, kEnd, kEnter}, 0, "Zeta.Msg"},
        {"backslashes and dot segments",
         root.string() + "\\sub\\..\\*.msg",
         {kEnd, kEnter},
         0,
         "Zeta.Msg"},
        {"case-sensitive mask", dir + "*.msg", {kEnd, kEnter}, 1, "b.msg"},
        {"Esc", dir + "*.msg", {kRight, kEnter, kEsc}, 0, nullptr},
        {"a directory that cannot be read", dir + "none/*.msg", {kEnter}, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keys(c.keys);
        const char* got = pick(c.spec, c.case_sensitive);
        if (c.result) {
            // On success the caller's own buffer is returned, so the pointer is compared as well
            // as the text.
            ASSERT_EQ(got, buf);
            EXPECT_EQ(std::string(buf), dir + c.result);
        } else {
            EXPECT_EQ(got, nullptr);
        }
        EXPECT_TRUE(winsys.active.empty());
        // The case with the unreadable directory fails without needing its Enter, which must not
        // reach the next case.
        kbd_clear_stuffed();
    }
}

TEST_F(FilePicker, ResultThatDoesNotFitIsRefused) {
    keys({kEnd, kEnter});
    const std::string dir = root.string() + "/";
    // Room for four bytes after the directory cannot hold "Zeta.Msg", and the call returns null
    // instead of a shortened path.
    EXPECT_EQ(pick(dir + "*.msg", 0, dir.size() + 4), nullptr);  // "Zeta.Msg" needs more
    keys({kEnd, kEnter});
    // Eight characters and the terminating zero make 9, the smallest size that fits.
    EXPECT_NE(pick(dir + "*.msg", 0, dir.size() + 9), nullptr);
}

}  // namespace
