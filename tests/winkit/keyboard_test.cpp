#include "winkit/keyboard.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pscreen.h"
#include "platform/psignal.h"
#include "platform/pterm_in.h"
#include "platform/ptime.h"
#include "winkit/key_wait.h"
#include "winkit/video.h"

namespace {

std::string hex(vkey k) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", k);
    return buf;
}

// Every test starts from a fresh keyboard on headless input and a manual clock.
class Kbd : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        platform::use_manual_clock({1000000000, 0});
        reset_keyboard();
    }
    void TearDown() override {
        reset_keyboard();
        platform::term_in_reset();
        platform::use_real_clock();
    }
    static void reset_keyboard() {
        kbd_clear_stuffed();
        kbd_free_onkey_list();
        kbd_hotkeys_off = 0;
        kbd_menu = {};
        auto& kb = the_keyboard;
        kb.keypad_translation_off = 1;
        kb.poll_mode = 0;
        kb.idle_period = 0;
        kb.idle_callback = nullptr;
        kb.refused_callback = nullptr;
        kb.last_shift = 0;
    }
    static void type(const std::string& bytes) { platform::term_in_inject(bytes); }
};

TEST_F(Kbd, NormalizeGivesLayoutIndependentCodes) {
    struct {
        vkey in, out;
    } cases[] = {
        {0x1061, 0x1E61},  // "a" on another layout's key
        {0x0041, 0x1E41},
        {0x1E01, 0x1E01},  // Ctrl-A
        {0x4C00, 0x0035},  // number-pad 5 without NumLock
        {0x4C35, 0x0035},  // number-pad 5 with NumLock: same as the main row
        {0x0B30, 0x0030},
        {0xE00D, 0x1C0D},  // number-pad Enter
        {0xE00A, 0x1C0A},
        {0x48E0, 0x4800},  // grey Up
        {0x2308, 0x2308},  // Ctrl-H
        {0x0E08, 0x0E08},  // Backspace
        {0x0E7F, 0x0E7F},  // Ctrl-Backspace
        {0x0F09, 0x0F09},
        {0x1709, 0x1709},  // Ctrl-I
        {0x1C0D, 0x1C0D},
        {0x000D, 0x320D},  // Ctrl-M
        {0x0415, 0x0415},  // section sign on Shift-3
        {0x2215, 0x1615},  // Ctrl-U
        {0x011B, 0x011B},
        {0x1A1B, 0x011B},
        {0x0082, 0x0082},  // national character keeps its scan
                           // code
        {0x2382, 0x2382},
        {0x0200, 0x0200},
        {0xFFFF, 0xFFFF},
        {0x0000, 0x0000},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(key_normalize(c.in)), hex(c.out)) << hex(c.in);
}

