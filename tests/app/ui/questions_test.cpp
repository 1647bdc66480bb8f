/*
 * Runs the program's pop-up questions without a terminal: key codes are stuffed into the keyboard
 * queue, a question is called, and its return code is compared with a table. Many cases also check
 * that the queue is empty and that no window stayed open. What a menu shows is read from a text
 * picture, taken by a hot key while the menu still waits. One fixture points the global
 * configuration and area at its own objects and restores them afterwards; a second, derived one
 * adds recording hooks for the message writer's menus. Some questions remember their last answer,
 * so several tables are sequences whose row order matters.
 */
#include "app/ui/questions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_menus.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/areas/area_sort.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/qwk_settings.h"
#include "app/ui/screen.h"
#include "app/ui/waiting.h"
#include "app/write/attach_request.h"
#include "lib/memory.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/keys.h"
#include "tests/support/program_wiring.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace {

constexpr vkey kSnap = 0x4400;  // F10: takes a picture of the screen while a menu runs

std::string snapped;
// Runs as a hot-key handler inside the menu's own key loop, because the question has closed its
// windows by the time it returns. The low byte of each cell is kept as the character. The buffer
// is emptied first, so the latest picture counts.
void snap_screen() {
    snapped.clear();
    for (int r = 0; r < platform::screen_rows(); ++r) {
        for (int c = 0; c < platform::screen_cols(); ++c)
            snapped += static_cast<char>(vid_read_cell(r, c) & 0xFF);
        snapped += '\n';
    }
}
// Rows are separated by a newline, so a text that wraps to the next row is not found. The picture
// stays until the next kSnap or SetUp, so a check without a new kSnap would look at the previous
// menu.
bool snapped_has(const std::string& text) {
    return snapped.find(text) != std::string::npos;
}

// Gives each test an empty 25 by 80 headless screen, a configuration of its own and no current
// area. googletest builds a new fixture object per test, so changes to rec_ do not reach the next
// one.
class QuestionMenus : public ::testing::Test {
  protected:
    // Clears process-wide state an earlier test may have left: windows, queued keys, hot keys,
    // menus and the choices that questions remember.
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        kbd_free_onkey_list();
        // Has to follow kbd_free_onkey_list, which would otherwise drop the hot key again and
        // leave snapped empty.
        kbd_set_onkey(kSnap, snap_screen, 0);
        menu_free_all();
        ResetScreenUtils();
        ResetQuestionMenus();
        saved_cfg_ = cfg;
        // Questions read their settings through cfg, so a test changes a setting by writing to
        // rec_.
        cfg = &rec_;
        saved_area_ = CurrentArea;
        CurrentArea = nullptr;
        Areas.Clear();
        AreaSortSearchText.clear();
        // -1 stands for no chosen scan list; real lists count from 0.
        CurrentScanList = -1;
        snapped.clear();
    }
    // cfg must leave rec_ here, since rec_ is destroyed together with the fixture and the global
    // pointer would dangle.
    void TearDown() override {
        kbd_clear_stuffed();
        kbd_free_onkey_list();
        menu_free_all();
        Areas.Clear();
        AreaSortSearchText.clear();
        CurrentArea = saved_area_;
        cfg = saved_cfg_;
        win_close_all();
    }
    // Replaces the queue instead of adding to it, so a key left over from one case cannot answer
    // the next. The whole dialogue is queued before the call, which means the list has to carry
    // the question to its end.
    static void keys(const std::vector<vkey>& ks) {
        kbd_clear_stuffed();
        for (vkey k : ks) kbd_stuff_key(k);
    }
    vmenu menu_;
    ConfigRecord rec_;
    ConfigRecord* saved_cfg_ = nullptr;
    Area* saved_area_ = nullptr;
};

// Yes is the first item, so Enter alone gives kQuitAnswer, while Down and Enter land on No and
// give 0. The capital N shows that item letters work in upper case too.
TEST_F(QuestionMenus, QuitAnswersOnlyYesWithTheQuitRequest) {
    const struct {
        std::vector<vkey> keys;
        int want;
    } cases[] = {
        {{kEnter}, kQuitAnswer},  // opens on Yes
        {{ch('y')}, kQuitAnswer}, {{ch('N')}, 0}, {{kDown, kEnter}, 0}, {{kEsc}, 0},
    };
    for (const auto& c : cases) {
        keys(c.keys);
        EXPECT_EQ(AskQuit(menu_), c.want) << c.keys.size();
        // A key left in the queue would mean the menu ended too early, for example if Down had
        // closed it before Enter was read.
        EXPECT_FALSE(kbd_has_stuffed());
    }
    // The picture key comes first because Esc closes the menu. The result is ignored here; the
    // text on the screen is what counts.
    keys({kSnap, kEsc});
    AskQuit(menu_);
    EXPECT_TRUE(snapped_has(" Quit Vireon? ")) << snapped;
    EXPECT_TRUE(snapped_has("Yes Please.")) << snapped;
}

