// Screen services: status line, information and progress windows, input lines.
#include "app/ui/screen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/config/globals.h"
#include "app/ui/sound_events.h"
#include "app/ui/startup_state.h"
#include "lib/date.h"
#include "lib/file.h"
#include "lib/vstring.h"
#include "platform/pcp437.h"
#include "platform/pscreen.h"
#include "platform/ptime.h"
#include "winkit/form.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

// Draws the bottom status row, the one-line notice and progress windows, and the framed input
// lines. Window handles and texts live in ScreenState, so repeated calls update an open window
// instead of stacking new ones. The window calls act mostly on the active window, so the routines
// note which one was active, switch to their own and usually switch back. Status text passes from
// SetStatusLine to DrawStatusLine, which fits it between the parts built by MakeStatusFrame. A
// text given to HoldNotice waits there until DrawStatusLine is called during a key wait's idle
// work.
ScreenUtilSettings ScreenSettings;
ScreenUtilState ScreenState;

namespace {

// Before a configuration is loaded the built-in defaults answer, so drawing works during start-up
// too.
int switch_on(std::size_t index) {
    return cfg ? cfg->switches[index] : kDefaultSwitches[index];
}

// Slot 0 of a colour set holds a frame type instead of a colour. Values outside 0 to 7 fall back
// to type 0, so that the result can be handed to box_set and win_open.
int box_type_of(int set) {
    int t = ColourSlot(set, 0);
    return t >= 0 && t <= 7 ? t : 0;
}

std::string cut(std::string_view text, std::size_t room) {
    return std::string(text.substr(0, std::min(text.size(), room)));
}

std::tm tm_of(const platform::local_datetime& d) {
    std::tm t{};
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month - 1;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.minute;
    t.tm_sec = d.second;
    // Day of the week and of the year from the civil date (no zone involved).
    static const int kCum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int y = d.year, m = d.month;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Counts from 0, with the leap day added only after February: 1 March 2024 gives 59 + 1 - 1 +
    // 1 = 60.
    t.tm_yday = kCum[(m - 1) % 12] + d.day - 1 + (leap && m > 2 ? 1 : 0);
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. This must come after the day of the year, which needs the
    // real month.
    if (m < 3) {
        y -= 1;
        m += 12;
    }
    // Zeller's rule, shifted by 6 so that Sunday is 0. For 1 March 2024: 1 + 10 + 2024 + 506 - 20
    // + 5 + 6 = 2532, and 2532 % 7 = 5, a Friday.
    t.tm_wday = (d.day + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400 + 6) % 7;
    return t;
}

// Whether window a covers any cell of window b or of b's shadow.
bool Overlaps(const win_record* a, const win_record* b) {
    if (!a || !b) return false;
    // A shadow adds one row below and two columns to the right. The bounds are inclusive: with b
    // on rows 10 to 12 and a shadow, a window starting on row 13 still overlaps if the columns
    // meet. The shadow of a itself is not counted.
    const int bottom = b->row2 + (b->has_shadow ? 1 : 0);
    const int right = b->col2 + (b->has_shadow ? 2 : 0);
    return a->row1 <= bottom && b->row1 <= a->row2 && a->col1 <= right && b->col1 <= a->col2;
}

}  // namespace

// The default text serves twice: when no language hook is installed, and when the hook has no text
// for the slot.
const char* ScreenText(int slot, const char* default_text) {
    if (screen_lang_text)
        if (const char* t = screen_lang_text(slot)) return t;
    return default_text;
}

// Falls back to the normal palette until a configuration exists. A set or slot outside the table
// gives 0 instead of reading past it.
int ColourSlot(int set, int slot) {
    const ColourSets& sets = cfg ? cfg->colours.colour_sets : kPaletteNormal;
    if (set < 0 || set >= static_cast<int>(kColourSetCount) || slot < 0 ||
        slot >= static_cast<int>(kColourSlotCount))
        return 0;
    return sets[set][slot];
}

void ResetScreenUtils() {
    // Only the remembered state is replaced; windows still open are not closed here, and their
    // handles are forgotten.
    ScreenState = ScreenUtilState{};
}

// --- status line -----------------------------------------------------------------

