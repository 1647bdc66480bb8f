// A small program for the end-to-end test of the window kit on a real terminal:
// framed, titled and shadowed windows, redrawn when the terminal changes size. It
// ends when the file named by its argument exists.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/pscreen.h"
#include "winkit/video.h"
#include "winkit/video_init.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

void Draw() {
    win_close_all();
    vid_fill_box(0, 0, vvid.rows - 1, vvid.columns - 1, 0xB0, 0x17);
    win_open(1, 4, 11, 50, 1, 0x1F, 0x17, -1, -1);
    win_title(" Vireon ", 2, 0x1E);
    win_puts_tty(
        "Double frame\n\x1b"
        "A\x1a"
        "Escape colours\n");
    win_hline(3, 0, 45, 2, 0x1F);
    win_border_scrollbar(2, 40, 10, 5, 0);
    win_open(7, 30, 16, 75, 0, 0x2F, 0x20, -1, -1);
    win_shadow_on(0x08);
    win_print(1, 2, 0x2E, "Single frame with a shadow");
    win_title("right", 3, 0x2E);
    const std::string size =
        "size " + std::to_string(vvid.rows) + "x" + std::to_string(vvid.columns);
    vid_puts_padded(vvid.rows - 1, 0, 0x70, size, vvid.columns);
    vid_hide_cursor();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vrn_windemo STOPFILE\n");
        return 2;
    }
    if (!platform::screen_open_terminal()) {
        std::fprintf(stderr, "vrn_windemo: no terminal\n");
        return 1;
    }
    Draw();
    platform::screen_flush();
    while (access(argv[1], F_OK) != 0) {
        poll(nullptr, 0, 50);
        if (platform::screen_poll_resize()) Draw();
        platform::screen_flush();
    }
    win_close_all();
    platform::screen_close();
    return 0;
}
