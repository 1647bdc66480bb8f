/*
 * Writes text, cells, fills, scroll bars and joined lines into windows, translating interior
 * coordinates to screen cells before calling the vid_ layer. Most entry points take the active
 * window, test the position and leave their result through win_set_error; two others address a
 * window by handle. Terminal-like output works on a temporary relative cursor, which has to be
 * stored back into the window before other code reads the window's own absolute one. Line drawing
 * looks at neighbouring screen cells to choose corners and tees, then lets the join code merge the
 * line with the frame. The last function rebuilds a window in a new rectangle from a copy of its
 * settings.
 */
#include "winkit/window_out.h"

#include <algorithm>
#include <string>

#include "lib/sound.h"

namespace {

// Relative row 0 is the first row inside the frame: with row1 = 5 and border = 1 it maps to screen
// row 6. No range is checked here, so callers that need it test outside() first.
int abs_row(const win_record& w, int row) {
    return w.row1 + w.border + row;
}
int abs_col(const win_record& w, int col) {
    return w.col1 + w.border + col;
}

// Valid positions run from 0 to the interior size minus 1. When the frame leaves no interior,
// every position counts as outside.
bool outside(const win_record& w, int row, int col) {
    return row < 0 || col < 0 || row >= w.interior_rows() || col >= w.interior_cols();
}

// Start column of a text of n characters centred in a frame line of w cells.
int centred_start(const win_record& win, int n) {
    // Counts the cells between the two corners. With col1 = 10, col2 = 30 there are 19, and a text
    // of 5 starts at 11 + 9 - 2 = 18. A text longer than w - 2 starts right after the left corner
    // instead.
    const int w = win.col2 - win.col1 - 1;
    return w - 2 < n ? win.col1 + 1 : win.col1 + 1 + w / 2 - n / 2;
}

}  // namespace

int win_print(int row, int col, int attr, std::string_view text) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    // The test covers the starting cell; the length of the text is the caller's concern.
    if (outside(*w, row, col)) return win_set_error(WERR_COORDS);
    vid_puts(abs_row(*w, row), abs_col(*w, col), attr, text);
    return win_set_error(WERR_NONE);
}

int win_put_char(int row, int col, int attr, unsigned char ch) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    if (outside(*w, row, col)) return win_set_error(WERR_COORDS);
    vid_putc(abs_row(*w, row), abs_col(*w, col), attr, ch);
    return win_set_error(WERR_NONE);
}

int win_put_repeat(int row, int col, int attr, unsigned char ch, int n) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    vid_put_repeat(abs_row(*w, row), abs_col(*w, col), attr, ch, n);
    return win_set_error(WERR_NONE);
}

int win_print_padded(int row, int col, int attr, std::string_view text, int width,
                     unsigned char fill_char, int fill_attr) {
    // A negative width would turn into a huge size_t in the min below and cut nothing, so it
    // becomes 0.
    if (width < 0) width = 0;
    // -1 asks for the padding in the same attribute as the text.
    if (fill_attr == -1) fill_attr = attr;
    const std::string_view cut = text.substr(0, std::min<std::size_t>(text.size(), width));
    int rc = win_print(row, col, attr, cut);
    const int rest = width - static_cast<int>(cut.size());
    // With "abc" and width 8, three characters are printed and five fill cells follow from col +
    // 3. If win_print refused the position, the padding is skipped and its error code is what the
    // caller gets.
    if (rc == WERR_NONE && rest > 0)
        rc = win_put_repeat(row, col + static_cast<int>(cut.size()), fill_attr, fill_char, rest);
    return rc;
}

int win_write_cells(int row, int col, std::span<const vcell> cells) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    if (outside(*w, row, col)) return win_set_error(WERR_COORDS);
    vid_write_cells(abs_row(*w, row), abs_col(*w, col), cells);
    return win_set_error(WERR_NONE);
}

