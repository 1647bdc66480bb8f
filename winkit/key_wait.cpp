#include "winkit/key_wait.h"

#include <algorithm>

#include "platform/pscreen.h"
#include "platform/pterm_in.h"

namespace {

// Gives up the processor between polls, after the screen has shown its
// changes: until input arrives, a signal (a resize, an end request) comes or
// `until_due_ms` pass, when the caller has its next idle work due. Never
// shorter than a time slice, and at most a second, so that a signal that came
// just before the wait began is acted on soon all the same.
void release_slice(std::int64_t until_due_ms) {
    kbd_check_end_request();
    platform::screen_sync();
    platform::term_in_wait_input(
        static_cast<unsigned>(std::clamp<std::int64_t>(until_due_ms, 5, 1000)));
}

void run_idle_callback() {
    if (!the_keyboard.idle_callback) return;
    the_keyboard.idle_callback_running = 1;
    the_keyboard.idle_callback();
    the_keyboard.idle_callback_running = 0;
}

void wait_polling(int want_idle_ticks) {
    auto& kb = the_keyboard;
    while (kbd_key_available() == 0) {
        std::int64_t now = kbd_clock_ms();
        std::int64_t elapsed = now - kb.idle_start;
        bool due = elapsed > kb.idle_period;
        if (elapsed < 0) {
            // The clock went back: start the period again, counting it as over.
            kb.idle_start = now;
            due = true;
        }
        if (due) {
            kb.idle_start = now;
            run_idle_callback();
            if (want_idle_ticks) kbd_stuff_key(kKeyIdleTick);
            if (kbd_key_available() != 0) {
                // What was drawn shows before the tick is acted on (it may end
                // the program).
                kbd_check_end_request();
                platform::screen_sync();
                break;
            }
        }
        // The period is over once more than its length has passed.
        release_slice(kb.idle_period + 1 - (kbd_clock_ms() - kb.idle_start));
    }
}

// Runs the key's on-key handler or menu hot key; the key to return, or 0 when
// it was swallowed.
vkey dispatch(vkey key) {
    auto& kb = the_keyboard;
    for (auto& node : kb.onkeys) {
        if (node.key != key) continue;
        kbd_onkey* self = &node;
        // A handler may unbind its own key or swap lists; the word is taken
        // from the node only while it still belongs to the current list.
        std::uint16_t word = node.replacement;
        kb.current_onkey = self;
        kbd_run_handler(node.handler);
        for (auto& n : kb.onkeys)
            if (&n == self) word = n.replacement;
        return word == 0 || word >= 0xFE00 ? 0 : word;
    }
    if (kbd_action action = kbd_find_hotkey(key)) {
        kbd_run_handler(action);
        return 0;
    }
    return key;
}

}  // namespace

vkey kbd_get_key(int want_idle_ticks) {
    auto& kb = the_keyboard;
    for (;;) {
        if (kb.poll_mode) wait_polling(want_idle_ticks);
        vkey key;
        if (!kb.stuffed.empty()) {
            key = kb.stuffed.front();
            kb.stuffed.pop_front();
        } else {
            key = kbd_read_key(0);
            int shift = kbd_read_key(2);
            if (kb.keypad_translation_off == 0 && shift != 0) key = kbd_translate_grey(key, shift);
        }
        if (key != kKeyIdleTick) kbd_mark_key_time();
        if (!kbd_hotkeys_off) key = dispatch(key);
        if (key != 0) return key;
    }
}

vkey kbd_flush_get_key() {
    kbd_flush();
    return kbd_get_key(0);
}

vkey kbd_wait_key(int timeout_ms) {
    kbd_flush();
    std::int64_t start = kbd_clock_ms();
    std::int64_t deadline = start + timeout_ms;
    std::int64_t last_idle = start;
    for (;;) {
        if (kbd_key_available() != 0) return kbd_get_key(0);
        std::int64_t now = kbd_clock_ms();
        if (now >= deadline) return 0;
        if (now - last_idle >= 1000) {
            run_idle_callback();
            last_idle = now;
        }
        release_slice(std::min(deadline, last_idle + 1000) - now);
    }
}

bool kbd_wait_available(int timeout_ms) {
    const std::int64_t deadline = kbd_clock_ms() + timeout_ms;
    std::int64_t last_idle = kbd_clock_ms();
    for (;;) {
        if (kbd_key_available() != 0) return true;
        const std::int64_t now = kbd_clock_ms();
        if (now >= deadline) return false;
        if (now - last_idle >= 1000) {
            run_idle_callback();
            last_idle = now;
        }
        release_slice(std::min(deadline, last_idle + 1000) - now);
    }
}
