/*
 * Checks text output, frames, lines and scroll bars of windows on an in-memory screen. Each test
 * opens windows, writes in window coordinates and then reads absolute screen cells, so expected
 * positions add the window's origin: interior (0, 0) of the usual box is screen (3, 11). Most
 * calls act on the active window, normally the one opened last, while the covered and print_to
 * calls take a handle. Window list and settings in winsys are global, so windows are closed before
 * and after each test.
 */
#include "winkit/window_out.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pscreen.h"

using namespace std::literals;

namespace {

// Reads what is visible on the screen, not a window's stored text, so covering windows and frames
// show up in the result.
std::string text_at(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
    return s;
}
int out_attr_at(int row, int col) {
    return vid_read_cell(row, col) >> 8;
}

class WindowOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        // The tab cases count on stops at columns 0, 8 and 16.
        winsys.tab_width = 8;
    }
    void TearDown() override { win_close_all(); }
    // Framed window rows 2-7, columns 10-29: interior 4 x 18 at (3, 11).
    static int open_box(int box = 0) { return win_open(2, 10, 7, 29, box, 0x1F, 0x07, -1, -1); }
};

TEST_F(WindowOutput, TtyEscapeCommandsChangeTheTextAttribute) {
    open_box();
    // The literals are split because a hex escape swallows every hex digit after it: "\x1bA" would
    // be read as one number. Escape and A take the next byte as the new attribute, so C is the
    // first character in 0x1E.
    win_puts_tty(
        "AB\x1b"
        "A\x1e"
        "C");
    EXPECT_EQ(text_at(3, 11, 3), "ABC");
    EXPECT_EQ(out_attr_at(3, 11), 0x07);
    EXPECT_EQ(out_attr_at(3, 12), 0x07);
    EXPECT_EQ(out_attr_at(3, 13), 0x1E);
    const struct {
        std::string seq;
        int start, attr;
    } cases[] = {
        {"\x1b"
         "F\x04\x1b"
         "B\x10",
         0x07, 0x14},
        {"\x1b+\x1b+\x1b-", 0x07, 0x08},
        {"\x1bI\x1bL", 0x07, 0x8F},
        {"\x1bX", 0x1E, 0x69},
        {"\x1b"
         "A",
         0x07, 0x07},  // a command cut short by the end of the text
    };
    for (const auto& t : cases) {
        win_active()->text_attr = t.start;
        win_puts_tty(t.seq);
        EXPECT_EQ(win_active()->text_attr, t.attr) << t.seq.substr(1);
    }
}

TEST_F(WindowOutput, TtyCursorCommandsClearingAndUnknownLetters) {
    open_box();
    // With an unknown letter the escape is dropped and the letter is printed.
    win_puts_tty("\x1bQ");
    EXPECT_EQ(text_at(3, 11, 1), "Q");
    // R and C set row and column, and D repeats the given character. Row 2, column 5 is screen (5,
    // 16), followed by three dashes.
    win_puts_tty(
        "\x1bR\x02\x1b"
        "C\x05*\x1b"
        "D-\x03");
    EXPECT_EQ(text_at(5, 16, 4), "*---");
    // Row 0x63 is 99, which is held at the last row, 3, so the mark lands on screen row 6.
    win_puts_tty(
        "\x1bR\x63\x1b"
        "C\x01!");  // out of range: kept inside
    EXPECT_EQ(text_at(6, 12, 1), "!");
    // Clears from the cursor to the end of the line. The star in column 5 stays because the cursor
    // stands on column 6.
    win_puts_tty(
        "\x1bR\x02\x1b"
        "C\x06\x1b"
        "EL");
    EXPECT_EQ(text_at(5, 16, 4), "*   ");
    // The sv suffix keeps the length of the literal; as a plain C string it would end at the zero
    // byte that is the row number. ES clears from the cursor through the last row, so Q to its
    // left remains.
    win_puts_tty(
        "\x1bR\x00\x1b"
        "C\x01\x1b"
        "ES"sv);
    EXPECT_EQ(text_at(3, 11, 2), "Q ");
    EXPECT_EQ(text_at(6, 12, 1), " ");
    // EW clears the whole interior and also homes the cursor.
    win_puts_tty(
        "xyz\x1b"
        "EW");
    EXPECT_EQ(text_at(3, 11, 4), "    ");
    int r = -1, c = -1;
    win_get_cursor(r, c);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 0);
}