int win_center_text(int row, int attr, std::string_view text) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    if (outside(*w, row, 0)) return win_set_error(WERR_COORDS);
    const int width = w->interior_cols();
    const int n = static_cast<int>(text.size());
    if (n > width) return win_set_error(WERR_TOOLONG);
    // Both halves round down, so an odd cell goes to the left: width 10 and 5 characters give 5 -
    // 2 = 3, with three blanks before the text and two after it.
    vid_puts(abs_row(*w, row), abs_col(*w, width / 2 - n / 2), attr, text);
    return win_set_error(WERR_NONE);
}

int win_fill(int row1, int col1, int row2, int col2, unsigned char ch, int attr) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    // Both corners must lie inside and be in order; otherwise nothing is filled, not even the part
    // that would fit.
    if (outside(*w, row1, col1) || outside(*w, row2, col2) || row2 < row1 || col2 < col1)
        return win_set_error(WERR_COORDS);
    vid_fill_box(abs_row(*w, row1), abs_col(*w, col1), abs_row(*w, row2), abs_col(*w, col2), ch,
                 attr);
    return win_set_error(WERR_NONE);
}

int win_clear(int attr) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    vid_fill_box(w->row1 + w->border, w->col1 + w->border, w->row2 - w->border, w->col2 - w->border,
                 winsys.fill_char, attr);
    // Finishing through win_goto puts the cursor at the top left of the interior and makes its
    // result code the one returned. The attr given here is not stored as the window's text
    // attribute.
    return win_goto(0, 0);
}

int win_clear_eol() {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    // The count includes the cursor's own cell: with col2 = 30, a frame and the cursor at column
    // 25, it is 30 - 1 - 25 + 1 = 5, for columns 25 to 29.
    vid_put_repeat(w->cursor_row, w->cursor_col, w->text_attr, winsys.fill_char,
                   w->col2 - w->border - w->cursor_col + 1);
    return win_set_error(WERR_NONE);
}

int win_clear_eow() {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    // Clears from the stored cursor to the end of its row first; the loop then blanks the full
    // rows below. The cursor itself does not move.
    win_clear_eol();
    for (int r = w->cursor_row + 1; r <= w->row2 - w->border; ++r)
        vid_put_repeat(r, w->col1 + w->border, w->text_attr, winsys.fill_char, w->interior_cols());
    return win_set_error(WERR_NONE);
}

int win_scroll(int n, int direction) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    // The frame, or a scroll-bar column of the window's own, stays where it is.
    const int last_col = (w->border || w->scrollbar_attr != -1) ? w->col2 - 1 : w->col2;
    // Direction 1 passes n as it is, and other values pass -n. tty_char uses direction 1 to make
    // room at the bottom when output runs past the last row.
    vid_scroll(w->row1 + w->border, w->col1 + w->border, w->row2 - w->border, last_col,
               w->window_attr, direction == 1 ? n : -n);
    return win_set_error(WERR_NONE);
}

int win_scroll_region(int row1, int col1, int row2, int col2, int n, int direction) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    vid_scroll(abs_row(*w, row1), abs_col(*w, col1), abs_row(*w, row2), abs_col(*w, col2),
               w->window_attr, direction == 1 ? n : -n);
    return win_set_error(WERR_NONE);
}

// Pays no attention to the stacking order, so it suits a window that nothing overlaps at that
// spot; win_print_covered handles the other case. The position is taken as given.
int win_print_to(int handle, int row, int col, int attr, std::string_view text) {
    win_record* w = win_find(handle);
    if (!w) return win_set_error(WERR_NOTFOUND);
    vid_puts(abs_row(*w, row), abs_col(*w, col), attr, text);
    return win_set_error(WERR_NONE);
}