TEST_F(Kbd, ScanCodeTable) {
    struct {
        unsigned char ch;
        int scan;
    } cases[] = {{'a', 0x1E}, {'Z', 0x2C},  {0x1A, 0x2C}, {0, 0x03},    {'@', 0x03}, {0x1B, 0x01},
                 {'|', 0x2B}, {0x1D, 0x1B}, {'^', 0x07},  {'_', 0x0C},  {' ', 0x39}, {'!', 0x02},
                 {')', 0x0B}, {'"', 0x28},  {'+', 0x0D},  {'<', 0x33},  {'>', 0x34}, {'?', 0x35},
                 {':', 0x27}, {'{', 0x1A},  {'~', 0x29},  {0x7F, 0x0E}, {'0', 0},    {'9', 0},
                 {0x80, 0},   {0xFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(key_scan_code(c.ch), c.scan) << int(c.ch);
    EXPECT_EQ(key_to_lower(0x1E41), 0x1E61);
    EXPECT_EQ(key_to_lower(0x1E61), 0x1E61);
    EXPECT_EQ(key_to_lower(0x4800), 0x4800);
    EXPECT_EQ(key_to_lower(0x1A5B), 0x1A5B);  // "[" is not a letter
}

TEST_F(Kbd, TypedBytesBecomeKeys) {
    struct {
        const char* name;
        std::string bytes;
        vkey key;
    } cases[] = {
        {"a", "a", 0x1E61},
        {"A", "A", 0x1E41},
        {"Ctrl-A", "\x01", 0x1E01},
        {"Ctrl-R", "\x12", 0x1312},
        {"Ctrl-T", "\x14", 0x1414},
        {"Ctrl-U", "\x15", 0x1615},
        {"Ctrl-Y", "\x19", 0x1519},
        {"Ctrl-C", "\x03", 0x2E03},
        {"Ctrl-J", "\n", 0x240A},
        {"digit", "5", 0x0035},
        {"keypad digit", "\x1bOu", 0x0035},
        {"keypad 5 no NumLock", "\x1b[E", 0x0035},
        {"blank", " ", 0x3920},
        {"Enter", "\r", 0x1C0D},
        {"keypad Enter", "\x1bOM", 0x1C0D},
        {"Ctrl-Enter", "\x1b[13;5u", 0x1C0A},
        {"Ctrl-M", "\x1b[109;5u", 0x320D},
        {"Backspace DEL", "\x7f", 0x0E08},
        {"Backspace ^H", "\x08", 0x0E08},
        {"Ctrl-H", "\x1b[27;5;104~", 0x2308},
        {"Ctrl-Backspace", "\x1b[127;5u", 0x0E7F},
        {"Tab", "\t", 0x0F09},
        {"Ctrl-I", "\x1b[105;5u", 0x1709},
        {"Shift-Tab", "\x1b[Z", 0x0F00},
        {"Esc", "\x1b", 0x011B},
        {"Esc via CSI u", "\x1b[27u", 0x011B},
        {"Alt-X", "\x1bx", 0x2D00},
        {"Ctrl-Right", "\x1b[1;5C", 0x7400},
        {"Ctrl-PgUp", "\x1b[5;5~", 0x8400},
        {"Alt-F4", "\x1b[1;3S", 0x6B00},
        {"e acute", "\xc3\xa9", 0x0082},
    };
    for (const auto& c : cases) {
        type(c.bytes);
        EXPECT_EQ(hex(kbd_read_key(0)), hex(c.key)) << c.name;
        EXPECT_EQ(kbd_peek_key(), 0) << c.name;
    }
}

// A character the code page cannot show never reaches a caller as a key, in a
// read or a peek; each one is told once, with the character, its stand-in
// (where it has one) follows as typed keys, and the keys around it come through.
std::vector<char32_t> refused_chars;
TEST_F(Kbd, CharactersTheScreenCannotShowAreToldAndTheirStandInsTyped) {
    refused_chars.clear();
    the_keyboard.refused_callback = [](char32_t ch) { refused_chars.push_back(ch); };
    type(
        "a\xe2\x82\xac\xd0\x96"
        "b");
    EXPECT_EQ(hex(kbd_read_key(0)), hex(0x1E61));
    EXPECT_TRUE(refused_chars.empty());
    EXPECT_EQ(hex(kbd_peek_key()), hex(0x1245));  // "EUR" for the euro sign
    EXPECT_EQ(refused_chars, (std::vector<char32_t>{0x20AC}));
    EXPECT_EQ(hex(kbd_read_key(0)), hex(0x1245));
    EXPECT_EQ(hex(kbd_read_key(0)), hex(0x1655));
    EXPECT_EQ(hex(kbd_read_key(0)), hex(0x1352));
    // The Cyrillic letter has no stand-in: only told.
    EXPECT_EQ(hex(kbd_read_key(0)), hex(0x3062));
    EXPECT_EQ(refused_chars, (std::vector<char32_t>{0x20AC, 0x0416}));
    type("\xe2\x80\x94");  // an em dash: two hyphens
    EXPECT_EQ(hex(kbd_read_key(0)), hex(0x0C2D));
    EXPECT_EQ(hex(kbd_read_key(0)), hex(0x0C2D));
    type("\xc5\x81\r");  // L with stroke: L
    EXPECT_EQ(hex(kbd_read_key(0)), hex(0x264C));
    EXPECT_EQ(hex(kbd_read_key(0)), hex(0x1C0D));
    EXPECT_EQ(refused_chars.size(), 4u);
}

TEST_F(Kbd, PeekLeavesTheKeyAndShiftStateFollowsTheKeyRead) {
    type("\x1b[1;2A\x1b[1;3A");
    EXPECT_EQ(kbd_peek_key(), 0x4800);
    EXPECT_EQ(kbd_peek_key(), 0x4800);
    EXPECT_EQ(kbd_read_key(0), 0x4800);
    EXPECT_EQ(kbd_read_key(2), 2);
    EXPECT_EQ(kbd_read_key(0), 0x9800);
    EXPECT_EQ(kbd_read_key(2), 8);
    EXPECT_EQ(kbd_peek_key(), 0);
}

TEST_F(Kbd, KeypadTranslation) {
    constexpr int alt = 8, ctrl = 4, shift = 2;
    struct {
        vkey key;
        int shift;
        vkey out;
    } cases[] = {
        {0x4700, alt, 0x9700},  {0x7700, alt, 0x9700},        {0x4700, ctrl, 0x4700},
        {0x4800, alt, 0x9800},  {0x4800, ctrl, 0x8D00},       {0x4900, ctrl, 0x4900},
        {0x4B00, alt, 0x9B00},  {0x4D00, alt, 0x9D00},        {0x4F00, alt, 0x9F00},
        {0x7500, alt, 0x9F00},  {0x5000, ctrl, 0x9100},       {0x5100, alt, 0xA100},
        {0x5200, ctrl, 0x9200}, {0x5300, alt | ctrl, 0xA300}, {0x5300, shift, 0x5300},
        {0x1E61, alt, 0x1E61},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(kbd_translate_grey(c.key, c.shift)), hex(c.out))
            << hex(c.key) << " " << c.shift;
}

int g_calls = 0;
void count_call() {
    ++g_calls;
}

TEST_F(Kbd, StuffedKeysComeFirstInOrderAndMeetTheHandlers) {
    g_calls = 0;
    type("x");
    for (vkey k : {0x0001, 0x0002, 0x0003}) EXPECT_EQ(kbd_stuff_key(k), 0);
    EXPECT_TRUE(kbd_has_stuffed());
    EXPECT_EQ(kbd_key_available(), 0x0001);
    ASSERT_EQ(kbd_set_onkey(0x0002, count_call, 0x1C0D), 0);
    EXPECT_EQ(kbd_get_key(0), 0x0001);
    EXPECT_EQ(kbd_get_key(0), 0x1C0D);  // replaced after its handler ran
    EXPECT_EQ(kbd_get_key(0), 0x0003);
    EXPECT_EQ(kbd_get_key(0), 0x2D78);
    EXPECT_EQ(g_calls, 1);
    EXPECT_FALSE(kbd_has_stuffed());

    kbd_stuff_key(0x1234);
    kbd_clear_stuffed();
    EXPECT_EQ(kbd_key_available(), 0);
}

TEST_F(Kbd, SwallowedKeysAndHotkeysOff) {
    g_calls = 0;
    ASSERT_EQ(kbd_set_onkey(0x1E61, count_call, 0), 0);
    ASSERT_EQ(kbd_set_onkey(0x3062, count_call, 0xFE05), 0);  // a command id swallows too
    type("abc");
    EXPECT_EQ(kbd_get_key(0), 0x2E63);
    EXPECT_EQ(g_calls, 2);

    kbd_hotkeys_off = 1;
    type("a");
    EXPECT_EQ(kbd_get_key(0), 0x1E61);
    EXPECT_EQ(g_calls, 2);
}

TEST_F(Kbd, SetOnkeyResults) {
    EXPECT_EQ(kbd_set_onkey(0x3B00, nullptr, 0), 2);
    ASSERT_EQ(kbd_set_onkey(0x3B00, count_call, 0x1C0D), 0);
    // A new handler for a bound key keeps the node's replacement word.
    ASSERT_EQ(kbd_set_onkey(
                  0x3B00, [] { g_calls += 10; }, 0),
              0);
    g_calls = 0;
    kbd_stuff_key(0x3B00);
    EXPECT_EQ(kbd_get_key(0), 0x1C0D);
    EXPECT_EQ(g_calls, 10);
    EXPECT_EQ(kbd_set_onkey(0x3B00, nullptr, 0), 0);
    EXPECT_EQ(kbd_set_onkey(0x3B00, nullptr, 0), 2);
    kbd_stuff_key(0x3B00);
    EXPECT_EQ(kbd_get_key(0), 0x3B00);
}

std::uint16_t g_seen_word = 0;

TEST_F(Kbd, HandlerSeesItsNodeAndMayUnbindItself) {
    // Key macros keep their index in the node's word and read it from the handler.
    ASSERT_EQ(kbd_set_onkey(
                  0x2100, [] { g_seen_word = kbd_current_onkey()->replacement; }, 0x0007),
              0);
    kbd_stuff_key(0x2100);
    EXPECT_EQ(kbd_get_key(0), 0x0007);
    EXPECT_EQ(g_seen_word, 0x0007);

    // A handler that frees its own node: the word it had still decides.
    ASSERT_EQ(kbd_set_onkey(
                  0x2200, [] { kbd_set_onkey(0x2200, nullptr, 0); }, 0x1C0D),
              0);
    kbd_stuff_key(0x2200);
    kbd_stuff_key(0x2200);
    EXPECT_EQ(kbd_get_key(0), 0x1C0D);
    EXPECT_EQ(kbd_get_key(0), 0x2200);
}

TEST_F(Kbd, OwnOnkeyListForAWindow) {
    g_calls = 0;
    ASSERT_EQ(kbd_set_onkey(0x3B00, count_call, 0x1111), 0);
    // A window swaps in an empty list, binds its own keys, then puts the old one back.
    kbd_onkey_list saved = kbd_swap_onkey_list({});
    kbd_stuff_key(0x3B00);
    EXPECT_EQ(kbd_get_key(0), 0x3B00);
    ASSERT_EQ(kbd_set_onkey(0x3C00, count_call, 0x2222), 0);
    kbd_stuff_key(0x3C00);
    EXPECT_EQ(kbd_get_key(0), 0x2222);
    kbd_free_onkey_list();
    kbd_swap_onkey_list(std::move(saved));
    kbd_stuff_key(0x3C00);
    kbd_stuff_key(0x3B00);
    EXPECT_EQ(kbd_get_key(0), 0x3C00);
    EXPECT_EQ(kbd_get_key(0), 0x1111);
    EXPECT_EQ(g_calls, 2);
}

bool g_hotkey_ran = false;
void* g_menu = nullptr;
int g_menu_obj[2];

TEST_F(Kbd, MenuHotkeysAfterOnkeysAndHandlerStateRestored) {
    kbd_menu.find_hotkey = [](vkey k) -> kbd_action {
        if (k != 0x2100) return {};
        return [] {
            g_hotkey_ran = true;
            g_menu = &g_menu_obj[1];
            vid_set_cursor(10, 10);
            vid_hide_cursor();
        };
    };
    kbd_menu.get_current_menu = [] { return g_menu; };
    kbd_menu.set_current_menu = [](void* m) { g_menu = m; };
    g_menu = &g_menu_obj[0];
    vid_show_cursor();
    vid_set_cursor(3, 4);

    type(
        "\x1b"
        "fq");
    EXPECT_EQ(kbd_get_key(0), 0x1071);
    EXPECT_TRUE(g_hotkey_ran);
    EXPECT_EQ(g_menu, &g_menu_obj[0]);
    int row = -1, col = -1;
    vid_get_cursor(row, col);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 4);
    EXPECT_FALSE(vid_cursor_hidden());

    // An on-key node for the key wins over the menu.
    g_hotkey_ran = false;
    g_calls = 0;
    ASSERT_EQ(kbd_set_onkey(0x2100, count_call, 0x2100), 0);
    kbd_stuff_key(0x2100);
    EXPECT_EQ(kbd_get_key(0), 0x2100);
    EXPECT_FALSE(g_hotkey_ran);
    EXPECT_EQ(g_calls, 1);
}

int g_idle_calls = 0;
std::vector<std::int64_t> g_idle_times;

TEST_F(Kbd, IdleTicksInPollMode) {
    auto& kb = the_keyboard;
    g_idle_calls = 0;
    kb.poll_mode = 1;
    kb.idle_period = 500;
    kb.idle_callback = [] {
        ++g_idle_calls;
        EXPECT_EQ(the_keyboard.idle_callback_running, 1);
    };
    kbd_reset_idle();
    kbd_mark_key_time();
    std::int64_t key_time = kb.last_key_time;
    std::int64_t t0 = kbd_clock_ms();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(kbd_get_key(1), 0x0200);
        std::int64_t waited = kbd_clock_ms() - t0;
        EXPECT_GE(waited, 500 * i);
        EXPECT_LT(waited, 500 * i + 100);
    }
    EXPECT_EQ(g_idle_calls, 3);
    EXPECT_EQ(kb.idle_callback_running, 0);
    EXPECT_EQ(kb.last_key_time, key_time);  // ticks are not keys

    // A typed key wins over a due tick and marks the key time.
    platform::advance_manual_clock_ms(2000);
    type("k");
    EXPECT_EQ(kbd_get_key(1), 0x256B);
    EXPECT_EQ(kb.last_key_time, kbd_clock_ms());
}

