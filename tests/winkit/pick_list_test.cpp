/*
 * Runs a pick list over generated items and checks the current item, the row of the bar and the
 * page as drawn. TestPick overrides the hooks of vwinpick: open and close manage the window,
 * print_line draws an item, and handle_key records the screen and ends the loop. The recording has
 * to happen in handle_key because run() closes the window before the test can look. The quantity
 * behind most checks is the item on the top row, which equals current minus bar_row.
 */
#include "winkit/pick_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/keys.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

// Three different attributes, so that the bar can be recognised on the screen by colour alone.
constexpr int kWin = 0x17, kBar = 0x70, kBorder = 0x1F;

std::string list_row_text(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
    return s;
}

// Items "Item 00" ... in a framed window at row 1, column 2, `rows` rows high.
struct TestPick : vwinpick {
    // The count must be at least 1, since count - 1 is unsigned and would wrap for 0. A list of
    // 100 in 10 rows gets max_index 99 and max_bar_row 9.
    TestPick(unsigned count, int window_rows) {
        for (unsigned i = 0; i < count; ++i) {
            char buf[16];
            // Two digits keep the texts seven characters long up to "Item 99", and the tests
            // compare them at fixed positions.
            std::snprintf(buf, sizeof buf, "Item %02u", i);
            items.push_back(buf);
        }
        top_row = 1;
        left_col = 2;
        rows = window_rows;
        columns = 10;
        frame_type = 0;
        border_color = kBorder;
        window_color = kWin;
        bar_color = kBar;
        max_index = count - 1;
        max_bar_row = static_cast<unsigned>(window_rows - 1);
    }
    void open() override {
        // The extra 1 makes room for the second frame line: with top_row 1 and 10 rows the frame
        // is on rows 1 and 12 and the items are on 2 to 11.
        win_open(top_row, left_col, top_row + rows + 1, left_col + columns + 1, frame_type,
                 border_color, window_color);
        vwinpick::open();
    }
    void close() override { win_close(); }
    void print_line(unsigned index, unsigned row, int bar) override {
        // Padding to the full width colours the whole row and overwrites what a longer text left
        // there.
        win_print_padded(static_cast<int>(row), 0, bar ? bar_color : window_color, items[index],
                         columns);
    }
    int handle_key() override {
        // Ticks are counted and skip the recording below, so screen and bar_rows describe the
        // moment of the key that ends the run.
        if (key == kKeyIdleTick) {
            ++idle_ticks;
            return 0;  // would end the loop if the tick were dispatched
        }
        // The page as the user sees it when leaving.
        screen.clear();
        bar_rows.clear();
        for (int r = 0; r < rows; ++r) {
            screen.push_back(list_row_text(top_row + 1 + r, left_col + 1, columns));
            // One column is enough to find the bar, because print_line paints the entire row in
            // one colour. More than one entry means that an old bar was not erased.
            if (vid_read_cell(top_row + 1 + r, left_col + 1) >> 8 == kBar) bar_rows.push_back(r);
        }
        if (key == kEsc) aborted = 1;
        // Zero ends the loop, so the first key that reaches this point is the last one of the run.
        return 0;
    }
    int is_selectable(unsigned index) override { return !unselectable.count(index); }

    std::vector<std::string> items;
    // Indexes the list must not stop on. Tests fill this before run(), as the starting item
    // depends on it too.
    std::set<unsigned> unselectable;
    std::vector<std::string> screen;
    std::vector<int> bar_rows;
    int idle_ticks = 0;
};

class Pick : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        win_close_all();
    }
    void TearDown() override {
        kbd_clear_stuffed();
        win_close_all();
        platform::term_in_reset();
    }
    // Adds the Enter that ends the run, so cases list movement keys alone. Anything that must come
    // earlier, such as idle ticks, is stuffed before this call.
    static void keys(const std::vector<vkey>& ks) {
        for (vkey k : ks) kbd_stuff_key(k);
        kbd_stuff_key(kEnter);
    }
};

