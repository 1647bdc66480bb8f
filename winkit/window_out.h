// Drawing inside the active window in window-relative coordinates (0,0 is the
// interior's top-left cell): text, cells, fills, scrolling, a terminal-like writer
// with embedded escape commands, frame texts and titles, scroll bars, and lines that
// join the frame. Results are win_error codes, also kept as the last error.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "winkit/video.h"
#include "winkit/window.h"

int win_print(int row, int col, int attr, std::string_view text);
int win_put_char(int row, int col, int attr, unsigned char ch);
int win_put_repeat(int row, int col, int attr, unsigned char ch, int n);
// fill_attr -1 = attr.
int win_print_padded(int row, int col, int attr, std::string_view text, int width,
                     unsigned char fill_char = ' ', int fill_attr = -1);
int win_write_cells(int row, int col, std::span<const vcell> cells);
int win_center_text(int row, int attr, std::string_view text);
int win_fill(int row1, int col1, int row2, int col2, unsigned char ch, int attr);
int win_clear(int attr);
int win_clear_eol();
int win_clear_eow();
// direction 1 up, else down.
int win_scroll(int n, int direction);
int win_scroll_region(int row1, int col1, int row2, int col2, int n, int direction);
int win_print_to(int handle, int row, int col, int attr, std::string_view text);
// Writes into a window that others may cover, into their saved cells where they do.
// 8 when text remained beyond the interior's right edge.
int win_print_covered(int handle, int row, int col, int attr, std::string_view text);

// Terminal-like output at the window cursor: bell, backspace, tab, line feed,
// carriage return; wraps at the right edge and scrolls at the bottom.
int win_put_tty(unsigned char ch);
int win_put_tty_n(unsigned char ch, int n);
// As win_put_tty, plus commands introduced by 0x1B (attribute, cursor, clearing).
int win_puts_tty(std::string_view text);

// Text in the top (bottom false) or bottom frame line from relative column col of
// the frame; a negative col centres it.
int win_border_text(std::string_view text, bool bottom, int col, int attr);
// position 1 left, 2 centred, 3 right; 5, 6, 7 the same in the bottom line.
// No text removes the title.
int win_title(std::optional<std::string_view> text, int position, int attr);
// A bar inside the window: vertical downwards for length > 0, else horizontal of
// -length cells. style 1 adds arrows to a vertical bar, style 2 is a progress bar.
int win_draw_scrollbar(int style, int col, int row, int length, int thumb_size, int attr,
                       int position, int total);
// A bar in the right frame (direction 2) or the bottom frame (any other direction).
int win_border_scrollbar(int direction, int total, int maximum, int position, int offset);

int win_hline(int row, int col, int n, int box_type, int attr);
int win_vline(int row, int col, int n, int box_type, int attr);
int win_put_join(int row, int col, int attr, int box_type, unsigned char ch, bool vertical);

// After a change of the screen's size: the window is dropped (what lies
// beneath it given back first, unless the screen there was drawn again) and a
// new one like it (frame, colours, title, shadow, help) opens at r, empty and
// active. The new handle, or 0.
int win_replace(int handle, win_rect r, bool beneath_redrawn);