int win_print_covered(int handle, int row, int col, int attr, std::string_view text) {
    // k is the window's place in the stack, where 0 is the top one. If it stays -1 but win_find
    // still knows the handle, the window is treated as hidden.
    int k = -1;
    for (std::size_t i = 0; i < winsys.active.size(); ++i)
        if (winsys.active[i]->handle == handle) k = static_cast<int>(i);
    win_record* w = k >= 0 ? winsys.active[k].get() : win_find(handle);
    if (!w) return win_set_error(WERR_NOTFOUND);
    if (outside(*w, row, col)) return win_set_error(WERR_COORDS);
    std::size_t i = 0;
    // Stops at the right edge of the interior. With 10 columns, col 7 and 5 characters, three are
    // written and the function then reports WERR_TOOLONG.
    for (; i < text.size() && !outside(*w, row, col + static_cast<int>(i)); ++i) {
        const int r = abs_row(*w, row), c = abs_col(*w, col + static_cast<int>(i));
        vcell cell = make_vcell(static_cast<unsigned char>(text[i]), attr);
        if (k < 0) {  // hidden: its own cells are its saved image
            vid_saved_rect& img = *w->saved_image;
            // Saved images are stored row by row from the window's top left corner, frame
            // included, hence the offsets from row1 and col1 rather than from the interior.
            img.cells[static_cast<std::size_t>(r - w->row1) * img.cols + (c - w->col1)] = cell;
            continue;
        }
        bool placed = false;
        // Climbs from the window directly above towards the top. The first one whose rectangle
        // covers the cell holds it in its saved image, so the new text appears when that window
        // goes away; for k = 2, window 1 is asked before window 0.
        for (int j = k - 1; j >= 0 && !placed; --j) {
            win_record& above = *winsys.active[j];
            if (above.rect_covers(r, c)) {
                vid_saved_rect& img = *above.saved_image;
                img.cells[static_cast<std::size_t>(r - above.row1) * img.cols + (c - above.col1)] =
                    cell;
                placed = true;
            } else if (int si = above.shadow_index(r, c); si >= 0) {
                // The shadow's store takes the cell as it looks without this shadow, since that is
                // what must come back when the shadow is removed. The darkened version continues
                // to the windows further up.
                above.saved_shadow[si] = cell;
                // What shows through the shadow goes on upwards, darkened.
                cell = make_vcell(cell & 0xFF, above.shadow_attr | (attr & 0x80));
            }
        }
        // Reached with no window on top of the cell; cell may have been darkened on the way by one
        // or more shadows.
        if (!placed) vid_write_cell(r, c, cell);
    }
    return win_set_error(i < text.size() ? WERR_TOOLONG : WERR_NONE);
}

// --- terminal-like output ----------------------------------------------------------