// Each question is asked four times: Enter for the item it opens on, Esc, and the two letters. In
// this table the drop question is the one that opens on No; its default depends on a switch that
// the next test sets.
TEST_F(QuestionMenus, YesNoQuestionsOpenOnTheirDefaultAndEscSaysNo) {
    using Ask = std::function<bool(vmenu&)>;
    const struct {
        const char* name;
        Ask ask;
        bool enter;  // the answer of Enter on the item it opens on
    } cases[] = {
        {"really exit", [](vmenu& m) { return AskReallyExit(m); }, true},
        {"read only", [](vmenu& m) { return AskWriteReadOnly(m); }, true},
        {"change", [](vmenu& m) { return AskChangeMsg(m, " careful "); }, true},
        {"delete original", [](vmenu& m) { return AskDeleteOriginal(m); }, true},
        {"drop", [](vmenu& m) { return AskDropMsg(m); }, false},
        {"zonegate", [](vmenu& m) { return AskZonegate(m); }, true},
        {"fwd", [](vmenu& m) { return AskFwdKludges(m); }, true},
        {"receipt", [](vmenu& m) { return AskHonorReceipt(m); }, true},
    };
    for (const auto& c : cases) {
        keys({kEnter});
        EXPECT_EQ(c.ask(menu_), c.enter) << c.name;
        keys({kEsc});
        EXPECT_FALSE(c.ask(menu_)) << c.name;
        keys({ch('y')});
        EXPECT_TRUE(c.ask(menu_)) << c.name;
        keys({ch('n')});
        EXPECT_FALSE(c.ask(menu_)) << c.name;
        // Handle 0 means no window is active, so each question has to close what it opened,
        // whichever answer it got.
        EXPECT_EQ(win_active_handle(), 0) << c.name << ": a window stayed open";
    }
}

TEST_F(QuestionMenus, DropQuestionDefaultAndHardReadOnly) {
    // With this switch on, the same Enter that answers No in the table above answers Yes.
    rec_.switches[Sw::AskDropDefault] = 1;
    keys({kEnter});
    EXPECT_TRUE(AskDropMsg(menu_));

    // Hard read-only: no menu, the key only ends the notice.
    rec_.areas.area_protection = 2;
    // The y would mean Yes if the menu did open, so a false result together with an empty queue
    // shows that the key went to the notice.
    keys({kSnap, ch('y')});
    EXPECT_FALSE(AskWriteReadOnly(menu_));
    EXPECT_FALSE(kbd_has_stuffed());
    EXPECT_TRUE(snapped_has(" This area is READ ONLY! ")) << snapped;
    EXPECT_FALSE(snapped_has(" Write msg anyway? "));
}

// Pins the return codes callers depend on. Esc has no common code: it is -1 for an existing file,
// 0 for delete and next area, and -101 for import. In the next-area question the arrows are
// answers themselves: Right gives 1 as Enter does, Left gives 0.
TEST_F(QuestionMenus, SmallChoicesMapTheirItems) {
    // The delete lambdas hold this record by reference, so it has to outlive the table.
    MessageRecord plain;
    using Ask = std::function<int(vmenu&)>;
    const struct {
        const char* name;
        Ask ask;
        std::vector<vkey> keys;
        int want;
    } cases[] = {
        {"file exists", [](vmenu& m) { return AskFileExists(m); }, {kEnter}, 0},
        {"file exists", [](vmenu& m) { return AskFileExists(m); }, {ch('o')}, 1},
        {"file exists", [](vmenu& m) { return AskFileExists(m); }, {ch('r')}, -1},
        {"file exists", [](vmenu& m) { return AskFileExists(m); }, {kEsc}, -1},
        {"delete", [&](vmenu& m) { return AskDeleteMsg(m, false, plain); }, {kEnter}, 1},
        {"delete", [&](vmenu& m) { return AskDeleteMsg(m, false, plain); }, {ch('n')}, 0},
        {"delete", [&](vmenu& m) { return AskDeleteMsg(m, false, plain); }, {kEsc}, 0},
        // Without the offer there is no D item: the key chooses nothing.
        {"delete", [&](vmenu& m) { return AskDeleteMsg(m, false, plain); }, {ch('d'), kEsc}, 0},
        {"delete", [&](vmenu& m) { return AskDeleteMsg(m, true, plain); }, {ch('d')}, 2},
        {"next area", [](vmenu& m) { return AskNextArea(m); }, {kEnter}, 1},
        {"next area", [](vmenu& m) { return AskNextArea(m); }, {kRight}, 1},
        {"next area", [](vmenu& m) { return AskNextArea(m); }, {kLeft}, 0},
        {"next area", [](vmenu& m) { return AskNextArea(m); }, {ch('n')}, 0},
        {"next area", [](vmenu& m) { return AskNextArea(m); }, {ch('u')}, 2},
        {"next area", [](vmenu& m) { return AskNextArea(m); }, {kEsc}, 0},
        {"import", [](vmenu& m) { return AskImport(m); }, {kEnter}, 0},
        {"import", [](vmenu& m) { return AskImport(m); }, {ch('q')}, 1},
        {"import", [](vmenu& m) { return AskImport(m); }, {ch('u')}, 2},
        {"import", [](vmenu& m) { return AskImport(m); }, {ch('m')}, 3},
        {"import", [](vmenu& m) { return AskImport(m); }, {ch('n')}, 6},
        {"import", [](vmenu& m) { return AskImport(m); }, {kEsc}, -101},
        // One character-set pair: no charset item, so "s" chooses nothing.
        {"import", [](vmenu& m) { return AskImport(m); }, {ch('s'), kEsc}, -101},
    };
    // Rows with an ignored letter end in Esc. For d and Esc without the offer, a d that chose
    // something would leave Esc in the queue and fail the check below, even if the code were
    // right.
    for (const auto& c : cases) {
        keys(c.keys);
        EXPECT_EQ(c.ask(menu_), c.want) << c.name << " " << c.keys.size();
        // The arrow keys of the next-area question leave no key behind.
        EXPECT_FALSE(kbd_has_stuffed()) << c.name;
        EXPECT_EQ(win_active_handle(), 0) << c.name;
    }
}

