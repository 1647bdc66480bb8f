// Waiting: the lock-retry prompt, the idle routine and the screen blanker.
#include "app/ui/waiting.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/areas/mailer_files.h"
#include "app/config/globals.h"
#include "app/ui/screen.h"
#include "app/ui/startup_state.h"
#include "lib/date.h"
#include "lib/hooks.h"
#include "platform/pscreen.h"
#include "platform/psignal.h"
#include "winkit/key_wait.h"
#include "winkit/video.h"
#include "winkit/video_init.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

IdleHooks idle_hooks;

namespace {

constexpr vkey kKeyEsc = 0x011B;

int idle_seconds() {
    const auto& kb = the_keyboard;
    return static_cast<int>((kb.idle_start - kb.last_key_time) / 1000);
}

bool area_screen_running() {
    return idle_hooks.area_screen_running && idle_hooks.area_screen_running();
}

// Looks at the semaphores at each multiple of the interval after the last
// key, once per idle second, and only on the area selection screen.
void periodic_semaphore_check() {
    const int s = idle_seconds();
    if (s == 0 || s == ScreenState.last_idle_second) return;
    const int interval = cfg ? cfg->paths.semaphore_interval : 0;
    if (area_screen_running() && interval > 0 && s % interval == 0) {
        if (idle_hooks.check_semaphores)
            idle_hooks.check_semaphores();
        else
            CheckSemaphores();
    }
    ScreenState.last_idle_second = s;
}

// A key without on-key handlers: the prompt must never wait inside a handler.
vkey take_key() {
    vkey k;
    if (!the_keyboard.stuffed.empty()) {
        k = the_keyboard.stuffed.front();
        the_keyboard.stuffed.pop_front();
    } else {
        k = kbd_read_key(0);
    }
    if (k != kKeyIdleTick) kbd_mark_key_time();
    return k;
}

int builtin_ask_really_exit() {
    ShowInfoWindow(
        ScreenText(ScreenSlot::kWaitOrExit,
                   " At this point you must either wait or exit Vireon entirely - Sorry! "));
    std::string q = ScreenText(ScreenSlot::kReallyExit, " Really exit? ");
    q += "(Y/N) ";
    const int n = static_cast<int>(q.size());
    const int col = std::max(0, (platform::screen_cols() - n) / 2 - 1);
    const int row = DialogRow() + 3;
    const int previous = win_active_handle();
    const int h = win_open(row, col, row + 2, col + n + 1, ColourSlot(kColourSetInfo, 0) & 7,
                           ColourSlot(kColourSetInfo, 2), ColourSlot(kColourSetInfo, 1));
    if (h > 0) {
        AddShadow();
        win_print(0, 0, ColourSlot(kColourSetInfo, 1), q);
    }
    vkey k;
    do {
        k = take_key();
    } while (k == kKeyIdleTick);
    const unsigned ch = k & 0xFF;
    if (h > 0) {
        win_activate(h);
        win_close();
    }
    if (previous > 0 && previous != h) win_activate(previous);
    ShowInfoWindow(nullptr);
    return ch == 'y' || ch == 'Y';
}

}  // namespace

int KeyTimeoutSeconds() {
    if (StartOpts.timeout >= 0) return StartOpts.timeout;
    return cfg ? cfg->screen.timeout : 0;
}

namespace {

// The information window naming the locked file, raised above the window
// that was active (a reader view covers the whole screen); nothing else draws
// while the wait lasts, and closing it makes that window active again.
void show_wait_window(const std::string& shown) {
    ShowInfoWindowF(ScreenText(ScreenSlot::kLockedInfo, " Wait: %s is locked "), shown.c_str());
    if (ScreenState.info_window > 0) win_activate(ScreenState.info_window);
}

// The end of the wait: the keys typed meanwhile go in front of anything
// stuffed since, and the status line shows what it showed before.
void end_lock_wait() {
    auto& s = ScreenState;
    if (!s.lock_wait) return;
    for (auto it = s.keys_in_wait.rbegin(); it != s.keys_in_wait.rend(); ++it)
        the_keyboard.stuffed.push_front(*it);
    s.keys_in_wait.clear();
    s.lock_wait = false;
    SetStatusLine(s.status_before_wait);
}

}  // namespace

