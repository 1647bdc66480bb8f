/*
 * Drives the window stack on a headless screen and checks cells, cursor, handles and error codes
 * as windows open, close, hide, rise, move and go. The fixture fills the screen with a varied
 * pattern, so comparing snapshots shows whether covered cells came back exactly. The stack is
 * global state in winsys, so the fixture prepares the screen before a test and empties the open
 * and hidden lists after it. Calls that take no handle act on the active window, so the order of
 * opens, selects and hides decides what later calls touch.
 */
#include "winkit/window.h"

#include <gtest/gtest.h>

#include "platform/pscreen.h"
#include "winkit/video_init.h"

namespace {

using Screen = std::vector<vcell>;

// Cells are stored row by row, so on an 80-column screen cell (r, c) is at index r * 80 + c, which
// the tests use to look up single cells.
Screen window_snapshot() {
    Screen s;
    for (int r = 0; r < platform::screen_rows(); ++r)
        for (int c = 0; c < platform::screen_cols(); ++c) s.push_back(vid_read_cell(r, c));
    return s;
}

class Windows : public ::testing::Test {
  protected:
    void SetUp() override { reset(25, 80); }
    // Hidden windows are deleted one by one from the front; the loop ends only because win_delete
    // takes the window off the hidden list.
    void TearDown() override {
        win_close_all();
        while (!winsys.hidden.empty()) win_delete(winsys.hidden.front()->handle);
    }
    // Windows are closed before the screen is replaced, because closing puts saved cells back and
    // would otherwise spoil the fresh pattern. Tests call this again when they need another size
    // or a new start.
    static void reset(int rows, int cols) {
        win_close_all();
        platform::screen_use_headless(rows, cols);
        // Every cell different, blink bits included, so a misplaced cell shows.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                vid_write_cell(r, c, make_vcell('!' + (r * 7 + c) % 90, (r * 13 + c * 5) & 0xFF));
    }
    // The frame gets attr and the interior attr + 1, so the default 0x1F gives an interior of
    // 0x20. The two differ so that a frame cell cannot pass for an interior one.
    static int open_at(int r1, int c1, int r2, int c2, int box = 0, int attr = 0x1F) {
        return win_open(r1, c1, r2, c2, box, attr, attr + 1, -1, -2);
    }
};

TEST_F(Windows, OpenDrawsFrameAndInteriorAndCloseRestoresEveryCell) {
    const Screen before = window_snapshot();
    const int h = open_at(2, 3, 6, 12, 1, 0x1E);
    ASSERT_GT(h, 0);
    EXPECT_EQ(vid_read_cell(2, 3), make_vcell(0xC9, 0x1E));
    // 0x1E with the intensity bit 0x08 flipped is 0x16, which the -2 passed by open_at asks for on
    // this side of the frame.
    EXPECT_EQ(vid_read_cell(6, 12), make_vcell(0xBC, 0x16));  // -2: intensity toggled
    EXPECT_EQ(vid_read_cell(3, 4), make_vcell(' ', 0x1F));
    EXPECT_EQ(vid_read_cell(5, 11), make_vcell(' ', 0x1F));
    // Opening also puts the cursor at the interior's first cell, one row and one column inside the
    // corner (2, 3).
    int r = -1, c = -1;
    vid_get_cursor(r, c);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(win_close(), WERR_NONE);
    EXPECT_EQ(window_snapshot(), before);
}

TEST_F(Windows, OpenRejectsBadTypesAndTooSmallFrames) {
    const struct {
        int r1, c1, r2, c2, box, error;
    } cases[] = {
        {1, 1, 5, 5, 8, WERR_BOXTYPE}, {1, 1, 5, 5, -1, WERR_BOXTYPE}, {3, 1, 3, 9, 0, WERR_COORDS},
        {1, 4, 5, 4, 1, WERR_COORDS},  {-1, 0, 5, 5, 0, WERR_COORDS},
    };
    const Screen before = window_snapshot();
    // A refused open returns 0 and leaves its reason in last_error; it must neither draw nor count
    // as open. The one-row and one-column cases fail because a frame needs two of each.
    for (auto t : cases) {
        EXPECT_EQ(win_open(t.r1, t.c1, t.r2, t.c2, t.box, 7, 7, -1, -1), 0);
        EXPECT_EQ(winsys.last_error, t.error);
    }
    EXPECT_EQ(window_snapshot(), before);
    EXPECT_EQ(winsys.open_count, 0);
    EXPECT_GT(win_open(3, 1, 3, 9, 5, 7, 7, -1, -1), 0);  // a borderless row works
}

// A handle is not reused after its window closes: b is a + 1 although a is gone. With no window
// left, the active handle is 0 and last_error says why.
TEST_F(Windows, HandlesCountUpAcrossCloses) {
    const int a = open_at(1, 1, 4, 4);
    EXPECT_EQ(win_close(), WERR_NONE);
    const int b = open_at(1, 1, 4, 4);
    const int c = open_at(2, 2, 5, 5);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(win_active_handle(), c);
    win_close();
    win_close();
    EXPECT_EQ(win_active_handle(), 0);
    EXPECT_EQ(winsys.last_error, WERR_NOACTIVE);
    EXPECT_EQ(win_close(), WERR_NOACTIVE);
    EXPECT_EQ(win_hide(), WERR_NOACTIVE);
}

TEST_F(Windows, StackOfShadowedWindowsUnwindsExactly) {
    // states[i] is the screen with i windows open, so closing window i must bring back states[i -
    // 1]. The last window reaches the bottom right corner, where its shadow has no room.
    std::vector<Screen> states{window_snapshot()};
    const struct {
        int r1, c1, r2, c2, box;
    } wins[] = {{1, 1, 10, 30, 0}, {5, 20, 15, 60, 1}, {8, 10, 20, 40, 6}, {0, 50, 24, 79, 5}};
    for (auto w : wins) {
        ASSERT_GT(open_at(w.r1, w.c1, w.r2, w.c2, w.box), 0);
        ASSERT_EQ(win_shadow_on(0x08), WERR_NONE);
        states.push_back(window_snapshot());
    }
    // The first window's shadow darkens what lay there.
    EXPECT_EQ(states[1][3 * 80 + 31], make_vcell(states[0][3 * 80 + 31] & 0xFF, 0x08));
    for (std::size_t i = std::size(wins); i > 0; --i) {
        ASSERT_EQ(win_close(), WERR_NONE);
        EXPECT_EQ(window_snapshot(), states[i - 1]) << "after closing window " << i;
    }
}

TEST_F(Windows, HideAndUnhideKeepContentsAndShadow) {
    const Screen empty = window_snapshot();
    const int a = open_at(2, 2, 8, 20);
    vid_puts(4, 5, 0x4E, "window a");
    const int b = open_at(5, 10, 12, 40, 3);
    win_shadow_on(0x07);
    vid_puts(7, 12, 0x2A, "window b");
    const Screen both = window_snapshot();
    EXPECT_EQ(win_hide(), WERR_NONE);
    EXPECT_EQ(win_active_handle(), a);
    EXPECT_EQ(winsys.open_count, 1);
    // An open window and an unknown handle give different errors, so a caller can tell them apart.
    EXPECT_EQ(win_unhide(a), WERR_NOTHIDDEN);
    EXPECT_EQ(win_unhide(9999), WERR_NOTFOUND);
    EXPECT_EQ(win_unhide(0), WERR_NONE);  // the last hidden
    EXPECT_EQ(win_active_handle(), b);
    EXPECT_EQ(window_snapshot(), both);
    EXPECT_EQ(win_find(b)->shadow_attr, 0x07);
    // Hide both, in turn; the screen is empty; bring them back in the other order.
    win_hide();
    // b was hidden first and a second, so unhiding 0 brings back a, and b then needs its handle.
    // This restores the old stacking, b above a, and so the same screen.
    win_hide();
    EXPECT_EQ(window_snapshot(), empty);
    EXPECT_EQ(win_unhide(0), WERR_NONE);
    EXPECT_EQ(win_active_handle(), a);
    EXPECT_EQ(win_unhide(b), WERR_NONE);
    EXPECT_EQ(window_snapshot(), both);
    EXPECT_EQ(win_unhide(0), WERR_NOHIDDEN);
    win_close_all();
    EXPECT_EQ(window_snapshot(), empty);
}

// Selecting changes only which window is active, and deleting forgets a window without putting
// back the cells under it. Handle 0 deletes the active window, here a, and gives WERR_NOTFOUND
// once none is left.
TEST_F(Windows, SelectDeleteAndFind) {
    const int a = open_at(1, 1, 5, 10);
    const int b = open_at(10, 1, 15, 10);
    const Screen s = window_snapshot();
    EXPECT_EQ(win_select(b), WERR_NONE);
    EXPECT_EQ(win_select(a), WERR_NONE);
    EXPECT_EQ(win_active_handle(), a);
    EXPECT_EQ(window_snapshot(), s);  // nothing drawn
    EXPECT_EQ(win_select(12345), WERR_NOTFOUND);
    EXPECT_EQ(win_find(b)->row1, 10);
    EXPECT_EQ(win_find(777), nullptr);
    EXPECT_EQ(win_delete(b), WERR_NONE);
    EXPECT_EQ(window_snapshot(), s);  // the screen keeps what b showed
    EXPECT_EQ(win_delete(b), WERR_NOTFOUND);
    EXPECT_EQ(win_delete(0), WERR_NONE);
    EXPECT_EQ(winsys.open_count, 0);
    EXPECT_TRUE(winsys.active.empty());
    EXPECT_EQ(win_delete(0), WERR_NOTFOUND);
}

TEST_F(Windows, ActivateRaisesACoveredWindowAndUnwindsExactly) {
    // X's frame over W's shadow; X's shadow over W's interior.
    const struct { int r1, c1, r2, c2; } xs[] = {{6, 20, 14, 50}, {0, 10, 5, 28}};
    for (auto xr : xs) {
        reset(25, 80);
        const Screen empty = window_snapshot();
        auto open_x = [&] {
            const int h = open_at(xr.r1, xr.c1, xr.r2, xr.c2, 1, 0x2F);
            win_shadow_on(0x08);
            vid_puts(xr.r1 + 1, xr.c1 + 1, 0x2E, "over");
            return h;
        };
        // X is first opened alone to record the screen that must remain when W, raised above it,
        // is closed later.
        open_x();
        const Screen only_x = window_snapshot();
        win_close();
        const int w = open_at(2, 2, 10, 30, 0, 0x1F);
        win_shadow_on(0x08);
        vid_puts(5, 4, 0x1E, "under");
        const Screen only_w = window_snapshot();
        open_x();
        // W now lies above X although it was opened first, so the saved cells of both must be
        // exchanged where they or their shadows overlap; otherwise the two closes below would
        // leave remains.
        EXPECT_EQ(win_activate(w), WERR_NONE);
        EXPECT_EQ(win_active_handle(), w);
        // W whole; x only where w and its shadow do not lie.
        for (int r = 2; r <= 10; ++r)
            for (int c = 2; c <= 30; ++c) EXPECT_EQ(vid_read_cell(r, c), only_w[r * 80 + c]);
        // X's top right corner lies outside W and its shadow in both layouts, so raising W must
        // not touch it.
        EXPECT_EQ(vid_read_cell(xr.r1, xr.c2), only_x[xr.r1 * 80 + xr.c2]);
        EXPECT_EQ(win_close(), WERR_NONE);
        EXPECT_EQ(window_snapshot(), only_x);
        EXPECT_EQ(win_close(), WERR_NONE);
        EXPECT_EQ(window_snapshot(), empty);
    }
    // With no window open the answer is WERR_NOACTIVE, whatever the handle.
    EXPECT_EQ(win_activate(1), WERR_NOACTIVE);
}

TEST_F(Windows, SlideAndMoveCarryTheWindowAndRestoreTheScreen) {
    const Screen empty = window_snapshot();
    open_at(3, 3, 8, 20);
    win_shadow_on(0x08);
    vid_puts(5, 5, 0x4F, "moving");
    const vcell mark = vid_read_cell(5, 5);
    // The six one-cell steps partly cancel out, leaving the window one row down and one column
    // right: the mark goes from (5, 5) to (6, 6).
    for (int d : {0, 3, 3, 1, 2, 0}) ASSERT_EQ(win_slide(d), WERR_NONE);
    EXPECT_EQ(vid_read_cell(6, 6), mark);
    EXPECT_EQ(win_find(win_active_handle())->row1, 4);
    // win_move takes the new top left corner. The mark is 2 rows and 2 columns inside it, so (10,
    // 40) puts it at (12, 42).
    EXPECT_EQ(win_move(10, 40), WERR_NONE);
    EXPECT_EQ(vid_read_cell(12, 42), mark);
    EXPECT_EQ(win_move(-1, 0), WERR_COORDS);
    EXPECT_EQ(win_move(0, 0), WERR_NONE);
    EXPECT_EQ(win_slide(1), WERR_COORDS);  // no room above
    EXPECT_EQ(vid_read_cell(2, 2), mark);
    win_close();
    EXPECT_EQ(window_snapshot(), empty);
}

TEST_F(Windows, GotoAndCursorAreRelativeToTheInterior) {
    open_at(4, 10, 9, 30);
    // The interior begins at (5, 11), so (2, 3) within it is (7, 14) on the screen.
    EXPECT_EQ(win_goto(2, 3), WERR_NONE);
    int r = 0, c = 0;
    vid_get_cursor(r, c);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(c, 14);
    EXPECT_EQ(win_get_cursor(r, c), WERR_NONE);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 3);
    const struct {
        int row, col;
        bool outside;
    } cases[] = {{0, 0, false}, {3, 18, false}, {4, 0, true}, {0, 19, true}, {-1, 0, true}};
    // The interior is 4 rows by 19 columns, so (3, 18) is its last cell. win_check_coords returns
    // true for a position outside.
    for (auto t : cases) {
        EXPECT_EQ(win_check_coords(t.row, t.col), t.outside) << t.row << "," << t.col;
        EXPECT_EQ(win_goto(t.row, t.col), t.outside ? WERR_COORDS : WERR_NONE);
    }
}

TEST_F(Windows, SmallTerminalClipsWindows) {
    reset(10, 40);
    const Screen empty = window_snapshot();
    ASSERT_GT(open_at(5, 30, 20, 79, 1), 0);  // reaches past both edges
    win_shadow_on(0x08);
    EXPECT_EQ(vid_read_cell(5, 30), make_vcell(0xC9, 0x1F));
    // The last screen cell shows interior, not frame: the window is cut at the edge and not shrunk
    // to fit.
    EXPECT_EQ(vid_read_cell(9, 39), make_vcell(' ', 0x20));
    ASSERT_GT(open_at(0, 0, 24, 79, 0), 0);  // a full 80x25 window on a 40x10 screen
    win_hide();
    win_unhide(0);
    win_close_all();
    EXPECT_EQ(window_snapshot(), empty);
}

}  // namespace
