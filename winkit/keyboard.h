// The keyboard: 16-bit key codes that do not depend on the keyboard layout,
// reading and peeking keystrokes, stuffed keys, on-key handlers and the one
// keyboard object with its idle settings. The waiting reader is in vkbdgetm.h.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>

// Scan code in the high byte, character in the low byte.
using vkey = std::uint16_t;

inline constexpr vkey kKeyIdleTick = 0x0200;
inline constexpr vkey kKeyEmptyRecord = 0xFFFF;

// Scan code (in the high byte) of the US keyboard key for each character 0-127.
extern const std::array<std::uint16_t, 128> key_scan_table;

using kbd_handler = void (*)();

struct kbd_onkey {
    vkey key = 0;
    kbd_handler handler = nullptr;
    std::uint16_t replacement = 0;  // 0 or >= 0xFE00 swallows the key
};

// A list of on-key nodes; nodes keep their addresses while the list lives,
// also when it is swapped out.
using kbd_onkey_list = std::list<kbd_onkey>;

using kbd_idle_fn = void (*)();
using kbd_end_fn = void (*)();
using kbd_refused_fn = void (*)(char32_t ch);

struct vkeyboard {
    vkeyboard();
    ~vkeyboard() = default;
    vkeyboard(const vkeyboard&) = delete;
    vkeyboard& operator=(const vkeyboard&) = delete;

    std::deque<vkey> stuffed;
    kbd_onkey_list onkeys;
    kbd_onkey* current_onkey = nullptr;
    int keypad_translation_off = 1;
    int poll_mode = 0;
    int idle_period = 0;          // ms
    std::int64_t idle_start = 0;  // ms clock at the start of the idle period
    kbd_idle_fn idle_callback = nullptr;
    std::int64_t last_key_time = 0;  // ms clock of the last key other than the tick
    int idle_callback_running = 0;
    int quit_request = 0;  // the application's; never read here
    // Runs when the program was asked to end (a signal) while it waits for a
    // key; the application ends there through its normal exit steps. Unset,
    // the request is not acted on.
    kbd_end_fn end_callback = nullptr;
    // Tells that a typed character was refused because the screen's code page
    // cannot show it (its stand-in, where it has one, follows as typed keys);
    // the key itself never reaches a caller. Unset: the terminal bell.
    kbd_refused_fn refused_callback = nullptr;
    std::uint8_t last_shift = 0;  // modifiers of the last key read
};

extern vkeyboard the_keyboard;

// 1 while the screen blanker waits: no on-key handlers and no menu hot keys.
extern int kbd_hotkeys_off;

// The menu layer plugs in here: the search for a menu item's global hot key
// (its select action, or an empty function when none) and the current-menu
// pointer, which is put back after every handler.
using kbd_action = std::function<void()>;
struct kbd_menu_link {
    kbd_action (*find_hotkey)(vkey key) = nullptr;
    void* (*get_current_menu)() = nullptr;
    void (*set_current_menu)(void* menu) = nullptr;
};
extern kbd_menu_link kbd_menu;

// The millisecond clock of the keyboard's waits (follows the test clock).
std::int64_t kbd_clock_ms();

// mode 0 waits for a keystroke and removes it; 1 peeks (0 when none);
// 2 returns the shift state (1 right Shift, 2 left Shift, 4 Ctrl, 8 Alt).
vkey kbd_read_os_key(int mode);
vkey key_normalize(vkey key);
vkey kbd_read_key(int mode);
vkey kbd_peek_key();
// Takes an Esc that waits (stuffed first, else typed); true when there was
// one. Any other key stays where it is.
bool kbd_take_esc();

// The first stuffed key, else the waiting key; nothing is removed.
vkey kbd_key_available();

// Drops every key waiting in the input; stuffed keys stay.
void kbd_flush();

int kbd_stuff_key(vkey key);
void kbd_clear_stuffed();
bool kbd_has_stuffed();

// 0 done, 1 out of memory, 2 no node for the key (when removing).
int kbd_set_onkey(vkey key, kbd_handler handler, std::uint16_t replacement);
kbd_onkey_list kbd_swap_onkey_list(kbd_onkey_list list);
void kbd_free_onkey_list();
// The node whose handler runs now (a handler reads its replacement word here).
kbd_onkey* kbd_current_onkey();

// Runs a handler with the cursor and the current menu put back afterwards.
void kbd_run_handler(const kbd_action& handler);

// The menu item action for a global hot key, or an empty function.
kbd_action kbd_find_hotkey(vkey key);

vkey kbd_translate_grey(vkey key, int shift);

// Runs the end callback once when the program was asked to end; every key
// wait calls it before and between its waits.
void kbd_check_end_request();

void kbd_mark_key_time();
void kbd_reset_idle();

vkey key_to_lower(vkey key);
std::uint8_t key_scan_code(unsigned char ch);

// Input in binary mode: raw terminal, Ctrl-C and friends as keys. Run at the
// start and again after a child program.
void kbd_set_binary_mode();