namespace {

// Window cursor in relative coordinates.
struct TtyCursor {
    win_record& w;
    // These may run ahead of the window's absolute cursor while a string is processed; store()
    // brings the two together again.
    int row, col;
    explicit TtyCursor(win_record& win)
        : w(win),
          row(win.cursor_row - win.row1 - win.border),
          col(win.cursor_col - win.col1 - win.border) {}
    // Must run before anything that reads the window's cursor, such as win_clear_eol, and at the
    // end of each output call.
    void store() {
        w.cursor_row = abs_row(w, row);
        w.cursor_col = abs_col(w, col);
    }
};

void tty_char(TtyCursor& cur, unsigned char ch) {
    win_record& w = cur.w;
    // Wrapping and scrolling happen right after the character, not before the next one. In a
    // 10-column window the tenth character already moves the cursor to the next row, so a
    // following line feed moves it down once more.
    const int rows = w.interior_rows(), cols = w.interior_cols();
    switch (ch) {
        case 7:
            beep();
            break;
        case 8:
            // Moves without erasing. From column 0 it goes to the last column of the row above; on
            // row 0 it goes to the last column of that same row.
            if (--cur.col < 0) {
                cur.col = cols - 1;
                if (cur.row > 0) --cur.row;
            }
            break;
        case 9: {
            // A width of 0 would divide by zero below, so non-positive settings fall back to 8.
            const int tab = winsys.tab_width > 0 ? winsys.tab_width : 8;
            // Advances to the next multiple, even from a tab stop: with a width of 8, column 3
            // goes to 8 and column 8 to 16. A stop beyond the right edge wraps to the next row
            // below.
            cur.col = (cur.col / tab + 1) * tab;
            break;
        }
        case 10:
            ++cur.row;
            cur.col = 0;
            break;
        case 13:
            cur.col = 0;
            break;
        default:
            vid_putc(abs_row(w, cur.row), abs_col(w, cur.col), w.text_attr, ch);
            ++cur.col;
            break;
    }
    if (cur.col >= cols) {
        cur.col = 0;
        ++cur.row;
    }
    if (cur.row >= rows) {
        // One line is enough, because a single character moves the cursor down by at most one row
        // before this test.
        win_scroll(1, 1);
        cur.row = std::max(rows - 1, 0);
    }
}

// Runs the command at text[i] (the byte after 0x1B); returns the index after it.
std::size_t tty_escape(TtyCursor& cur, std::string_view text, std::size_t i) {
    win_record& w = cur.w;
    // Returns -1 past the end of the text. Real bytes are read as 0 to 255, so they cannot be
    // confused with it.
    auto arg = [&](std::size_t k) -> int {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : -1;
    };
    const int cmd = arg(0);
    // A reference into the window, so attribute commands remain in force for later output calls
    // too.
    int& a = w.text_attr;
    switch (cmd) {
        case '+':
            a = (a + 1) & 0xFF;
            return i + 1;
        case '-':
            a = (a - 1) & 0xFF;
            return i + 1;
        case 'I':
            // Flipping the bit means the same command given twice restores the attribute; L below
            // works alike.
            a ^= 0x08;
            return i + 1;
        case 'L':
            a ^= 0x80;
            return i + 1;
        case 'X':
            a = reverse_attr(a);
            return i + 1;
        case 'A':
        case 'B':
        case 'F':
        case 'R':
        case 'C': {
            // The operand is the raw byte, not a digit: byte 5 selects row 5, while the character
            // '5' would mean 53. B replaces three bits and F the low three: from 0x1F, B with 0x4E
            // gives 0x4F, and F with 0x04 gives 0x1C.
            const int v = arg(1);
            // A command cut off by the end of the text changes nothing and ends the string.
            if (v < 0) return text.size();
            if (cmd == 'A')
                a = v;
            else if (cmd == 'B')
                a = (a & ~0x70) | (v & 0x70);
            else if (cmd == 'F')
                a = (a & ~0x07) | (v & 0x07);
            // Cursor commands keep the cursor inside the interior.
            else if (cmd == 'R')
                cur.row = std::clamp(v, 0, std::max(w.interior_rows() - 1, 0));
            else
                cur.col = std::clamp(v, 0, std::max(w.interior_cols() - 1, 0));
            return i + 2;
        }
        case 'D': {
            const int ch = arg(1), n = arg(2);
            if (ch < 0 || n < 0) return text.size();
            // Repeats through tty_char, so wrapping, scrolling and control characters work as in
            // plain output. The count is one byte, 0 to 255.
            for (int k = 0; k < n; ++k) tty_char(cur, static_cast<unsigned char>(ch));
            return i + 3;
        }
        case 'E': {
            const int what = arg(1);
            if (what < 0) return text.size();
            // The clearing functions start from the window's stored cursor, which still has the
            // position from before this string unless it is updated here.
            cur.store();
            if (what == 'L')
                win_clear_eol();
            else if (what == 'S')
                win_clear_eow();
            else if (what == 'W') {
                // Clearing the window uses its base attribute, whereas L and S clear with the
                // current text attribute. win_clear homes the stored cursor but not this one, so
                // it is zeroed as well; otherwise the final store() would bring the old position
                // back.
                win_clear(w.window_attr);
                cur.row = cur.col = 0;
            }
            return i + 2;
        }
        case -1:
            return text.size();
        default:
            // Not a command: the letter is ordinary text.
            tty_char(cur, static_cast<unsigned char>(cmd));
            return i + 1;
    }
}

}  // namespace

int win_put_tty(unsigned char ch) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    TtyCursor cur(*w);
    // Byte 0x1B goes out as an ordinary character here; commands are recognised in win_puts_tty,
    // which has the following bytes at hand.
    tty_char(cur, ch);
    cur.store();
    vid_set_cursor(w->cursor_row, w->cursor_col);
    return win_set_error(WERR_NONE);
}

