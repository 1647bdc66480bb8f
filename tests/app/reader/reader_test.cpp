/*
 * Drives the message reader through stuffed keys and injected terminal bytes, then checks what it
 * leaves behind: last-read positions, status text, screen contents, beeps and events. The fixture
 * builds small *.MSG areas in a directory of the test, and a run of the reader opens them by the
 * name in StartOpts.start_area or by a choice on the area screen. Keys have to be queued before
 * the run, because a reader that finds no terminal and no more keys quits by itself. Much of the
 * state is global (StartOpts, reader, Areas, beeps, events), so tests that run the reader several
 * times reset the parts they compare.
 */
#include "app/reader/reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/start/startup.h"
#include "app/text/message_load.h"
#include "app/ui/screen.h"
#include "msgbase/fido/fido.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/keys.h"
#include "support/reader_env.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace fs = std::filesystem;

namespace {

// Takes the low byte of each cell, which is the character, and drops the rest. Rows end in a line
// feed, so a text looked up with find() has to stand within one row of the screen.
std::string ScreenText() {
    std::string s;
    for (int r = 0; r < platform::screen_rows(); ++r) {
        for (int c = 0; c < platform::screen_cols(); ++c)
            s += static_cast<char>(vid_read_cell(r, c) & 0xFF);
        s += "\n";
    }
    return s;
}

// Screens seen by the main-menu key, which the tests use as a probe.
std::vector<std::string> probes;

ftn_addr ReaderAddr(const char* text) {
    ftn_addr a;
    a.reset_parse(text);
    return a;
}

// Sets the reader up with twits displayed and no startup scan, so that a test changes just the
// setting it is about.
class ReaderTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        // The base set-up has to come first, as the lines below adjust the configuration it
        // prepares.
        ReaderEnvTest::SetUp();
        rec_.areas.scan_order = "";
        rec_.reader.twit_action = TWIT_DISPLAY;
        StartOpts.no_scan = true;
    }
    void TearDown() override {
        // The status line test points this global at a table on its own stack, which is gone by
        // now. It is cleared before the base class tears down the rest.
        language_table = nullptr;
        ReaderEnvTest::TearDown();
    }

    // A *.MSG area of its own directory with one message per sender.
    Area* AddArea(const char* echo, const std::vector<const char*>& senders) {
        // The directory is made before the area is opened on it, and carries the area's name, so
        // two areas with the same echo would share their messages.
        const fs::path dir = root_ / echo;
        fs::create_directories(dir);
        auto a = AreaList::NewArea(kFmtFts1);
        // Joining an empty name adds the trailing separator to the directory path.
        a->set_texts(echo, echo, (dir / "").string());
        a->cfg().areano = next_id_++;
        a->cfg().type = kTypeEcho;
        a->cfg().aka = ReaderAddr("2:280/1");
        // Marks the area for the startup scan, which matters to the test that sets no_scan to
        // false.
        a->cfg().flags = kScanStart;
        // The plain pointer is taken before the move, since the list owns the area afterwards. It
        // is valid until Areas.Clear().
        Area* p = a.get();
        Areas.Append(std::move(a));
        p->Open();
        for (const char* from : senders) {
            MessageRecord m;
            CopyField(m.from, from);
            CopyField(m.to, "All");
            CopyField(m.subject, "test");
            m.orig = m.orig_stored = ReaderAddr("2:280/5");
            const std::string text = std::string("Hello from ") + from + "\r";
            // The length is one more than the string's, so that the closing null byte is copied
            // into the message text too.
            std::memcpy(SetMsgText(m, text.size() + 1), text.c_str(), text.size() + 1);
            p->NewMsgno(m);
            p->driver().save_msg(SAVE_NEW, m);
        }
        // The area is left closed, and the reader opens it itself as it would in a normal run.
        p->Close();
        return p;
    }
    // The last-read position as the next run finds it in the area's last-read file.
    static std::uint32_t StoredLastread(Area* a) {
        // Opening the area again is what brings the stored position back in, so the value does not
        // depend on what the reader left in memory. Position 0 means that nothing has been read, 1
        // is the first message.
        a->Open();
        const std::uint32_t n = a->driver().lastread_index;
        a->Close();
        return n;
    }
    void RunReader() {
        // Running out of keys sets this flag, so a second run in the same test would otherwise
        // start with the quit request of the first.
        the_keyboard.quit_request = 0;
        MsgReader();
    }
};

