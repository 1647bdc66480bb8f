#include "winkit/video_init.h"

#include <algorithm>

#include "lib/error_text.h"
#include "platform/pscreen.h"
#include "winkit/window.h"

bool vid_cursor_hidden_flag = false;
unsigned char os_version_major = 0;
unsigned char os_version_minor = 0;

namespace {
// Without an application handler the screen keeps its top-left contents: the
// kit's running menus and pick lists come back inside it.
void take_new_size(int, int) {
    vid_update_info();
    win_follow_resize(false);
}
}  // namespace

vvideo vvid;

vvideo::vvideo() {
    vid_detect_adapter();
    vid_read_state(start_state);
    current_state = start_state;
    vid_apply_state();
    platform::screen_set_resize_handler(take_new_size);
    // The global cursor functions work on this object, which is being built: set the
    // normal shape directly.
    const int start = rows == 25 ? 11 : rows == 28 ? 9 : 6;
    const int end = rows == 25 ? 12 : rows == 28 ? 11 : 7;
    current_state.cursor_start = start;
    current_state.cursor_end = end;
    platform::screen_set_cursor_shape(start, end);
}

void vvideo::vid_detect_adapter() {
    adapter = platform::screen_has_colour() ? 0x800 : 0x801;
}

void vvideo::vid_read_state(video_state& s) const {
    s = video_state{};
    s.mode_type = platform::screen_has_colour() ? 1 : 0;
    s.rows = platform::screen_rows();
    s.columns = platform::screen_cols();
    platform::screen_get_cursor(s.cursor_row, s.cursor_col);
    platform::screen_get_cursor_shape(s.cursor_start, s.cursor_end);
    s.cursor_attr = s.cursor_end == 0 ? 0xFFFF : 0;
    s.attr_under_cursor = platform::screen_read(s.cursor_row, s.cursor_col) >> 8;
    s.border = platform::screen_border();
    s.bright_background = platform::screen_bright_background() ? 1 : 0;
    platform::screen_get_palette(s.palette);
}

void vvideo::vid_apply_state() {
    rows = current_state.rows;
    columns = current_state.columns;
    cursor_row = current_state.cursor_row;
    cursor_col = current_state.cursor_col;
    vid_line_cells.assign(static_cast<std::size_t>(columns) + 1, 0);
}

void vid_update_info() {
    // A hidden cursor reads back as end line 0; keep the remembered shape.
    const int start = vvid.current_state.cursor_start, end = vvid.current_state.cursor_end;
    vvid.vid_read_state(vvid.current_state);
    if (vvid.current_state.cursor_end == 0) {
        vvid.current_state.cursor_start = start;
        vvid.current_state.cursor_end = end;
    }
    vvid.vid_apply_state();
}

void vid_set_rows(int rows) {
    const int old_rows = vvid.rows;
    platform::screen_set_requested_rows(rows);
    // The terminal keeps its size; rows that would be new are blanked where they exist.
    if (rows > old_rows)
        vid_fill_box(old_rows, 0, rows - 1, platform::screen_cols() - 1, ' ', 0x07);
    vid_update_info();
}

void vid_set_border(int colour) {
    platform::screen_set_border(colour);
}

void vid_set_intensity(bool on) {
    platform::screen_set_bright_background(on);
}

void vid_get_palette(int (&registers)[16]) {
    platform::screen_get_palette(registers);
}

void vid_set_palette(const int (&registers)[16]) {
    int now[16];
    platform::screen_get_palette(now);
    for (int i = 0; i < 16; ++i)
        if (registers[i] != -1) now[i] = registers[i];
    platform::screen_set_palette(now);
}

void query_os_version() {
    int major = 0, minor = 0;
    platform::os_version(major, minor);
    os_version_major = static_cast<unsigned char>(std::clamp(major, 0, 255));
    os_version_minor = static_cast<unsigned char>(std::clamp(minor, 0, 255));
    set_os_version(os_version_major, os_version_minor);  // for the fatal report texts
}