TEST_F(Pick, MovementKeysOnALongList) {
    // Twelve Downs put the bar on the bottom row at item 9 and then scroll three times: item 12,
    // row 9, top item 3. The first PgDn goes to item 9 on the same page, the second makes 9 the
    // top item and lands on 18. Down and two Ctrl-Downs keep the bar on row 1 while the item goes
    // from 1 to 3.
    const struct {
        const char* what;
        std::vector<vkey> keys;
        unsigned current, bar_row;
    } cases[] = {
        {"nothing", {}, 0, 0},
        {"Down three times", {kDown, kDown, kDown}, 3, 3},
        {"Down past the bottom row scrolls", std::vector<vkey>(12, kDown), 12, 9},
        {"Up without wrap stays", {kUp}, 0, 0},
        {"End", {kEnd}, 99, 9},
        {"End, Home", {kEnd, kHome}, 0, 0},
        {"End, Down stays", {kEnd, kDown}, 99, 9},
        {"PgDn to the page's last item", {kPgDn}, 9, 9},
        {"PgDn twice: the old bottom row becomes the top", {kPgDn, kPgDn}, 18, 9},
        {"PgDn near the end", {kEnd, kUp, kUp, kPgDn, kPgDn}, 99, 9},
        {"PgUp to the page's first item", {kPgDn, kPgDn, kPgUp}, 9, 0},
        {"PgUp twice: the old top row becomes the bottom", {kPgDn, kPgDn, kPgUp, kPgUp}, 0, 0},
        {"Ctrl-Down moves the list under the bar", {kDown, kCtrlDown, kCtrlDown}, 3, 1},
        {"Ctrl-Up back", {kDown, kCtrlDown, kCtrlDown, kCtrlUp}, 2, 1},
        {"Ctrl-Up at the top stays", {kCtrlUp}, 0, 0},
        {"Ctrl-Down on the last item stays", {kEnd, kCtrlDown}, 99, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keys(c.keys);
        TestPick p(100, 10);
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(p.current, c.current);
        EXPECT_EQ(p.bar_row, c.bar_row);
        ASSERT_EQ(p.screen.size(), 10u);
        // The screen shows the page from top = current - bar row, the bar on its row only.
        char want[16];
        std::snprintf(want, sizeof want, "Item %02u   ", c.current);
        EXPECT_EQ(p.screen[c.bar_row], want);
        // The top row is checked as well as the bar row, because a page drawn from the wrong item
        // could still have the right row number. For item 12 on row 9 it must read "Item 03".
        std::snprintf(want, sizeof want, "Item %02u   ", c.current - c.bar_row);
        EXPECT_EQ(p.screen[0], want);
        EXPECT_EQ(p.bar_rows, std::vector<int>{static_cast<int>(c.bar_row)});
        EXPECT_TRUE(winsys.active.empty());
    }
}

TEST_F(Pick, ShortListShowsEndLineThenBlankRows) {
    // The list has fewer items than the window has rows, so PgDn stops at item 3 and not on the
    // bottom row, 7.
    keys({kPgDn});
    TestPick p(4, 8);
    p.run();
    EXPECT_EQ(p.current, 3u);
    EXPECT_EQ(p.bar_row, 3u);
    ASSERT_EQ(p.screen.size(), 8u);
    EXPECT_EQ(p.screen[0], "Item 00   ");
    EXPECT_EQ(p.screen[3], "Item 03   ");
    // One line drawn across the interior marks the end of the list directly below the last item.
    EXPECT_EQ(p.screen[4], std::string(10, '\xC4'));
    EXPECT_EQ(vid_read_cell(0, 0) >> 8, 0x07);  // outside the window untouched
    for (int r = 5; r < 8; ++r) EXPECT_EQ(p.screen[r], std::string(10, ' ')) << r;
}

TEST_F(Pick, OneItemListStaysOnIt) {
    // With one item each move has the same target. Wrap is switched on so that going round both
    // ends is covered as well.
    keys({kDown, kUp, kPgDn, kPgUp, kEnd, kHome, kCtrlDown, kCtrlUp});
    TestPick p(1, 5);
    p.wrap = 1;
    p.run();
    EXPECT_EQ(p.current, 0u);
    EXPECT_EQ(p.bar_row, 0u);
    EXPECT_EQ(p.screen[1], std::string(10, '\xC4'));
}

TEST_F(Pick, WrapGoesAroundTheEnds) {
    // Up from item 0 goes to 29 with the bar on the bottom row, and Down from there returns to 0
    // on the top row. Without wrap both ends hold.
    const struct {
        std::vector<vkey> keys;
        int wrap;
        unsigned current, bar_row;
    } cases[] = {
        {{kUp}, 1, 29, 9},
        {{kUp, kDown}, 1, 0, 0},
        {{kUp}, 0, 0, 0},
        {{kEnd, kDown}, 0, 29, 9},
    };
    for (const auto& c : cases) {
        keys(c.keys);
        TestPick p(30, 10);
        p.wrap = c.wrap;
        p.run();
        EXPECT_EQ(p.current, c.current);
        EXPECT_EQ(p.bar_row, c.bar_row);
    }
}

TEST_F(Pick, UnselectableItemsAreSkippedByEveryMove) {
    // With 0, 2, 3, 9 and 19 blocked, the run starts on 1 and Down goes to 4. PgDn would land on
    // 9, the last of the page, and steps back to 8. End steps back from 19 to 18.
    const struct {
        const char* what;
        std::vector<vkey> keys;
        unsigned current;
    } cases[] = {
        {"run starts on the first selectable item", {}, 1},
        {"Down passes over 2 and 3", {kDown}, 4},
        {"Up from 4 passes back to 1", {kDown, kUp}, 1},
        {"Up at the first selectable item stays", {kUp}, 1},
        {"End skips the unselectable last item", {kEnd}, 18},
        {"Home skips the unselectable first item", {kEnd, kHome}, 1},
        {"PgDn lands on a selectable item", {kPgDn}, 8},
        {"Ctrl-Down skips", {kCtrlDown}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keys(c.keys);
        TestPick p(20, 10);
        p.unselectable = {0, 2, 3, 9, 19};
        p.run();
        EXPECT_EQ(p.current, c.current);
        EXPECT_FALSE(p.unselectable.count(p.current));
        ASSERT_EQ(p.bar_rows.size(), 1u);
        // The two digits at position 5 of the drawn text are compared with current, padded to
        // match: item 4 becomes "04".
        EXPECT_EQ(p.screen[p.bar_rows[0]].substr(5, 2),
                  std::to_string(p.current).insert(0, p.current < 10 ? "0" : ""));
    }
}

// A search for a selectable item finds none here, so it has to give up. The test asks just that
// run() returns and that current stays within the list.
TEST_F(Pick, NothingSelectableDoesNotHang) {
    keys({kDown, kUp, kEnd, kHome, kPgDn, kPgUp, kCtrlDown, kCtrlUp});
    TestPick p(5, 10);
    p.unselectable = {0, 1, 2, 3, 4};
    EXPECT_EQ(p.run(), 0);
    EXPECT_LE(p.current, 4u);
}

TEST_F(Pick, PositionBarModes) {
    // For item 49 the modes -2, -1, 0, 1 and 2 give rows 20, 15, 10, 5 and 0. The ends of the list
    // limit this: with 99 on row 20 the top item is 79, so item 97 lands on row 18 and item 95 on
    // row 16. Near the start the top item cannot go below 0, so item 3 is on row 3.
    const struct {
        unsigned count, current, max_bar_row;
        int mode;
        unsigned bar_row;
    } cases[] = {
        {100, 49, 20, 0, 10},  // middle of the window
        {100, 97, 20, 0, 18},  // the last item on the bottom row
        {100, 49, 20, 1, 5},   {100, 49, 20, -1, 15},
        {100, 3, 20, 0, 3},  // near the start: the first item on the top row
        {100, 49, 20, -2, 20}, {100, 49, 20, 2, 0},
        {100, 95, 20, 2, 16},  {10, 7, 20, 0, 7},  // the whole list fits
        {100, 5, 20, -2, 5},  // bottom row asked, but the bar stays on its item
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " mode " << c.mode);
        TestPick p(c.count, static_cast<int>(c.max_bar_row) + 1);
        // position_bar is called without run(), so the hook that opens the window is never reached
        // and the test has to open one.
        win_open(0, 0, 23, 20, 0, kBorder, kWin);
        p.current = c.current;
        p.position_bar(c.mode);
        EXPECT_EQ(p.bar_row, c.bar_row);
        EXPECT_EQ(p.current, c.current);
        win_close();
    }
}

TEST_F(Pick, IdleTickReachesHandleKeyButNeverEndsTheLoop) {
    // The ticks go in first because keys() closes the queue with Enter. The handler returns 0 for
    // them, yet the loop must go on to the Down that moves to item 1.
    kbd_stuff_key(kKeyIdleTick);
    kbd_stuff_key(kKeyIdleTick);
    keys({kDown});
    TestPick p(10, 5);
    p.run();
    EXPECT_EQ(p.idle_ticks, 2);
    EXPECT_EQ(p.current, 1u);
}

}  // namespace
