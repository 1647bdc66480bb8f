#include "winkit/keyboard.h"

#include <new>
#include <string_view>

#include "lib/date.h"
#include "lib/sound.h"
#include "platform/pscreen.h"
#include "platform/psignal.h"
#include "platform/pterm_in.h"
#include "winkit/video.h"

namespace {

constexpr std::array<std::uint16_t, 128> build_scan_table() {
    std::array<std::uint16_t, 128> t{};
    constexpr std::uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i) {
        auto s = static_cast<std::uint16_t>(letters[i] << 8);
        t[0x01 + i] = s;
        t['A' + i] = s;
        t['a' + i] = s;
    }
    struct pair {
        std::string_view chars;
        std::uint8_t scan;
    };
    constexpr pair others[] = {
        {std::string_view("\0@", 2), 0x03},
        {"\x1b", 0x01},
        {"\x1c\\|", 0x2B},
        {"\x1d]}", 0x1B},
        {"\x1e^", 0x07},
        {"\x1f-_", 0x0C},
        {" ", 0x39},
        {"!", 0x02},
        {"#", 0x04},
        {"$", 0x05},
        {"%", 0x06},
        {"&", 0x08},
        {"*", 0x09},
        {"(", 0x0A},
        {")", 0x0B},
        {"'\"", 0x28},
        {"+=", 0x0D},
        {",<", 0x33},
        {".>", 0x34},
        {"/?", 0x35},
        {":;", 0x27},
        {"[{", 0x1A},
        {"`~", 0x29},
        {"\x7f", 0x0E},
    };
    for (const auto& p : others)
        for (char c : p.chars)
            t[static_cast<unsigned char>(c)] = static_cast<std::uint16_t>(p.scan << 8);
    return t;
}

// A character the screen cannot show is not typed: the user is told so.
void refuse_character(char32_t ch) {
    if (the_keyboard.refused_callback)
        the_keyboard.refused_callback(ch);
    else
        beep();
}

}  // namespace

const std::array<std::uint16_t, 128> key_scan_table = build_scan_table();

vkeyboard::vkeyboard() = default;

vkeyboard the_keyboard;
int kbd_hotkeys_off = 0;
kbd_menu_link kbd_menu;

std::int64_t kbd_clock_ms() {
    return elapsed_ms();
}

vkey kbd_read_os_key(int mode) {
    mode &= 0x0F;
    if (mode == 2) return the_keyboard.last_shift & 0x0F;
    platform::term_key k;
    if (mode == 1) {
        for (;;) {
            if (!platform::term_in_peek_key(k)) return 0;
            if (k.code != platform::kRefusedChar) break;
            platform::term_in_read_key(k, 0);
            refuse_character(k.refused);
        }
    } else {
        // The screen shows its changes (and takes a new size) before every wait.
        for (;;) {
            do {
                kbd_check_end_request();
                platform::screen_sync();
            } while (!platform::term_in_read_key(k, -1));
            if (k.code != platform::kRefusedChar) break;
            refuse_character(k.refused);
        }
        the_keyboard.last_shift = k.shift;
    }
    vkey code = k.code;
    if (code == 0) return kKeyEmptyRecord;
    // Number-pad Enter and "/" carry the enhanced keyboard's scan code 0xE0.
    if ((code >> 8) == 0xE0) code = static_cast<vkey>(0x1C00 | (code & 0xFF));
    if ((code & 0xFF) == 0xE0 && (code >> 8) != 0) code &= 0xFF00;
    return code;
}

void kbd_check_end_request() {
    static bool running = false;
    if (running || !the_keyboard.end_callback || platform::end_requested() == 0) return;
    running = true;
    the_keyboard.end_callback();
    running = false;
}

vkey key_normalize(vkey key) {
    unsigned ch = key & 0xFF;
    unsigned scan = key >> 8;
    if (ch == 0 || ch >= 128) {
        if (key == 0x4C00) return 0x0035;
        if (ch == 0xE0 && scan != 0) return static_cast<vkey>(scan << 8);
        return key;
    }
    bool keep = (ch == 0x08 && scan == 0x0E) || (ch == 0x09 && scan == 0x0F) ||
                ((ch == 0x0A || ch == 0x0D) && (scan == 0x1C || scan == 0xE0)) ||
                (ch == 0x1B && scan == 0x01) || (ch == 0x15 && scan == 0x04);
    if (keep) return scan == 0xE0 ? static_cast<vkey>(0x1C00 | ch) : key;
    return static_cast<vkey>(key_scan_table[ch] | ch);
}