TEST_F(ReaderTest, KeysAreLowerCasedLookedUpOrPassedThrough) {
    const struct {
        // A key code with the scan code in the high byte and the character in the low byte: 0x2D78
        // is scan code 0x2D with 'x' (0x78), and 0x2D58 the same key with 'X' (0x58).
        vkey typed;
        std::uint16_t want;
    } cases[] = {
        {0x2D78, ReaderCmd::AskExit},  // x
        {0x2D58, ReaderCmd::AskExit},  // X acts like x
        {0x1011, ReaderCmd::QuitNow},  // Ctrl-Q
        {0x0037, 0x0037},              // a digit stays a bare key
        {0xFE85, 0xFE85},              // a stuffed command id is used as it is
        {0xFF5B, 0xFF5B},
        {0x3B00, 0x3B00},  // F1: not bound in the reader, comes back as the key
    };
    for (const auto& c : cases) {
        // Empties the queue so that a key left over from one case cannot be taken for the next
        // one's.
        kbd_clear_stuffed();
        kbd_stuff_key(kKeyIdleTick);  // idle ticks are passed over
        kbd_stuff_key(c.typed);
        EXPECT_EQ(GetReaderKey(), c.want) << std::hex << c.typed;
    }
}

TEST_F(ReaderTest, TimeOutWhileWaitingLeavesAsReadQuitNow) {
    StartOpts.timeout = 5;
    the_keyboard.last_key_time = 0;
    // The last key was at 0 and idling began at 6000, which is past the timeout of 5. The idle
    // tick that is passed over in the test above therefore ends the wait here.
    the_keyboard.idle_start = 6000;
    kbd_stuff_key(kKeyIdleTick);
    EXPECT_EQ(GetReaderKey(), ReaderCmd::QuitNow);
    // Without a terminal and with nothing typed, the reader does not wait for ever.
    kbd_clear_stuffed();
    EXPECT_EQ(GetReaderKey(), ReaderCmd::QuitNow);
    // The flag stays set after the call, and this is the reason RunReader clears it.
    EXPECT_TRUE(the_keyboard.quit_request);
}

