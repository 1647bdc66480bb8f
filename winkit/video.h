// Video calls: cells, text, boxes, scrolling, the cursor and saved rectangles on the
// screen, in 0-based screen rows and columns. Every write is clipped to the screen;
// reads outside it give a blank cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// Character in the low byte, attribute in the high byte. Attribute: bits 0-2
// foreground, bit 3 intensity, bits 4-6 background, bit 7 blink or bright background.
using vcell = std::uint16_t;

inline constexpr vcell make_vcell(unsigned char ch, int attr) {
    return static_cast<vcell>(((attr & 0xFF) << 8) | ch);
}

// Frame characters of the eight box types, in the order top-left, top, top-right,
// left, right, bottom-left, bottom, bottom-right, cross, left tee, right tee,
// top tee, bottom tee, scroll-bar track, scroll-bar thumb: code page 437 bytes.
extern const unsigned char box_sets[8][15];

// The frame characters of a box type as the screen's code page holds them. A
// page that lacks one of them (850 and 852 have no frames that mix single
// and double lines) draws the whole frame in the double lines, else in the
// single ones, else in plain signs: a frame never shows as letters.
using BoxSet = std::array<unsigned char, 15>;
BoxSet box_set(int type);

enum BoxChar {
    kBoxTopLeft,
    kBoxTop,
    kBoxTopRight,
    kBoxLeft,
    kBoxRight,
    kBoxBottomLeft,
    kBoxBottom,
    kBoxBottomRight,
    kBoxCross,
    kBoxLeftTee,
    kBoxRightTee,
    kBoxTopTee,
    kBoxBottomTee,
    kBoxTrack,
    kBoxThumb
};

// A rectangle of the screen kept by its owner: corners and the cells row by row.
struct vid_saved_rect {
    std::uint16_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    int rows = 0, cols = 0;  // the size the cells were saved with
    std::vector<vcell> cells;
};
using vid_rect_ptr = std::unique_ptr<vid_saved_rect>;

void vid_write_cell(int row, int col, vcell cell);
void vid_write_cells(int row, int col, std::span<const vcell> cells);
void vid_putc(int row, int col, int attr, unsigned char ch);
void vid_puts(int row, int col, int attr, std::string_view text);
void vid_puts_padded(int row, int col, int attr, std::string_view text, int width);
void vid_put_repeat(int row, int col, int attr, unsigned char ch, int n);
void vid_put_vertical(int row, int col, int attr, unsigned char ch, int n);

vcell vid_read_cell(int row, int col);
void vid_read_char_attr(int row, int col, int& attr, unsigned char& ch);

// n > 0 scrolls up n lines, n < 0 down -n lines; lines brought in are blanks in attr.
void vid_scroll(int row1, int col1, int row2, int col2, int attr, int n);
void vid_clear(int attr);
void vid_clear_screen();
void vid_fill_box(int row1, int col1, int row2, int col2, unsigned char ch, int attr);
// attr2: -1 = attr, -2 = attr with the intensity bit toggled (raised or sunken frame).
void vid_draw_box(int row1, int col1, int row2, int col2, int box_type, int attr, int attr2);

void vid_get_cursor(int& row, int& col);
void vid_set_cursor(int row, int col);
bool vid_cursor_hidden();
void vid_set_cursor_shape(int start, int end);
void vid_hide_cursor();
void vid_show_cursor();
void vid_block_cursor();
void vid_normal_cursor();

// -1 for row1/col1 means 0, for row2/col2 the last row or column.
vid_rect_ptr vid_save_rect(int row1, int col1, int row2, int col2);
// Each corner other than -1 replaces the one kept in the block first.
void vid_restore_rect(vid_saved_rect& block, int row1 = -1, int col1 = -1, int row2 = -1,
                      int col2 = -1);
void vid_restore_free(vid_rect_ptr block, int row1 = -1, int col1 = -1, int row2 = -1,
                      int col2 = -1);

// Foreground and background swapped; intensity (bit 3) and blink (bit 7) stay.
int reverse_attr(int attr);
