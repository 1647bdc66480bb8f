/*
 * Puts cells, text, boxes and saved rectangles on the screen through the platform layer, which
 * takes single cells and horizontal runs of them. Text and frames are first turned into cells of
 * character plus attribute, then written run by run. The object vvid is shared state: it holds the
 * cursor position and shape last set or read here, the row count that picks a cursor shape, and a
 * line buffer that scrolling borrows. Saving and restoring a rectangle work as a pair, with the
 * block carrying both the cells and the place they belong to.
 */
#include "winkit/video.h"

#include <algorithm>
#include <vector>

#include "platform/pcp437.h"
#include "platform/pscreen.h"
#include "winkit/video_init.h"

const unsigned char box_sets[8][15] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9, 0xC5, 0xC3, 0xB4, 0xC2, 0xC1, 0xB0, 0xB1},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC, 0xCE, 0xCC, 0xB9, 0xCB, 0xCA, 0xB0, 0xB1},
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD, 0xD7, 0xC7, 0xB6, 0xD2, 0xD0, 0xB0, 0xB1},
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE, 0xD8, 0xC6, 0xB5, 0xD1, 0xCF, 0xB0, 0xB1},
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xB0, 0xB1},
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9, 0xC5, 0xC3, 0xB4, 0xC2, 0xC1, 0xB0, 0xB1},
    {0xDC, 0xDC, 0xDC, 0xDD, 0xDE, 0xDF, 0xDF, 0xDF, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xB0, 0xB1},
    {0x2E, 0x2D, 0x2E, 0x7C, 0x7C, 0x60, 0x2D, 0x27, 0x2B, 0x7C, 0x7C, 0x2D, 0x2D, 0x23, 0x23},
};

// Tries the wanted frame first, then types 1, 0 and 7, and returns the first whose 15 characters
// can all be shown. The mask keeps the index inside the table: type 9 is looked up as 1.
BoxSet box_set(int type) {
    // Box type 7 is plain signs, on every page.
    for (const int t : {type & 7, 1, 0, 7}) {
        BoxSet set{};
        bool whole = true;
        for (std::size_t i = 0; i < set.size() && whole; ++i) {
            // A negative result marks a character the screen cannot show. It ends the inner loop,
            // and the half-filled set is dropped.
            const int b = platform::drawing_to_screen(box_sets[t][i]);
            whole = b >= 0;
            set[i] = static_cast<unsigned char>(b);
        }
        if (whole) return set;
    }
    // Reached only when type 7 was turned down as well: its bytes then go out untranslated.
    BoxSet plain{};
    std::copy(std::begin(box_sets[7]), std::end(box_sets[7]), plain.begin());
    return plain;
}

void vid_write_cell(int row, int col, vcell cell) {
    platform::screen_write(row, col, cell);
}

void vid_write_cells(int row, int col, std::span<const vcell> cells) {
    // A span longer than any row loses nothing that would show.
    const int n = static_cast<int>(std::min<std::size_t>(cells.size(), 0x7FFFFFFF));
    platform::screen_write_span(row, col, cells.data(), n);
}

void vid_putc(int row, int col, int attr, unsigned char ch) {
    platform::screen_write(row, col, make_vcell(ch, attr));
}

void vid_puts(int row, int col, int attr, std::string_view text) {
    const long cols = platform::screen_cols();
    // Without this test a column beyond the edge would make cols - col negative, and the cast
    // below would turn it into a huge length.
    if (col >= cols) return;
    // What reaches past the right edge is not shown.
    text = text.substr(0, static_cast<std::size_t>(cols - col));
    vcell cells[256];
    // Goes out in pieces of at most 256 cells, the size of the local buffer: 300 characters make
    // one run of 256 and one of 44.
    while (!text.empty()) {
        const std::size_t n = std::min(text.size(), std::size(cells));
        for (std::size_t i = 0; i < n; ++i)
            cells[i] = make_vcell(static_cast<unsigned char>(text[i]), attr);
        platform::screen_write_span(row, col, cells, static_cast<int>(n));
        col += static_cast<int>(n);
        text.remove_prefix(n);
    }
}

// Fills exactly width cells: "abc" in width 5 writes three characters and then two blanks from col
// + 3. The early return matters because a negative width would become a huge size in the
// comparison.
void vid_puts_padded(int row, int col, int attr, std::string_view text, int width) {
    if (width <= 0) return;
    if (text.size() > static_cast<std::size_t>(width)) text = text.substr(0, width);
    vid_puts(row, col, attr, text);
    vid_put_repeat(row, col + static_cast<int>(text.size()), attr, ' ',
                   width - static_cast<int>(text.size()));
}

