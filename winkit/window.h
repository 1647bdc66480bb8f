// Window manager: framed text windows stacked on the screen, each keeping the
// cells it covers so that closing, hiding or moving it restores the screen exactly.
// Windows are named by handles counted from 1 for the whole run. Every call stores
// its result code as the last error.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "winkit/video.h"

enum win_error : int {
    WERR_NONE = 0,
    WERR_ESCAPE = 1,
    WERR_ALLOC = 2,
    WERR_NOTFOUND = 3,
    WERR_NOACTIVE = 4,
    WERR_COORDS = 5,
    WERR_TOOLONG = 8,
    WERR_BOXTYPE = 9,
    WERR_NOBORDER = 10,
    WERR_NOHIDDEN = 11,
    WERR_NOTHIDDEN = 12,
    WERR_NOSELECTABLE = 13,
    WERR_MENULEVEL = 14,
    WERR_MENUOPEN = 15,
    WERR_NOMENU = 16,
    WERR_ITEMOUTSIDE = 17,
    WERR_NOHELP = 20,
    WERR_HELPFULL = 21,
    WERR_HELPEMPTY = 22,
    WERR_NOTAG = 25,
};

struct win_record {
    vid_rect_ptr saved_image;         // open: the screen beneath; hidden: its own cells
    std::vector<vcell> saved_shadow;  // cells the shadow darkened (right columns, bottom row)
    bool has_shadow = false;
    std::string title;
    bool has_title = false;
    int handle = 0;
    int help_category = 0;
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;  // absolute, border included
    int box_type = 0;
    int window_attr = 0;
    int border_attr = 0;
    int lower_right_attr = 0;
    int scrollbar_attr = -1;
    int border = 1;                      // 1 with a frame, 0 for box type 5
    int cursor_row = 0, cursor_col = 0;  // absolute
    int text_attr = 0;
    int title_position = 0, title_attr = 0;
    int shadow_attr = -1;

    int interior_rows() const { return row2 - row1 + 1 - 2 * border; }
    int interior_cols() const { return col2 - col1 + 1 - 2 * border; }
    bool rect_covers(int row, int col) const {
        return row >= row1 && row <= row2 && col >= col1 && col <= col2;
    }
    // Index into saved_shadow of a cell the shadow covers, or -1.
    int shadow_index(int row, int col) const;
};

struct win_system {
    std::vector<std::unique_ptr<win_record>> active;  // open windows, the active one first
    std::vector<std::unique_ptr<win_record>> hidden;  // the last hidden first
    int handle_counter = 0;
    int help_category = 0;
    int last_error = 0;
    int open_count = 0;
    int menu_nesting = 0, menu_nesting2 = 0;
    bool esc_leaves_menu = true;
    int tab_width = 8;
    unsigned char fill_char = ' ';
    bool no_draw = false;
};

extern win_system winsys;

// Stores code as the last error and returns it.
int win_set_error(int code);

// The active window, or nullptr.
win_record* win_active();

int win_open(int row1, int col1, int row2, int col2, int box_type, int border_attr, int window_attr,
             int scrollbar_attr = -1, int lower_right_attr = -1);
int win_close();
int win_close_all();
int win_hide();
int win_unhide(int handle);
int win_delete(int handle);
int win_select(int handle);
int win_activate(int handle);
win_record* win_find(int handle);
int win_active_handle();
int win_goto(int row, int col);
int win_get_cursor(int& row, int& col);
int win_shadow_on(int attr);
int win_shadow_off();
int win_slide(int direction);
int win_move(int row, int col);
// After a change of the screen's size: an open window takes a new rectangle,
// what the screen shows there now becomes what lies beneath it, and it is
// drawn afresh, empty. Its shadow is dropped.
int win_reshape(int handle, int row1, int col1, int row2, int col2);
// True when the relative position (or rectangle) lies outside the active interior.
bool win_check_coords(int row, int col);
bool win_check_rect(int row1, int col1, int row2, int col2);

// --- a change of the screen's size ------------------------------------------------

// A window with a key loop of its own (a menu level, a pick list) follows a
// change of the screen's size while its loop runs: replace runs after the
// change, the oldest follower first, so that the windows come back in their
// stacking order. beneath_redrawn tells that the screen under the followers
// was laid out again (nothing of the old size left there to give back).
class win_resize_follower {
  public:
    using replace_fn = std::function<void(bool beneath_redrawn)>;
    explicit win_resize_follower(replace_fn fn);
    ~win_resize_follower();
    win_resize_follower(const win_resize_follower&) = delete;
    win_resize_follower& operator=(const win_resize_follower&) = delete;

    replace_fn replace;
};
// Runs every follower; the screen's resize handler calls it last.
void win_follow_resize(bool beneath_redrawn);

struct win_rect {
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
};
// Where a window placed at r on a screen of from_rows x from_cols goes on a
// screen of rows x cols: cut to the screen when it is larger, re-centred in
// a direction where it was centred, else kept where it was and moved back
// inside at the right and bottom edges. A window that kept off the last row
// (the status line) keeps off it.
win_rect win_fit_rect(win_rect r, int from_rows, int from_cols, int rows, int cols);
