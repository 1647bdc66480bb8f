/*
 * These tests run the reader's toggle, leave and attribute commands directly and check the
 * settings, message text, screen rows and redisplay flag they leave behind. The commands work on
 * globals, so each fixture points the configuration, current area and reader state at its own
 * members, and puts the old values back when it ends. The program wiring is built first and single
 * services are then replaced with test hooks, because the hooks have to override what the wiring
 * installed. Pop-up choices are driven by an idle callback that reads the headless screen and
 * feeds scripted keys. One fixture holds its area in memory; the other writes a real *.MSG base to
 * a temporary directory.
 */
#include "app/reader/toggles.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/reader/reader.h"
#include "app/reader/view.h"
#include "app/start/wiring.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/ui/screen.h"
#include "msgbase/fido/fido.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "platform/ptime.h"
#include "support/keys.h"
#include "tests/support/program_wiring.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace {

using w1 = ftn_attr::w1;

// The counters and the answer live at namespace scope because the service hooks are lambdas
// without captures. The fixtures and some tests reset them, since values would otherwise carry
// over from one test to the next.
int beeps = 0;
int toggles_quit_answer = 0;
int rebuilds = 0;
// Holds the wired text service while a counting lambda stands in its place; that lambda captures
// nothing, so it reaches the original through this pointer.
bool (*wired_rebuild)(MessageRecord&) = nullptr;

// Keys handed out one per wait, a second after it began; 0 lets the wait run out.
std::deque<vkey> script;
// The texts of the information windows as they were toggles_shown.
std::vector<std::string> toggles_shown;

// Builds the row from the low byte of each screen cell, which is the character, so comparisons
// ignore colours. The result is as long as the screen is wide, and callers can index it by column.
std::string RowText(int row) {
    std::string s;
    for (int c = 0; c < platform::screen_cols(); ++c)
        s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
    return s;
}

// Runs as the keyboard's idle callback, while a command is waiting for a key. It first records the
// window text now on screen and then feeds at most one scripted key, so each state is captured
// before the key that replaces it.
void ScriptedKey() {
    for (int r = 0; r < platform::screen_rows(); ++r) {
        const std::string row = RowText(r);
        const auto a = row.find_first_not_of(' ');
        if (row.find("Stylecodes") != std::string::npos || row.find("Twit") != std::string::npos) {
            std::string t = row.substr(a);
            // The window's frame is not part of the text.
            const auto b = t.find_first_of("\xb3\xba");
            // Dropping everything up to the left frame side lets the same search find the right
            // side next. The blanks inside the frame stay, which is why the expected texts begin
            // and end with a space.
            if (b != std::string::npos) t = t.substr(b + 1);
            const auto e = t.find_first_of("\xb3\xba");
            if (e != std::string::npos) t = t.substr(0, e);
            // Each wait asks once a second; a state counts once.
            if (toggles_shown.empty() || toggles_shown.back() != t) toggles_shown.push_back(t);
        }
    }
    // Recording is already done here, so a window that gets no key at all still leaves its text
    // behind.
    if (script.empty()) return;
    const vkey k = script.front();
    script.pop_front();
    // A zero entry has been taken off the queue but puts nothing in the keyboard buffer, so the
    // wait goes on to its time limit.
    if (k) kbd_stuff_key(k);
}

