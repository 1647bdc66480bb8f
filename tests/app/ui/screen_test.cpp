/*
 * Drives the status line, information window, progress window, text entry and help-key handler on
 * a headless 25 by 80 screen, and reads the painted cells back to check them. Keys are stuffed
 * into the keyboard queue before an entry call, and the clock moves when a test advances it, so
 * nothing waits for a user or for real time. The code under test works through globals (cfg,
 * ScreenState, ScreenSettings and hook pointers), which the fixture sets before each test and puts
 * back afterwards. Where a window must leave no trace, a test compares the whole screen before and
 * after.
 */
#include "app/ui/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/config/globals.h"
#include "app/start/startup.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "platform/ptime.h"
#include "support/keys.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

// A negative n means the rest of the row from col. The character is the low byte of a cell, so the
// colour does not matter to callers.
std::string row_text(int row, int col = 0, int n = -1) {
    if (n < 0) n = platform::screen_cols() - col;
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
    return s;
}

// Keeps whole cells, not just their characters, so comparing two snapshots also notices a change
// outside the low byte.
std::vector<vcell> screen_cells() {
    std::vector<vcell> v;
    for (int r = 0; r < platform::screen_rows(); ++r)
        for (int c = 0; c < platform::screen_cols(); ++c) v.push_back(vid_read_cell(r, c));
    return v;
}

// Reads the characters as unsigned, so a byte above 0x7F does not become a negative key code. It
// adds no Enter or Esc; the caller has to stuff the key that ends the entry.
void stuff_text(const std::string& s) {
    for (unsigned char c : s) kbd_stuff_key(c);
}

// Points cfg at a record of its own, so a test can flip switches or add aliases without touching
// the configuration that was there before.
class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        // Stops time at a fixed instant; without this the clock texts could change between a draw
        // and its check.
        platform::use_manual_clock({1'700'000'000, 0});
        ResetScreenUtils();
        ScreenSettings = ScreenUtilSettings{};
        // The old pointer must be saved before cfg is redirected, because TearDown restores it
        // from here.
        saved_ = cfg;
        record_ = ConfigRecord{};
        cfg = &record_;
        // The version text is a global that outlives the fixture, so it is built once and then
        // reused by later tests.
        if (LongVersionText.empty()) BuildVersionTexts();
    }
    void TearDown() override {
        // record_ is destroyed with the fixture, so cfg must stop pointing at it here.
        cfg = saved_;
        screen_lang_text = nullptr;
        kbd_clear_stuffed();
        platform::term_in_reset();
        platform::use_real_clock();
        win_close_all();
        ResetScreenUtils();
    }
    ConfigRecord record_;
    ConfigRecord* saved_ = nullptr;
};

// --- status line -----------------------------------------------------------------

TEST_F(ScreenTest, StatusLineFillsTheRowWithTheClockAtTheRightEnd) {
    ASSERT_GT(OpenStatusWindow(), 0);
    const std::string sep(1, static_cast<char>(0xB3));
    const std::string id = LongVersionText + " " + sep + " ";
    // Room for the text: the row less the identity, the 11 columns of separator (3) and clock (8),
    // and one blank at each edge. The separator therefore starts at 1 + id.size() + w = 68,
    // whatever the length of the version text.
    const std::size_t w = 80 - id.size() - 11 - 2;  // the clock part is 11 wide
    const struct {
        std::string text;
        std::string middle;  // what stands between the identity and the clock
    } cases[] = {
        {"Scanning", "Scanning" + std::string(w - 8, ' ')},
        {std::string(200, 'x'), std::string(w, 'x')},  // cut, not wrapped
    };
    for (const auto& c : cases) {
        SetStatusLine(c.text);
        const std::string row = row_text(24);
        ASSERT_EQ(row.size(), 80u);
        EXPECT_EQ(row.substr(0, 1 + id.size()), " " + id);
        EXPECT_EQ(row.substr(1 + id.size(), c.middle.size()), c.middle);
        // " | hh:mm:ss " closes the line; the clock ends one column before the edge.
        EXPECT_EQ(row.substr(68, 3), " " + sep + " ");
        EXPECT_EQ(row[73], ':');
        EXPECT_EQ(row[76], ':');
        EXPECT_EQ(row[79], ' ');
    }
    // The last case passed 200 characters. The row cuts them to the space available, while the
    // stored text keeps 127.
    EXPECT_EQ(ScreenState.status_text.size(), 127u);
}

