/*
 * Checks how Alt keys edit a message's two attribute words, first through the bare key function,
 * then through the prompt with its help window on a headless screen, and last through the reader
 * command that stores the result in a *.MSG base. Keys are stuffed into the keyboard before the
 * call that reads them, so no test waits for a user. Both fixtures point process-wide state such
 * as cfg at their own members during SetUp and put the saved pointers back in TearDown.
 */
#include "app/write/attribute_keys.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/reader/reader.h"
#include "app/reader/toggles.h"
#include "app/reader/view.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/ui/screen.h"
#include "msgbase/fido/fido.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/keys.h"
#include "tests/support/program_wiring.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

// One key press with both words before it and the exact words after it. The comparison is of whole
// words, so a rule that touches a bit the row doesn't name fails as well.
struct KeyCase {
    const char* name;
    vkey key;
    std::uint32_t w0_before, w1_before;
    std::uint32_t w0_after, w1_after;
};

// In the first row Alt-S turns UNS|LOC into SNT|LOC and adds SCN in the second word: UNS goes, LOC
// stays. Taking sent away is not the plain reverse, as it brings LOC along with UNS even when LOC
// was not set before.
TEST(AttrKeys, EachKeyTogglesItsBitWithItsSideRules) {
    const KeyCase cases[] = {
        {"sent on an unsent message", kAltS, w0::UNS | w0::LOC, 0, w0::SNT | w0::LOC, w1::SCN},
        {"sent taken away", kAltS, w0::SNT, w1::SCN, w0::UNS | w0::LOC, 0},
        {"scanned set", kAlt4, w0::UNS, 0, w0::SNT, w1::SCN},
        {"scanned taken away", kAlt4, w0::SNT, w1::SCN | w1::DEL, w0::UNS | w0::LOC, w1::DEL},
        {"request on an attach", kAltF, w0::ATT | w0::URQ, 0, w0::FRQ, 0},
        {"attach brings the attach attributes", kAltA, w0::FRQ, 0, w0::ATT | w0::KS, 0},
        {"crash clears hold", kAltC, w0::HLD, 0, w0::CRA, 0},
        {"hold clears crash and immediate", kAltH, w0::CRA | w0::IMM, 0, w0::HLD, 0},
        {"hold taken away clears immediate too", kAltH, w0::HLD | w0::IMM, 0, 0, 0},
        {"immediate clears hold", kAltI, w0::HLD, 0, w0::IMM, 0},
        {"kill/sent clears archive/sent", kAltK, w0::AS, 0, w0::KS, 0},
        {"archive/sent clears kill/sent", kAltB, w0::KS, 0, w0::AS, 0},
        {"direct clears zone and hub", kAltD, w0::ZON | w0::HUB, 0, w0::DIR, 0},
        {"zone clears direct", kAltG, w0::DIR, 0, w0::ZON, 0},
        {"local clears transit", kAltW, w0::TRS, 0, w0::LOC, 0},
        {"erase clears truncate", kAltE, w0::TFS, 0, w0::KFS, 0},
        {"taking a bit away clears nothing else", kAltK, w0::KS | w0::AS, 0, w0::AS, 0},
        {"zap clears both words", kAltZ, w0::PVT | w0::UNS, w1::SCN | w1::DEL, 0, 0},
    };
    // The attributes that come along with an attach. KS in the Alt-A row can come from nowhere
    // else, since the message starts with FRQ alone.
    ftn_attr attach;
    attach.word[0] = w0::KS;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ftn_attr a;
        a.word[0] = c.w0_before;
        a.word[1] = c.w1_before;
        // True means the key belongs to the attribute keys; Alt-3 and Enter below get false.
        EXPECT_TRUE(ApplyAttrKey(a, c.key, attach));
        EXPECT_EQ(a.word[0], c.w0_after);
        EXPECT_EQ(a.word[1], c.w1_after);
    }
    // Alt-3 is listed in the help window but changes nothing.
    ftn_attr a;
    // A bit is set beforehand so that a key which cleared the word would be noticed.
    a.word[0] = w0::PVT;
    EXPECT_FALSE(ApplyAttrKey(a, kAlt3, attach));
    EXPECT_FALSE(ApplyAttrKey(a, kEnter, attach));
    EXPECT_EQ(a.word[0], w0::PVT);
}

// Counts runs of the Alt-P handler a test binds as the prompt's caller. It stands at namespace
// scope so a lambda without captures can reach it, and SetUp sets it back to 0.
int other_handler_runs = 0;