TEST_F(ReaderTest, DispatchReachesEveryCommandId) {
    // Every id of the reader set, with whether its tool is part of the program.
    const struct {
        std::uint16_t id;
        bool built;
    } ids[] = {
        {0xFF40, true}, {0xFF41, true}, {0xFF42, true}, {0xFF43, true}, {0xFF46, true},
        {0xFF47, true}, {0xFF48, true}, {0xFF49, true}, {0xFF4A, true}, {0xFF4B, true},
        {0xFF4C, true}, {0xFF4D, true}, {0xFF4E, true}, {0xFF4F, true}, {0xFF50, true},
        {0xFF51, true}, {0xFF52, true}, {0xFF53, true}, {0xFF54, true}, {0xFF55, true},
        {0xFF56, true}, {0xFF57, true}, {0xFF58, true}, {0xFF59, true}, {0xFF5A, true},
        {0xFF5B, true}, {0xFF5C, true}, {0xFF5D, true}, {0xFF5E, true}, {0xFF5F, true},
        {0xFF60, true}, {0xFF61, true}, {0xFF62, true}, {0xFF63, true}, {0xFF64, true},
        {0xFF65, true}, {0xFF66, true}, {0xFF67, true}, {0xFF68, true}, {0xFF69, true},
        {0xFF6B, true}, {0xFF6C, true}, {0xFF6D, true}, {0xFF6E, true}, {0xFF6F, true},
        {0xFF70, true}, {0xFF71, true}, {0xFF72, true}, {0xFF73, true}, {0xFF74, true},
        {0xFF75, true}, {0xFF76, true}, {0xFF77, true}, {0xFF78, true}, {0xFF79, true},
        {0xFF7A, true}, {0xFF7B, true}, {0xFF7C, true}, {0xFF7D, true}, {0xFF7F, true},
        {0xFF80, true}, {0xFF81, true}, {0xFF82, true}, {0xFF83, true}, {0xFF84, true},
        {0xFF85, true}, {0xFF86, true}, {0xFF87, true}, {0xFF88, true}, {0xFF89, true},
        {0xFF8A, true}, {0xFF8B, true}, {0xFF8C, true}, {0xFF8D, true}, {0xFF8E, true},
        {0xFF8F, true}, {0xFF90, true}, {0xFF91, true}, {0xFFA5, true},
    };
    for (const auto& c : ids) {
        const ReaderCommandEntry* e = FindReaderCommand(c.id);
        ASSERT_NE(e, nullptr) << std::hex << c.id;
        // rfind with position 0 can match at the very start alone, so this checks that the name
        // begins with "Read".
        EXPECT_EQ(std::string(e->name).rfind("Read", 0), 0u) << e->name;
        EXPECT_EQ(e->run != nullptr, c.built) << e->name;
    }
    // The range covers 24 ids. Its two neighbours, 0xFE80 and 0xFE99, are in the list below as ids
    // that must not be found, which pins both ends.
    for (std::uint16_t id = 0xFE81; id <= 0xFE98; ++id) EXPECT_NE(FindReaderCommand(id), nullptr);
    // Ids of the set without an action, the set's macro id, and plain keys.
    for (std::uint16_t id : {0xFF44, 0xFF45, 0xFF6A, 0xFF7E, 0xFE06, 0xFE80, 0xFE99, 0x0041})
        EXPECT_EQ(FindReaderCommand(id), nullptr) << std::hex << id;

    // A command whose tool is missing beeps and keeps the message on screen.
    for (const auto& c : ids) {
        if (c.built) continue;
        beeps = 0;
        reader.redisplay = 0;
        DispatchReaderCommand(c.id);
        EXPECT_EQ(beeps, 1) << std::hex << c.id;
        EXPECT_EQ(reader.redisplay, 1) << std::hex << c.id;
    }
    beeps = 0;
    reader.redisplay = 0;
    // The id has an entry, as the range check above showed, yet dispatching it here ends in a
    // single beep.
    DispatchReaderCommand(0xFE90);  // an external utility
    EXPECT_EQ(beeps, 1);
}

TEST_F(ReaderTest, UnboundKeyPlaysItsMacroElseBeepsWithoutReload) {
    KeyMacro m;
    m.key_set = KeySet::Reader;
    m.key = 0x3B00;  // F1
    // The macro holds two keys, Ctrl-Q and x. Dispatching F1 does not run their commands but
    // queues them, so the next two calls of GetReaderKey return QuitNow and AskExit in that order.
    m.keys[0] = 0x1011;
    m.keys[1] = 0x2D78;
    rec_.keys.macros.push_back(m);
    DispatchReaderCommand(0x3B00);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(reader.redisplay, 0);
    EXPECT_EQ(GetReaderKey(), ReaderCmd::QuitNow);
    EXPECT_EQ(GetReaderKey(), ReaderCmd::AskExit);

    DispatchReaderCommand(0x3C00);  // F2: no macro
    // The count is not cleared between the parts of this test: 0 after the macro, 1 after F2 and 2
    // after the id without an action.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(reader.redisplay, 1);
    // Ids of the set without an action go the same way.
    reader.redisplay = 0;
    DispatchReaderCommand(0xFF44);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(reader.redisplay, 1);
}