TEST_F(WindowOutput, TtyControlCharactersMoveTheCursor) {
    open_box();
    const struct {
        int row, col;
        std::string text;
        int want_row, want_col;
    } cases[] = {
        {0, 0, "\b", 0, 17}, {2, 0, "\b", 1, 17}, {1, 3, "\t", 1, 8},
        {1, 8, "\t", 1, 16}, {1, 16, "\t", 2, 0}, {1, 5, "\r", 1, 0},
        {1, 5, "\n", 2, 0},  {0, 17, "x", 1, 0},  {2, 4, "\a", 2, 4},
    };
    for (const auto& t : cases) {
        win_goto(t.row, t.col);
        win_puts_tty(t.text);
        int r = -1, c = -1;
        win_get_cursor(r, c);
        EXPECT_EQ(r, t.want_row) << t.row << "," << t.col << " " << int(t.text[0]);
        EXPECT_EQ(c, t.want_col) << t.row << "," << t.col << " " << int(t.text[0]);
    }
}

TEST_F(WindowOutput, TtyScrollsAtTheBottomInsideTheFrame) {
    open_box();
    win_puts_tty("line0\nline1\nline2\nline3");
    win_goto(3, 17);
    // The plus fills the last cell of the last row, and the wrap after it scrolls the interior.
    // That is why the plus ends up on screen row 5 and the tail starts on row 6.
    win_puts_tty("+tail");
    EXPECT_EQ(text_at(3, 11, 5), "line1");
    EXPECT_EQ(text_at(5, 28, 1), "+");
    EXPECT_EQ(text_at(6, 11, 5), "tail ");
    EXPECT_EQ(vid_read_cell(4, 29), make_vcell(0xB3, 0x1F));  // the frame did not move
    EXPECT_EQ(vid_read_cell(7, 10), make_vcell(0xC0, 0x1F));
}

TEST_F(WindowOutput, PlainOutputChecksAndPlacesText) {
    EXPECT_EQ(win_print(0, 0, 7, "x"), WERR_NOACTIVE);
    open_box();
    EXPECT_EQ(win_print(4, 0, 7, "x"), WERR_COORDS);
    // The start must lie inside the window, but the text is not cut at its edge: columns 26-31 are
    // written although the interior ends at 28.
    EXPECT_EQ(win_print(1, 15, 0x30, "abcdef"), WERR_NONE);  // runs over the frame
    EXPECT_EQ(text_at(4, 26, 6), "abcdef");
    EXPECT_EQ(win_print_padded(2, 0, 0x40, "longtext", 4), WERR_NONE);
    EXPECT_EQ(text_at(5, 11, 5), "long ");
    // Fill character and fill attribute can differ from those of the text. Columns 13-15 get dots
    // in 0x50.
    EXPECT_EQ(win_print_padded(2, 0, 0x40, "ab", 5, '.', 0x50), WERR_NONE);
    EXPECT_EQ(text_at(5, 11, 5), "ab...");
    EXPECT_EQ(out_attr_at(5, 13), 0x50);
    EXPECT_EQ(win_center_text(0, 0x70, "mid"), WERR_NONE);  // w 18: column 9 - 1
    EXPECT_EQ(text_at(3, 19, 3), "mid");
    EXPECT_EQ(win_center_text(0, 0x70, std::string(19, 'x')), WERR_TOOLONG);
    EXPECT_EQ(win_center_text(4, 0x70, "x"), WERR_COORDS);
    // Both corners are inclusive, so column 28 is filled and the frame in column 29 stays.
    // Reversed corners or a row past 3 are refused below.
    EXPECT_EQ(win_fill(0, 0, 3, 17, '#', 0x22), WERR_NONE);
    EXPECT_EQ(text_at(6, 28, 2), "#\xB3");
    EXPECT_EQ(win_fill(1, 1, 0, 5, '#', 0x22), WERR_COORDS);
    EXPECT_EQ(win_fill(0, 0, 4, 5, '#', 0x22), WERR_COORDS);
    win_clear(0x07);
    EXPECT_EQ(text_at(6, 11, 18), std::string(18, ' '));
}