// Lives outside the test so that the hook lambda can count without a capture.
int charset_picks = 0;

TEST_F(QuestionMenus, ImportCharsetItemPicksAndGoesBackToTheFirstItem) {
    // A second table makes the charset item appear; with the fixture's default configuration the
    // letter s chooses nothing.
    rec_.editor_kw.xlat_tables.resize(2);
    // The fixture does not restore question_hooks, so this test has to put them back itself.
    const auto saved = question_hooks;
    question_hooks.pick_import_charset = [] { return ++charset_picks; };
    charset_picks = 0;
    keys({ch('s'), kEnter});
    EXPECT_EQ(AskImport(menu_), 0);  // the bar is back on File as Text
    EXPECT_EQ(charset_picks, 1);
    // Picking a charset keeps the menu open, so two picks can precede the m that ends it. The two
    // threes below are unrelated: the first is the code of the m item, the second the pick count,
    // 1 from before plus 2.
    keys({ch('s'), ch('s'), ch('m')});
    EXPECT_EQ(AskImport(menu_), 3);
    EXPECT_EQ(charset_picks, 3);
    question_hooks = saved;
}

// A locked message gets the locked warning even when it is unsent as well. An unsent message is
// warned about unless RCV is set too, and a message with no attributes gets no warning.
TEST_F(QuestionMenus, DeleteQuestionWarnsOfLockedAndUnsentMessages) {
    const struct {
        std::uint32_t attr;
        const char* warning;  // null: none
    } cases[] = {
        {ftn_attr::w0::LOK | ftn_attr::w0::UNS, " WARNING! This message is LOcKed! "},
        {ftn_attr::w0::UNS, " WARNING! This message is NOT sent! "},
        {ftn_attr::w0::UNS | ftn_attr::w0::RCV, nullptr},
        {0, nullptr},
    };
    for (const auto& c : cases) {
        MessageRecord msg;
        msg.attr.word[0] = c.attr;
        keys({kSnap, kEsc});
        AskDeleteMsg(menu_, false, msg);
        if (c.warning) {
            EXPECT_TRUE(snapped_has(c.warning)) << c.attr;
        } else {
            // Searches for the bare word, so that neither of the two warnings can slip through.
            EXPECT_FALSE(snapped_has("WARNING")) << c.attr;
        }
        EXPECT_TRUE(snapped_has(" Delete this msg? "));
        EXPECT_EQ(win_active_handle(), 0);
    }
}

TEST_F(QuestionMenus, CopyMoveForwardRemembersTheLastAction) {
    // The rows form one sequence without a reset between them. After m gives 108, a plain Enter
    // gives 108 again; Esc and q both give -1 and send the next Enter back to 103. Moving a row
    // changes what its neighbours should expect.
    const struct {
        vkey key;
        int want;
    } steps[] = {
        {kEnter, 103},                                             // first time on Forward
        {ch('m'), 108}, {kEnter, 108},                             // opens on Move now
        {ch('c'), 102}, {kEnter, 102}, {kEsc, -1}, {kEnter, 103},  // back on Forward after Esc
        {ch('q'), -1},  {kEnter, 103},
    };
    for (const auto& s : steps) {
        keys({s.key});
        EXPECT_EQ(AskCopyMoveForward(menu_), s.want) << s.key;
    }
}

// The answer joins a target (1, 2 or 4) with 8 when the header is switched off, so p without a
// header gives 2 | 8, which is 10. The h item flips the switch and leaves the menu open. Both the
// switch and the target carry over to the next call.
TEST_F(QuestionMenus, WriteToKeepsTheHeaderSwitchAndTheLastTarget) {
    keys({kSnap, kEsc});
    EXPECT_EQ(AskWriteTo(menu_), -1);
    EXPECT_TRUE(snapped_has("Use Header: YES")) << snapped;

    keys({ch('h'), ch('p')});
    EXPECT_EQ(AskWriteTo(menu_), 2 | 8);

    keys({kSnap, kEnter});
    EXPECT_EQ(AskWriteTo(menu_), 2 | 8);  // opens on Print device
    EXPECT_TRUE(snapped_has("Use Header: NO  ")) << snapped;

    // The switch is still at NO from the calls above, so this h turns the header on again and the
    // answer is a plain 4.
    keys({ch('h'), ch('c')});
    EXPECT_EQ(AskWriteTo(menu_), 4);
    keys({ch('d')});
    EXPECT_EQ(AskWriteTo(menu_), 1);
    keys({kEsc});
    EXPECT_EQ(AskWriteTo(menu_), -1);
    keys({kEnter});
    EXPECT_EQ(AskWriteTo(menu_), 1);  // Disk File again after Esc
}