// Checks the numbers and the bracket letters separately from the screen. H stands for shown hidden
// lines, K for shown control lines, and T with a small letter for the twit mode, where mode 1 adds
// nothing.
TEST_F(ReaderTest, StatusLineTextsAndBracketFlags) {
    Area* a = AddArea("STATUS", {"A", "B", "C"});
    CurrentArea = a;
    a->Open();
    // The cases write through settings, so the test has to stop here if opening the area did not
    // provide it.
    ASSERT_NE(a->settings, nullptr);
    MessageRecord msg;
    reader.msg = &msg;
    LanguageTable table;
    language_table = &table;
    const struct {
        int hidden, control, twit;
        // The position within the area, from which the number left follows: with three messages,
        // position 1 leaves 2 and position 0 leaves all 3.
        std::uint32_t lastread;
        bool marked;
        const char* lang;  // a replacement of the "Read All" text, or null
        const char* want;
    } cases[] = {
        {0, 0, 1, 2, false, nullptr, "Read All - Msg 2 of 3 (1 left) []"},
        {1, 1, 1, 3, false, nullptr, "Read All - Msg 3 of 3 (0 left) [HK]"},
        {0, 1, 4, 1, false, nullptr, "Read All - Msg 1 of 3 (2 left) [KTi]"},
        {0, 0, 3, 1, false, nullptr, "Read All - Msg 1 of 3 (2 left) [Ts]"},
        {1, 0, 2, 1, false, nullptr, "Read All - Msg 1 of 3 (2 left) [HTb]"},
        {0, 0, 5, 0, false, nullptr, "Read All - Msg 0 of 3 (3 left) [Tk]"},
        {0, 0, 1, 3, true, nullptr, "Read Marked - Msg 2 of 2 (0 left) []"},
        {0, 0, 1, 2, false, "Alle %u/%u (%u)", "Alle 2/3 (1) []"},
        // A text whose conversions do not fit is never used as the format.
        {0, 0, 1, 2, false, "%s of %s %n", "Read All - Msg 2 of 3 (1 left) []"},
        {0, 0, 1, 2, false, "Msg %u of %u", "Read All - Msg 2 of 3 (1 left) []"},
    };
    for (const auto& c : cases) {
        a->settings->show_hidden = c.hidden;
        a->settings->show_control = c.control;
        a->settings->twit_action = c.twit;
        a->driver().lastread_index = c.lastread;
        reader.marked_read = c.marked;
        // The marks are rebuilt for each case. In the marked one, messages 1 and 3 are marked and
        // position 3 is read, which is the second of two marked messages, hence "Msg 2 of 2 (0
        // left)".
        a->marks.reset();
        if (c.marked) {
            a->marks.insert(a->msgno_list.at(1));
            a->marks.insert(a->msgno_list.at(3));
        }
        msg.msgno = a->msgno_list.at(c.lastread);
        // Text 176 is the format of the unmarked line and takes three unsigned numbers. "Alle
        // %u/%u (%u)" gets 2, 3 and 1, while "Msg %u of %u" has one conversion too few and falls
        // back to the built-in text. Clearing the slot keeps one case's replacement out of the
        // next.
        if (c.lang)
            table.set_text(176, c.lang);
        else
            table.clear_text(176);
        EXPECT_EQ(ReaderStatusText(), c.want);
    }
    // The message lives on this stack, so the global pointer to it must not outlast the test.
    reader.msg = nullptr;
}

TEST_F(ReaderTest, LastReadIsStoredOnLeavingAndTheNextStartOpensAtTheNextMessage) {
    Area* a = AddArea("ECHO", {"A", "B", "C", "D"});
    StartOpts.start_area = "ECHO";
    // Right, then Enter at the end of a short text: two messages on.
    kbd_stuff_key(kRight);
    kbd_stuff_key(kEnter);
    RunReader();
    // A fresh area opens at message 1, Right goes to 2 and Enter to 3. Then the keys are used up
    // and the reader leaves, storing 3.
    EXPECT_EQ(StoredLastread(a), 3u);
    EXPECT_FALSE(a->is_open());

    // These are bytes as a terminal sends them, not key codes, so this also takes the path through
    // the decoding of terminal input.
    platform::term_in_inject("\x11");  // Ctrl-Q
    RunReader();
    // The stored 3 makes the reader open at message 4, which is also the last one. Quitting at
    // once still stores that position.
    EXPECT_EQ(ScreenState.status_text, "Read All - Msg 4 of 4 (0 left) []");
    EXPECT_EQ(StoredLastread(a), 4u);
    EXPECT_EQ(events.back(), ReaderEvent::ReaderEnd);
}

