// The video object: screen size, cursor, adapter kind, and the screen state found at
// start-up so that the exit handler can put it back; mode, border, intensity and
// palette calls.
#pragma once

#include <cstdint>
#include <vector>

#include "winkit/video.h"

struct video_state {
    int mode_type = 0;  // 1 colour text, 0 monochrome
    int rows = 0;
    int columns = 0;
    int cursor_col = 0;
    int cursor_row = 0;
    int cursor_start = 0;
    int cursor_end = 0;
    std::uint16_t cursor_attr = 0;  // 0xFFFF when hidden
    int attr_under_cursor = 0;
    int border = 0;
    int bright_background = 0;
    int palette[16] = {};
};

class vvideo {
  public:
    vvideo();
    ~vvideo() = default;
    vvideo(const vvideo&) = delete;
    vvideo& operator=(const vvideo&) = delete;

    // 0x800 for a colour terminal, 0x801 without colours; run again once the
    // terminal is taken.
    void vid_detect_adapter();
    void vid_read_state(video_state& state) const;
    void vid_apply_state();

    int adapter = 0;
    video_state start_state;
    video_state current_state;
    int cursor_row = 0, cursor_col = 0;
    int rows = 25, columns = 80;
    std::vector<vcell> vid_line_cells;
};

extern vvideo vvid;
extern bool vid_cursor_hidden_flag;
extern unsigned char os_version_major;
extern unsigned char os_version_minor;

// Re-reads the state (size, cursor) into the current state and applies it; also run
// when the terminal changes size.
void vid_update_info();
void vid_set_rows(int rows);
void vid_set_border(int colour);
void vid_set_intensity(bool on);
void vid_get_palette(int (&registers)[16]);
// Entries of -1 keep the register as it is.
void vid_set_palette(const int (&registers)[16]);
void query_os_version();