TEST_F(QuestionMenus, MarkedOrCurrentOpensByTheSetting) {
    auto area = AreaList::NewArea(kFmtJam);
    CurrentArea = area.get();
    // The answer is 1 for the marked messages, 0 for the current one and -1 for leaving. Marked
    // and Current open on their item whatever the number of marks; ByMarks opens on marked as soon
    // as there is one. Previous starts on marked, then follows the last answer: after c Enter
    // gives 0, after q it gives -1, and an Esc brings it back to marked.
    const struct {
        int setting;
        int marks;
        std::vector<vkey> before;  // answers given first with the same setting
        int want;                  // of Enter
    } cases[] = {
        {MarkedChoice::Marked, 0, {}, 1},           {MarkedChoice::Current, 3, {}, 0},
        {MarkedChoice::ByMarks, 3, {}, 1},          {MarkedChoice::ByMarks, 0, {}, 0},
        {MarkedChoice::Previous, 0, {}, 1},         {MarkedChoice::Previous, 0, {ch('c')}, 0},
        {MarkedChoice::Previous, 0, {ch('q')}, -1}, {MarkedChoice::Previous, 0, {ch('c'), kEsc}, 1},
    };
    for (const auto& c : cases) {
        // Without this reset the Previous rows would open on the answer of the row before.
        ResetQuestionMenus();
        rec_.reader.marked_default = c.setting;
        area->marks.reset();
        for (int i = 1; i <= c.marks; ++i) area->marks.insert(static_cast<std::uint32_t>(i));
        // Each of these keys answers a question of its own, unlike the key lists of other tables,
        // which are queued for a single call.
        for (vkey k : c.before) {
            keys({k});
            AskMarkedOrCurrent(menu_, " Delete ");
        }
        keys({kEnter});
        EXPECT_EQ(AskMarkedOrCurrent(menu_, " Delete "), c.want)
            << c.setting << " " << c.marks << " " << c.before.size();
    }
    area->marks.reset();
    for (std::uint32_t n : {1u, 2u, 3u}) area->marks.insert(n);
    // The status window is opened before the question because the picture is searched for the
    // count of marks; without a valid handle the rest has no use, hence the ASSERT.
    ASSERT_GT(OpenStatusWindow(), 0);
    keys({kSnap, kEsc});
    EXPECT_EQ(AskMarkedOrCurrent(menu_, " Delete "), -1);
    EXPECT_TRUE(snapped_has("3 messages are marked")) << snapped;
    EXPECT_TRUE(snapped_has(" Delete "));
    // The area is a local and dies before TearDown runs, so the global pointer is cleared while it
    // is still valid.
    CurrentArea = nullptr;
}

TEST_F(QuestionMenus, MarkWhatRemembersAndEscKeepsTheLastItem) {
    // Also one sequence, but here Esc does not move the bar: after r gives 103 and Esc gives -1,
    // Enter still gives 103. Quitting with q has a code of its own, 110, and is remembered like
    // the other items.
    const struct {
        vkey key;
        int want;
    } steps[] = {
        {kEnter, 100}, {ch('r'), 103}, {kEnter, 103},  {kEsc, -1},
        {kEnter, 103}, {ch('g'), 109}, {ch('q'), 110}, {kEnter, 110},
    };
    for (const auto& s : steps) {
        keys({s.key});
        EXPECT_EQ(AskMarkWhat(menu_), s.want) << s.key;
    }
}

// The menus share one set of codes: a gives 1, m gives 2, and both n and Esc give 99. Scan opens
// on the item with code 1, the other four on the one with code 3.
TEST_F(QuestionMenus, AreaActionMenusAnswerTheSelectionCodes) {
    using Ask = std::function<int(vmenu&)>;
    const Ask scan = [](vmenu& m) { return AskScanAreas(m, false); };
    const Ask heat = [](vmenu& m) { return AskHeatAreas(m); };
    const Ask zap = [](vmenu& m) { return AskZapAreas(m); };
    const Ask drop = [](vmenu& m) { return AskDropMarks(m); };
    const Ask catchup = [](vmenu& m) { return AskCatchupAreas(m); };
    const struct {
        const char* name;
        Ask ask;
        vkey key;
        int want;
    } cases[] = {
        {"scan", scan, kEnter, 1},      {"scan", scan, ch('a'), 1},   {"scan", scan, ch('m'), 2},
        {"scan", scan, ch('c'), 3},     {"scan", scan, ch('t'), 4},   {"scan", scan, ch('u'), 5},
        {"scan", scan, ch('g'), 11},    {"scan", scan, ch('n'), 99},  {"scan", scan, kEsc, 99},
        {"heat", heat, kEnter, 3},      {"heat", heat, ch('a'), 1},   {"heat", heat, ch('m'), 2},
        {"heat", heat, ch('n'), 99},    {"heat", heat, kEsc, 99},     {"zap", zap, kEnter, 3},
        {"zap", zap, ch('a'), 1},       {"zap", zap, kEsc, 99},       {"drop", drop, kEnter, 3},
        {"drop", drop, ch('m'), 2},     {"drop", drop, ch('n'), 99},  {"catch", catchup, kEnter, 3},
        {"catch", catchup, ch('a'), 1}, {"catch", catchup, kEsc, 99},
    };
    for (const auto& c : cases) {
        keys({c.key});
        EXPECT_EQ(c.ask(menu_), c.want) << c.name << " " << c.key;
        EXPECT_EQ(win_active_handle(), 0) << c.name;
    }
}