TEST_F(Kbd, NoTicksUnlessAskedOrWithoutPollMode) {
    auto& kb = the_keyboard;
    // Without poll mode the read blocks; the time that passed brings no tick.
    kbd_reset_idle();
    platform::advance_manual_clock_ms(5000);
    type("q");
    EXPECT_EQ(kbd_get_key(1), 0x1071);

    // Poll mode without ticks: the callback runs once per period until a key comes.
    g_idle_times.clear();
    kb.poll_mode = 1;
    kb.idle_period = 500;
    kb.idle_callback = [] {
        g_idle_times.push_back(kbd_clock_ms());
        if (g_idle_times.size() == 3) platform::term_in_inject("w");
    };
    kbd_reset_idle();
    EXPECT_EQ(kbd_get_key(0), 0x1177);
    ASSERT_EQ(g_idle_times.size(), 3u);
    EXPECT_GE(g_idle_times[2] - g_idle_times[1], 500);
}

// Idle, the key waits wake for the idle work they have due and for keys, not
// many times a second in between: a few waits an idle period (the test clock
// counts in hundredths), where polling took a hundred.
TEST_F(Kbd, IdleWaitsWakeOnlyWhenTheirIdleWorkIsDue) {
    auto& kb = the_keyboard;
    kb.poll_mode = 1;
    kb.idle_period = 500;
    g_idle_calls = 0;
    kb.idle_callback = [] {
        if (++g_idle_calls == 20) platform::term_in_inject("w");
    };
    kbd_reset_idle();
    std::uint64_t waits = platform::term_in_wait_count();
    const std::int64_t t0 = kbd_clock_ms();
    EXPECT_EQ(kbd_get_key(1), 0x0200);
    EXPECT_EQ(kbd_get_key(0), 0x1177);
    EXPECT_GE(kbd_clock_ms() - t0, 20 * 500);
    EXPECT_LE(platform::term_in_wait_count() - waits, 4u * 20);
    waits = platform::term_in_wait_count();
    EXPECT_EQ(kbd_wait_key(10000), 0);
    EXPECT_LE(platform::term_in_wait_count() - waits, 4u * 10);
}