int win_put_tty_n(unsigned char ch, int n) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    TtyCursor cur(*w);
    for (int k = 0; k < n; ++k) tty_char(cur, ch);
    cur.store();
    vid_set_cursor(w->cursor_row, w->cursor_col);
    return win_set_error(WERR_NONE);
}

int win_puts_tty(std::string_view text) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    TtyCursor cur(*w);
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == 0x1B) {
            // Resumes at the index tty_escape returns. For A, 0x1B, +, B the command byte is at 2
            // and output goes on at 3 with B.
            i = tty_escape(cur, text, i + 1);
        } else {
            tty_char(cur, ch);
            ++i;
        }
    }
    cur.store();
    vid_set_cursor(w->cursor_row, w->cursor_col);
    return win_set_error(WERR_NONE);
}

// --- frame texts and titles -----------------------------------------------------------

int win_border_text(std::string_view text, bool bottom, int col, int attr) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    if (!w->border) return win_set_error(WERR_NOBORDER);
    const int n = static_cast<int>(text.size());
    // A negative col centres the text. Otherwise it counts from the left corner, so 0 is the
    // corner itself and 1 the first cell of the frame line.
    const int start = col < 0 ? centred_start(*w, n) : w->col1 + col;
    // The right corner may be used: with col2 = 30, five characters starting at column 26 fit and
    // six are refused. Unlike a title, this text is not recorded, so win_replace does not bring it
    // back.
    if (start + n - 1 > w->col2) return win_set_error(WERR_TOOLONG);
    vid_puts(bottom ? w->row2 : w->row1, start, attr, text);
    return win_set_error(WERR_NONE);
}

int win_title(std::optional<std::string_view> text, int position, int attr) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    // Positions from 5 up are on the bottom line and map to the same alignments as the top: 2 and
    // 6 centre, 3 and 7 align right, and the remaining values start at the left.
    const bool bottom = position >= 5;
    const int align = bottom ? position - 4 : position;
    const int row = bottom ? w->row2 : w->row1;
    const int width = w->col2 - w->col1 - 1;
    if ((!text || w->has_title) && w->border) {
        // The frame line as it was drawn, without the old title.
        int line_attr = w->border_attr;
        if (bottom) {
            // -1 means the bottom line looks like the rest of the frame, and -2 means the same
            // with bit 0x08 flipped, so 0x17 becomes 0x1F. Other values are attributes in their
            // own right.
            line_attr = w->lower_right_attr == -1   ? w->border_attr
                        : w->lower_right_attr == -2 ? w->border_attr ^ 0x08
                                                    : w->lower_right_attr;
        }
        const BoxSet set = box_set(w->box_type);
        vid_put_repeat(row, w->col1 + 1, line_attr, set[bottom ? kBoxBottom : kBoxTop], width);
    }
    if (text && w->border) {
        const int n = static_cast<int>(text->size());
        int start = w->col1 + 1;
        if (align == 2)
            start = centred_start(*w, n);
        else if (align == 3 && width >= n)
            start = width - n > 2 ? w->col2 - n : w->col2 - n + 1;
        // Cuts what is drawn to the space between the corners, while the record below keeps the
        // full title. A window rebuilt wider can then show more of it.
        vid_puts(row, start, attr, text->substr(0, std::max(width, 0)));
    }
    // Recorded even when there is no frame to draw on. Without a text, the record is emptied.
    w->has_title = text.has_value();
    w->title = text ? std::string(*text) : std::string();
    w->title_position = position;
    w->title_attr = attr;
    return win_set_error(WERR_NONE);
}

// --- scroll bars ------------------------------------------------------------------------