TEST_F(ReaderTest, DigitOpensTheNumberEntryWithTheDigitTyped) {
    Area* a = AddArea("ECHO", {"A", "B", "C", "D"});
    StartOpts.start_area = "echo";  // found without regard to case
    // The digit both opens the entry and becomes its first character, so the carriage return alone
    // is enough to confirm message 3.
    platform::term_in_inject("3\r");
    RunReader();
    EXPECT_EQ(StoredLastread(a), 3u);
}

TEST_F(ReaderTest, EscGoesBackToTheAreaScreenAndEntersTheAreaChosen) {
    Area* one = AddArea("ONE", {"A", "B"});
    Area* two = AddArea("TWO", {"C", "D", "E"});
    StartOpts.start_area = "ONE";
    kbd_stuff_key(kRight);
    kbd_stuff_key(kEsc);    // the area screen, on ONE
    kbd_stuff_key(kDown);   // to TWO
    kbd_stuff_key(kEnter);  // read it
    kbd_stuff_key(kRight);
    // ONE goes from message 1 to 2 before Esc, and TWO does the same after Enter. When the keys
    // run out the reader ends in TWO, so both positions are 2 and the start area has followed the
    // choice.
    RunReader();
    EXPECT_EQ(StoredLastread(one), 2u);
    EXPECT_EQ(StoredLastread(two), 2u);
    EXPECT_EQ(StartOpts.start_area, "TWO");
    EXPECT_EQ(reader.home_area_id, two->cfg().areano);
}

TEST_F(ReaderTest, StartupScanFillsTheCountsOfTheAreaScreen) {
    for (bool no_scan : {false, true}) {
        // Destroys the areas of the previous pass, so pointers to them must be fetched again from
        // AddArea.
        Areas.Clear();
        AddArea("FIRST", {"A"});
        Area* other = AddArea("OTHER", {"B", "C"});
        // The counts are zeroed after the area was opened and filled, so any other value after the
        // run must come from the scan.
        other->msg_count = 0;
        other->last_unread = 0;
        other->state = 0;
        StartOpts.no_scan = no_scan;
        // With no start area the reader begins at the area screen. A run can set this name itself,
        // so it is cleared in both passes.
        StartOpts.start_area.clear();
        kbd_stuff_key(kEnter);  // the area screen comes first: read FIRST
        RunReader();
        EXPECT_EQ(other->msg_count, no_scan ? 0u : 2u) << no_scan;
        EXPECT_EQ(other->last_unread, no_scan ? 0 : 2) << no_scan;
        EXPECT_EQ(reader.startup_scan_done, !no_scan);
        // Resets startup_scan_done and the rest of the reader's state, or the second pass would
        // see the first one's scan as done.
        reader = ReaderState{};
    }
}

// The first of three messages matches the twit pattern. Displayed or blanked, the reader stops on
// it, at position 1. Skipped or ignored, it moves on to position 2. Killed, the area shrinks to
// two messages and the next sender's is now at position 1.
TEST_F(ReaderTest, TwitMessagesAreShownBlankedSkippedOrKilled) {
    const struct {
        int mode;
        std::uint32_t want_lastread;  // position read last
        std::uint32_t want_count;
    } cases[] = {
        {TWIT_DISPLAY, 1, 3}, {TWIT_BLANK, 1, 3}, {TWIT_SKIP, 2, 3},
        {TWIT_IGNORE, 2, 3},  {TWIT_KILL, 1, 2},  // the next message took its place
    };
    TwitEntry t;
    t.name = "Twit*";
    rec_.reader.twits.push_back(t);
    for (const auto& c : cases) {
        Areas.Clear();
        // The messages on disk are removed along with the area, since the expected counts hold for
        // a directory filled just once.
        fs::remove_all(root_ / "TW");
        Area* a = AddArea("TW", {"Twit Guy", "Nice Guy", "Other Guy"});
        rec_.reader.twit_action = c.mode;
        StartOpts.start_area = "TW";
        events.clear();
        platform::term_in_inject("\x11");  // Ctrl-Q once the reader stops
        RunReader();
        EXPECT_EQ(StoredLastread(a), c.want_lastread) << c.mode;
        a->Open();
        EXPECT_EQ(a->msgno_list.count(), c.want_count) << c.mode;
        a->Close();
        // The event is raised once in all five modes, even where the message is displayed as
        // usual. The list was cleared before the run, so earlier passes do not count.
        EXPECT_EQ(std::count(events.begin(), events.end(), ReaderEvent::Twit), 1) << c.mode;
    }
}