TEST_F(QuestionMenus, ScanMenuItemsFollowTheConfiguration) {
    // Without packets and scan lists: exactly the fixed items.
    keys({kSnap, kEsc});
    EXPECT_EQ(AskScanAreas(menu_, false), 99);
    for (const char* item : {" Scan All", " Scan Marked", " Scan Current", " Scan Matching",
                             " Scan Unscanned", " Scan Group", " No Scan  / ESC"})
        EXPECT_TRUE(snapped_has(item)) << item << "\n" << snapped;
    EXPECT_FALSE(snapped_has("Packet"));

    // Text typed into the area screen's search field: opens on Scan Matching.
    AreaSortSearchText = "FIDO";
    // Enter gives 4, the code that the letter t gives, where an empty search text would open the
    // menu on Scan All with code 1.
    keys({kEnter});
    EXPECT_EQ(AskScanAreas(menu_, false), 4);
    AreaSortSearchText.clear();

    // Each list becomes a menu item with the shared code 10, and CurrentScanList tells which one
    // was taken. Weekly is added first and gets index 0, so d for Daily has to store 1.
    Areas.scan_lists.add("Weekly", "weekly.lst");
    Areas.scan_lists.add("Daily", "daily.lst");
    // Setting this path brings in the SOUP item. Its letter s opens a second menu, where i gives 9
    // and e gives 8.
    rec_.screen.soup_in_dir = "/tmp/soup/";
    const struct {
        std::vector<vkey> keys;
        int want;
        int list;
    } cases[] = {
        {{ch('d')}, 10, 1},
        {{ch('w')}, 10, 0},
        {{ch('s'), ch('i')}, 9, -1},
        {{ch('s'), ch('e')}, 8, -1},
        {{ch('s'), kEsc, ch('c')}, 3, -1},  // Esc in the packet menu goes back
    };
    for (const auto& c : cases) {
        // Set back for each row, so that the -1 of the packet rows shows that they leave the list
        // alone.
        CurrentScanList = -1;
        keys(c.keys);
        EXPECT_EQ(AskScanAreas(menu_, true), c.want) << c.keys.size();
        EXPECT_EQ(CurrentScanList, c.list);
        EXPECT_EQ(win_active_handle(), 0);
    }
    keys({kSnap, kEsc});
    // The true argument shows up as the Scan PM title that is checked next.
    AskScanAreas(menu_, true);
    EXPECT_TRUE(snapped_has(" Scan PM ")) << snapped;
    EXPECT_TRUE(snapped_has("Weekly")) << snapped;
    EXPECT_TRUE(snapped_has("SOUP Packet")) << snapped;
    EXPECT_FALSE(snapped_has("QWK Packet"));

    // QWK has its own configuration object, reached through a global the fixture does not handle.
    // The pointer must be put back before this local goes out of scope.
    QwkConfig qwk;
    qwk.import_path("/tmp/qwk/");
    QwkConfig* const saved_qwk = qwk_config;
    qwk_config = &qwk;
    keys({ch('q'), ch('i')});
    EXPECT_EQ(AskScanAreas(menu_, false), 7);
    keys({ch('q'), ch('e')});
    EXPECT_EQ(AskScanAreas(menu_, false), 6);
    qwk_config = saved_qwk;
}

// The first key works on the menu bar, the next ones in the pull-down below it. Right moves from
// Main to the next pull-down with the menu still open, so Enter takes that one's first item; Left
// from Main wraps round to Help. Items that stand for no reader command give -1, as leaving the
// menu does.
TEST_F(QuestionMenus, MainMenuGivesTheReaderCommandOfTheChosenItem) {
    const struct {
        std::vector<vkey> keys;
        int want;
    } cases[] = {
        {{kEnter, kEnter}, 0xFF50},  // Main, Shell
        {{ch('m'), ch('q')}, 0xFF78},
        {{ch('u'), ch('w')}, 0xFF91},
        {{ch('c'), ch('t')}, 0xFF49},
        {{ch('e'), ch('o'), ch('c')}, 0xFF6D},  // other area comment-reply
        {{kEnter, kRight, kEnter}, 0xFF77},     // the pull-downs follow the bar
        {{kEnter, kLeft, ch('a')}, -1},         // Help's About
        {{ch('h'), ch('g')}, -1},
        {{ch('h'), kEsc, kEsc}, -1},
        {{kEsc}, -1},
    };
    for (const auto& c : cases) {
        keys(c.keys);
        EXPECT_EQ(ReadMainMenu(menu_), c.want) << c.keys.size() << " " << c.keys[0];
        // Matters most for the row with h and two Escs: the first closes the pull-down, the second
        // leaves the bar, and both have to be read.
        EXPECT_FALSE(kbd_has_stuffed());
        EXPECT_EQ(win_active_handle(), 0);
    }
}

TEST_F(QuestionMenus, AreaScreenHooksReachTheQuestions) {
    // Copied before ProgramWiring is constructed, so that the last lines of the test bring back
    // the hooks from before the wiring.
    const AreaScreenHooks saved = area_screen_hooks;
    const auto saved_exit = ask_really_exit;
    const ProgramWiring wired;
    // The title decides which question is asked. An unknown title gives 99 even though its key, a,
    // is a valid choice that gives 1 under Zap Areas.
    const struct {
        const char* title;
        bool scan;
        vkey key;
        int want;
    } cases[] = {
        {" Scan Areas ", true, ch('u'), 5},       {" Scan PM ", true, ch('c'), 3},
        {" Heat Areas ", false, ch('m'), 2},      {" Zap Areas ", false, ch('a'), 1},
        {" Catch-Up Areas ", false, kEnter, 3},   {" Drop Msg Marks ", false, kEsc, 99},
        {" Something Else ", false, ch('a'), 99},
    };
    for (const auto& c : cases) {
        keys({c.key});
        EXPECT_EQ(area_screen_hooks.ask_areas(c.title, c.scan), c.want) << c.title;
    }
    kbd_clear_stuffed();
    keys({ch('y')});
    EXPECT_NE(area_screen_hooks.ask_quit(), 0);
    keys({kEsc});
    EXPECT_EQ(area_screen_hooks.ask_quit(), 0);
    keys({ch('y')});
    EXPECT_EQ(ask_really_exit(), 1);
    area_screen_hooks = saved;
    ask_really_exit = saved_exit;
}