int win_draw_scrollbar(int style, int col, int row, int length, int thumb_size, int attr,
                       int position, int total) {
    // The column comes before the row in the parameters, unlike in the printing functions.
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    if (outside(*w, row, col)) return win_set_error(WERR_COORDS);
    const bool vertical = length > 0;
    // The sign of length picks the direction: 10 is a vertical bar of ten cells, -10 a horizontal
    // one.
    const int m = vertical ? length : -length;
    auto put = [&](int k, int a, unsigned char ch) {
        if (vertical)
            vid_putc(abs_row(*w, row + k), abs_col(*w, col), a, ch);
        else
            vid_putc(abs_row(*w, row), abs_col(*w, col + k), a, ch);
    };
    const bool arrows = style == 1 && vertical && m >= 2;
    int first = 0, len = m;
    if (arrows) {
        const int ra = reverse_attr(attr);
        // The end cells show an arrow while there is more to see that way. With 10 cells and a
        // total of 50, the lower one goes blank at position 40, as 40 + 10 reaches the total.
        put(0, ra, position > 0 ? 24 : ' ');
        put(m - 1, ra, position + m < total ? 25 : ' ');
        first = 1;
        len = m - 2;
    }
    // A bar that holds everything, or a total that leaves nothing to divide by,
    // is drawn full.
    int size = len, start = 0;
    const bool full = (style == 1 && m >= total) || total <= 0;
    if (!full) {
        const bool computed = thumb_size == 0;
        // The computed thumb takes the share of the total that the bar can show, at least one
        // cell. For 10 cells and a total of 40 it is 2; position 15 then starts it at 15 * 8 / 30
        // = 4. The products are formed in long long so that large totals do not overflow.
        size = computed ? std::max(1, static_cast<int>(static_cast<long long>(len) * len / total))
                        : thumb_size;
        size = std::clamp(size, 0, len);
        // A thumb of given size is placed by position over total, so it reaches the end when
        // position equals total.
        const long long divisor = computed ? static_cast<long long>(total) - len : total;
        if (divisor <= 0) {
            size = len;
        } else {
            start = static_cast<int>(static_cast<long long>(std::max(position, 0)) * (len - size) /
                                     divisor);
            start = std::clamp(start, 0, len - size);
        }
    }
    // Style 2 draws the cells before the thumb like the thumb itself, so the bar fills up from its
    // start.
    const unsigned char before = style == 2 ? 219 : 176;
    for (int k = 0; k < len; ++k)
        put(first + k, attr, k < start ? before : k < start + size ? 219 : 176);
    return win_set_error(WERR_NONE);
}

int win_border_scrollbar(int direction, int total, int maximum, int position, int offset) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    const int l = w->border;
    const bool vertical = direction == 2;
    // f is the whole bar, both arrow cells included. A vertical bar in rows 0 to 11 with a frame
    // and offset 0 gets 11 + 1 - 2 = 10 cells, of which 8 are track.
    const int f = vertical ? w->row2 - w->row1 - offset + 1 - 2 * l
                           : w->col2 - w->col1 - offset + 1 - 2 * l - 2;
    // There is no room for two arrows, which is not treated as an error; nothing is drawn.
    if (f < 2) return win_set_error(WERR_NONE);
    const int track = f - 2;
    int thumb = total > 0 ? static_cast<int>(static_cast<long long>(f) * track / total) : track;
    // The lower bound is min(1, track) because a bar of two cells has no track, and the thumb must
    // then be 0.
    thumb = std::clamp(thumb, std::min(1, track), track);
    const int free_len = track - thumb;
    if (maximum <= 0) maximum = 1;
    const long long p = std::max(position, 0);
    // Scales the position to the free cells and rounds to the nearest. With 6 free cells and a
    // maximum of 30, position 14 gives 84 / 30 = 2 with remainder 24, which rounds to 3. Positions
    // beyond the maximum stay at the end.
    long long at = p * free_len / maximum;
    if (maximum > 1 && (p * free_len % maximum) * 2 >= maximum) ++at;
    at = std::min<long long>(at, free_len);
    const int a = w->scrollbar_attr != -1 ? w->scrollbar_attr : w->border_attr;
    const int ra = reverse_attr(a);
    const unsigned char track_ch = box_set(w->box_type)[kBoxTrack];
    auto put = [&](int k, int attr, unsigned char ch) {
        // Without a frame, column col2 belongs to the interior; win_scroll spares it when the
        // window has a scroll-bar attribute.
        if (vertical)
            vid_putc(w->row1 + l + offset + k, w->col2, attr, ch);
        else
            vid_putc(w->row2, w->col1 + l + offset + k, attr, ch);
    };
    put(0, ra, vertical ? 24 : 27);
    for (int k = 0; k < track; ++k)
        put(1 + k, k >= at && k < at + thumb ? ra : a, k >= at && k < at + thumb ? ' ' : track_ch);
    put(f - 1, ra, vertical ? 25 : 26);
    return win_set_error(WERR_NONE);
}