int OpenStatusWindow() {
    const int row = platform::screen_rows() - 1;
    const int attr = ColourSlot(kColourSetStatus, 1);
    // Opening a window makes it the active one, so the caller's window is noted first and
    // activated again afterwards.
    int active = win_active_handle();
    int h = win_open(row, 0, row, platform::screen_cols() - 1, 5, attr, attr);
    // A failed open keeps the handle stored before; the caller sees the failure in the return
    // value.
    if (h > 0) ScreenState.status_window = h;
    if (active > 0) win_activate(active);
    return h;
}

void SetStatusWindow(int handle) {
    ScreenState.status_window = handle;
}

std::string StatusClockText() {
    // The status line is drawn many times a second while the program works;
    // the clock's text changes at most once a second.
    struct Shown {
        platform::local_datetime at{};
        std::string format, text;
        bool valid = false;
    };
    static Shown shown;
    const platform::local_datetime now = platform::local_now();
    const std::string_view format = ScreenText(ScreenSlot::kClockFormat, "%H:%M:%S");
    const platform::local_datetime& was = shown.at;
    // The format is compared as well as the time, so a changed format shows at once and not only
    // with the next second.
    if (!shown.valid || now.second != was.second || now.minute != was.minute ||
        now.hour != was.hour || now.day != was.day || now.month != was.month ||
        now.year != was.year || format != shown.format) {
        char buf[41];
        format_time(buf, sizeof buf, format, tm_of(now));
        shown.at = now;
        shown.format.assign(format);
        shown.text.assign(buf);
        shown.valid = true;
    }
    return shown.text;
}

namespace {

// The status line around its text: " <left> <ch> " before it, " <ch> <clock> "
// after it.
struct StatusFrame {
    std::string before, after;
    // Columns left between the two parts at the current screen width; 0 when they fill the row by
    // themselves.
    std::size_t text_room = 0;
};

StatusFrame MakeStatusFrame() {
    StatusFrame f;
    const char ch = static_cast<char>(box_set(box_type_of(kColourSetStatus))[kBoxLeft]);
    f.before += ' ';
    // A positive setting shows the help hint, 0 the program's identity, and a negative one
    // nothing, in which case the separator is dropped too.
    if (ScreenSettings.status_left > 0) {
        f.before += ScreenText(ScreenSlot::kHelpHint, "F1 Help");
    } else if (ScreenSettings.status_left == 0) {
        if (LongVersionText.empty()) BuildVersionTexts();
        // The identity with the marker in place of the blank before the version.
        const std::size_t from = f.before.size();
        // The position noted just before is the offset of the identity within the line. Its first
        // blank can then be replaced in the copy, while LongVersionText stays unchanged.
        f.before += LongVersionText;
        if (std::size_t sp = LongVersionText.find(' '); sp != std::string::npos)
            f.before[from + sp] = own_program_marker ? own_program_marker() : ' ';
    }
    if (ScreenSettings.status_left >= 0) {
        f.before += ' ';
        f.before += ch;
        f.before += ' ';
    }
    if (switch_on(Sw::StatusClock)) {
        f.after += ' ';
        f.after += ch;
        f.after += ' ';
        f.after += StatusClockText();
    }
    f.after += ' ';
    // Worked out in signed numbers, as a narrow screen can make it negative. On 80 columns, "F1
    // Help" with its blanks and separator takes 11 and an eight-character clock takes 12, which
    // leaves 57.
    const int room = platform::screen_cols() - static_cast<int>(f.before.size()) -
                     static_cast<int>(f.after.size());
    f.text_room = static_cast<std::size_t>(std::max(room, 0));
    return f;
}

}  // namespace

std::size_t StatusTextRoom() {
    // Builds the whole frame just to measure it, so the answer follows the current width, language
    // texts and clock setting.
    return MakeStatusFrame().text_room;
}