TEST_F(WindowOutput, ScrollKeepsTheScrollBarColumnOfAFramelessWindow) {
    // The scroll bar attribute 0x70 reserves the last column. Scrolling moves columns 0-8, and
    // column 9 keeps its old letters. The second argument of win_scroll picks the direction: 1 up,
    // 0 down.
    win_open(10, 0, 13, 9, 5, 0, 0x07, 0x70, -1);
    for (int r = 0; r < 4; ++r) win_print(r, 0, 0x07, std::string(10, static_cast<char>('a' + r)));
    win_scroll(1, 1);
    EXPECT_EQ(text_at(10, 0, 10), "bbbbbbbbba");
    EXPECT_EQ(text_at(13, 0, 10), "         d");
    win_scroll(2, 0);
    EXPECT_EQ(text_at(12, 0, 10), "bbbbbbbbbc");
}

TEST_F(WindowOutput, TitlesAndBorderTexts) {
    // Frame columns 10-29: w = 18.
    const struct {
        std::string text;
        int position, row, start;
        std::string shown;
    } cases[] = {
        {"abc", 1, 2, 11, "abc"},
        {"abcd", 2, 2, 18, "abcd"},                              // 11 + 9 - 2
        {std::string(17, 't'), 2, 2, 11, std::string(17, 't')},  // longer than w - 2
        {std::string(20, 'u'), 1, 2, 11, std::string(18, 'u')},  // cut to w
        {"abc", 3, 2, 26, "abc"},                                // w - n > 2: col2 - n
        {std::string(16, 'r'), 3, 2, 14, std::string(16, 'r')},  // w - n = 2: col2 - n + 1
        {"bot", 6, 7, 19, "bot"},
    };
    for (const auto& t : cases) {
        // A fresh window for each case, so no earlier title affects the frame cells checked next
        // to the text.
        win_close_all();
        open_box();
        EXPECT_EQ(win_title(t.text, t.position, 0x4F), WERR_NONE);
        EXPECT_EQ(text_at(t.row, t.start, static_cast<int>(t.shown.size())), t.shown) << t.text;
        EXPECT_EQ(out_attr_at(t.row, t.start), 0x4F);
        // A title starting in column 11 must leave the corner to its left alone; otherwise a plain
        // line character comes before it.
        EXPECT_EQ(vid_read_cell(t.row, t.start - 1) & 0xFF,
                  t.start == 11 ? 0xDA - (t.row == 7 ? 0x1A : 0) : 0xC4);
    }
    // A new title first clears the old one; no title leaves the plain frame.
    win_title("long title here", 1, 0x4F);
    win_title(std::nullopt, 1, 0x4F);
    EXPECT_EQ(text_at(2, 11, 18), std::string(18, '\xC4'));
    EXPECT_FALSE(win_active()->has_title);
    // The flag selects the bottom edge and -1 centres the text: 11 + 9 - 1 = 19.
    EXPECT_EQ(win_border_text("xy", true, -1, 0x2E), WERR_NONE);
    EXPECT_EQ(text_at(7, 19, 2), "xy");
    // Offset plus length is held against the full frame width of 20: 15 + 7 is too much, 16 + 4
    // just fits.
    EXPECT_EQ(win_border_text("toolong", false, 15, 0x2E), WERR_TOOLONG);
    EXPECT_EQ(win_border_text("fits", false, 16, 0x2E), WERR_NONE);
    win_open(12, 0, 14, 9, 5, 0, 7, -1, -1);
    EXPECT_EQ(win_border_text("x", false, 1, 0x2E), WERR_NOBORDER);
}

TEST_F(WindowOutput, FrameScrollBarPlacesTheThumb) {
    win_open(0, 0, 11, 30, 0, 0x1F, 0x07, 0x30, -1);  // f = 10, track 8
    const struct {
        int total, maximum, position, thumb_at, thumb;
    } cases[] = {
        {10, 0, 0, 0, 8}, {40, 30, 0, 0, 2}, {40, 30, 30, 6, 2}, {40, 30, 15, 3, 2},
        {40, 4, 1, 2, 2}, {0, 0, 5, 0, 8},   {-3, 7, 9, 0, 8},   {1000, 10, 99, 7, 1},
    };
    for (auto t : cases) {
        EXPECT_EQ(win_border_scrollbar(2, t.total, t.maximum, t.position, 0), WERR_NONE);
        // The arrows use the bar attribute 0x30 with its colours swapped, hence 0x03.
        EXPECT_EQ(vid_read_cell(1, 30), make_vcell(24, 0x03));
        EXPECT_EQ(vid_read_cell(10, 30), make_vcell(25, 0x03));
        std::string bar;
        for (int r = 2; r < 10; ++r) bar += (vid_read_cell(r, 30) & 0xFF) == ' ' ? '#' : '.';
        EXPECT_EQ(bar, std::string(t.thumb_at, '.') + std::string(t.thumb, '#') +
                           std::string(8 - t.thumb_at - t.thumb, '.'))
            << t.total << " " << t.maximum << " " << t.position;
    }
    win_border_scrollbar(0, 10, 0, 0, 2);  // bottom: from column 3, f = 30 - 2 + 1 - 2 - 2
    EXPECT_EQ(vid_read_cell(11, 3), make_vcell(27, 0x03));
    EXPECT_EQ(vid_read_cell(11, 27), make_vcell(26, 0x03));
    EXPECT_EQ(vid_read_cell(11, 28) & 0xFF, 0xC4);
}