class ToggleTest : public ::testing::Test {
  protected:
    // The configuration pointer is switched before the widths are adjusted and the wiring is
    // built, so both see the test's record. The clock is set by hand, which keeps the waits
    // independent of real time.
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        ResetScreenUtils();
        platform::use_manual_clock({1773500966, 0});
        saved_cfg_ = cfg;
        cfg = &rec_;
        AdjustReaderWidths(rec_.reader, 80);
        // The program's wiring; the keys, the beep and the quit question are the test's.
        wiring_.emplace();
        the_keyboard.idle_callback = ScriptedKey;
        saved_area_ = CurrentArea;
        area_ = AreaList::NewArea(kFmtFts1);
        area_->set_texts("LOCAL.ECHO", "Local chat", "");
        area_->cfg().type = kTypeEcho;
        // Message 12 is the current one and stands third in this list, which gives the header
        // texts "#12 [3]" and "3 of 3" checked below.
        for (std::uint32_t n : {10u, 11u, 12u}) area_->msgno_list.append(n);
        area_->settings = &settings_;
        settings_.show_quotes = 1;
        settings_.twit_action = 1;
        CurrentArea = area_.get();
        saved_reader_ = reader;
        reader = ReaderState{};
        reader.msg = &msg_;
        msg_.msgno = 12;
        beeps = 0;
        toggles_quit_answer = 0;
        rebuilds = 0;
        script.clear();
        toggles_shown.clear();
        toggle_services.error_beep = [] { ++beeps; };
        toggle_services.ask_quit = [] { return toggles_quit_answer; };
    }
    // Windows are closed while the wiring and the test's configuration are still in place; the
    // saved globals come back last.
    void TearDown() override {
        header_view.close();
        body_view.close();
        ShowInfoWindow(nullptr);
        win_close_all();
        wiring_.reset();
        kbd_clear_stuffed();
        platform::use_real_clock();
        reader = saved_reader_;
        // The settings belong to the fixture, not the area. They are declared after the area and
        // so destroyed before it; without this line the area would hold a dangling pointer during
        // its own destruction.
        area_->settings = nullptr;
        CurrentArea = saved_area_;
        cfg = saved_cfg_;
    }

    // Replaces the current message with raw text and splits it into display lines. The extra byte
    // carries the terminating zero along, and the number is set again after the reset because the
    // commands refuse message 0.
    void LoadText(const std::string& text) {
        ResetMsg(msg_);
        msg_.msgno = 12;
        std::memcpy(SetMsgText(msg_, text.size() + 1), text.c_str(), text.size() + 1);
        TextToLines(msg_, 79, 0);
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> t;
        for (std::uint32_t i = 0; i < msg_.line_count; ++i) t.push_back(msg_.display[i]->text);
        return t;
    }

    ConfigRecord rec_;
    ConfigRecord* saved_cfg_ = nullptr;
    std::optional<ProgramWiring> wiring_;
    Area* saved_area_ = nullptr;
    std::unique_ptr<Area> area_;
    AreaSettings settings_;
    MessageRecord msg_;
    ReaderState saved_reader_;
};