TEST_F(ScreenTest, StatusLineLeftPartAndClockFollowTheSettings) {
    ASSERT_GT(OpenStatusWindow(), 0);
    const std::string sep(1, static_cast<char>(0xB3));
    // With the clock off, the end of the text is the last thing on the row, which is what the
    // find_last_not_of check relies on.
    record_.switches[Sw::StatusClock] = 0;
    // The setting picks the left part: -1 leaves it out, 1 shows the help hint and 0 the version
    // text. A separator follows the left part when there is one.
    const struct {
        int left;
        std::string start;
    } cases[] = {
        {-1, " text"},
        {1, " F1 Help " + sep + " text"},
        {0, " " + LongVersionText + " " + sep + " text"},
    };
    for (const auto& c : cases) {
        ScreenSettings.status_left = c.left;
        SetStatusLine("text");
        const std::string row = row_text(24);
        EXPECT_EQ(row.substr(0, c.start.size()), c.start);
        EXPECT_EQ(row.find_last_not_of(' '), c.start.size() - 1);
    }
    // The marker of a message from this program replaces the blank after the name.
    ScreenSettings.status_left = 0;
    // TearDown does not reset this hook, so it is cleared again right after the one draw that
    // needs it.
    own_program_marker = [] { return static_cast<char>(0xFD); };
    SetStatusLine("t");
    own_program_marker = nullptr;
    std::string marked = LongVersionText;
    marked[marked.find(' ')] = static_cast<char>(0xFD);
    EXPECT_EQ(row_text(24, 1, static_cast<int>(marked.size())), marked);
}

TEST_F(ScreenTest, StatusLineWithoutUpdatesPaintsOnlyOnce) {
    ASSERT_GT(OpenStatusWindow(), 0);
    record_.switches[Sw::StatusLineUpdate] = 0;
    SetStatusLine("first");
    const std::string painted = row_text(24);
    SetStatusLine("second");
    EXPECT_EQ(row_text(24), painted);
    // The switch holds back the painting, not the bookkeeping: the new text is still stored.
    EXPECT_EQ(ScreenState.status_text, "second");
}

TEST_F(ScreenTest, StatusTextsComeFromTheLanguageTable) {
    ASSERT_GT(OpenStatusWindow(), 0);
    ScreenSettings.status_left = 1;
    record_.switches[Sw::StatusClock] = 0;
    // Answers for one slot and gives null for the others.
    screen_lang_text = [](int slot) -> const char* {
        return slot == ScreenSlot::kHelpHint ? "F1 Hilfe" : nullptr;
    };
    SetStatusLine("x");
    EXPECT_EQ(row_text(24, 0, 9), " F1 Hilfe");
}

