/*
 * Checks the low-level screen calls on an in-memory 25 by 80 screen instead of a real terminal.
 * Tests draw through the vid_ functions and read cells back with vid_read_cell, so both directions
 * must agree on the layout: attribute in the high byte, character in the low byte. The screen, its
 * code page and vvid are shared by the whole process, which is why the fixture sets up the screen
 * again before each of its tests. Cursor and resize checks also query the platform layer directly.
 */
#include "winkit/video.h"

#include <gtest/gtest.h>

#include "platform/pcp437.h"
#include "platform/pscreen.h"
#include "winkit/video_init.h"

namespace {

class Video : public ::testing::Test {
  protected:
    // Tests that expect kBlankCell in cells they never wrote depend on this fresh screen.
    void SetUp() override { platform::screen_use_headless(25, 80); }

    static std::string row_text(int row, int col, int n) {
        std::string s;
        for (int c = col; c < col + n; ++c) s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
        return s;
    }
    // Character and attribute both change from one column to the next, so a block put back one
    // cell off fails the comparison. Cell (2, 3) holds 'F' with 0x11, cell (4, 6) 'K' with 0x22.
    static void fill_pattern() {
        for (int r = 0; r < platform::screen_rows(); ++r)
            for (int c = 0; c < platform::screen_cols(); ++c)
                vid_write_cell(r, c, make_vcell('A' + (r + c) % 26, (r * 7 + c) & 0xFF));
    }
};

// Bits 0-2 and 4-6 trade places while 0x08 and 0x80 stay put. For 0x1E, background 1 and
// foreground 6 swap and the intensity bit remains, giving 0x69.
TEST(VideoAttr, ReverseAttrSwapsColoursKeepsIntensityAndBlink) {
    const struct {
        int in, out;
    } cases[] = {{0x07, 0x70}, {0x70, 0x07}, {0x1E, 0x69},
                 {0x9E, 0xE9}, {0x88, 0x88}, {0xFF, 0xFF}};
    for (auto c : cases) EXPECT_EQ(reverse_attr(c.in), c.out) << std::hex << c.in;
}

TEST_F(Video, WritesAndReadsCells) {
    vid_putc(3, 4, 0x1F, 'x');
    EXPECT_EQ(vid_read_cell(3, 4), 0x1F78);
    int attr = 0;
    unsigned char ch = 0;
    vid_read_char_attr(3, 4, attr, ch);
    EXPECT_EQ(attr, 0x1F);
    EXPECT_EQ(ch, 'x');
    const vcell cells[] = {0x0141, 0x0242, 0x0343};
    vid_write_cells(5, 78, cells);  // the third cell lies off the screen
    EXPECT_EQ(vid_read_cell(5, 78), 0x0141);
    EXPECT_EQ(vid_read_cell(5, 79), 0x0242);
    EXPECT_EQ(vid_read_cell(6, 0), platform::kBlankCell);
    // Five cells are asked for from row 23, but rows end at 24, so two fit. Reading outside the
    // screen yields a blank cell instead of failing.
    vid_put_vertical(23, 10, 0x02, '|', 5);
    EXPECT_EQ(vid_read_cell(24, 10), 0x027C);
    EXPECT_EQ(vid_read_cell(-1, 0), platform::kBlankCell);
}

TEST_F(Video, TextIsClippedAtTheRightEdge) {
    vid_puts(0, 77, 0x07, "ABCDEF");
    EXPECT_EQ(row_text(0, 77, 3), "ABC");
    EXPECT_EQ(vid_read_cell(1, 0), platform::kBlankCell);  // nothing wrapped
    // A negative start column drops the characters left of the screen: x and y fall at -2 and -1,
    // z lands in column 0.
    vid_puts(2, -2, 0x07, "xyz");
    EXPECT_EQ(row_text(2, 0, 2), "z ");
}

TEST_F(Video, PaddedTextWritesExactlyWidthCells) {
    vid_puts(4, 0, 0x07, "##########");
    vid_puts_padded(4, 0, 0x1F, "longer than width", 6);
    EXPECT_EQ(row_text(4, 0, 10), "longer####");
    // Padding covers columns 0-4 and stops there, so the r of "longer" in column 5 survives. The
    // padding takes the new attribute too.
    vid_puts_padded(4, 0, 0x2F, "ab", 5);
    EXPECT_EQ(row_text(4, 0, 10), "ab   r####");
    EXPECT_EQ(vid_read_cell(4, 4), make_vcell(' ', 0x2F));
}

TEST_F(Video, SaveRestoreRoundTripsTheWholeScreen) {
    fill_pattern();
    std::vector<vcell> before;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) before.push_back(vid_read_cell(r, c));
    // Corners of -1 select the full screen, and the block stores the resolved corners, 24 and 79,
    // not the -1 values.
    vid_rect_ptr block = vid_save_rect(-1, -1, -1, -1);
    EXPECT_EQ(block->row2, 24);
    EXPECT_EQ(block->col2, 79);
    vid_clear(0x1F);
    EXPECT_EQ(vid_read_cell(12, 40), make_vcell(' ', 0x1F));
    vid_restore_rect(*block, -1, -1, -1, -1);
    std::vector<vcell> after;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) after.push_back(vid_read_cell(r, c));
    EXPECT_EQ(before, after);
}