TEST_F(Kbd, ClockGoingBackCountsAsElapsed) {
    auto& kb = the_keyboard;
    kb.poll_mode = 1;
    kb.idle_period = 500;
    kb.idle_start = kbd_clock_ms() + 60000;
    std::int64_t t0 = kbd_clock_ms();
    EXPECT_EQ(kbd_get_key(1), 0x0200);
    EXPECT_LT(kbd_clock_ms() - t0, 500);
    EXPECT_LE(kb.idle_start, kbd_clock_ms());
}

TEST_F(Kbd, WaitKeyDropsTypedKeysAndTimesOut) {
    type("ab");
    EXPECT_EQ(kbd_wait_key(0), 0);
    EXPECT_EQ(kbd_peek_key(), 0);

    type("a");
    kbd_stuff_key(0x3920);
    EXPECT_EQ(kbd_wait_key(0), 0x3920);

    g_idle_calls = 0;
    the_keyboard.idle_callback = [] { ++g_idle_calls; };
    std::int64_t t0 = kbd_clock_ms();
    EXPECT_EQ(kbd_wait_key(3000), 0);
    EXPECT_GE(kbd_clock_ms() - t0, 3000);
    EXPECT_EQ(g_idle_calls, 2);  // at 1 s and 2 s

    // A key typed during the wait ends it.
    the_keyboard.idle_callback = [] { platform::term_in_inject("z"); };
    EXPECT_EQ(kbd_wait_key(10000), 0x2C7A);
}