namespace {

// The words of `text` in lines of at most `width` characters; a word longer
// than that is cut into pieces.
std::vector<std::string> WrapWords(std::string_view text, std::size_t width) {
    // Starts with one empty line so that back() is valid from the first word on. If the text held
    // nothing but blanks, that line is removed again at the end.
    std::vector<std::string> lines(1);
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', at), text.size());
        // Width must be at least 1, or a word would yield empty pieces and the loop would not
        // advance. A long word continues in the next round: "abcdefgh ij" at width 6 becomes
        // "abcdef" and "gh ij".
        const std::string_view word = text.substr(at, std::min(end - at, width));
        at += word.size();
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
            lines.emplace_back();
        if (!lines.back().empty()) lines.back() += ' ';
        lines.back() += word;
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

// The held notice in rows above the status line, over what the screen shows
// as the key wait begins, until a key is pressed; then the rows come back.
void ShowHeldNotice() {
    auto& s = ScreenState;
    const int cols = platform::screen_cols(), rows = platform::screen_rows();
    // Leaves room for a blank column on either side of the text and at least one row above the
    // status line; this also gives WrapWords a width of 1 or more.
    if (cols < 3 || rows < 3) return;
    std::vector<std::string> lines = WrapWords(s.held_notice, static_cast<std::size_t>(cols - 2));
    // Lines that do not fit above the status line are dropped from the end.
    if (lines.size() > static_cast<std::size_t>(rows - 1)) lines.resize(rows - 1);
    const int n = static_cast<int>(lines.size());
    if (n == 0) return;
    const int attr = ColourSlot(kColourSetStatus, 1);
    const int previous = win_active_handle();
    // Sits directly above the status row: with 25 rows and two lines it takes rows 22 and 23, and
    // the status line keeps row 24.
    const int h = win_open(rows - 1 - n, 0, rows - 2, cols - 1, 5, attr, attr);
    if (h <= 0) return;
    for (int r = 0; r < n; ++r) win_print(r, 1, attr, lines[static_cast<std::size_t>(r)]);
    // Keeps DrawStatusLine from opening the notice a second time should it be called while this
    // one waits for its key.
    s.notice_shown = true;
    ErrorBeep();
    // The key that closes the notice is read inside the key wait's idle work:
    // neither that work nor hot keys run again while it waits, as for the
    // screen blanker. Idle ticks left queued are no key of the user's.
    auto* const idle = the_keyboard.idle_callback;
    const int hotkeys_off = kbd_hotkeys_off;
    the_keyboard.idle_callback = nullptr;
    kbd_hotkeys_off = 1;
    // An idle tick also comes back as a key, so reading goes on until something else arrives. That
    // key is used up here and does not reach the interrupted wait.
    while (kbd_get_key(0) == kKeyIdleTick) {
    }
    kbd_hotkeys_off = hotkeys_off;
    the_keyboard.idle_callback = idle;
    // This routine is itself still inside the idle work, and the read above may have changed the
    // flag. It goes back to the set state that DrawStatusLine found.
    the_keyboard.idle_callback_running = 1;
    // Closes the active window, which is the notice opened above. The caller's window is selected
    // after that, not before, or the wrong one would be closed.
    win_close();
    if (previous > 0 && previous != h) win_select(previous);
    s.held_notice.clear();
    s.notice_shown = false;
}

}  // namespace

void HoldNotice(std::string_view text) {
    // Keeps its own copy, because the text is shown again later, when the caller's string may be
    // gone. There is one place for it: a second notice held before the next key wait replaces the
    // first.
    ScreenState.held_notice = cut(text, ScreenUtilState::kNoticeRoom);
    SetStatusLine(text);
    // The next key wait puts it up at once, over what was drawn by then.
    the_keyboard.idle_start = kbd_clock_ms() - the_keyboard.idle_period - 1;
}

void DrawStatusLine() {
    // At a key wait (the idle work), a held notice is put up first.
    if (the_keyboard.idle_callback_running && !ScreenState.held_notice.empty() &&
        !ScreenState.notice_shown)
        ShowHeldNotice();
    // Polled before the early return below, so it runs even when the line itself is not redrawn.
    if (status_sound_poll) status_sound_poll();
    // With updates switched off the line is drawn once and then left alone, even for new text,
    // until status_drawn is cleared as MoveStatusLine does.
    if (!switch_on(Sw::StatusLineUpdate) && ScreenState.status_drawn) return;
    ScreenState.status_drawn = 1;

    // " <left> <text, cut or padded> | <clock> ": the row's width exactly.
    const StatusFrame f = MakeStatusFrame();
    std::string line = f.before;
    const std::string_view text = ScreenState.status_text;
    const std::size_t room = f.text_room;
    line.append(text.substr(0, std::min(text.size(), room)));
    // Padding to the full room wipes the rest of a longer text shown before and keeps the clock in
    // its column.
    if (text.size() < room) line.append(room - text.size(), ' ');
    line += f.after;

    if (ScreenState.status_window <= 0) return;
    int r = 0, c = 0;
    // Printing must not disturb a cursor the user is typing at, so its position is saved and put
    // back.
    vid_get_cursor(r, c);
    win_print_to(ScreenState.status_window, 0, 0, ColourSlot(kColourSetStatus, 1), line);
    vid_set_cursor(r, c);
}

void MoveStatusLine() {
    if (ScreenState.status_window <= 0) return;
    const int row = platform::screen_rows() - 1;
    if (win_reshape(ScreenState.status_window, row, 0, row, platform::screen_cols() - 1) !=
        WERR_NONE)
        return;
    // Clearing the mark forces a redraw at the new place even when regular updates are switched
    // off. If the reshape fails, nothing is redrawn.
    ScreenState.status_drawn = 0;
    DrawStatusLine();
}

void SetStatusLine(std::string_view text) {
    // Stored at up to kTextRoom characters, not cut to the visible room, so a wider screen or a
    // shorter frame can show more of it at the next drawing.
    ScreenState.status_text = cut(text, ScreenUtilState::kTextRoom);
    DrawStatusLine();
}

void SetStatusLineF(const char* format, ...) {
    // One byte more than kTextRoom for the terminator; vsnprintf cuts longer results.
    char buf[ScreenUtilState::kTextRoom + 1];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    SetStatusLine(buf);
}

std::string RefusedCharacterText(char32_t ch) {
    char text[120];
    // At least four hexadecimal digits, more when needed: 0xE9 appears as U+00E9, 0x1F600 as
    // U+1F600.
    std::snprintf(text, sizeof text, "U+%04lX cannot be written in code page %d",
                  static_cast<unsigned long>(ch), platform::screen_codepage());
    std::string out = text;
    const std::string_view stand_in = platform::transliteration(ch);
    if (!stand_in.empty()) out += ": \"" + std::string(stand_in) + "\" written instead";
    return out;
}

void TellRefusedCharacter(char32_t ch) {
    // Kept apart from the status text so that TakeRefusedNotice can still deliver it after another
    // text has replaced the line.
    ScreenState.refused_notice = RefusedCharacterText(ch);
    SetStatusLine(ScreenState.refused_notice);
}

std::string TakeRefusedNotice(bool typed) {
    // A call with typed set does not clear the notice, so later calls get it again. With typed
    // false it is dropped and the result is empty.
    if (!typed) ScreenState.refused_notice.clear();
    return ScreenState.refused_notice;
}

// --- information and progress windows -------------------------------------------

int DialogRow() {
    // A negative row means none was set, and the middle is used: row 12 on a 25-row screen.
    // SetDialogRow with a negative value returns to that.
    if (ScreenState.dialog_row >= 0) return ScreenState.dialog_row;
    return (platform::screen_rows() - 1) / 2;
}

void SetDialogRow(int row) {
    ScreenState.dialog_row = row;
}

void AddShadow() {
    // Takes no handle: it works on the active window, so it belongs right after the open call.
    if (switch_on(Sw::WindowShadows)) win_shadow_on(ColourSlot(kColourSetShadow, 8));
}

void ShowInfoWindow(const char* text) {
    auto& s = ScreenState;
    const int previous = win_active_handle();
    // The stored handle changes when the window is closed or reopened. The old value is kept so
    // that the end of the routine does not activate a window that is gone.
    const int closing = s.info_window;
    if (s.info_window > 0) win_activate(s.info_window);
    if (!text) {
        if (s.info_window > 0) {
            s.info_text.clear();
            win_close();
            s.info_window = -1;
        }
    } else {
        const std::string shown =
            cut(text, platform::screen_cols() > 2
                          ? static_cast<std::size_t>(platform::screen_cols() - 2)
                          : 0);
        const int n = static_cast<int>(shown.size());
        // Centres the text: 20 characters on 80 columns give d = 30, so the frame spans columns 29
        // to 50 and the text fills 30 to 49.
        const int d = (platform::screen_cols() - n) / 2;
        const int box = box_type_of(kColourSetInfo);
        auto open = [&](int top) {
            s.info_window = win_open(top, d - 1 < 0 ? 0 : d - 1, top + 2, d + n, box,
                                     ColourSlot(kColourSetInfo, 2), ColourSlot(kColourSetInfo, 1));
            s.info_row1 = top;
            s.info_col1 = d - 1;
            s.info_row2 = top + 2;
            s.info_col2 = d + n;
            s.info_len = n;
            // Forgetting the old text makes the comparison further down print into the new, empty
            // window.
            s.info_text.clear();
            AddShadow();
        };
        if (s.info_window <= 0) {
            open(DialogRow());
        } else if (n != s.info_len) {
            // A text of another length needs another width, so the window is closed and opened
            // again on its old row, even if the dialog row has changed since. A text of equal
            // length is printed over the old one in the same window.
            const int top = s.info_row1;
            s.info_text.clear();
            win_close();
            open(top);
        }
        if (shown != s.info_text) {
            s.info_text = shown;
            win_print(0, 0, ColourSlot(kColourSetInfo, 1), shown);
        }
    }
    if (previous <= 0 || previous == s.info_window || previous == closing) return;
    // Raising the caller's window again would bury the notice beneath it: a
    // window the notice overlaps stays below until the notice is closed.
    if (s.info_window > 0 && Overlaps(win_find(previous), win_find(s.info_window))) return;
    win_activate(previous);
}

void ShowInfoWindowF(const char* format, ...) {
    // Holds 151 characters and the terminator; longer results are cut here before the window
    // limits them to the screen width.
    char buf[152];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    ShowInfoWindow(buf);
}

void SetProgressTitle(const char* text, int position, int colour) {
    ScreenState.progress_title = text ? text : "";
    ScreenState.progress_title_pos = position;
    ScreenState.progress_title_attr = colour;
}

void DrawProgressTitle() {
    win_title(std::string_view(ScreenState.progress_title), ScreenState.progress_title_pos,
              ScreenState.progress_title_attr);
}

void DrawProgressFrame() {
    DrawProgressTitle();
    AddShadow();
}

void ShowProgress(int mode, int colour, int position, int total, const char* title) {
    auto& s = ScreenState;
    const int previous = win_active_handle();
    const int closing = s.progress_window;
    if (s.progress_window > 0) win_activate(s.progress_window);
    if (mode == kProgressOpen || mode == kProgressUpdate) {
        // An update opens the window too if none is there, so callers need no separate open call.
        // The title is used only at that moment; later calls leave it as it was.
        if (s.progress_window <= 0) {
            // The frame is 63 columns wide: on 80 columns left is 8 and the window spans columns 7
            // to 69. On narrower screens the left edge stops at 0.
            const int left = (platform::screen_cols() - 63) / 2;
            const int top = DialogRow();
            s.progress_window = win_open(top, left - 1 < 0 ? 0 : left - 1, top + 2, left + 61,
                                         box_type_of(kColourSetInfo), ColourSlot(kColourSetInfo, 2),
                                         ColourSlot(kColourSetInfo, 1));
            SetProgressTitle(title, 2, ColourSlot(kColourSetInfo, 3));
            DrawProgressFrame();
        }
        // A total below 1 would divide by zero: the bar is then drawn full.
        if (total < 1) {
            total = 1;
            position = 1;
        }
        win_draw_scrollbar(2, 1, 0, -59, 1, colour, position, total);
    } else if (mode == kProgressClose) {
        if (s.progress_window > 0) {
            win_close();
            s.progress_window = -1;
        }
    }
    // Skips the activation when the caller's window is the progress window itself or the one just
    // closed.
    if (previous > 0 && previous != s.progress_window && previous != closing)
        win_activate(previous);
}

bool ProgressPace::due() {
    const platform::clock_reading r = platform::clock_now();
    // Joins both parts in milliseconds: 5 seconds and 250000000 nanoseconds give 5250.
    const std::int64_t now = r.utc_seconds * 1000 + r.nanoseconds / 1000000;
    // The first call is due at once. A clock set back also counts as due; otherwise progress would
    // stand still until the old time was reached again.
    if (shown_ && now - at_ms_ < kPaceMs && now >= at_ms_) return false;
    shown_ = true;
    at_ms_ = now;
    return true;
}

// --- entry ---------------------------------------------------------------------------

int InputString(std::string& buffer, int max_len, const char* title, int help_category) {
    if (max_len < 1) max_len = 1;
    const int left = (platform::screen_cols() - 63) / 2;
    const int top = DialogRow();
    const int box = box_type_of(kColourSetAsk);
    const int window_attr = ColourSlot(kColourSetAsk, 1);
    int title_attr = ColourSlot(kColourSetAsk, 3);
    if (title_attr == -1) title_attr = 0x71;
    int shadow = ColourSlot(kColourSetShadow, 8);
    if (shadow == -1) shadow = 8;

    vwindow win;
    if (win.open(top, left - 1 < 0 ? 0 : left - 1, top + 2, left + 61, box,
                 ColourSlot(kColourSetAsk, 2), window_attr) != WERR_NONE)
        return 0;
    if (title) win_title(std::string_view(title), 2, title_attr);
    if (switch_on(Sw::WindowShadows)) win_shadow_on(shadow);

    // Editing happens on a copy, so a cancelled entry or a window that could not be opened leaves
    // the caller's buffer as it was.
    vstring text(cut(buffer, static_cast<std::size_t>(max_len)).c_str());
    int accepted = 0;
    {
        // The form refers to the window and the text, so it lives in an inner block and is gone
        // before the window is closed.
        vwinput2 form(win);
        form.setup(window_attr, window_attr, ColourSlot(kColourSetAsk, 5), box_set(box)[kBoxTrack],
                   1);
        form.add_field(0, 0, 1, 59, &text, max_len + 1, kCaseNone, ScreenSettings.entry_mode);
        vid_show_cursor();
        accepted = form.run(help_category);
        vid_hide_cursor();
    }
    win.close();
    if (!accepted) return 0;
    std::string result = text.c_str();
    while (!result.empty() && (result.back() == ' ' || result.back() == '\t')) result.pop_back();
    // An accepted entry is stored even when nothing remains after trimming: the buffer is then
    // empty and the result 0, the same result as for a cancelled entry.
    buffer = result;
    return buffer.empty() ? 0 : 1;
}

int InputPathname(std::string& buffer, int max_len, const char* title, int help_category) {
    if (!InputString(buffer, max_len, title, help_category)) return 0;
    if (cfg) {
        for (const DirAlias& a : cfg->paths.dir_aliases) {
            // The alias must match the whole entry, not a prefix. Equal lengths also keep the
            // index in the comparison below within both strings.
            if (a.alias.size() != buffer.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < buffer.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(a.alias[i])) ==
                       std::tolower(static_cast<unsigned char>(buffer[i]));
            if (same) {
                // The first matching alias wins, ignoring case, and its directory is cut to the
                // length the caller allows.
                buffer = cut(a.directory, static_cast<std::size_t>(max_len));
                break;
            }
        }
    }
    // Comes after the alias step, so variables inside an alias directory are expanded as well.
    expand_env_vars(buffer, static_cast<std::size_t>(max_len));
    return 1;
}

const char* CopyToStaticBuffer(std::string_view text) {
    // There is one buffer for the whole program: the returned pointer is good only until the next
    // call or a reset of the screen state, so callers must use or copy the text before that.
    ScreenState.copy_buffer = cut(text, ScreenUtilState::kTextRoom);
    return ScreenState.copy_buffer.c_str();
}

void RunHelpKeyHandler() {
    for (const kbd_onkey& node : the_keyboard.onkeys) {
        // 0x3B00 is the key code of F1. The search ends at the first entry for it, even if that
        // entry has no handler.
        if (node.key != 0x3B00) continue;
        if (node.handler) kbd_run_handler(node.handler);
        return;
    }
}

void TellUntilKey(std::string_view text) {
    ErrorBeep();
    // Idle ticks the editor left queued are no answer to it.
    while (kbd_has_stuffed() && kbd_key_available() == kKeyIdleTick) kbd_get_key(0);
    // A string_view need not end in a zero byte, which ShowInfoWindow expects of its text, so a
    // string is made first.
    const std::string shown(text);
    ShowInfoWindow(shown.c_str());
    // On top of whatever window was active, so that it is drawn.
    if (ScreenState.info_window > 0) win_activate(ScreenState.info_window);
    // Goes on after 10000 ms without a key, so an unattended program does not hang on the message.
    kbd_wait_key(10000);
    ShowInfoWindow(nullptr);
}