TEST_F(Video, RestoreMovesABlockAndNeverWritesMoreThanSaved) {
    fill_pattern();
    const vcell corner = vid_read_cell(2, 3), far = vid_read_cell(4, 6);
    vid_rect_ptr block = vid_save_rect(2, 3, 4, 6);
    vid_clear(0x07);
    // Restoring at a new place also updates the block's own corners, hence row1 is 10 afterwards.
    // The block keeps its cells and can be restored again.
    vid_restore_rect(*block, 10, 20, 12, 23);
    EXPECT_EQ(vid_read_cell(10, 20), corner);
    EXPECT_EQ(vid_read_cell(12, 23), far);
    EXPECT_EQ(block->row1, 10);
    // Corners larger than the saved block: only the saved cells come back.
    vid_clear(0x07);
    // This call takes ownership of the block. It holds 3 rows by 4 columns, so (2, 3) is the last
    // cell written, and (0, 4) and (3, 0) just outside stay blank.
    vid_restore_free(std::move(block), 0, 0, 20, 70);
    EXPECT_EQ(vid_read_cell(2, 3), far);
    EXPECT_EQ(vid_read_cell(0, 4), platform::kBlankCell);
    EXPECT_EQ(vid_read_cell(3, 0), platform::kBlankCell);
}

TEST_F(Video, DrawBoxUsesTheSetAndTheLowerRightAttribute) {
    // The last argument colours the right and bottom edges, including the upper right and lower
    // right corners. Here -2 gives 0x1F, which is 0x17 with the intensity bit 0x08 set.
    vid_draw_box(1, 1, 4, 6, 1, 0x17, -2);
    EXPECT_EQ(vid_read_cell(1, 1), make_vcell(0xC9, 0x17));
    EXPECT_EQ(vid_read_cell(1, 3), make_vcell(0xCD, 0x17));
    EXPECT_EQ(vid_read_cell(2, 1), make_vcell(0xBA, 0x17));
    EXPECT_EQ(vid_read_cell(4, 1), make_vcell(0xC8, 0x17));
    EXPECT_EQ(vid_read_cell(1, 6), make_vcell(0xBB, 0x1F));
    EXPECT_EQ(vid_read_cell(3, 6), make_vcell(0xBA, 0x1F));
    EXPECT_EQ(vid_read_cell(4, 3), make_vcell(0xCD, 0x1F));
    EXPECT_EQ(vid_read_cell(4, 6), make_vcell(0xBC, 0x1F));
    EXPECT_EQ(vid_read_cell(2, 3), platform::kBlankCell);
    vid_draw_box(10, 10, 12, 12, 8, 0x07, -1);  // unknown type: nothing drawn
    EXPECT_EQ(vid_read_cell(10, 10), platform::kBlankCell);
}