// --- lines ----------------------------------------------------------------------------

namespace {

// Compares with the characters of one box type, so a neighbouring line joins only where it shares
// those characters.
bool is_one_of(unsigned char ch, const BoxSet& set, std::initializer_list<int> which) {
    for (int k : which)
        if (set[k] == ch) return true;
    return false;
}

// Draws a line of n cells; `vertical` picks the direction.
int draw_line(int row, int col, int n, int box_type, int attr, bool vertical) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    if (box_type < 0 || box_type > 7) return win_set_error(WERR_BOXTYPE);
    const BoxSet set = box_set(box_type);
    // [position first/middle/last][neither, a only, b only, both]
    static constexpr int kHorizontal[3][4] = {
        {kBoxTop, kBoxBottomLeft, kBoxTopLeft, kBoxLeftTee},
        {kBoxTop, kBoxBottomTee, kBoxTopTee, kBoxCross},
        {kBoxTop, kBoxBottomRight, kBoxTopRight, kBoxRightTee}};
    static constexpr int kVertical[3][4] = {
        {kBoxLeft, kBoxTopRight, kBoxTopLeft, kBoxTopTee},
        {kBoxLeft, kBoxRightTee, kBoxLeftTee, kBoxCross},
        {kBoxLeft, kBoxBottomRight, kBoxBottomLeft, kBoxBottomTee}};
    // A count of 0 or less draws nothing and returns this value.
    int rc = WERR_NONE;
    for (int k = 0; k < n; ++k) {
        const int r = row + (vertical ? k : 0), c = col + (vertical ? 0 : k);
        const int ar = abs_row(*w, r), ac = abs_col(*w, c);
        bool a, b;
        if (!vertical) {
            // a tells that the cell above has an arm reaching down to this one, b that the cell
            // below has one reaching up; a vertical line asks left and right instead. The cells
            // are read from the screen, so lines drawn earlier and the frame both count.
            a = is_one_of(vid_read_cell(ar - 1, ac) & 0xFF, set,
                          {kBoxLeft, kBoxTopTee, kBoxTopLeft, kBoxTopRight, kBoxLeftTee,
                           kBoxRightTee, kBoxCross});
            b = is_one_of(vid_read_cell(ar + 1, ac) & 0xFF, set,
                          {kBoxLeft, kBoxBottomTee, kBoxBottomLeft, kBoxBottomRight, kBoxLeftTee,
                           kBoxRightTee, kBoxCross});
        } else {
            a = is_one_of(vid_read_cell(ar, ac - 1) & 0xFF, set,
                          {kBoxTop, kBoxLeftTee, kBoxBottomLeft, kBoxTopLeft, kBoxTopTee,
                           kBoxBottomTee, kBoxCross});
            b = is_one_of(vid_read_cell(ar, ac + 1) & 0xFF, set,
                          {kBoxTop, kBoxRightTee, kBoxBottomRight, kBoxTopRight, kBoxTopTee,
                           kBoxBottomTee, kBoxCross});
        }
        // A line of a single cell counts as a first cell.
        const int pos = k == 0 ? 0 : k == n - 1 ? 2 : 1;
        const int which = (a ? 1 : 0) + (b ? 2 : 0);
        // For the first cell of a horizontal line with a neighbour only below, which is 2 and the
        // table gives the top left corner; with neighbours on both sides it is 3, the left tee.
        const int idx = vertical ? kVertical[pos][which] : kHorizontal[pos][which];
        rc = win_put_join(r, c, attr, box_type, set[idx], vertical);
    }
    return win_set_error(rc);
}

}  // namespace