int WaitLockRetry(unsigned long count, int lock_flag, const char* name) {
    auto& s = ScreenState;
    if (count == 0) {
        ShowInfoWindow(nullptr);
        end_lock_wait();
        platform::screen_flush();
        return 1;
    }
    // Asked to end by a signal: no key wait comes while a file stays locked,
    // so the wait ends as if the user had given up.
    if (platform::end_requested() != 0) {
        ShowInfoWindow(nullptr);
        s.keys_in_wait.clear();
        s.lock_wait = false;
        return 0;
    }
    if (!s.lock_wait) {
        s.lock_wait = true;
        s.status_before_wait = s.status_text;
        s.keys_in_wait.clear();
    }
    const int cols = platform::screen_cols();
    std::string shown = name ? name : "";
    if (static_cast<int>(shown.size()) > cols - 25) {
        const int keep = std::max(0, cols - 30);
        shown = "[..]" + shown.substr(0, static_cast<std::size_t>(keep));
    }
    show_wait_window(shown);
    SetStatusLineF(
        ScreenText(ScreenSlot::kRetryStatus, "%s retry (%lu). Press ESC to exit Vireon."),
        lock_flag ? ScreenText(ScreenSlot::kLock, "Lock") : ScreenText(ScreenSlot::kOpen, "Open"),
        count);
    // No key wait runs here, and the window must be seen while the wait lasts.
    platform::screen_flush();
    // Keys typed meanwhile are kept for after the wait; Esc asks whether to give up.
    while (kbd_key_available() != 0) {
        const vkey k = take_key();
        if (k == kKeyIdleTick) continue;
        if (k != kKeyEsc) {
            s.keys_in_wait.push_back(k);
            continue;
        }
        const int yes = ask_really_exit ? ask_really_exit() : builtin_ask_really_exit();
        if (yes) {
            ShowInfoWindow(nullptr);
            s.keys_in_wait.clear();
            s.lock_wait = false;
            return 0;
        }
        // The question closed the window; it shows again until the next try.
        show_wait_window(shown);
        platform::screen_flush();
        break;
    }
    sleep_ms(1000);
    return 1;
}

void KeyWaitIdle(vkey key) {
    const int s = idle_seconds();
    const int timeout = KeyTimeoutSeconds();
    if (timeout > 0 && s >= timeout) {
        if (key != 0) kbd_stuff_key(key);
        return;
    }
    periodic_semaphore_check();
    const int blank_after = ScreenSettings.blanker_time;
    if (blank_after > 0 && s >= blank_after) {
        kbd_hotkeys_off = 1;
        RunScreenBlanker();
        the_keyboard.idle_callback = RunScreenBlanker;
        kbd_get_key(0);
        kbd_hotkeys_off = 0;
        RunScreenBlanker();
        the_keyboard.idle_callback = DrawStatusLine;
        if (area_screen_running() && idle_hooks.area_screen_redraw) idle_hooks.area_screen_redraw();
    }
}

void RunScreenBlanker() {
    auto& st = ScreenState;
    periodic_semaphore_check();

    if (LongVersionText.empty()) BuildVersionTexts();
    const std::string line1 = " " + LongVersionText + " " + StatusClockText() + " ";
    std::string line2 = std::string(" ") + ScreenText(ScreenSlot::kEmpty, "") + " ";
    if (line2.find_first_not_of(' ') == std::string::npos) line2.clear();
    const int h = line2.empty() ? 3 : 4;
    const int w = static_cast<int>(std::max(line1.size(), line2.size()));
    const int rows = platform::screen_rows(), cols = platform::screen_cols();
    const int row = rows - h > 0 ? std::rand() % (rows - h) : 0;
    const int col = cols - w - 2 > 0 ? std::rand() % (cols - w - 2) : 0;
    const int kind = ScreenSettings.blanker_kind;
    const int border = ColourSlot(kColourSetBackground, 2);
    const std::int64_t now = kbd_clock_ms();

    if (kbd_hotkeys_off && st.blanker_window <= 0) {
        st.blanker_cursor_hidden = vid_cursor_hidden() ? 1 : 0;
        vid_hide_cursor();
        if (border != 0) vid_set_border(0);
        st.blanker_window = win_open(0, 0, rows - 1, cols - 1, 5, 7, 7);
        if (st.blanker_window > 0) win_clear(7);
        if (kind == 1)
            st.blanker_box =
                win_open(row, col, row + h - 1, col + w + 1, ColourSlot(kColourSetInfo, 0) & 7,
                         ColourSlot(kColourSetInfo, 2), ColourSlot(kColourSetInfo, 1));
        st.blanker_last_move = now;
    } else if (!kbd_hotkeys_off && st.blanker_window > 0) {
        if (st.blanker_box > 0 && win_activate(st.blanker_box) == WERR_NONE) win_close();
        st.blanker_box = -1;
        if (win_activate(st.blanker_window) == WERR_NONE) win_close();
        st.blanker_window = -1;
        if (border != 0) vid_set_border(border);
        if (st.blanker_cursor_hidden)
            vid_hide_cursor();
        else
            vid_show_cursor();
        return;
    }

    if (kbd_hotkeys_off && st.blanker_window > 0) {
        if (now - st.blanker_last_move > 5000) {
            st.blanker_last_move = now;
            if (kind == 1 && st.blanker_box > 0 && win_activate(st.blanker_box) == WERR_NONE)
                win_move(row, col);
        }
        if (kind == 1 && st.blanker_box > 0 && win_activate(st.blanker_box) == WERR_NONE) {
            const int attr = ColourSlot(kColourSetInfo, 1);
            win_center_text(0, attr, line1);
            if (!line2.empty()) win_center_text(1, attr, line2);
        }
    }

    const int timeout = KeyTimeoutSeconds();
    if (timeout > 0 && the_keyboard.last_key_time + static_cast<std::int64_t>(timeout) * 1000 <=
                           the_keyboard.idle_start)
        kbd_stuff_key(kKeyIdleTick);
}