TEST_F(Video, ScrollMovesLinesAndBlanksTheRest) {
    for (int r = 0; r < 6; ++r) vid_puts(r, 0, 0x07, std::string(4, static_cast<char>('a' + r)));
    // A positive count moves lines up, inside columns 1-2 of rows 1-4. Row 1 takes the middle of
    // row 3 and becomes "bddb", while rows 3 and 4 are blanked there with attribute 0x30. The
    // outer columns must not move.
    vid_scroll(1, 1, 4, 2, 0x30, 2);  // up
    EXPECT_EQ(row_text(1, 0, 4), "bddb");
    EXPECT_EQ(row_text(2, 0, 4), "ceec");
    EXPECT_EQ(row_text(3, 0, 4), "d  d");
    EXPECT_EQ(vid_read_cell(4, 1), make_vcell(' ', 0x30));
    EXPECT_EQ(row_text(5, 0, 4), "ffff");
    vid_scroll(0, 0, 5, 3, 0x07, -1);  // down
    EXPECT_EQ(row_text(0, 0, 4), "    ");
    EXPECT_EQ(row_text(1, 0, 4), "aaaa");
    vid_scroll(0, 0, 5, 3, 0x07, 99);  // more lines than the region: all blank
    EXPECT_EQ(row_text(5, 0, 4), "    ");
}

TEST_F(Video, CursorHideDoesNotNestAndShowRestoresLastShape) {
    vid_set_cursor_shape(3, 9);
    vid_hide_cursor();
    // Hiding twice must not save the hidden shape over 3-9, or the single show below would bring
    // back an invisible cursor.
    vid_hide_cursor();
    EXPECT_TRUE(vid_cursor_hidden());
    int start = -1, end = -1;
    platform::screen_get_cursor_shape(start, end);
    EXPECT_EQ(end, 0);
    vid_show_cursor();
    EXPECT_FALSE(vid_cursor_hidden());
    platform::screen_get_cursor_shape(start, end);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 9);
    // A shape with end line 0 hides without changing the remembered shape.
    vid_set_cursor_shape(0, 0);
    // A show without a preceding hide leaves the end line at 0. The hide and show pair further
    // down brings back 3-9.
    vid_show_cursor();
    platform::screen_get_cursor_shape(start, end);
    EXPECT_EQ(end, 0);
    vid_hide_cursor();
    vid_show_cursor();
    platform::screen_get_cursor_shape(start, end);
    EXPECT_EQ(end, 9);
}

TEST_F(Video, NormalAndBlockCursorDependOnRows) {
    const struct {
        int rows, normal_start, normal_end, block_end;
    } cases[] = {{25, 11, 12, 12}, {28, 9, 11, 7}, {50, 6, 7, 7}, {24, 6, 7, 7}};
    for (auto c : cases) {
        platform::screen_use_headless(c.rows, 80);
        EXPECT_EQ(vvid.rows, c.rows);
        // Hiding first makes sure the shape read next comes from vid_normal_cursor and is not left
        // over from the previous row count.
        vid_hide_cursor();
        vid_normal_cursor();
        int start = 0, end = 0;
        platform::screen_get_cursor_shape(start, end);
        EXPECT_EQ(start, c.normal_start) << c.rows;
        EXPECT_EQ(end, c.normal_end) << c.rows;
        vid_block_cursor();
        platform::screen_get_cursor_shape(start, end);
        EXPECT_EQ(start, 1);
        EXPECT_EQ(end, c.block_end) << c.rows;
    }
}

TEST_F(Video, CursorPositionIsKeptInTheVideoObject) {
    vid_set_cursor(7, 33);
    int r = 0, c = 0;
    vid_get_cursor(r, c);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(c, 33);
    EXPECT_EQ(vvid.cursor_row, 7);
    // Puts a known attribute under the cursor, since vid_clear_screen takes its fill attribute
    // from there. Clearing also sends the cursor back to row 0.
    vid_putc(7, 33, 0x4E, '*');
    vid_clear_screen();  // in the attribute under the cursor
    EXPECT_EQ(vid_read_cell(20, 70), make_vcell(' ', 0x4E));
    EXPECT_EQ(vvid.cursor_row, 0);
}