TEST_F(Kbd, FlushKeepsStuffedKeys) {
    type("abc");
    kbd_stuff_key(0x1111);
    kbd_flush();
    EXPECT_EQ(kbd_peek_key(), 0);
    EXPECT_EQ(kbd_key_available(), 0x1111);
    type("x");
    EXPECT_EQ(kbd_flush_get_key(), 0x1111);
    // With no input at all a headless wait reads Esc instead of hanging.
    EXPECT_EQ(kbd_get_key(0), 0x011B);
}

TEST_F(Kbd, KeyWaitTakesTheScreenResize) {
    platform::screen_set_device_size(30, 100);
    type("a");
    EXPECT_EQ(kbd_get_key(0), 0x1E61);
    EXPECT_EQ(platform::screen_rows(), 30);
    EXPECT_EQ(platform::screen_cols(), 100);
}

// A signal that asks the program to end is acted on by the key waits, the
// plain one, the polling one and the timed one; a typed key does not hold it up.
TEST_F(Kbd, KeyWaitsEndTheProgramWhenASignalAskedForIt) {
    struct Case {
        const char* what;
        vkey (*wait)();
    } cases[] = {
        {"plain wait", [] { return kbd_read_key(0); }},
        {"polling wait",
         [] {
             the_keyboard.poll_mode = 1;
             return kbd_get_key(1);
         }},
        {"timed wait", [] { return kbd_wait_key(5000); }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                the_keyboard.end_callback = [] { std::_Exit(7); };
                platform::signals_install();
                ::raise(SIGTERM);
                platform::term_in_inject("a");
                c.wait();
                std::_Exit(2);
            },
            ::testing::ExitedWithCode(7), "")
            << c.what;
    }
}

}  // namespace