void vid_put_repeat(int row, int col, int attr, unsigned char ch, int n) {
    platform::screen_fill_span(row, col, make_vcell(ch, attr), n);
}

void vid_put_vertical(int row, int col, int attr, unsigned char ch, int n) {
    // The end is worked out from the row as given, before it is raised to 0, so a line starting
    // above the screen loses its upper part: row -2 with n 5 draws rows 0 to 2.
    const int end = std::min(row + std::max(n, 0), platform::screen_rows());
    for (int r = std::max(row, 0); r < end; ++r) vid_putc(r, col, attr, ch);
}

vcell vid_read_cell(int row, int col) {
    return platform::screen_read(row, col);
}

void vid_read_char_attr(int row, int col, int& attr, unsigned char& ch) {
    const vcell c = vid_read_cell(row, col);
    attr = c >> 8;
    ch = static_cast<unsigned char>(c & 0xFF);
}

void vid_scroll(int row1, int col1, int row2, int col2, int attr, int n) {
    row1 = std::max(row1, 0);
    col1 = std::max(col1, 0);
    row2 = std::min(row2, platform::screen_rows() - 1);
    col2 = std::min(col2, platform::screen_cols() - 1);
    if (row1 > row2 || col1 > col2 || n == 0) return;
    const int height = row2 - row1 + 1;
    const bool up = n > 0;
    // A scroll by more than the height counts as the full height, which blanks the whole area.
    const int lines = std::min(up ? n : -n, height);
    const vcell blank = make_vcell(' ', attr);
    const int width = col2 - col1 + 1;
    // The shared buffer grows here when a row needs more room.
    std::vector<vcell>& line = vvid.vid_line_cells;
    if (line.size() < static_cast<std::size_t>(width)) line.resize(static_cast<std::size_t>(width));
    // Rows are walked from the side the text moves towards, so each source row is read before it
    // is overwritten. Rows 5 to 9 scrolled up by 2: rows 5, 6 and 7 take 7, 8 and 9, then rows 8
    // and 9 are blanked.
    for (int i = 0; i < height; ++i) {
        // Upwards each row takes the one `lines` below; downwards the one above.
        const int r = up ? row1 + i : row2 - i;
        const int from = up ? r + lines : r - lines;
        if (i < height - lines) {
            platform::screen_read_span(from, col1, line.data(), width);
            platform::screen_write_span(r, col1, line.data(), width);
        } else {
            platform::screen_fill_span(r, col1, blank, width);
        }
    }
}

void vid_clear(int attr) {
    vid_fill_box(0, 0, platform::screen_rows() - 1, platform::screen_cols() - 1, ' ', attr);
    vid_set_cursor(0, 0);
}

// The new colour is the attribute of the cell at the position remembered in vvid.
void vid_clear_screen() {
    vid_clear(vid_read_cell(vvid.cursor_row, vvid.cursor_col) >> 8);
}

void vid_fill_box(int row1, int col1, int row2, int col2, unsigned char ch, int attr) {
    const vcell cell = make_vcell(ch, attr);
    const int rows = platform::screen_rows();
    // Only the rows are limited here; the columns go to the span call as they are. A row2 above
    // row1 draws nothing.
    for (int r = std::max(row1, 0); r <= row2 && r < rows; ++r)
        platform::screen_fill_span(r, col1, cell, col2 - col1 + 1);
}

// The top edge, the left edge and the bottom-left corner take attr; the top-right corner, the
// right edge, the bottom edge and the last corner take attr2. With attr 0x07, an attr2 of -2
// becomes 0x0F. The inside is left alone, and an unknown box type draws nothing.
void vid_draw_box(int row1, int col1, int row2, int col2, int box_type, int attr, int attr2) {
    if (box_type < 0 || box_type > 7) return;
    if (attr2 == -1)
        attr2 = attr;
    else if (attr2 == -2)
        attr2 = attr ^ 0x08;
    const BoxSet set = box_set(box_type);
    vid_putc(row1, col1, attr, set[kBoxTopLeft]);
    vid_put_repeat(row1, col1 + 1, attr, set[kBoxTop], col2 - col1 - 1);
    vid_put_vertical(row1 + 1, col1, attr, set[kBoxLeft], row2 - row1 - 1);
    vid_putc(row2, col1, attr, set[kBoxBottomLeft]);
    vid_putc(row1, col2, attr2, set[kBoxTopRight]);
    vid_put_vertical(row1 + 1, col2, attr2, set[kBoxRight], row2 - row1 - 1);
    vid_put_repeat(row2, col1 + 1, attr2, set[kBoxBottom], col2 - col1 - 1);
    vid_putc(row2, col2, attr2, set[kBoxBottomRight]);
}

void vid_get_cursor(int& row, int& col) {
    platform::screen_get_cursor(row, col);
    vvid.cursor_row = row;
    vvid.cursor_col = col;
}