TEST_F(Video, PaletteEntriesOfMinusOneStay) {
    int before[16], after[16];
    vid_get_palette(before);
    int keep[16];
    std::fill(std::begin(keep), std::end(keep), -1);
    vid_set_palette(keep);
    vid_get_palette(after);
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
    // One real entry among the -1 values shows that entries are applied one by one: 6 changes, 7
    // does not.
    keep[6] = 6;
    vid_set_palette(keep);
    vid_get_palette(after);
    EXPECT_EQ(after[6], 6);
    EXPECT_EQ(after[7], before[7]);
}

TEST_F(Video, StateKeepsBorderIntensityAndRowRequest) {
    vid_set_border(3);
    vid_set_intensity(true);
    vid_set_rows(50);
    video_state s;
    vvid.vid_read_state(s);
    EXPECT_EQ(s.border, 3);
    EXPECT_EQ(s.bright_background, 1);
    EXPECT_EQ(s.rows, 25);  // the terminal decides the size
    EXPECT_EQ(platform::screen_requested_rows(), 50);
    EXPECT_EQ(vvid.rows, 25);
    // The line buffer has one cell more than the 80 columns.
    EXPECT_EQ(vvid.vid_line_cells.size(), 81u);
}

TEST_F(Video, SmallScreenAndResizeAreTaken) {
    platform::screen_use_headless(10, 30);
    vid_set_rows(43);  // blanks what would be new rows; must stay inside 30 columns
    vid_puts(9, 25, 0x07, "0123456789");
    EXPECT_EQ(row_text(9, 25, 5), "01234");
    // Changes the device size, but vvid takes it over in the poll, which reports true once per
    // change. Text must stay at its row and column although the row length grows from 30 to 40, so
    // cells cannot be carried over as one flat run.
    platform::screen_set_device_size(12, 40);
    EXPECT_TRUE(platform::screen_poll_resize());
    EXPECT_FALSE(platform::screen_poll_resize());
    EXPECT_EQ(vvid.rows, 12);
    EXPECT_EQ(vvid.columns, 40);
    EXPECT_EQ(row_text(9, 25, 5), "01234");  // kept across the resize
    vid_puts(11, 35, 0x07, "abcdefg");
    EXPECT_EQ(row_text(11, 35, 5), "abcde");
}

TEST(VideoVersion, QueryOsVersionFillsTheBytes) {
    query_os_version();
    EXPECT_GT(os_version_major, 0);
}

}  // namespace

// A frame is drawn whole in characters the screen's page has: its own where
// the page holds them all, the double lines on pages without mixed frames.
TEST(VideoBoxSet, FramesFollowTheScreensPage) {
    const struct {
        int page;
        int type;
        unsigned char top_left, top, left;
    } cases[] = {
        {437, 3, 0xD5, 0xCD, 0xB3}, {866, 3, 0xD5, 0xCD, 0xB3}, {850, 3, 0xC9, 0xCD, 0xBA},
        {852, 3, 0xC9, 0xCD, 0xBA}, {850, 0, 0xDA, 0xC4, 0xB3}, {850, 7, '.', '-', '|'},
    };
    for (const auto& c : cases) {
        // The page must be set first because box_set answers for the current one. Type 3 joins
        // double horizontals with single verticals; pages 850 and 852 have no such corners, so the
        // double set is expected.
        ASSERT_TRUE(platform::set_screen_codepage(c.page));
        const BoxSet set = box_set(c.type);
        EXPECT_EQ(set[kBoxTopLeft], c.top_left) << c.page << " " << c.type;
        EXPECT_EQ(set[kBoxTop], c.top) << c.page << " " << c.type;
        EXPECT_EQ(set[kBoxLeft], c.left) << c.page << " " << c.type;
    }
    // The code page outlives this test, so 437 is put back for tests that compare frame bytes.
    platform::set_screen_codepage(437);
}