vkey kbd_read_key(int mode) {
    vkey k = kbd_read_os_key(mode);
    if ((mode & 0x0F) == 2) return k;
    return key_normalize(k);
}

vkey kbd_peek_key() {
    return kbd_read_key(1);
}

bool kbd_take_esc() {
    constexpr vkey kEsc = 0x011B;
    if (!the_keyboard.stuffed.empty()) {
        if (the_keyboard.stuffed.front() != kEsc) return false;
        the_keyboard.stuffed.pop_front();
        return true;
    }
    if (kbd_peek_key() != kEsc) return false;
    kbd_read_key(0);
    return true;
}

vkey kbd_key_available() {
    if (!the_keyboard.stuffed.empty()) return the_keyboard.stuffed.front();
    return kbd_peek_key();
}

void kbd_flush() {
    while (kbd_peek_key() != 0) kbd_read_key(0);
}

int kbd_stuff_key(vkey key) {
    the_keyboard.stuffed.push_back(key);
    return 0;
}

void kbd_clear_stuffed() {
    the_keyboard.stuffed.clear();
}

bool kbd_has_stuffed() {
    return !the_keyboard.stuffed.empty();
}

int kbd_set_onkey(vkey key, kbd_handler handler, std::uint16_t replacement) {
    auto& list = the_keyboard.onkeys;
    auto it = list.begin();
    while (it != list.end() && it->key != key) ++it;
    if (handler == nullptr) {
        if (it == list.end()) return 2;
        if (the_keyboard.current_onkey == &*it) the_keyboard.current_onkey = nullptr;
        list.erase(it);
        return 0;
    }
    if (it != list.end()) {
        it->handler = handler;
        return 0;
    }
    try {
        list.push_front({key, handler, replacement});
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

kbd_onkey_list kbd_swap_onkey_list(kbd_onkey_list list) {
    the_keyboard.onkeys.swap(list);
    return list;
}

void kbd_free_onkey_list() {
    the_keyboard.onkeys.clear();
    the_keyboard.current_onkey = nullptr;
}

kbd_onkey* kbd_current_onkey() {
    return the_keyboard.current_onkey;
}

void kbd_run_handler(const kbd_action& handler) {
    if (!handler) return;
    bool hidden = vid_cursor_hidden();
    int row = 0, col = 0;
    vid_get_cursor(row, col);
    void* menu = kbd_menu.get_current_menu ? kbd_menu.get_current_menu() : nullptr;
    handler();
    if (kbd_menu.set_current_menu) kbd_menu.set_current_menu(menu);
    vid_set_cursor(row, col);
    if (hidden)
        vid_hide_cursor();
    else
        vid_show_cursor();
}

kbd_action kbd_find_hotkey(vkey key) {
    if (!kbd_menu.find_hotkey) return {};
    return kbd_menu.find_hotkey(key);
}

vkey kbd_translate_grey(vkey key, int shift) {
    struct row {
        vkey key, alt, ctrl;  // ctrl 0: unchanged
    };
    static constexpr row table[] = {
        {0x4700, 0x9700, 0}, {0x7700, 0x9700, 0},      {0x4800, 0x9800, 0x8D00},
        {0x4900, 0x9900, 0}, {0x4B00, 0x9B00, 0},      {0x4D00, 0x9D00, 0},
        {0x4F00, 0x9F00, 0}, {0x7500, 0x9F00, 0},      {0x5000, 0xA000, 0x9100},
        {0x5100, 0xA100, 0}, {0x5200, 0xA200, 0x9200}, {0x5300, 0xA300, 0x9300},
    };
    for (const auto& r : table) {
        if (r.key != key) continue;
        if (shift & platform::kShiftAlt) return r.alt;
        if ((shift & platform::kShiftCtrl) && r.ctrl) return r.ctrl;
        return key;
    }
    return key;
}

void kbd_mark_key_time() {
    the_keyboard.last_key_time = kbd_clock_ms();
}

void kbd_reset_idle() {
    the_keyboard.idle_start = kbd_clock_ms();
}

vkey key_to_lower(vkey key) {
    unsigned ch = key & 0xFF;
    if (ch >= 'A' && ch <= 'Z') return static_cast<vkey>(key + 0x20);
    return key;
}

std::uint8_t key_scan_code(unsigned char ch) {
    return ch < 128 ? static_cast<std::uint8_t>(key_scan_table[ch] >> 8) : 0;
}

void kbd_set_binary_mode() {
    platform::term_in_set_raw();
}