// Reads the headless screen back as text, keeping the low byte of a cell, its character. The
// newline after a row keeps a searched phrase from matching across two rows.
std::string AttrScreenText() {
    std::string s;
    for (int r = 0; r < platform::screen_rows(); ++r) {
        for (int c = 0; c < platform::screen_cols(); ++c)
            s += static_cast<char>(vid_read_cell(r, c) & 0xFF);
        s += '\n';
    }
    return s;
}

class AttrPromptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Windows, stuffed keys and key bindings belong to the process, so what an earlier test
        // left is cleared before the header view opens.
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        kbd_free_onkey_list();
        ResetScreenUtils();
        saved_cfg_ = cfg;
        // cfg points into the fixture from here on, so TearDown has to restore it before rec_ is
        // destroyed.
        cfg = &rec_;
        // The widths are worked out for the same 80 columns the headless screen was given.
        AdjustReaderWidths(rec_.reader, 80);
        header_view.open();
        other_handler_runs = 0;
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave the attribute keys bound and the help
        // window open. They are taken down before the key list and the windows go.
        SetAttrKeys(0, nullptr);
        kbd_free_onkey_list();
        header_view.close();
        win_close_all();
        kbd_clear_stuffed();
        cfg = saved_cfg_;
    }
    ConfigRecord rec_;
    ConfigRecord* saved_cfg_ = nullptr;
    MessageRecord msg_;
};

TEST_F(AttrPromptTest, AltKeysChangeTheMessageUntilAnotherKeyEndsThePrompt) {
    // A handler the caller had bound before the prompt is back afterwards.
    kbd_set_onkey(
        kAltP, [] { ++other_handler_runs; }, 0);
    msg_.attr.word[0] = w0::UNS | w0::ATT;
    // Alt-S turns UNS into SNT and sets SCN, Alt-F swaps ATT for FRQ and Alt-P adds PVT. Alt-3 is
    // no attribute key and ends the prompt, so the last Alt-P stays queued; had the prompt taken
    // it, PVT would be off again.
    for (vkey k : {kAltS, kAltF, kAltP, kAlt3, kAltP}) kbd_stuff_key(k);
    ChangeAttrs(msg_);
    EXPECT_EQ(msg_.attr.word[0], w0::SNT | w0::FRQ | w0::PVT);
    EXPECT_EQ(msg_.attr.word[1], w1::SCN);
    // The prompt's own Alt-P binding stands in front of the caller's while it runs.
    EXPECT_EQ(other_handler_runs, 0);
    const std::string screen = AttrScreenText();
    // The names come in a fixed order, not in the order of the keys: Frq was set before Pvt.
    EXPECT_NE(screen.find("Snt Pvt Frq Scn"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" File : "), std::string::npos);
    EXPECT_EQ(screen.find("Archive/Sent"), std::string::npos);  // the help window closed
    EXPECT_FALSE(AttrHelpWindowOpen());

    // The Alt-P left over reaches the caller's handler again.
    kbd_stuff_key(kEnter);
    // A bound key is used up by running its handler and the read goes on, so the queued Alt-P runs
    // the caller's handler and Enter is what comes back.
    EXPECT_EQ(kbd_get_key(0), kEnter);
    EXPECT_EQ(other_handler_runs, 1);
    // Still set, because Alt-P no longer toggles the attribute once the prompt is over.
    EXPECT_EQ(msg_.attr.word[0] & w0::PVT, w0::PVT);
}

