// Small screen services the whole program shares: the status line on the
// last row, the centred information window, the progress window with its bar,
// the one-line string entry and its path variant, and the help-key runner.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// Settings of these services that no configuration record holds yet; start-up
// and the keyword handlers fill them.
struct ScreenUtilSettings {
    int status_left = 0;     // 0 program identity, > 0 the help hint, -1 nothing
    int blanker_time = 180;  // seconds of idleness before the blanker; 0 never
    int blanker_kind = 1;    // 1 blank screen with a floating box, 0 blank only
    int entry_mode = 1;      // of the entry field: 2 the first key replaces the text
};
extern ScreenUtilSettings ScreenSettings;

// Module state, one instance, reset by ResetScreenUtils.
struct ScreenUtilState {
    static constexpr std::size_t kTextRoom = 127;
    std::string status_text;
    int status_drawn = 0;
    int status_window = 0;  // borderless window over the last row; 0 none
    int info_window = -1;
    std::string info_text;
    int info_row1 = 0, info_col1 = 0, info_row2 = 0, info_col2 = 0, info_len = 0;
    int progress_window = -1;
    std::string progress_title;
    int progress_title_pos = 2, progress_title_attr = 0;
    int dialog_row = -1;  // -1: (rows - 1) / 2
    int last_idle_second = 0;
    int blanker_window = -1;
    int blanker_box = -1;
    int blanker_cursor_hidden = 0;
    long long blanker_last_move = 0;
    std::string copy_buffer;
    // While the lock-retry prompt waits: the status text it replaced, and the
    // keys typed meanwhile, given back in order when the wait ends.
    bool lock_wait = false;
    std::string status_before_wait;
    std::deque<std::uint16_t> keys_in_wait;
    // The word on a refused character: kept over the editor's own status line
    // while text is typed after it.
    std::string refused_notice;
    // A sentence the user must read whole (what a save left unfinished): shown
    // at the next key wait above the status line until a key is pressed.
    static constexpr std::size_t kNoticeRoom = 1000;
    std::string held_notice;
    bool notice_shown = false;
};
extern ScreenUtilState ScreenState;

// Back to the zeroed start state (windows are not closed; tests close them).
void ResetScreenUtils();

// --- texts and colours ---------------------------------------------------------

// The language text of a slot, or null when the table has none; the language
// module installs it. Unset, the built-in defaults are used.
using ScreenLangTextFn = const char* (*)(int slot);
inline ScreenLangTextFn screen_lang_text = nullptr;
// The text of a slot through the hook, else the default given.
const char* ScreenText(int slot, const char* default_text);

// Slots of the language table these services show.
namespace ScreenSlot {
inline constexpr int kEmpty = 95;
inline constexpr int kHelpHint = 315;
inline constexpr int kClockFormat = 318;
inline constexpr int kWaitOrExit = 321;
inline constexpr int kReallyExit = 322;
inline constexpr int kLockedInfo = 374;
inline constexpr int kRetryStatus = 375;
inline constexpr int kLock = 376;
inline constexpr int kOpen = 377;
}  // namespace ScreenSlot

// Colour set numbers and slots in the configuration's colour sets.
inline constexpr int kColourSetBackground = 0;
inline constexpr int kColourSetStatus = 1;
inline constexpr int kColourSetBody = 4;
inline constexpr int kColourSetAsk = 6;
inline constexpr int kColourSetInfo = 10;
inline constexpr int kColourSetShadow = 13;
inline constexpr int kColourSetBody2 = 14;
// A slot of a colour set (the built-in normal palette without configuration).
int ColourSlot(int set, int slot);

// The own-program marker shown after the program name: a blank, or 0xFD while
// the current message comes from this program. The message model installs it.
using OwnMarkerFn = char (*)();
inline OwnMarkerFn own_program_marker = nullptr;

// The sound service's poll before every status paint (closes a finished sound).
using SoundPollFn = void (*)();
inline SoundPollFn status_sound_poll = nullptr;

// --- status line -----------------------------------------------------------------

// Opens the borderless status window over the last screen row (start-up).
int OpenStatusWindow();
void SetStatusWindow(int handle);
void DrawStatusLine();
// The current time in the status line's clock format.
std::string StatusClockText();
void SetStatusLine(std::string_view text);
// How many characters of a status text the line shows at the screen's width.
std::size_t StatusTextRoom();
void SetStatusLineF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The status line's word on a typed character the screen's code page cannot
// hold ("U+20AC cannot be written in code page 437"), with the stand-in that
// was typed for it where it has one. The cells hold code-page bytes, so the
// character is named by its number.
std::string RefusedCharacterText(char32_t ch);
void TellRefusedCharacter(char32_t ch);
// The word on a refused character while it is still to be read: it stays
// while keys type text (its stand-in, the rest of the word) and goes with the
// first other key. Empty when there is none.
std::string TakeRefusedNotice(bool typed);
// Tells a sentence the user must not miss, however long: on the status line
// now and, from the next key wait on, whole in rows above it until a key is
// pressed (the key only ends the notice). A later one replaces it.
void HoldNotice(std::string_view text);
// After a change of the screen's size: the status window goes to the new last
// row, as wide as the screen, and the line is drawn there afresh.
void MoveStatusLine();

// --- a change of the terminal's size ----------------------------------------------

// The screen that is up lays its windows out again at the new size; the screen
// sets it while it runs and gives the one before back when it ends.
using ScreenRelayoutFn = void (*)();
inline ScreenRelayoutFn screen_relayout = nullptr;
// Counts the changes of size, so that a screen another one covered notices a
// change when it comes back.
inline int ScreenLayoutGeneration = 0;

// --- information and progress windows -------------------------------------------

// Top row of the information, progress and entry windows.
int DialogRow();
void SetDialogRow(int row);

// Null closes the window.
void ShowInfoWindow(const char* text);
void ShowInfoWindowF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A refusal the user must not miss: a beep and the text in the information
// window until a key (at most ten seconds).
void TellUntilKey(std::string_view text);
void AddShadow();

inline constexpr int kProgressOpen = 256;
inline constexpr int kProgressUpdate = 1024;
inline constexpr int kProgressClose = 2048;
void ShowProgress(int mode, int colour, int position, int total, const char* title);

// Paces the progress of a run over many messages: due() is true the first
// time and then once kPaceMs have passed on the program's clock since it was
// last true, so the screen is not redrawn for every message.
class ProgressPace {
  public:
    static constexpr std::int64_t kPaceMs = 50;
    bool due();

  private:
    bool shown_ = false;
    std::int64_t at_ms_ = 0;
};
void SetProgressTitle(const char* text, int position, int colour);
void DrawProgressTitle();
void DrawProgressFrame();

// --- entry ---------------------------------------------------------------------------

// Edits buffer (at most max_len characters) in a one-line window. 1 when a
// non-empty text was confirmed; 0 on Esc (buffer unchanged) or an empty text
// (buffer emptied).
int InputString(std::string& buffer, int max_len, const char* title, int help_category);
// InputString, then a directory alias name becomes its path and %NAME% and
// "~" are expanded.
int InputPathname(std::string& buffer, int max_len, const char* title, int help_category);
// A private copy of at most 127 characters of the text.
const char* CopyToStaticBuffer(std::string_view text);

// Runs the handler bound to F1 in the keyboard's on-key list, if any.
void RunHelpKeyHandler();