// A read-only area keeps a twit's message: blanked, never killed.
TEST_F(ReaderTest, TwitMessageInAReadOnlyAreaIsNotKilled) {
    TwitEntry t;
    t.name = "Twit*";
    rec_.reader.twits.push_back(t);
    rec_.reader.twit_action = TWIT_KILL;
    Area* a = AddArea("TW", {"Twit Guy", "Nice Guy"});
    // The flag is set on the area itself. With the same kill mode a writable area loses the
    // message, as the test above shows, while here both messages stay and the reader stops on the
    // first.
    a->cfg().attr.word[1] |= ftn_attr::w1::RO;
    StartOpts.start_area = "TW";
    platform::term_in_inject("\x11");
    RunReader();
    EXPECT_EQ(StoredLastread(a), 1u);
    a->Open();
    EXPECT_EQ(a->msgno_list.count(), 2u);
    a->Close();
}

TEST_F(ReaderTest, BlankedTwitMessageShowsItsNoticeUntilHome) {
    TwitEntry t;
    t.name = "Twit*";
    rec_.reader.twits.push_back(t);
    rec_.reader.twit_action = TWIT_BLANK;
    Area* a = AddArea("TW", {"Twit Guy", "Nice Guy"});
    StartOpts.start_area = "TW";
    probes.clear();
    // The function captures nothing and stores its screens in the file-level list, which is why
    // that list is cleared first.
    reader_services.main_menu = [] {
        probes.push_back(ScreenText());
        return -1;
    };
    // The status window has to be open before the run, because the first probe also looks for the
    // status line on the screen.
    ASSERT_GT(OpenStatusWindow(), 0);
    kbd_stuff_key(ReaderCmd::MainMenu);
    kbd_stuff_key(0x4700);  // Home
    kbd_stuff_key(ReaderCmd::MainMenu);
    kbd_stuff_key(kEnter);  // a blanked message: on to the next at once
    RunReader();
    ASSERT_EQ(probes.size(), 2u);
    const std::string notice = "This is a Twit Message - Press <Home> to read.";
    EXPECT_NE(probes[0].find(notice), std::string::npos) << probes[0];
    // The sender's name alone would not prove that the text is hidden, as the header shows it as
    // well. The text's full sentence can come from the body alone.
    EXPECT_EQ(probes[0].find("Hello from Twit Guy"), std::string::npos);
    EXPECT_NE(probes[0].find("Twit Guy"), std::string::npos);  // the header is shown
    EXPECT_NE(probes[0].find("Read All - Msg 1 of 2 (1 left) [Tb]"), std::string::npos);
    EXPECT_NE(probes[1].find("Hello from Twit Guy"), std::string::npos) << probes[1];
    EXPECT_EQ(probes[1].find(notice), std::string::npos);
    EXPECT_EQ(StoredLastread(a), 2u);
}

TEST_F(ReaderTest, AnAreaWithoutMessagesIsReadAsEmpty) {
    Area* a = AddArea("EMPTY", {});
    StartOpts.start_area = "EMPTY";
    kbd_stuff_key(kRight);  // asks to go on: answered no
    // The reader asks this when Right finds no further message. The 0 declines, so it stays in the
    // area until the keys run out.
    reader_services.ask_next_area = [] { return 0; };
    RunReader();
    EXPECT_EQ(ScreenState.status_text, "Read All - Msg 0 of 0 (0 left) []");
    EXPECT_EQ(StoredLastread(a), 0u);
}

}  // namespace