TEST_F(WindowOutput, FreeStandingBarNeverDividesByZero) {
    win_open(0, 0, 24, 79, 5, 0, 0x07, -1, -1);
    // Turns the bar into readable text: full blocks become #, shaded cells dots, and the two arrow
    // codes ^ and v. Other characters come out as spaces.
    auto bar = [](int row, int col, int n, bool vertical) {
        std::string s;
        for (int k = 0; k < n; ++k) {
            const int ch = vid_read_cell(row + (vertical ? k : 0), col + (vertical ? 0 : k)) & 0xFF;
            s += ch == 219 ? '#' : ch == 176 ? '.' : ch == 24 ? '^' : ch == 25 ? 'v' : ' ';
        }
        return s;
    };
    const struct {
        int style, length, thumb, position, total;
        std::string want;
    } cases[] = {
        {0, -10, 0, 0, 100, "#........."},
        {0, -10, 0, 90, 100, ".........#"},
        {0, -10, 0, 45, 100, "....#....."},
        {0, -10, 3, 50, 100, "...###...."},
        {0, -10, 0, 0, 10, "##########"},  // total - m = 0
        {0, -10, 0, 3, 4, "##########"},   // total - m < 0
        {0, -10, 0, 3, 0, "##########"},   // no total at all
        {0, -10, 2, 3, 0, "##########"},
        {2, -10, 5, 5, 10, "#######..."},  // progress: filled before the thumb
        {1, 6, 0, 0, 4, " #### "},         // arrows, all items fit
        {1, 6, 0, 2, 20, "^#...v"},
    };
    for (const auto& t : cases) {
        // Horizontal and vertical bars share the same starting cell, so the previous one must be
        // wiped first.
        win_clear(0x07);
        const bool vertical = t.length > 0;
        // The column, 5, comes before the row, 2, unlike in the print calls.
        EXPECT_EQ(win_draw_scrollbar(t.style, 5, 2, t.length, t.thumb, 0x17, t.position, t.total),
                  WERR_NONE);
        const int n = vertical ? t.length : -t.length;
        EXPECT_EQ(bar(2, 5, n, vertical), t.want)
            << t.style << " " << t.length << " " << t.position << "/" << t.total;
    }
}

TEST_F(WindowOutput, LinesJoinTheFrameOfTheSameStroke) {
    const struct {
        int box, line;
        unsigned char left, mid, right;
    } cases[] = {
        {0, 0, 0xC3, 0xC4, 0xB4},  // single in single: tees into the frame
        {1, 0, 0xBA, 0xC4, 0xBA},  // single in double: frame stays
        {1, 2, 0xC7, 0xC4, 0xB6},  // double-vertical set in a double frame
    };
    for (auto t : cases) {
        win_close_all();
        open_box(t.box);
        EXPECT_EQ(win_hline(1, 0, 18, t.line, 0x1F), WERR_NONE);
        // Columns 10 and 29 are frame cells just outside the 18 cells asked for, so this checks
        // the joining, not the line itself.
        EXPECT_EQ(vid_read_cell(4, 10) & 0xFF, t.left) << t.box << "/" << t.line;
        EXPECT_EQ(vid_read_cell(4, 11) & 0xFF, t.mid);
        EXPECT_EQ(vid_read_cell(4, 28) & 0xFF, t.mid);
        EXPECT_EQ(vid_read_cell(4, 29) & 0xFF, t.right);
    }
    // A vertical line across the single frame and the horizontal line: tees and a cross.
    win_close_all();
    open_box(0);
    win_hline(1, 0, 18, 0, 0x1F);
    // Column 5 is screen column 16, and the line covers rows 3-6. Tees appear in the frame above
    // and below, and a cross where it meets the horizontal line on row 4.
    EXPECT_EQ(win_vline(0, 5, 4, 0, 0x1F), WERR_NONE);
    EXPECT_EQ(vid_read_cell(2, 16) & 0xFF, 0xC2);
    EXPECT_EQ(vid_read_cell(4, 16) & 0xFF, 0xC5);
    EXPECT_EQ(vid_read_cell(7, 16) & 0xFF, 0xC1);
    // A short line ending on a vertical stroke turns its last cell into a tee.
    win_vline(2, 10, 2, 0, 0x1F);
    // The vertical line stands in screen column 21, rows 5-6, and the three cells 19-21 end on it.
    // The last cell becomes a tee open to the left.
    EXPECT_EQ(win_hline(3, 8, 3, 0, 0x1F), WERR_NONE);
    EXPECT_EQ(text_at(6, 19, 3), "\xC4\xC4\xB4");
    EXPECT_EQ(win_hline(0, 0, 2, 9, 0x1F), WERR_BOXTYPE);
}