void vid_set_cursor(int row, int col) {
    vvid.cursor_row = row;
    vvid.cursor_col = col;
    platform::screen_set_cursor(row, col);
}

bool vid_cursor_hidden() {
    return vid_cursor_hidden_flag;
}

void vid_set_cursor_shape(int start, int end) {
    // An end line of 0 hides the cursor. That shape is not remembered, so vid_show_cursor can
    // bring the last visible one back.
    if (end != 0) {
        vvid.current_state.cursor_start = start;
        vvid.current_state.cursor_end = end;
        vid_cursor_hidden_flag = false;
    }
    platform::screen_set_cursor_shape(start, end);
    vvid.current_state.cursor_attr = end == 0 ? 0xFFFF : 0;
}

void vid_hide_cursor() {
    if (vid_cursor_hidden_flag) return;
    vid_set_cursor_shape(0, 0);
    vid_cursor_hidden_flag = true;
}

void vid_show_cursor() {
    if (!vid_cursor_hidden_flag) return;
    vid_set_cursor_shape(vvid.current_state.cursor_start, vvid.current_state.cursor_end);
    vid_cursor_hidden_flag = false;
}

// The shape goes by the number of rows. The vvideo constructor makes the same choice with its own
// copy of these numbers, so change both together.
void vid_normal_cursor() {
    vid_show_cursor();
    if (vvid.rows == 25)
        vid_set_cursor_shape(11, 12);
    else if (vvid.rows == 28)
        vid_set_cursor_shape(9, 11);
    else
        vid_set_cursor_shape(6, 7);
}

void vid_block_cursor() {
    vid_show_cursor();
    vid_set_cursor_shape(1, vvid.rows == 25 ? 12 : 7);
}

vid_rect_ptr vid_save_rect(int row1, int col1, int row2, int col2) {
    if (row1 == -1) row1 = 0;
    if (col1 == -1) col1 = 0;
    if (row2 == -1) row2 = platform::screen_rows() - 1;
    if (col2 == -1) col2 = platform::screen_cols() - 1;
    auto block = std::make_unique<vid_saved_rect>();
    block->row1 = static_cast<std::uint16_t>(row1);
    block->col1 = static_cast<std::uint16_t>(col1);
    block->row2 = static_cast<std::uint16_t>(row2);
    block->col2 = static_cast<std::uint16_t>(col2);
    // The size is kept apart from the corners, because vid_restore_rect may change the corners
    // later while the cells keep this layout.
    block->rows = std::max(row2 - row1 + 1, 0);
    block->cols = std::max(col2 - col1 + 1, 0);
    block->cells.resize(static_cast<std::size_t>(block->rows) * block->cols);
    for (int r = 0; r < block->rows; ++r)
        platform::screen_read_span(row1 + r, col1,
                                   block->cells.data() + static_cast<std::size_t>(r) * block->cols,
                                   block->cols);
    return block;
}

// New corners stay in the block for later restores. To move a block, give both corners of a
// direction: a block saved from rows 5 to 9 and given only row1 7 shows just its first three rows,
// at 7 to 9.
void vid_restore_rect(vid_saved_rect& block, int row1, int col1, int row2, int col2) {
    if (row1 != -1) block.row1 = static_cast<std::uint16_t>(row1);
    if (col1 != -1) block.col1 = static_cast<std::uint16_t>(col1);
    if (row2 != -1) block.row2 = static_cast<std::uint16_t>(row2);
    if (col2 != -1) block.col2 = static_cast<std::uint16_t>(col2);
    // Never more than was saved, whatever corners the caller gives.
    const int rows = std::min(block.row2 - block.row1 + 1, block.rows);
    const int cols = std::min(block.col2 - block.col1 + 1, block.cols);
    // Steps through the cells by the saved width even when fewer columns are shown, so a narrower
    // target cuts the right side and does not shear the rows.
    for (int r = 0; r < rows; ++r)
        vid_write_cells(block.row1 + r, block.col1,
                        std::span<const vcell>(block.cells)
                            .subspan(static_cast<std::size_t>(r) * block.cols, std::max(cols, 0)));
}

// Takes the block over, so it is freed on return; a null block is ignored.
void vid_restore_free(vid_rect_ptr block, int row1, int col1, int row2, int col2) {
    if (block) vid_restore_rect(*block, row1, col1, row2, col2);
}

int reverse_attr(int attr) {
    // 0x1E gives 0x69: bit 3 stays as 0x08, foreground 6 moves up to 0x60 and background 1 moves
    // down to 0x01.
    return (attr & 0x88) | ((attr & 0x07) << 4) | ((attr & 0x70) >> 4);
}