TEST_F(ToggleTest, ViewSwitchesFlipTheAreaSettingsAndRedisplay) {
    // Each row gives the three switches before and after one command. In the third row hidden goes
    // from 1 to 0 while control goes from 0 to 1, so the combined command does not force both to
    // one value.
    struct Case {
        void (*command)();
        int hidden, control, quotes;  // before
        int hidden_after, control_after, quotes_after;
    } cases[] = {
        {ReadToggleHidden, 0, 0, 1, 1, 0, 1},
        {ReadToggleKludges, 0, 0, 1, 0, 1, 1},
        {ReadToggleHiddenKludges, 1, 0, 1, 0, 1, 1},  // each inverted on its own
        {ReadToggleQuotes, 0, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        settings_.show_hidden = c.hidden;
        settings_.show_control = c.control;
        settings_.show_quotes = c.quotes;
        // Both start values differ from the expected ones, so a command that failed to ask for a
        // redisplay or to return to the top would be noticed.
        reader.redisplay = 0;
        reader.scroll_top = 7;
        c.command();
        EXPECT_EQ(settings_.show_hidden, c.hidden_after);
        EXPECT_EQ(settings_.show_control, c.control_after);
        EXPECT_EQ(settings_.show_quotes, c.quotes_after);
        EXPECT_EQ(reader.redisplay, 1);
        EXPECT_EQ(reader.scroll_top, 0);
    }
    // The configuration's defaults stay as they were.
    EXPECT_EQ(rec_.reader.show_hidden, 0);
    EXPECT_EQ(rec_.reader.show_control, 0);
    EXPECT_EQ(rec_.reader.show_quotes, 1);
    EXPECT_EQ(beeps, 0);
}

// The text is loaded once, and the toggles must lay out the same message again: three lines grow
// to five when the two lines starting with \x01 appear, then shrink back to three.
TEST_F(ToggleTest, KludgeToggleHidesAndShowsControlLines) {
    LoadText(
        "\x01MSGID: 2:280/1 12345678\r"
        "\x01PID: Test 1\r"
        "Hello\r"
        "--- Tear\r"
        " * Origin: Here (2:280/1)\r");
    const std::vector<std::string> body = {"Hello", "--- Tear", " * Origin: Here (2:280/1)"};
    ASSERT_EQ(Shown(), body);
    ReadToggleKludges();
    EXPECT_EQ(Shown(),
              std::vector<std::string>({"\x01MSGID: 2:280/1 12345678", "\x01PID: Test 1", "Hello",
                                        "--- Tear", " * Origin: Here (2:280/1)"}));
    ReadToggleKludges();
    EXPECT_EQ(Shown(), body);
    EXPECT_EQ(msg_.line_count, 3u);
}

// Switching the dump on leaves the style marker setting at 0; switching it off sets it to 1. The
// second check therefore depends on the first call having turned the dump on.
TEST_F(ToggleTest, HexdumpTogglesTheAreaAndStripsStylesWhenOff) {
    rec_.hide_style_markers = 0;
    ReadToggleHexdump();
    EXPECT_TRUE(area_->cfg().attr.word[1] & w1::HEX);
    EXPECT_EQ(rec_.hide_style_markers, 0);
    EXPECT_EQ(reader.redisplay, 0);  // reloaded, as a dump
    ReadToggleHexdump();
    EXPECT_FALSE(area_->cfg().attr.word[1] & w1::HEX);
    EXPECT_EQ(rec_.hide_style_markers, 1);
    EXPECT_EQ(reader.redisplay, 0);
}

// On the 80-column screen the lower limit is 80 / 3 = 26 in whole numbers and the upper limit is
// 80. So 27 may still drop to 26, but 26 stays and beeps, and 80 does the same at the other end.
TEST_F(ToggleTest, MarginStopsAtAThirdAndAtTheScreenWidth) {
    struct Case {
        void (*command)();
        int before, after, beep;
    } cases[] = {
        {ReadDecreaseMargin, 28, 27, 0}, {ReadDecreaseMargin, 27, 26, 0},
        {ReadDecreaseMargin, 26, 26, 1}, {ReadIncreaseMargin, 79, 80, 0},
        {ReadIncreaseMargin, 80, 80, 1},
    };
    for (const Case& c : cases) {
        rec_.reader.margin = c.before;
        reader.redisplay = 0;
        beeps = 0;
        c.command();
        EXPECT_EQ(rec_.reader.margin, c.after) << c.before;
        EXPECT_EQ(beeps, c.beep) << c.before;
        // The beep count doubles as the expected flag: an accepted change leaves redisplay at 0, a
        // refused one beeps once and sets it to 1.
        EXPECT_EQ(reader.redisplay, c.beep)
            << c.before;  // a refusal keeps the message toggles_shown
    }
}

TEST_F(ToggleTest, GlobalSwitchesAndTheRealNumbersHeader) {
    // The header has to be open, since the command's effect is read from screen row 1.
    header_view.open();
    rec_.switches[Sw::ShowRealMsgNo] = 0;
    ReadToggleRealMsgno();
    EXPECT_EQ(rec_.switches[Sw::ShowRealMsgNo], 1);
    EXPECT_EQ(RowText(1).substr(0, 15), " Msg  : #12 [3]");
    EXPECT_EQ(reader.redisplay, 1);
    ReadToggleRealMsgno();
    EXPECT_EQ(RowText(1).substr(0, 15), " Msg  : 3 of 3 ");

    reader.redisplay = 0;
    const int bar = rec_.switches[Sw::ReaderScrollBar];
    ReadToggleScrollBar();
    // The negation relies on the switch holding 0 or 1.
    EXPECT_EQ(rec_.switches[Sw::ReaderScrollBar], !bar);
    EXPECT_EQ(reader.redisplay, 0);  // reloaded at the new width
}

TEST_F(ToggleTest, MarkAndBookmarkChangeOnlyTheHeaderSigns) {
    header_view.open();
    rec_.switches[Sw::ShowRealMsgNo] = 1;
    ReadToggleMark();
    // Positions in the mark list count from 1, so the sole mark is found at 1.
    EXPECT_EQ(area_->marks.position_of(12), 1u);
    EXPECT_EQ(RowText(1)[7], '\x10');
    EXPECT_EQ(reader.redisplay, 1);
    ReadToggleMark();
    EXPECT_TRUE(area_->marks.empty());
    EXPECT_EQ(RowText(1)[7], ' ');

    reader.redisplay = 0;
    // The bookmark holds a message number. Starting on another message shows that the first toggle
    // moves it to 12 instead of clearing it; the second, now on the bookmarked message, sets it to
    // 0 for none.
    area_->bookmark = 10;
    ReadToggleBookmark();
    EXPECT_EQ(area_->bookmark, 12u);
    EXPECT_EQ(RowText(1)[5], '\x11');
    EXPECT_EQ(reader.redisplay, 1);
    ReadToggleBookmark();
    EXPECT_EQ(area_->bookmark, 0u);
    EXPECT_EQ(RowText(1)[5], ' ');
    EXPECT_EQ(beeps, 0);

    // An empty area has no message to mark.
    msg_.msgno = 0;
    ReadToggleMark();
    ReadToggleBookmark();
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(area_->marks.empty());
    EXPECT_EQ(area_->bookmark, 0u);
}

// The first window shows "enabled" whatever the flags were, and each Space moves on through
// "enabled and stripped" to "disabled". Enter or a wait that runs out stores the state on screen.
TEST_F(ToggleTest, StylesCycleAndStoreTheLastShownState) {
    struct Case {
        std::vector<vkey> keys;
        int enabled, strip;
        std::vector<std::string> texts;
    } cases[] = {
        {{}, 1, 0, {" Stylecodes enabled "}},
        {{kSpace, 0}, 1, 1, {" Stylecodes enabled ", " Stylecodes enabled and stripped "}},
        {{kSpace, kSpace, 0},
         0,
         0,
         {" Stylecodes enabled ", " Stylecodes enabled and stripped ", " Stylecodes disabled "}},
        {{kSpace, kEnter}, 1, 1, {" Stylecodes enabled ", " Stylecodes enabled and stripped "}},
        {{kSpace, kSpace, kEsc}, 0, 1, {}},  // Esc keeps the flags from before
    };
    for (const Case& c : cases) {
        // The pair 0 and 1 matches none of the three states that can be stored, so the Esc case
        // can tell kept flags from newly written ones.
        rec_.switches[Sw::StyleCodes] = 0;
        rec_.hide_style_markers = 1;
        script.assign(c.keys.begin(), c.keys.end());
        toggles_shown.clear();
        reader.redisplay = 0;
        ReadToggleStyles();
        EXPECT_EQ(rec_.switches[Sw::StyleCodes], c.enabled) << c.keys.size();
        EXPECT_EQ(rec_.hide_style_markers, c.strip) << c.keys.size();
        // An empty list means that the texts are not compared for that case, not that no window is
        // expected.
        if (!c.texts.empty()) {
            EXPECT_EQ(toggles_shown, c.texts);
        }
        EXPECT_EQ(reader.redisplay, 0);
        EXPECT_EQ(ScreenState.info_window, -1);  // closed again
    }
}

TEST_F(ToggleTest, TwitModeCyclesAndBecomesTheDefault) {
    // The default starts at 2 and the area at 1, so the later check shows that the mode chosen for
    // the area is copied over the default.
    rec_.reader.twit_action = 2;
    settings_.twit_action = 1;
    // Opening the window already advances the mode by one, so four Spaces make five steps and lead
    // from 1 back to 1. The first text recorded is therefore that of mode 2.
    script = {kSpace, kSpace, kSpace, kSpace, kEnter};
    ReadToggleTwits();
    // 1 -> 2 -> 3 -> 4 -> 5 -> 1
    EXPECT_EQ(toggles_shown,
              std::vector<std::string>({" Twit Msgs Blanked ", " Twit Msgs Skipped ",
                                        " Twit Msgs Ignored and Skipped ", " Twit Msgs Killed ",
                                        " Twit Msgs Displayed "}));
    EXPECT_EQ(settings_.twit_action, 1);
    EXPECT_EQ(rec_.reader.twit_action, 1);

    // From 1, opening gives 2 and the Space gives 3; the zero then lets the wait run out, which
    // stores 3 just as Enter would.
    script = {kSpace, 0};
    ReadToggleTwits();
    EXPECT_EQ(settings_.twit_action, 3);
    EXPECT_EQ(rec_.reader.twit_action, 3);

    // Esc puts the configured default back.
    script = {kSpace, kEsc};
    ReadToggleTwits();
    EXPECT_EQ(settings_.twit_action, 3);
    EXPECT_EQ(rec_.reader.twit_action, 3);
    EXPECT_EQ(reader.redisplay, 0);
}

TEST_F(ToggleTest, LeavingSwitchesTheHexDumpOff) {
    area_->cfg().attr.word[1] |= w1::HEX;
    ReadQuitNow();
    EXPECT_FALSE(area_->cfg().attr.word[1] & w1::HEX);
    EXPECT_EQ(reader.leave, 1);
    EXPECT_EQ(reader.area_changed, 1);

    // Zero means staying in the reader, and a nonzero answer means leaving. The dump is switched
    // off in both cases, while the two leave flags follow the answer.
    for (int answer : {0, 0x800}) {
        // The previous round may have set the leave flags, so the state is cleared; the message
        // pointer goes with it and must be set again.
        reader = ReaderState{};
        reader.msg = &msg_;
        area_->cfg().attr.word[1] |= w1::HEX;
        toggles_quit_answer = answer;
        ReadAskExit();
        EXPECT_FALSE(area_->cfg().attr.word[1] & w1::HEX);
        EXPECT_EQ(reader.leave, answer != 0);
        EXPECT_EQ(reader.area_changed, answer != 0);
    }

    reader.redisplay = 0;
    ReadNoOp();
    EXPECT_EQ(reader.redisplay, 0);
    ReadIgnore();
    EXPECT_EQ(reader.redisplay, 1);
}

// Each letter moves 13 places, so H becomes U and a second pass brings it back. The tear line
// keeps its text both times, and after the second call the ROT attribute is clear.
TEST_F(ToggleTest, Rot13TurnsTheShownTextAndBack) {
    LoadText(
        "\x01MSGID: 2:280/1 12345678\r"
        "Hello Joe\r"
        "--- Tear\r");
    for (const char* want : {"Uryyb Wbr", "Hello Joe"}) {
        reader.redisplay = 0;
        ReadToggleRot13();
        EXPECT_EQ(Shown(), std::vector<std::string>({want, "--- Tear"}));
        EXPECT_EQ(reader.redisplay, 1);
    }
    EXPECT_FALSE(msg_.attr.word[1] & w1::ROT);
    EXPECT_EQ(beeps, 0);
}

TEST_F(ToggleTest, ChangeAttrsWithoutAChangeSavesNothing) {
    // The rebuild service is replaced by a counter, so a count of zero shows that the command
    // stopped before preparing the message for saving.
    toggle_services.rebuild_text = [](MessageRecord&) {
        ++rebuilds;
        return true;
    };
    toggle_services.change_attrs = [](MessageRecord&) {};
    ReadChangeAttrs();
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(reader.redisplay, 0);

    // A message that is not loaded is not edited.
    msg_.msgno = 0;
    // This editor would make a real change, so the zero rebuild count comes from the refusal of
    // message 0 and not from an unchanged attribute.
    toggle_services.change_attrs = [](MessageRecord& m) { m.attr.word[0] |= 1; };
    ReadChangeAttrs();
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(beeps, 1);
}

// Attribute editing on a real *.MSG area: the edited attributes reach the
// base; an edit without a change leaves the file alone.
class ChangeAttrsTest : public ::testing::Test {
  protected:
    // Creates a one-message netmail area in a fresh directory. The Fido driver is initialised
    // before the area is made, and the hooks are installed after the wiring.
    void SetUp() override {
        saved_cfg_ = cfg;
        cfg = &rec_;
        AdjustReaderWidths(rec_.reader, 80);
        wiring_.emplace();
        saved_area_ = CurrentArea;
        // mkdtemp writes the generated name into its argument, so the template must be a writable
        // array and not a string literal.
        char tmpl[] = "/tmp/vrn_tgl_XXXXXX";
        root_ = mkdtemp(tmpl);
        FidoInit("lastread", false, false, 0, "");
        area_ = AreaList::NewArea(kFmtFts1);
        area_->cfg().type = kTypeNet;
        // Appending an empty path adds a trailing separator, so the area path ends like a
        // directory.
        area_->set_texts("NET", "net", (root_ / "").string());
        CurrentArea = area_.get();
        area_->Open();
        MessageRecord m;
        CopyField(m.from, "Some Body");
        CopyField(m.to, "Joe");
        CopyField(m.subject, "test");
        const char text[] = "Hello\r";
        std::memcpy(SetMsgText(m, sizeof text), text, sizeof text);
        area_->NewMsgno(m);
        area_->driver().save_msg(SAVE_NEW, m);
        msgno_ = m.msgno;
        // Closing and reopening makes the tests start from the message as the base finds it on
        // disk.
        area_->Close();
        area_->Open();
        saved_reader_ = reader;
        reader = ReaderState{};
        reader.msg = &msg_;
        // The program's wiring; the beep is counted, the text rebuilt by the
        // program's own service and counted, and the attribute editor (keys)
        // is each test's.
        toggle_services.error_beep = [] { ++beeps; };
        wired_rebuild = toggle_services.rebuild_text;
        toggle_services.rebuild_text = [](MessageRecord& m) {
            ++rebuilds;
            return wired_rebuild(m);
        };
        beeps = rebuilds = 0;
    }
    // The area is closed and destroyed before the Fido driver is shut down, and the directory is
    // removed once nothing has it open.
    void TearDown() override {
        reader = saved_reader_;
        if (area_->is_open()) area_->Close();
        wiring_.reset();
        area_.reset();
        FidoExit();
        std::filesystem::remove_all(root_);
        CurrentArea = saved_area_;
        cfg = saved_cfg_;
    }
    // Reads the message file whole and in binary, so comparing two results shows whether a single
    // byte was rewritten. A file that cannot be opened yields an empty string, hence the check
    // that the first reading is not empty.
    std::string FileBytes() const {
        std::ifstream f(root_ / (std::to_string(msgno_) + ".msg"), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }

    ConfigRecord rec_;
    ConfigRecord* saved_cfg_ = nullptr;
    std::optional<ProgramWiring> wiring_;
    Area* saved_area_ = nullptr;
    std::filesystem::path root_;
    std::unique_ptr<Area> area_;
    MessageRecord msg_;
    ReaderState saved_reader_;
    std::uint32_t msgno_ = 0;
};

TEST_F(ChangeAttrsTest, EditedAttributesAreSavedUnchangedOnesAreNot) {
    ASSERT_NE(msgno_, 0u);
    const std::string before = FileBytes();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(LoadMsgText(*area_, msg_, msgno_, 79, 0), 1);

    toggle_services.change_attrs = [](MessageRecord&) {};
    ReadChangeAttrs();
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(FileBytes(), before);

    // With the hex dump on, the real message is loaded before the edit.
    area_->cfg().attr.word[1] |= w1::HEX;
    // After the reset the record carries just a number. The sender's name seen inside the hook can
    // therefore come only from a load made by the command itself.
    ResetMsg(msg_);
    msg_.msgno = msgno_;
    toggle_services.change_attrs = [](MessageRecord& m) {
        EXPECT_STREQ(m.from, "Some Body");
        m.attr.word[0] |= ftn_attr::w0::PVT | ftn_attr::w0::HLD;
    };
    ReadChangeAttrs();
    EXPECT_FALSE(area_->cfg().attr.word[1] & w1::HEX);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(reader.redisplay, 0);  // the saved message is loaded again
    // A separate record is loaded from the base, so these checks see what was stored and not what
    // is left in the edited message.
    MessageRecord saved;
    ASSERT_EQ(LoadMsgText(*area_, saved, msgno_, 79, 0), 1);
    EXPECT_TRUE(saved.attr.word[0] & ftn_attr::w0::PVT);
    EXPECT_TRUE(saved.attr.word[0] & ftn_attr::w0::HLD);
    EXPECT_STREQ(saved.display[0]->text, "Hello");
}

// The edit is made on a copy that has gone stale. Saving that copy as loaded would wipe out the
// reply link and the flag written in between; the command must bring both sides together.
TEST_F(ChangeAttrsTest, EditKeepsWhatAnotherProgramStoredSinceTheLoad) {
    ASSERT_EQ(LoadMsgText(*area_, msg_, msgno_, 79, 0), 1);
    // Meanwhile a tosser links a reply and marks the message kill/sent.
    {
        std::string bytes = FileBytes();
        // The fixed *.MSG header takes 190 bytes, so both offsets patched below lie inside it: 186
        // is the low byte of the attribute word, 188 the low byte of the first reply link.
        ASSERT_GE(bytes.size(), 190u);
        bytes[188] = 9;
        bytes[186] = static_cast<char>(bytes[186] | ftn_attr::w0::KS);
        // The temporary stream is destroyed at the end of this statement, so the bytes are written
        // out before the command opens the file.
        std::ofstream(root_ / (std::to_string(msgno_) + ".msg"), std::ios::binary) << bytes;
    }
    toggle_services.change_attrs = [](MessageRecord& m) {
        m.attr.word[0] |= ftn_attr::w0::PVT;
        CopyField(m.subject, "new subject");
    };
    ReadChangeAttrs();
    EXPECT_EQ(rebuilds, 1);
    MessageRecord saved;
    ASSERT_EQ(LoadMsgText(*area_, saved, msgno_, 79, 0), 1);
    // PVT comes from the edit and KS from the patched file, so both bits being set proves a merge.
    // The reply link 9 also survives from the file, while the subject is the edited one.
    EXPECT_EQ(saved.attr.word[0] & (ftn_attr::w0::PVT | ftn_attr::w0::KS),
              ftn_attr::w0::PVT | ftn_attr::w0::KS);
    EXPECT_EQ(saved.replies[0], 9u);
    EXPECT_STREQ(saved.subject, "new subject");
    EXPECT_STREQ(saved.display[0]->text, "Hello");
}

}  // namespace