int win_hline(int row, int col, int n, int box_type, int attr) {
    return draw_line(row, col, n, box_type, attr, false);
}

int win_vline(int row, int col, int n, int box_type, int attr) {
    return draw_line(row, col, n, box_type, attr, true);
}

int win_put_join(int row, int col, int attr, int box_type, unsigned char ch, bool vertical) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    if (box_type < 0 || box_type > 7) return win_set_error(WERR_BOXTYPE);
    const BoxSet set = box_set(box_type);
    const BoxSet frame = box_set(w->box_type);
    // A position outside skips the joining and is then refused by win_put_char, so the frame is
    // not altered for it.
    if (w->border && !outside(*w, row, col)) {
        // The frame is changed only if its sides use the same character as the line's box type.
        // The frame cell then becomes a tee, and the cell beside it a plain line piece in place of
        // the given ch.
        if (!vertical && frame[kBoxLeft] == set[kBoxLeft]) {
            if (col == 0) {
                vid_putc(abs_row(*w, row), w->col1, attr, set[kBoxLeftTee]);
                ch = set[kBoxTop];
            }
            // Tested separately from the left side, since in an interior one column wide the same
            // cell touches both.
            if (col == w->interior_cols() - 1) {
                vid_putc(abs_row(*w, row), w->col2, attr, set[kBoxRightTee]);
                ch = set[kBoxTop];
            }
        } else if (vertical && frame[kBoxTop] == set[kBoxTop]) {
            if (row == 0) {
                vid_putc(w->row1, abs_col(*w, col), attr, set[kBoxTopTee]);
                ch = set[kBoxLeft];
            }
            if (row == w->interior_rows() - 1) {
                vid_putc(w->row2, abs_col(*w, col), attr, set[kBoxBottomTee]);
                ch = set[kBoxLeft];
            }
        }
    }
    return win_put_char(row, col, attr, ch);
}

int win_replace(int handle, win_rect r, bool beneath_redrawn) {
    win_record* w = win_find(handle);
    if (!w) {
        win_set_error(WERR_NOTFOUND);
        return 0;
    }
    // Copied before the window goes, because closing or deleting it ends the record w points to.
    // Contents, cursor and text attribute are not among the copied settings, so the caller has to
    // draw the interior again.
    struct {
        bool has_shadow, has_title;
        std::string title;
        int help_category, box_type, window_attr, border_attr, lower_right_attr, scrollbar_attr;
        int title_position, title_attr, shadow_attr;
    } const old{w->has_shadow,     w->has_title,      w->title,       w->help_category,
                w->box_type,       w->window_attr,    w->border_attr, w->lower_right_attr,
                w->scrollbar_attr, w->title_position, w->title_attr,  w->shadow_attr};
    if (beneath_redrawn) {
        // The cells saved beneath belong to the old layout and must not return to the screen, so
        // the window is deleted instead of closed.
        win_delete(handle);
    } else {
        // win_close works on the active window, so this one has to become active first.
        win_activate(handle);
        win_close();
    }
    const int h = win_open(r.row1, r.col1, r.row2, r.col2, old.box_type, old.border_attr,
                           old.window_attr, old.scrollbar_attr, old.lower_right_attr);
    // The old window is already gone at this point; 0 tells the caller that no window replaces it.
    if (h == 0) return 0;
    win_record* now = win_active();
    now->help_category = old.help_category;
    if (old.has_title) win_title(old.title, old.title_position, old.title_attr);
    if (old.has_shadow) win_shadow_on(old.shadow_attr);
    win_set_error(WERR_NONE);
    // The window has a new handle, since numbers count up for the whole run; the caller must use
    // it in place of the old one.
    return h;
}