TEST_F(AttrPromptTest, HelpWindowListsTheKeysAndAltF1TogglesIt) {
    constexpr vkey kF1 = 0x3B00;
    kbd_set_onkey(kF1, help_key_handler, 0);
    // A first argument of 2 binds the keys to this message and opens the help window; 0 further
    // down undoes both.
    SetAttrKeys(2, &msg_);
    // The help key stays bound among the attribute keys.
    EXPECT_TRUE(std::any_of(the_keyboard.onkeys.begin(), the_keyboard.onkeys.end(),
                            [](const kbd_onkey& n) { return n.key == kF1; }));
    ASSERT_TRUE(AttrHelpWindowOpen());
    std::string screen = AttrScreenText();
    // Pins one whole row of the two-column list, blanks included, so a shifted column shows up.
    EXPECT_NE(screen.find(" Private             <Alt-P>   Archive/Sent         <Alt-B> "),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Attributes"), std::string::npos);
    EXPECT_NE(screen.find("Zap all attribs"), std::string::npos);
    // The window that was active before stays the active one.
    EXPECT_EQ(win_active_handle(), header_view.window());

    kbd_stuff_key(kAltF1);
    // Alt-F1 is handled inside kbd_get_key and not returned, so an unbound key has to follow it to
    // end the read.
    kbd_stuff_key(kEnter);
    EXPECT_EQ(kbd_get_key(0), kEnter);
    EXPECT_FALSE(AttrHelpWindowOpen());
    EXPECT_EQ(AttrScreenText().find("Archive/Sent"), std::string::npos);
    kbd_stuff_key(kAltF1);
    kbd_stuff_key(kEnter);
    EXPECT_EQ(kbd_get_key(0), kEnter);
    EXPECT_TRUE(AttrHelpWindowOpen());
    SetAttrKeys(0, &msg_);
    EXPECT_FALSE(AttrHelpWindowOpen());
    // Just the F1 binding made above is left: the attribute keys are taken out one by one and the
    // caller's list is not emptied. The ASSERT also guards front() against an empty list.
    ASSERT_EQ(the_keyboard.onkeys.size(), 1u);
    EXPECT_EQ(the_keyboard.onkeys.front().key, kF1);
}

// The reader's attribute command on a stored *.MSG message, with the real
// attribute prompt and keys stuffed into the keyboard.
class ReaderAttrEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        kbd_free_onkey_list();
        ResetScreenUtils();
        saved_cfg_ = cfg;
        cfg = &rec_;
        AdjustReaderWidths(rec_.reader, 80);
        saved_area_ = CurrentArea;
        // mkdtemp writes the final name over the X's, so the template has to be a writable array.
        char tmpl[] = "/tmp/vrn_attr_XXXXXX";
        root_ = mkdtemp(tmpl);
        FidoInit("lastread", false, false, 0, "");
        area_ = AreaList::NewArea(kFmtFts1);
        area_->cfg().type = kTypeNet;
        // Joining an empty name gives the path its trailing slash.
        area_->set_texts("NET", "net", (root_ / "").string());
        CurrentArea = area_.get();
        area_->Open();
        MessageRecord m;
        CopyField(m.from, "Some Body");
        CopyField(m.to, "Joe");
        CopyField(m.subject, "test");
        m.attr.word[0] = w0::LOC;
        const char text[] = "Hello\r";
        // sizeof counts the closing NUL, so 7 bytes are asked for and copied: five letters, the \r
        // and the NUL.
        std::memcpy(SetMsgText(m, sizeof text), text, sizeof text);
        // The number has to be given before the save, as it names the file; msgno_ keeps it
        // because m ends with SetUp.
        area_->NewMsgno(m);
        area_->driver().save_msg(SAVE_NEW, m);
        msgno_ = m.msgno;
        area_->Close();
        area_->Open();
        saved_reader_ = reader;
        reader = ReaderState{};
        // The command works on the message the reader points at, so a test loads into msg_ before
        // it calls ReadChangeAttrs.
        reader.msg = &msg_;
        saved_services_ = toggle_services;
        // The services are saved before the wiring goes up and the question is replaced after it,
        // so the answer below is the one in force.
        wired_.emplace();
        toggle_services.ask_write_read_only = [] {
            ++asked;
            return write_anyway;
        };
        asked = 0;
        write_anyway = false;
    }
    void TearDown() override {
        wired_.reset();
        toggle_services = saved_services_;
        reader = saved_reader_;
        // The area is closed and freed before FidoExit, and the directory is removed after both,
        // so files don't vanish under an open base.
        if (area_->is_open()) area_->Close();
        area_.reset();
        FidoExit();
        std::filesystem::remove_all(root_);
        CurrentArea = saved_area_;
        cfg = saved_cfg_;
        kbd_free_onkey_list();
        win_close_all();
    }
    // The stored file as raw bytes, for comparing a message before and after. A file that can't be
    // opened gives an empty string.
    std::string FileBytes() const {
        std::ifstream f(root_ / (std::to_string(msgno_) + ".msg"), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // Loads into a fresh record, so the answer comes from the base and not from the edited msg_.
    std::uint32_t StoredAttrs() {
        MessageRecord saved;
        EXPECT_EQ(LoadMsgText(*area_, saved, msgno_, 79, 0), 1);
        return saved.attr.word[0];
    }

    // Static so the captureless lambda in SetUp can reach them. They outlive a test, which is why
    // SetUp sets them back.
    static inline int asked = 0;
    static inline bool write_anyway = false;
    ConfigRecord rec_;
    ConfigRecord* saved_cfg_ = nullptr;
    Area* saved_area_ = nullptr;
    std::filesystem::path root_;
    std::unique_ptr<Area> area_;
    MessageRecord msg_;
    ReaderState saved_reader_;
    ToggleServices saved_services_;
    std::optional<ProgramWiring> wired_;
    std::uint32_t msgno_ = 0;
};

// msg_ is loaded before the child changes the base, so it knows neither the reply nor KS. Writing
// msg_ over the stored header would lose both; the expected result holds PVT and HLD from the
// prompt beside KS and LOC from the base.
TEST_F(ReaderAttrEditTest, AnotherProcessesHeaderChangeSurvivesTheEdit) {
    ASSERT_EQ(LoadMsgText(*area_, msg_, msgno_, 79, 0), 1);
    // While the message is on screen another process links a reply to it and
    // marks it kill/sent, under the lock.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        header_change c;
        c.edit = [](MessageRecord& m) {
            m.replies[0] = 9;
            m.attr.word[0] |= w0::KS;
            return true;
        };
        // _exit ends the child at once. Going on would run the rest of the test and a TearDown
        // that removes the directory the parent still uses.
        _exit(area_->UpdateHeader(msgno_, c) >= 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    for (vkey k : {kAltP, kAltH, kEnter}) kbd_stuff_key(k);
    ReadChangeAttrs();
    EXPECT_EQ(asked, 0);
    MessageRecord saved;
    ASSERT_EQ(LoadMsgText(*area_, saved, msgno_, 79, 0), 1);
    EXPECT_EQ(saved.attr.word[0] & (w0::PVT | w0::HLD | w0::KS | w0::LOC),
              w0::PVT | w0::HLD | w0::KS | w0::LOC);
    EXPECT_EQ(saved.replies[0], 9u);
    EXPECT_STREQ(saved.display[0]->text, "Hello");
}

TEST_F(ReaderAttrEditTest, ReadOnlyAreaAsksBeforeItSaves) {
    area_->cfg().attr.word[1] |= w1::RO;
    ASSERT_EQ(LoadMsgText(*area_, msg_, msgno_, 79, 0), 1);
    const std::string before = FileBytes();

    // No change: no question, nothing written.
    kbd_stuff_key(kEnter);
    ReadChangeAttrs();
    EXPECT_EQ(asked, 0);

    // Refused: the base keeps the message as it was.
    kbd_stuff_key(kAltP);
    kbd_stuff_key(kEnter);
    ReadChangeAttrs();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(FileBytes(), before);

    // Accepted: saved.
    ASSERT_EQ(LoadMsgText(*area_, msg_, msgno_, 79, 0), 1);
    write_anyway = true;
    kbd_stuff_key(kAltP);
    kbd_stuff_key(kEnter);
    ReadChangeAttrs();
    // The count runs on from the refused edit: one question there and one here.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(StoredAttrs() & w0::PVT);
}

// The lines on the screen are laid out at its width; a change of attributes
// stores the text as it was, quote lines wider than the screen included.
TEST_F(ReaderAttrEditTest, QuotesWiderThanTheScreenAreStoredAsTheyWere) {
    const std::string text =
        " AB> one two three four five six seven eight nine ten eleven\r AB> moves along\r"
        "My own paragraph, long enough to be wrapped at this width.\r";
    MessageRecord m;
    CopyField(m.from, "Some Body");
    CopyField(m.to, "Joe");
    CopyField(m.subject, "quotes");
    m.attr.word[0] = w0::LOC;
    std::memcpy(SetMsgText(m, text.size() + 1), text.c_str(), text.size() + 1);
    area_->NewMsgno(m);
    area_->driver().save_msg(SAVE_NEW, m);
    msgno_ = m.msgno;
    // At width 24 the first quote line, 60 characters long, is broken for the screen. The search
    // below then fails if the text is rebuilt from those screen lines.
    ASSERT_EQ(LoadMsgText(*area_, msg_, msgno_, 24, 0), 1);
    kbd_stuff_key(kAltP);
    kbd_stuff_key(kEnter);
    ReadChangeAttrs();
    EXPECT_TRUE(StoredAttrs() & w0::PVT);
    // The whole text has to appear as one run of bytes, its \r line ends included. A failure
    // prints the file from byte 190, behind the fixed header of a *.MSG message.
    EXPECT_NE(FileBytes().find(text), std::string::npos) << FileBytes().substr(190);
}

}  // namespace