// The writer's menus with recording stand-ins for the writer's routines.
struct WriterCalls {
    // The counters grow with each hook call, while util holds the number of the last utility run;
    // -1 means none ran.
    int attrs = 0, rot13 = 0, body = 0, header = 0, file_list = 0, util = -1;
    int header_entry = 0;
    // An input, not a count: the header recorder returns it, so a test can make the header entry
    // fail.
    bool header_entry_ok = true;
};
WriterCalls calls;

// Builds on the question fixture. SetUp runs the base part first and TearDown runs it last, so the
// writer's hooks and settings are changed and restored while the base state is in place.
class WriterMenus : public QuestionMenus {
  protected:
    void SetUp() override {
        QuestionMenus::SetUp();
        calls = WriterCalls{};
        saved_hooks_ = writer_menu_hooks;
        // The program's own wiring first; recorders replace what a case counts.
        InstallWriterMenuHooks();
        // Keeps the program's own routines, so that a test can put single ones back over the
        // recorders.
        wired_ = writer_menu_hooks;
        writer_menu_hooks.change_attrs = [](MessageRecord&) { ++calls.attrs; };
        writer_menu_hooks.rot13 = [](MessageRecord&) { ++calls.rot13; };
        writer_menu_hooks.repaint_body = [](MessageRecord&) { ++calls.body; };
        writer_menu_hooks.repaint_header = [](MessageRecord&) { ++calls.header; };
        writer_menu_hooks.make_file_list = [](MessageRecord&) { ++calls.file_list; };
        writer_menu_hooks.run_save_util = [](int n, MessageRecord&) { calls.util = n; };
        writer_menu_hooks.edit_header = [](MessageRecord&, int) {
            ++calls.header_entry;
            return calls.header_entry_ok;
        };
        // As with cfg, the global points at a member of the fixture and has to be restored before
        // that member is destroyed.
        saved_editor_ = editor_settings;
        editor_settings = &editor_;
        // Cleared on both sides of a test, since a request left at 1 would make the editing menu
        // drop its message.
        the_keyboard.quit_request = 0;
    }
    void TearDown() override {
        writer_menu_hooks = saved_hooks_;
        editor_settings = saved_editor_;
        the_keyboard.quit_request = 0;
        QuestionMenus::TearDown();
    }
    // A message whose text ends with a tagline and an origin line.
    static void add_lines(MessageRecord& msg) {
        const struct {
            const char* text;
            std::uint32_t flags;
        } lines[] = {{"Hello", 0}, {"... old tag", LINE_TAGLINE}, {" * Origin: old", LINE_ORIGIN}};
        // Null marks the first line, which becomes the head of msg.lines; later ones are linked
        // behind last. The message must come in without lines, because the head pointer is
        // overwritten.
        LineRecord* last = nullptr;
        for (const auto& l : lines) {
            // The memory is zeroed, so next is null in the last record and ends the list.
            auto* r = static_cast<LineRecord*>(DBG_CALLOC(1, sizeof(LineRecord)));
            r->text = DBG_STRDUP(l.text);
            r->flags = l.flags;
            r->prev = last;
            (last ? last->next : msg.lines) = r;
            last = r;
        }
    }
    WriterMenuHooks saved_hooks_, wired_;
    EditorSettings editor_;
    EditorSettings* saved_editor_ = nullptr;
};

TEST_F(WriterMenus, SaveMenuAnswersAndDropConfirmation) {
    // Esc and n both lead to the drop question. In the row n, n, y the second n refuses the drop,
    // the save menu returns and y saves. The r and a items do their work and keep the menu open,
    // so that row still needs a y to end.
    const struct {
        std::vector<vkey> keys;
        int want;
    } cases[] = {
        {{kEnter}, WriterAction::Save},
        {{ch('y')}, WriterAction::Save},
        {{ch('c')}, WriterAction::Edit},
        {{ch('v')}, WriterAction::View},
        {{ch('n'), ch('y')}, WriterAction::Drop},
        {{ch('n'), ch('n'), ch('y')}, WriterAction::Save},  // not dropped: the menu again
        {{kEsc, kEnter, ch('c')}, WriterAction::Edit},      // the drop question opens on No
        {{ch('r'), ch('a'), ch('y')}, WriterAction::Save},
    };
    for (const auto& c : cases) {
        MessageRecord msg;
        keys(c.keys);
        EXPECT_EQ(AskSaveMsg(menu_, msg), c.want) << c.keys.size() << " " << c.keys[0];
        EXPECT_FALSE(kbd_has_stuffed());
        EXPECT_EQ(win_active_handle(), 0);
    }
    // Of all the rows only the last one presses r and a, so one call each is the total for the
    // table.
    EXPECT_EQ(calls.rot13, 1);
    EXPECT_EQ(calls.attrs, 1);
    EXPECT_EQ(calls.body, 1);

    editor_.set_flag(EditorSettings::SaveChoice, false);
    MessageRecord msg;
    // With the save question switched off the menu is skipped, and the empty queue shows that Save
    // comes back without a key.
    kbd_clear_stuffed();
    EXPECT_EQ(AskSaveMsg(menu_, msg), WriterAction::Save);
}