TEST_F(WindowOutput, PrintCoveredWritesIntoTheWindowsAbove) {
    const int a = open_box();
    const int b = win_open(4, 20, 9, 40, 1, 0x2F, 0x20, -1, -1);
    win_shadow_on(0x08);
    const int c = win_open(0, 0, 4, 9, 0, 0x3F, 0x30, -1, -1);
    win_hide();  // hidden windows take text into their own cells
    // Row 1 of a is screen row 4: columns 11-19 free, 20-28 under b.
    EXPECT_EQ(win_print_covered(a, 1, 5, 0x4E, "visible..hidden"), WERR_TOOLONG);
    EXPECT_EQ(text_at(4, 16, 4), "visi");
    EXPECT_EQ(text_at(4, 20, 4), "\xC9\xCD\xCD\xCD");
    EXPECT_EQ(win_print_covered(a, 3, 0, 0x4E, std::string(18, 's')), WERR_NONE);
    EXPECT_EQ(win_print_covered(c, 0, 0, 0x4E, "in c"), WERR_NONE);
    EXPECT_EQ(win_print_covered(999, 0, 0, 0x4E, "x"), WERR_NOTFOUND);
    EXPECT_EQ(win_print_covered(a, 4, 0, 0x4E, "x"), WERR_COORDS);
    // Closing b shows what was stored beneath it, which proves that the covered part of the text
    // was written there with its own attribute.
    win_select(b);
    win_close();
    EXPECT_EQ(text_at(4, 16, 13), "visible..hidd");
    EXPECT_EQ(out_attr_at(4, 25), 0x4E);
    EXPECT_EQ(win_unhide(c), WERR_NONE);
    EXPECT_EQ(text_at(1, 1, 4), "in c");
    // Goes straight to the screen at the window's position, where no other window lies at this
    // moment.
    EXPECT_EQ(win_print_to(a, 0, 0, 0x11, "on top"), WERR_NONE);  // nothing checks cover
    EXPECT_EQ(text_at(3, 11, 6), "on top");
    EXPECT_EQ(win_print_to(999, 0, 0, 0x11, "x"), WERR_NOTFOUND);
}

TEST_F(WindowOutput, PrintCoveredUnderAShadowShowsDarkened) {
    const int a = win_open(0, 0, 20, 60, 5, 0, 0x07, -1, -1);
    win_open(2, 2, 5, 20, 0, 0x1F, 0x10, -1, -1);
    win_shadow_on(0x08);
    // Row 6 under the bottom shadow (columns 4-22), row 3 beside it (columns 21, 22).
    win_print_covered(a, 6, 3, 0x4E, "abcdef");
    EXPECT_EQ(vid_read_cell(6, 3), make_vcell('a', 0x4E));
    EXPECT_EQ(vid_read_cell(6, 4), make_vcell('b', 0x08));
    win_print_covered(a, 3, 21, 0xCE, "xy");
    // The blink bit 0x80 of 0xCE is added to the shadow's 0x08, giving 0x88.
    EXPECT_EQ(vid_read_cell(3, 21), make_vcell('x', 0x88));  // blink carried
    // Closing takes the shadow away, so the cells must return with the attributes they were
    // printed in, not the darkened ones.
    win_close();
    EXPECT_EQ(vid_read_cell(6, 4), make_vcell('b', 0x4E));
    EXPECT_EQ(vid_read_cell(3, 22), make_vcell('y', 0xCE));
}

}  // namespace