TEST_F(ScreenTest, StatusClockFollowsTheClockAndTheFormatBetweenDraws) {
    ASSERT_GT(OpenStatusWindow(), 0);
    // The hook is a plain function pointer, so its lambda cannot capture. A static lets the steps
    // below change the format it returns.
    static const char* format = nullptr;
    screen_lang_text = [](int slot) -> const char* {
        return slot == ScreenSlot::kClockFormat ? format : nullptr;
    };
    // Takes the start time from the stopped clock in local time, so the expected texts hold in any
    // time zone.
    const std::tm start = [] {
        const platform::local_datetime d = platform::local_now();
        std::tm t{};
        t.tm_hour = d.hour;
        t.tm_min = d.minute;
        t.tm_sec = d.second;
        return t;
    }();
    auto hms = [](const std::tm& t, int plus) {
        // Wraps at midnight: 23:59:30 plus 61 is 86431 seconds, which leaves 31 and gives
        // 00:00:31.
        const int s = (t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec + plus) % 86400;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
        return std::string(buf);
    };
    // The advances add up over the steps: 400 + 600 ms make one full second, then 60 more give 61,
    // and 3600 more give 3661. A null format brings back hh:mm:ss.
    const struct {
        std::int64_t advance_ms;
        const char* format;
        std::string want;  // the row's end, without the closing blank
    } steps[] = {
        {0, nullptr, hms(start, 0)},
        {400, nullptr, hms(start, 0)},  // the same second
        {600, nullptr, hms(start, 1)},
        {0, "%H.%M", hms(start, 1).substr(0, 2) + "." + hms(start, 1).substr(3, 2)},
        {0, nullptr, hms(start, 1)},
        {60'000, nullptr, hms(start, 61)},
        {3'600'000, nullptr, hms(start, 3661)},
    };
    for (const auto& s : steps) {
        platform::advance_manual_clock_ms(s.advance_ms);
        format = s.format;
        SetStatusLine("x");
        const std::string row = row_text(24);
        // Column 79 stays blank, so the clock ends at column 78 whatever its width: hh:mm:ss
        // starts at 71, the five characters of "%H.%M" at 74.
        EXPECT_EQ(row.substr(79 - s.want.size(), s.want.size()), s.want) << s.want;
        EXPECT_EQ(StatusClockText(), s.want);
    }
    format = nullptr;
}

// --- information window ----------------------------------------------------------

TEST_F(ScreenTest, InfoWindowIsCentredRedrawnOnlyOnChangeAndReopenedWider) {
    const int other = win_open(1, 1, 5, 20, 0, 7, 7);
    const auto before = screen_cells();
    // The text stands one row below DialogRow(), which is the top row of the frame.
    const int row = DialogRow() + 1;

    ShowInfoWindow(" Hello ");  // 7 columns: (80 - 7) / 2 = 36
    EXPECT_EQ(row_text(row, 36, 7), " Hello ");
    EXPECT_EQ(ScreenState.info_col1, 35);
    EXPECT_EQ(ScreenState.info_col2, 43);
    EXPECT_EQ(win_active_handle(), other);  // the caller's window stays active

    // Overwrites the H behind the window's back. If the second call printed again, the H would
    // return.
    vid_putc(row, 37, 7, '#');  // an unchanged text is not printed again
    ShowInfoWindow(" Hello ");
    EXPECT_EQ(row_text(row, 36, 7), " #ello ");

    ShowInfoWindow(" Hello, wider world ");  // 20 columns: 30
    EXPECT_EQ(row_text(row, 30, 20), " Hello, wider world ");
    EXPECT_EQ(ScreenState.info_col1, 29);
    EXPECT_EQ(ScreenState.info_row1, DialogRow());

    ShowInfoWindowF(" %d of %s ", 3, "ten");
    EXPECT_EQ(row_text(row, 35, 10), " 3 of ten ");

    ShowInfoWindow(nullptr);
    EXPECT_EQ(ScreenState.info_window, -1);
    EXPECT_TRUE(ScreenState.info_text.empty());
    // Closing must give back what lay under each of the notices, including the narrower one that
    // the wider one replaced.
    EXPECT_EQ(screen_cells(), before);
    EXPECT_EQ(win_active_handle(), other);
}

TEST_F(ScreenTest, InfoWindowStaysAboveACallersWindowItOverlaps) {
    const int body = win_open(0, 0, 23, 79, 0, 7, 7);  // the reader's body: the whole screen
    win_print(DialogRow(), 30, 7, "the message text");
    const auto before = screen_cells();
    const int row = DialogRow() + 1;

    ShowInfoWindow(" Sorry, no thread ");  // 18 columns: 31
    EXPECT_EQ(row_text(row, 31, 18), " Sorry, no thread ");
    // One more character makes the notice wider, so it moves from column 31 to 30 and still has to
    // appear above the full-screen window.
    ShowInfoWindow(" Sorry, no thread! ");  // a new text, a wider notice: 30
    EXPECT_EQ(row_text(row, 30, 19), " Sorry, no thread! ");

    ShowInfoWindow(nullptr);
    EXPECT_EQ(screen_cells(), before);
    EXPECT_EQ(win_active_handle(), body);
}

TEST_F(ScreenTest, DialogRowMovesBelowTheBannerDuringStartUp) {
    EXPECT_EQ(DialogRow(), 12);
    // The default row is (25 - 1) / 2 = 12. Six rows lower is 18, so the text lands on row 19.
    SetDialogRow((25 - 1) / 2 + 6);
    ShowInfoWindow("x");
    EXPECT_EQ(ScreenState.info_row1, 18);
    EXPECT_EQ(row_text(19, 39, 1), "x");  // (80 - 1) / 2
}

// --- progress window ---------------------------------------------------------------

TEST_F(ScreenTest, ProgressBarFillsByPosition) {
    const int left = (80 - 63) / 2;  // interior starts one column right of the frame
    const int row = DialogRow() + 1;
    // Position 0 already fills one of the 59 cells, and half way fills 30. A total of 0 gives a
    // full bar instead of a division by zero.
    const struct {
        int position, total, full;
    } cases[] = {{0, 10, 1}, {5, 10, 30}, {10, 10, 59}, {7, 0, 59}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        ShowProgress(kProgressUpdate, 0x1E, c.position, c.total, " Scanning ");
        const std::string bar = row_text(row, left + 1, 59);
        EXPECT_EQ(static_cast<int>(std::count(bar.begin(), bar.end(), static_cast<char>(0xDB))),
                  c.full);
        // The filled and empty cells must add up to 59, so no other character may stand in the
        // bar.
        EXPECT_EQ(static_cast<int>(std::count(bar.begin(), bar.end(), static_cast<char>(0xB0))),
                  59 - c.full);
    }
    EXPECT_NE(row_text(DialogRow()).find(" Scanning "), std::string::npos);
    ShowProgress(kProgressClose, 0, 0, 1, nullptr);
    EXPECT_EQ(ScreenState.progress_window, -1);
    EXPECT_EQ(row_text(row).find_first_not_of(' '), std::string::npos);
}

// --- entry ---------------------------------------------------------------------------

TEST_F(ScreenTest, InputStringResults) {
    // The result is 1 when Enter leaves some text and 0 for blanks or Esc. Blanks empty the
    // buffer, whereas Esc leaves it as it was. In the last case the cursor starts before the old
    // text, so typing x gives "xold".
    const struct {
        std::string keys;
        bool esc;
        std::string start;
        int result;
        std::string buffer;
    } cases[] = {
        {"hello  ", false, "", 1, "hello"},  // trailing blanks removed
        {"   ", false, "", 0, ""},           // blanks only: emptied
        {"abc", true, "keep", 0, "keep"},    // Esc keeps the buffer
        {"x", false, "old", 1, "xold"},      // the text is kept and edited
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const auto before = screen_cells();
        stuff_text(c.keys);
        kbd_stuff_key(c.esc ? kEsc : kEnter);
        std::string buffer = c.start;
        EXPECT_EQ(InputString(buffer, 40, " Name ", 0), c.result);
        EXPECT_EQ(buffer, c.buffer);
        EXPECT_EQ(screen_cells(), before);  // the window is gone
    }
}

TEST_F(ScreenTest, InputStringReplacesTheTextOnEntryWhenAsked) {
    // In this mode the first typed character clears the old text, so "old" becomes "new" and not
    // "newold".
    ScreenSettings.entry_mode = 2;
    stuff_text("new");
    kbd_stuff_key(kEnter);
    std::string buffer = "old";
    EXPECT_EQ(InputString(buffer, 10, nullptr, 0), 1);
    EXPECT_EQ(buffer, "new");
    // The maximum length holds.
    stuff_text("abcdefghijklmnop");
    kbd_stuff_key(kEnter);
    EXPECT_EQ(InputString(buffer, 5, nullptr, 0), 1);
    EXPECT_EQ(buffer, "abcde");
}

TEST_F(ScreenTest, InputPathnameTakesAliasesAndEnvironment) {
    // An alias is matched without regard to case, but against the whole entry: "inbound2" stays as
    // typed. A name between percent signs is replaced by the environment variable's value, with
    // the rest of the path kept.
    record_.paths.dir_aliases.push_back({"Inbound", "/srv/fido/in/"});
    ::setenv("VRN_SCREEN_TEST", "/var/mail", 1);
    const struct {
        std::string typed;
        std::string result;
    } cases[] = {
        {"INBOUND", "/srv/fido/in/"},
        {"inbound", "/srv/fido/in/"},
        {"%VRN_SCREEN_TEST%/x.pkt", "/var/mail/x.pkt"},
        {"inbound2", "inbound2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        stuff_text(c.typed);
        kbd_stuff_key(kEnter);
        std::string buffer;
        EXPECT_EQ(InputPathname(buffer, 79, " Path ", 0), 1);
        EXPECT_EQ(buffer, c.result);
    }
    kbd_stuff_key(kEsc);
    std::string buffer = "kept";
    EXPECT_EQ(InputPathname(buffer, 79, " Path ", 0), 0);
    EXPECT_EQ(buffer, "kept");
    ::unsetenv("VRN_SCREEN_TEST");
}

TEST_F(ScreenTest, CopyBufferHoldsAtMost127Characters) {
    EXPECT_STREQ(CopyToStaticBuffer("abc"), "abc");
    // Wrapped in a string to compare the contents; two char pointers would be compared by address.
    EXPECT_EQ(std::string(CopyToStaticBuffer(std::string(300, 'q'))), std::string(127, 'q'));
}

// Lives outside the test so that the handler, a lambda without captures, can count its runs.
int help_runs = 0;

TEST_F(ScreenTest, HelpKeyHandlerRunsWithTheCursorPutBack) {
    help_runs = 0;
    RunHelpKeyHandler();  // nothing bound: nothing happens
    EXPECT_EQ(help_runs, 0);
    // The handler moves and hides the cursor on purpose, so the checks below pass only if
    // RunHelpKeyHandler saves and restores both position and visibility.
    kbd_set_onkey(
        0x3B00,
        [] {
            ++help_runs;
            vid_set_cursor(0, 0);
            vid_hide_cursor();
        },
        0);
    vid_set_cursor(7, 9);
    vid_show_cursor();
    RunHelpKeyHandler();
    EXPECT_EQ(help_runs, 1);
    int r = 0, c = 0;
    vid_get_cursor(r, c);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(c, 9);
    EXPECT_FALSE(vid_cursor_hidden());
    // TearDown does not remove key bindings, so the handler is dropped here before another test
    // can run it.
    kbd_free_onkey_list();
}

}  // namespace