TEST_F(WriterMenus, SaveMenuTitleTaglineAndUtilities) {
    auto area = AreaList::NewArea(kFmtJam);
    AreaSettings settings;
    settings.tagline = "Fresh tagline";
    // The lead character is expected three times and followed by a space, which gives the "...
    // Fresh tagline" checked below.
    settings.tagline_lead = '.';
    area->settings = &settings;
    CurrentArea = area.get();
    rec_.ident.taglines = {"Fresh tagline"};
    // Plays a picker in which a tagline was chosen; the new text is already in the area's
    // settings.
    writer_menu_hooks.change_tagline = [] { return true; };
    const std::uint8_t number[4] = {7, 0, 0, 0};
    // A utility is two entries in a row, first its number and then its menu text. The four bytes
    // hold the number with the low byte first, so 7, 0, 0, 0 is the 7 that the recorder receives.
    editor_.save_utils.add_data(number, 4);
    editor_.save_utils.add("Spell check");
    ASSERT_GT(OpenStatusWindow(), 0);

    MessageRecord msg;
    add_lines(msg);
    msg.line_count = 3;
    msg.quote_percent = 85;
    // The picture is taken before t and s change anything. Then t renews the tagline, s runs the
    // utility through its first letter, and y ends the menu.
    keys({kSnap, ch('t'), ch('s'), ch('y')});
    EXPECT_EQ(AskSaveMsg(menu_, msg), WriterAction::Save);
    EXPECT_TRUE(snapped_has(" Save these 3 lines? ")) << snapped;
    EXPECT_TRUE(snapped_has("Your Msg Contains 85% Quotes!!!")) << snapped;
    EXPECT_TRUE(snapped_has("Spell check")) << snapped;
    EXPECT_STREQ(msg.tagline, "Fresh tagline");
    // The tagline is replaced in its own line: it is still the second one, and the origin line
    // after it is untouched.
    EXPECT_STREQ(msg.lines->next->text, "... Fresh tagline");
    EXPECT_STREQ(msg.lines->next->next->text, " * Origin: old");
    EXPECT_EQ(calls.util, 7);
    CurrentArea = nullptr;
}

TEST_F(WriterMenus, ProgramWiringStoresAChosenOriginAndRebuildsTheFileList) {
    EXPECT_NE(wired_.repaint_body, nullptr);
    EXPECT_NE(wired_.make_file_list, nullptr);
    // Called through the menu further down, so the test stops here if the wiring left it empty.
    ASSERT_NE(wired_.make_origin, nullptr);
    ASSERT_NE(wired_.run_save_util, nullptr);
    writer_menu_hooks.repaint_body = wired_.repaint_body;
    writer_menu_hooks.make_origin = wired_.make_origin;
    writer_menu_hooks.make_file_list = wired_.make_file_list;
    auto area = AreaList::NewArea(kFmtJam);
    area->cfg().type = kTypeNet;
    AreaSettings settings;
    settings.origin = "Brand new origin";
    area->settings = &settings;
    CurrentArea = area.get();
    writer_menu_hooks.change_origin = [] { return true; };

    MessageRecord msg;
    add_lines(msg);
    // Zone 2, net 250, node 1 and point 0. A zero point is left out of the text, hence the
    // (2:250/1) in the expected origin.
    msg.orig = ftn_addr(2, 250, 1, 0);
    CopyField(msg.origin, "Old origin (2:250/1)");
    keys({ch('o'), ch('y')});
    EXPECT_EQ(AskSaveMsg(menu_, msg), WriterAction::Save);
    // The choice has to reach two places, the origin field of the message and the origin line in
    // its text.
    EXPECT_STREQ(msg.origin, "Brand new origin (2:250/1)");
    EXPECT_STREQ(msg.lines->next->next->text, " * Origin: Brand new origin (2:250/1)");

    // Attributes from the editing menu: a request set there is split into its files.
    writer_menu_hooks.change_attrs = [](MessageRecord& m) { m.attr.word[0] |= ftn_attr::w0::FRQ; };
    MessageRecord request;
    CopyField(request.subject, "FIRST.ZIP SECOND.ZIP");
    // The list of file specs is global, so it has to start empty for the count of two names to
    // hold, and it is freed again afterwards.
    ResetFileSpecList();
    keys({ch('a'), ch('s')});
    EXPECT_EQ(EditHeaderMenu(menu_, 102, request), WriterAction::Keep);
    EXPECT_EQ(FileSpecEntries().size(), 2u);
    FreeFileSpecList();
    CurrentArea = nullptr;
}

