// Ready-made pickers of the window kit: `pick_string` (a grid of strings with a
// selection bar and optional tags), `browse_list` (the pick-list movement driven by
// a table of callbacks) and `pick_file` (walks directories and returns a file's
// full path). All read the keyboard only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "winkit/keyboard.h"

// While non-zero, the first character of each string of `pick_string` is its tag
// position: this character marks the item, a blank unmarks it.
extern unsigned char pick_tag_char;

// Runs once the picker's window is open (usually to set its title).
using pick_title_fn = std::function<void()>;

// The chosen index, or -1. The window kit's last error: 0 after a choice, 1 after
// Esc, 8 when the strings are wider than the window, 13 when there are none.
// right -1 makes the window just wide enough for the longest string.
int pick_string(int top, int left, int bottom, int right, int frame_type, int border_color,
                int window_color, int bar_color, std::vector<std::string>& strings, int initial = 0,
                const pick_title_fn& title = {});

// The positions that `browse_list` moves; a caller derives its own state from it.
struct browse_state {
    int help_category = 0;
    unsigned max_index = 0;
    unsigned min_index = 0;
    unsigned max_bar_row = 0;
    unsigned current = 0;
    unsigned bar_row = 0;
    int bar_flag = 0;  // 1 while the current line is drawn with the bar
    int result = 0;
    int wrap = 0;
    int direction = 0;
};

struct browse_ops {
    std::function<void(browse_state&)> open;       // optional
    std::function<void(browse_state&)> close;      // optional
    std::function<void(browse_state&)> precursor;  // optional, before a movement key
    std::function<void(browse_state&)> after_bar;  // optional, after the bar was drawn
    std::function<void(browse_state&)> draw_line;  // the current line (bar by bar_flag)
    std::function<void(browse_state&)> draw_page;
    std::function<void(browse_state&, int direction)> scroll;  // 0 down, 1 up
    // Returns go-on (0 ends); may set *key to another key to be handled next, or
    // to 0 when it consumed the key.
    std::function<int(browse_state&, vkey* key)> handle_key;
};

// Runs the loop; returns the state's result.
int browse_list(browse_state& state, const browse_ops& ops);

// Lists the directory of path_and_mask (sub-directories first, then the files that
// match the mask) and lets the user walk into directories. The chosen file's full
// path goes into result (room bytes, terminated) and result is returned; null after
// Esc, for an empty list, a directory that cannot be read or a path longer than room.
const char* pick_file(int top, int left, int bottom, int right, int frame_type, int border_color,
                      int window_color, int bar_color, int show_path,
                      std::string_view path_and_mask, char* result, std::size_t room,
                      const pick_title_fn& title = {}, int case_sensitive = 0);