TEST_F(WriterMenus, CarbonCopyMenuSetsTheListFormat) {
    // The answer is 1 for p and 0 for i. The l item opens the format menu and then comes back, so
    // those rows need one more key to finish. There k stores 4 and r stores 0, while Esc leaves
    // the format as it was.
    const struct {
        std::vector<vkey> keys;
        int format_before;
        int want;
        int format_after;
    } cases[] = {
        {{ch('p')}, 3, 1, 3},
        {{ch('i')}, 3, 0, 3},
        {{kEsc, ch('p')}, 3, 1, 3},  // Esc does not leave
        {{ch('l'), ch('k'), ch('i')}, 3, 0, 4},
        {{ch('l'), ch('r'), ch('p')}, 3, 1, 0},
        {{ch('l'), kEnter, ch('p')}, 2, 1, 2},  // opens on the current format
        {{ch('l'), kEnter, ch('p')}, 9, 1, 4},  // above 4 counts as Keep
        {{ch('l'), kEsc, ch('c'), ch('i')}, 1, 0, 1},
    };
    for (const auto& c : cases) {
        MessageRecord msg;
        rec_.editor_kw.copy_list_mode = c.format_before;
        keys(c.keys);
        EXPECT_EQ(AskCarbonCopy(menu_, msg), c.want) << c.keys.size();
        EXPECT_EQ(rec_.editor_kw.copy_list_mode, c.format_after) << c.keys.size();
        EXPECT_EQ(win_active_handle(), 0);
    }
    // Comes from the c in the last row, the one place in the table where that item is chosen.
    EXPECT_EQ(calls.attrs, 1);
}

TEST_F(WriterMenus, EditingMenuChoosesTheEditor) {
    editor_.set_external_editor("vi");
    // Mode and header_first together decide whether a header entry comes first: 256 with 1 and 103
    // with 8 start with one, 512 with 1 and 102 with 8 do not. Esc in mode 256 goes back to the
    // header, which makes two entries; in mode 512 it drops the message.
    const struct {
        int mode;
        int header_first;
        bool builtin;
        std::vector<vkey> keys;
        int want;
        bool builtin_after;
        int header_entries;
    } cases[] = {
        {256, 1, true, {kEnter}, WriterAction::Edit, true, 1},
        {256, 1, false, {kEnter}, WriterAction::Edit, false, 1},  // opens on External
        {256, 1, false, {ch('i')}, WriterAction::Edit, true, 1},
        {256, 1, true, {ch('e')}, WriterAction::Edit, false, 1},
        {256, 1, true, {ch('s'), ch('y')}, WriterAction::Keep, true, 1},          // no text: asked
        {256, 1, true, {ch('s'), kEnter, ch('q')}, WriterAction::Drop, true, 1},  // No: menu
        {256, 1, true, {ch('q')}, WriterAction::Drop, true, 1},
        {256, 1, true, {kEsc, ch('s'), ch('y')}, WriterAction::Keep, true, 2},  // Esc: header
        {512, 1, true, {kEsc}, WriterAction::Drop, true, 0},  // no header entry first
        {103, 8, true, {ch('a'), ch('s')}, WriterAction::Keep, true, 1},
        {102, 8, true, {ch('s')}, WriterAction::Keep, true, 0},
    };
    for (const auto& c : cases) {
        MessageRecord msg;
        calls = WriterCalls{};
        editor_.header_first = c.header_first;
        // The flag works both ways: it picks the item the menu opens on, and choosing i or e
        // writes it back.
        editor_.set_flag(EditorSettings::Builtin, c.builtin);
        keys(c.keys);
        EXPECT_EQ(EditHeaderMenu(menu_, c.mode, msg), c.want) << c.mode << " " << c.keys[0];
        EXPECT_EQ(editor_.flag(EditorSettings::Builtin), c.builtin_after) << c.mode;
        EXPECT_EQ(calls.header_entry, c.header_entries) << c.mode;
        EXPECT_FALSE(kbd_has_stuffed());
        EXPECT_EQ(win_active_handle(), 0);
    }

    MessageRecord msg;
    calls = WriterCalls{};
    // Changing the attributes has to rebuild the file list as well, so a single a is expected to
    // reach both recorders.
    keys({ch('a'), ch('s')});
    EditHeaderMenu(menu_, 102, msg);
    EXPECT_EQ(calls.attrs, 1);
    EXPECT_EQ(calls.file_list, 1);

    // An aborted header entry or the quit request drops the message.
    editor_.header_first = 15;
    calls.header_entry_ok = false;
    // No keys are needed, because the failed header entry ends the call before the menu would read
    // one.
    kbd_clear_stuffed();
    EXPECT_EQ(EditHeaderMenu(menu_, 256, msg), WriterAction::Drop);
    // Header entry succeeds again, so the next Drop can be put down to the quit request. Without
    // that request, i would give Edit, as in the table.
    calls.header_entry_ok = true;
    the_keyboard.quit_request = 1;
    keys({ch('i')});
    EXPECT_EQ(EditHeaderMenu(menu_, 256, msg), WriterAction::Drop);
    the_keyboard.quit_request = 0;

    // Without the editing menu the editor it would open on is taken at once.
    editor_.set_flag(EditorSettings::ExitMenu, false);
    editor_.set_flag(EditorSettings::Builtin, false);
    // The queue is empty again: with the menu switched off, Edit has to come back without a key,
    // and the flag stays on the external editor.
    kbd_clear_stuffed();
    EXPECT_EQ(EditHeaderMenu(menu_, 256, msg), WriterAction::Edit);
    EXPECT_FALSE(editor_.flag(EditorSettings::Builtin));
}

}  // namespace
