/*
 * Drives the nodelist browser and the addressee look-ups against small nodelists built in a
 * temporary directory, on a headless screen. The key loop under test blocks until a key ends it,
 * so a test queues its whole key sequence first, then makes the call, then checks the return
 * value, FoundNodeEntry and the screen. An F12 in the queue runs TakeSnapshot in the middle of the
 * call, and that is how a test sees a screen which is gone again by the time the call returns.
 * Much of the state is global (key queue, hooks, current index, configuration), so fixtures and
 * tests set it up and put it back around each run.
 */
#include "app/address/nodelist_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/areas/area_screen.h"
#include "app/config/colours.h"
#include "app/config/globals.h"
#include "app/config/keys.h"
#include "app/config/paths.h"
#include "app/config/switches.h"
#include "app/start/wiring.h"
#include "app/ui/screen.h"
#include "ftn/nodelist_frontdoor.h"
#include "ftn/nodelist_v7.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "platform/ptime.h"
#include "support/file_bytes.h"
#include "support/keys.h"
#include "support/nodex_build.h"
#include "tests/support/program_wiring.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace fs = std::filesystem;

namespace {

// Builds the row from the low byte of each cell, which holds the character; the attribute sits
// above it and is dropped here.
std::string LookupRowText(int row) {
    std::string s;
    for (int c = 0; c < platform::screen_cols(); ++c)
        s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
    return s;
}

// The screen as F12 finds it while the browser runs.
std::vector<std::string>& Snapshot() {
    // Static, because the F12 handler takes no arguments and the test reads the rows after the
    // browser has returned. The rows stay until the next F12, so a test that asks whether a
    // snapshot was taken at all must clear them first.
    static std::vector<std::string> rows;
    return rows;
}
// What else F12 finds: the help category, the cursor and the bar's colour.
struct SnapshotState {
    int help = 0;
    bool cursor_hidden = false;
    std::vector<int> attrs;  // column 2 of each row
};
SnapshotState& SnapshotExtra() {
    static SnapshotState s;
    return s;
}
// Installed as the F12 key handler. It runs when the key loop reaches F12 in the queue, so the
// place of kF12 in a sequence decides which moment is kept. A second F12 replaces the first
// picture.
void TakeSnapshot() {
    Snapshot().clear();
    // The rows and attributes below are appended, so both stores must start empty or a second
    // snapshot would hold 50 rows instead of 25.
    SnapshotExtra() = SnapshotState{};
    for (int r = 0; r < platform::screen_rows(); ++r) {
        Snapshot().push_back(LookupRowText(r));
        // The shift leaves the attribute, the part that LookupRowText masks away.
        SnapshotExtra().attrs.push_back(vid_read_cell(r, 2) >> 8);
    }
    SnapshotExtra().help = help_current_category();
    SnapshotExtra().cursor_hidden = vid_cursor_hidden();
}
std::vector<std::string> ScreenRows() {
    std::vector<std::string> rows;
    for (int r = 0; r < platform::screen_rows(); ++r) rows.push_back(LookupRowText(r));
    return rows;
}

// Queues the keys in order without running anything. The sequence has to end with a key that
// leaves the browser, such as kEsc or a choosing kEnter, or the call that follows waits for more
// input.
void Stuff(const std::vector<vkey>& keys) {
    for (vkey k : keys) kbd_stuff_key(k);
}
// Goes through unsigned char so that a character above 0x7F does not turn into a negative key code
// where char is signed.
void StuffText(const std::string& s) {
    for (unsigned char c : s) kbd_stuff_key(c);
}

// Gives each test a fresh five-entry nodelist, opened as the current index, with an empty key
// queue and default browser settings. By last name the entries run Ann Adams, Bob Baker, Hank
// Host, John Smith, Zed Zone; by address within net 2:280 they run /0 Hank Host, /1 John Smith, /2
// Ann Adams, /3 Bob Baker. The tests rely on both orders.
class NodeBrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("vrn_nodebrowser." + std::to_string(::getpid()));
        // A run that was killed never reached TearDown, so an old directory under the same id is
        // removed first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        nodex_build::build(
            "Zone,2,Zone_Two,Europe,Zed_Zone,-Unpublished-,9600,CM\r\n"
            "Host,280,Net_280,Town,Hank_Host,49-2,9600\r\n"
            ",1,My_BBS,Some_City,John_Smith,1-555,9600,CM,XA\r\n"
            ",2,Second,Place,Ann_Adams,1-557,14400\r\n"
            ",3,Third,City,Bob_Baker,1-558,300\r\n",
            dir_);
        idx_.path = dir_.string();
        ASSERT_EQ(idx_.open(), 1);
        // The global points at a member of this fixture, so TearDown has to clear it before the
        // fixture is destroyed.
        CurrentNodeIndex = &idx_;
        win_close_all();
        platform::term_in_reset();
        kbd_clear_stuffed();
        kbd_set_onkey(kF12, TakeSnapshot, kF12);
        // Both are globals: a wrap setting or a found entry left by an earlier test would
        // otherwise decide this one.
        NodeBrowserSettings = NodeBrowserStyle{};
        FoundNodeEntry = ftn_nodelist_entry{};
    }
    void TearDown() override {
        kbd_free_onkey_list();
        kbd_clear_stuffed();
        win_close_all();
        CurrentNodeIndex = nullptr;
        // Closed before the directory goes, so that no index file is still open when it is
        // deleted.
        idx_.close();
        fs::remove_all(dir_);
    }
    fs::path dir_;
    ftn_version7_nodelist_index idx_;
};

// The three widths add up to the screen width less 6: 21+24+29 = 74 at 80 columns, 38+41+47 = 126
// at 132 and 27+30+37 = 94 at 100. A whole formatted row is the screen width less 2.
TEST(NodeBrowserColumns, WidthsFollowTheScreenWidth) {
    struct Case {
        int cols, address, sysop, system;
    };
    for (const Case& c : {Case{80, 21, 24, 29}, Case{132, 38, 41, 47}, Case{100, 27, 30, 37}}) {
        const NodeColumns w = NodeBrowserColumns(c.cols);
        EXPECT_EQ(w.address, c.address) << c.cols;
        EXPECT_EQ(w.sysop, c.sysop) << c.cols;
        EXPECT_EQ(w.system, c.system) << c.cols;
        // An entry with nothing filled in must still give a row of full width, so padding cannot
        // depend on the texts.
        ftn_nodelist_entry e;
        EXPECT_EQ(FormatNodeRow(e, true, c.cols).size(), static_cast<std::size_t>(c.cols - 2));
    }
}

TEST_F(NodeBrowserTest, DrawsRowsRulesAndDetailsAt80And132Columns) {
    struct Case {
        int cols;
        int address_col, system_col;
    };
    // The columns follow from the widths, with one column between fields. The name starts at
    // column 2, so at 80 columns the address is at 2+24+1 = 27 and the system at 27+21+1 = 49; at
    // 132 they are at 2+41+1 = 44 and 44+38+1 = 83.
    for (const Case& c : {Case{80, 27, 49}, Case{132, 44, 83}}) {
        platform::screen_use_headless(25, c.cols);
        // The browser opens on the entry the index currently stands on, so each run positions it
        // first.
        ASSERT_EQ(idx_.find_name("bob baker"), 1);
        Stuff({kF12, kEsc});
        EXPECT_EQ(RunNodeBrowser("bob baker", 0, {2, 280, 0, 0}), 0);
        ASSERT_EQ(Snapshot().size(), 25u);
        const auto& s = Snapshot();
        // 20 list rows from screen row 3; the bar on row 11 (screen row 13).
        const std::string bar = s[13];
        EXPECT_EQ(bar.substr(2, 9), "Bob Baker") << c.cols;
        EXPECT_EQ(bar.substr(static_cast<std::size_t>(c.address_col), 7), "2:280/3") << c.cols;
        EXPECT_EQ(bar.substr(static_cast<std::size_t>(c.system_col), 5), "Third") << c.cols;
        // The five entries fill screen rows 12 to 16 in name order, with Bob Baker as the second.
        // A rule closes the list on each side, on rows 11 and 17, and the rows beyond the rules
        // are blank.
        EXPECT_EQ(s[12].substr(2, 9), "Ann Adams");
        EXPECT_EQ(s[11].substr(1, 3), std::string(3, static_cast<char>(box_set(0)[kBoxTop])));
        EXPECT_EQ(s[10].substr(1, 3), "   ");
        EXPECT_EQ(s[16].substr(2, 8), "Zed Zone");
        EXPECT_EQ(s[17].substr(1, 3), std::string(3, static_cast<char>(box_set(0)[kBoxTop])));
        EXPECT_EQ(s[18].substr(1, 3), "   ");
        // Detail rows: the phone and the speed end one column before the edge.
        EXPECT_EQ(s[0].substr(0, 18), " Bob Baker, Third ");
        // The expected text is 12 characters long with its closing blank, so starting at cols - 12
        // it reaches exactly the last column. The speed below does the same with 8.
        EXPECT_EQ(s[0].substr(static_cast<std::size_t>(c.cols - 12)), "Phone 1-558 ");
        EXPECT_EQ(s[1].substr(0, 16), " City, 2:280/3  ");
        EXPECT_EQ(s[1].substr(static_cast<std::size_t>(c.cols - 8)), "300 Bps ");
        EXPECT_NE(s[23].find(" SYSOP.NDX "), std::string::npos);
        EXPECT_NE(s[2].find(" Lookup: bob baker "), std::string::npos);
    }
}

TEST_F(NodeBrowserTest, LeavesTheScreenHelpAndCursorAsItFoundThem) {
    platform::screen_use_headless(25, 80);
    // A screen below: rows of text the browser covers.
    vid_fill_box(0, 0, 24, 79, 'x', 0x07);
    // The cursor has to be visible beforehand, or hiding it in the browser and showing it again
    // afterwards could not be told from doing nothing.
    vid_show_cursor();
    // The help definition is global; the old flag is kept here and put back at the end for later
    // tests.
    const bool help_was_defined = help_def.defined;
    help_def.defined = true;
    help_set_category(4001);
    const std::vector<std::string> before = ScreenRows();
    ASSERT_EQ(idx_.find_name("bob baker"), 1);
    Stuff({kF12, kEsc});
    EXPECT_EQ(RunNodeBrowser("bob baker", 0, {2, 280, 0, 0}), 0);
    // 4007 is in force only while the browser runs; the 4001 set above must be back after it
    // returns.
    EXPECT_EQ(SnapshotExtra().help, 4007);
    EXPECT_TRUE(SnapshotExtra().cursor_hidden);
    EXPECT_EQ(ScreenRows(), before);
    EXPECT_EQ(help_current_category(), 4001);
    EXPECT_FALSE(vid_cursor_hidden());
    help_set_category(0);
    help_def.defined = help_was_defined;
}

// Three runs share one index. The first types "hank hosx", takes back the x and adds t, and F12
// before the first Enter shows the corrected text in the title while the search is still to come.
TEST_F(NodeBrowserTest, TypingSearchesAndEnterChooses) {
    platform::screen_use_headless(25, 80);
    ASSERT_EQ(idx_.find_name("bob baker"), 1);
    // A new text replaces the old; Enter searches; Enter again chooses.
    StuffText("hank hosx");
    Stuff({kBs});
    StuffText("t");
    Stuff({kF12, kEnter, kEnter});
    EXPECT_EQ(RunNodeBrowser("bob baker", 0, {2, 280, 0, 0}), 1);
    EXPECT_NE(Snapshot()[2].find(" Lookup: hank host "), std::string::npos);
    EXPECT_STREQ(FoundNodeEntry.sysop, "Hank Host");

    // An address typed with the area's zone and net filled in.
    Stuff({'/', '1', kEnter, kEnter});
    EXPECT_EQ(RunNodeBrowser("x", 0, {2, 280, 0, 0}), 1);
    EXPECT_STREQ(FoundNodeEntry.address_text, "2:280/1");
    EXPECT_STREQ(FoundNodeEntry.sysop, "John Smith");

    // Esc after typing leaves without search or choice.
    FoundNodeEntry = ftn_nodelist_entry{};
    StuffText("zed");
    Stuff({kEsc});
    EXPECT_EQ(RunNodeBrowser("x", 0, {2, 280, 0, 0}), 0);
    EXPECT_STREQ(FoundNodeEntry.sysop, "");
    // The index still stands where the second run left it, which shows that typing alone does not
    // move it.
    EXPECT_STREQ(idx_.entry.sysop, "John Smith");
}

TEST_F(NodeBrowserTest, AKeyMacroOfTheBrowsersKeySetPlays) {
    platform::screen_use_headless(25, 80);
    ConfigRecord rec;
    ConfigRecord* const saved = cfg;
    // cfg points at a local record from here on, so it has to be put back before the function
    // ends.
    cfg = &rec;
    constexpr vkey kF5 = 0x3F00;
    // F5 searches for Hank Host and takes it; the same key's macro of another
    // key set does not play.
    KeyMacro other;
    // The macro of the other key set has the same key and is put first in the list, so a look-up
    // by key alone would play "zed" and fail the test.
    other.key_set = KeySet::FilePicker;
    other.key = kF5;
    other.keys = {'z', 'e', 'd', kEnter};
    KeyMacro mine = other;
    mine.key_set = KeySet::Nodelist;
    const std::string typed = "hank host";
    // "hank host" fills places 0 to 8, and the two Enters go to places 9 and 10: one to search,
    // one to choose. With both in the macro, a single F5 carries the browser through to its return
    // value of 1.
    std::copy(typed.begin(), typed.end(), mine.keys.begin());
    mine.keys[typed.size()] = kEnter;      // searches
    mine.keys[typed.size() + 1] = kEnter;  // chooses
    rec.keys.macros = {other, mine};
    ASSERT_EQ(idx_.find_name("bob baker"), 1);
    Stuff({kF5});
    EXPECT_EQ(RunNodeBrowser("bob baker", 0, {2, 280, 0, 0}), 1);
    EXPECT_STREQ(FoundNodeEntry.sysop, "Hank Host");
    cfg = saved;
}

TEST_F(NodeBrowserTest, QuitAndShellKeysReachTheProgram) {
    // Static, so that the hook lambdas can use them without capturing. A static keeps its value if
    // the test is repeated in one process, hence the reset that follows.
    static int shells = 0, answer = 0;
    shells = 0;
    area_screen_hooks.shell_escape = [] { ++shells; };
    area_screen_hooks.ask_quit = [] { return answer; };
    struct Case {
        std::vector<vkey> keys;
        int answer;
        bool quit;
        int shells;
    };
    const Case cases[] = {
        {{0x1011}, 0, true, 0},         // Ctrl-Q leaves the program at once
        {{0x2D00}, 0x800, true, 0},     // Alt-X, answered yes
        {{0x2D00, kEsc}, 0, false, 0},  // Alt-X, answered no: the browser stays
        {{0x1800, kEsc}, 0, false, 1},  // Alt-O runs the shell and stays
    };
    // The return value is 0 in every case, because nothing is chosen; only quit_request tells
    // leaving the program from leaving the browser. The Ctrl-Q case has the answer 0 and quits all
    // the same, so it does not hang on the question.
    for (const Case& c : cases) {
        the_keyboard.quit_request = 0;
        answer = c.answer;
        shells = 0;
        ASSERT_EQ(idx_.find_name("bob baker"), 1);
        Stuff(c.keys);
        EXPECT_EQ(RunNodeBrowser("bob baker", 0, {2, 280, 0, 0}), 0);
        EXPECT_EQ(the_keyboard.quit_request != 0, c.quit) << c.keys[0];
        EXPECT_EQ(shells, c.shells) << c.keys[0];
        // Leaving at once puts an Esc in for the screens below.
        EXPECT_EQ(kbd_has_stuffed(), c.quit) << c.keys[0];
        // Reading the Esc also empties the queue; left in, it would be the first key of the next
        // case.
        if (c.quit) {
            EXPECT_EQ(kbd_get_key(0), kEsc);
        }
    }
    the_keyboard.quit_request = 0;
    // The lambdas use this test's statics, so the hooks go back to their defaults for the tests
    // that follow.
    area_screen_hooks = AreaScreenHooks{};
}

TEST_F(NodeBrowserTest, DownAtTheEndWrapsOnlyWhenAsked) {
    platform::screen_use_headless(25, 80);
    for (bool wrap : {false, true}) {
        NodeBrowserSettings.wrap = wrap;
        // Zed Zone is the last entry by name. Without wrap, Down leaves the bar there and Enter
        // takes it; with wrap, Down reaches Ann Adams, the first.
        ASSERT_EQ(idx_.find_name("zed zone"), 1);
        Stuff({kDown, kEnter});
        EXPECT_EQ(RunNodeBrowser("", 0, {2, 280, 0, 0}), 1);
        EXPECT_STREQ(FoundNodeEntry.sysop, wrap ? "Ann Adams" : "Zed Zone") << wrap;
    }
    // Up and Tab: the address order around the entry.
    ASSERT_EQ(idx_.find_name("john smith"), 1);
    // Tab changes to address order, where Up from 2:280/1 gives 2:280/0. In name order Up from
    // John Smith would reach the same entry, Hank Host, so it is the by_name check that proves the
    // change of order.
    Stuff({kTab, kUp, kEnter});
    EXPECT_EQ(RunNodeBrowser("", 0, {2, 280, 0, 0}), 1);
    EXPECT_STREQ(FoundNodeEntry.address_text, "2:280/0");
    EXPECT_EQ(idx_.by_name, 0);
}

// Parts missing on the left come from the area 1:100/7: ".5" becomes 1:100/7.5 and "/3" becomes
// 1:100/3. "2:*" names a zone only, so it gives zone 2 with the rest zero and is marked as not
// exact.
TEST(NodelistLookup, TypedAddressesTakeTheAreasParts) {
    struct Case {
        const char* text;
        bool given;
        ftn_addr address;
        bool exact;
    };
    const ftn_addr area(1, 100, 7, 0);
    const Case cases[] = {
        {".5", true, {1, 100, 7, 5}, true}, {"2:*", true, {2, 0, 0, 0}, false},
        {"/3", true, {1, 100, 3, 0}, true}, {"2:280/1", true, {2, 280, 1, 0}, true},
        {"John Smith", false, {}, true},
    };
    for (const Case& c : cases) {
        ftn_addr out;
        // Starts as true, so the wildcard case passes only if the call itself sets it to false.
        bool exact = true;
        EXPECT_EQ(ParseTypedAddress(c.text, area, out, exact), c.given) << c.text;
        // When the text is no address, only the return value counts; the outputs are not looked
        // at.
        if (!c.given) continue;
        EXPECT_EQ(out, c.address) << c.text;
        EXPECT_EQ(exact, c.exact) << c.text;
    }
}

// Paths are added one by one and never removed, so each step also proves precedence: the version 7
// path wins over the FrontDoor path, that over the sorted user file, and the nodelist directory
// serves when none of them is set.
TEST(NodelistLookup, ReaderFollowsTheConfiguredPaths) {
    CfgPaths p;
    p.nodelist_dir = "/n/";
    EXPECT_NE(dynamic_cast<ftn_vireon_nodelist_index*>(MakeNodelistReader(p).get()), nullptr);
    p.sorted_user_file = "/n/users.lst";
    EXPECT_NE(dynamic_cast<ftn_fidouser_nodelist_index*>(MakeNodelistReader(p).get()), nullptr);
    p.node_fd_path = "/fd/";
    EXPECT_NE(dynamic_cast<ftn_frontdoor_nodelist_index*>(MakeNodelistReader(p).get()), nullptr);
    p.node_v7_path = "/v7/";
    // Kept in a variable, unlike the temporaries above, because its path is read as well.
    auto r = MakeNodelistReader(p);
    EXPECT_NE(dynamic_cast<ftn_version7_nodelist_index*>(r.get()), nullptr);
    EXPECT_EQ(r->path, "/v7/");
}

TEST(NodelistLookup, ANameTheUserListHoldsTwiceIsNotConclusive) {
    const fs::path file =
        fs::temp_directory_path() / ("vrn_fidouser." + std::to_string(::getpid()) + ".lst");
    // Lines of 60 characters and CR LF, sorted by last name; the search lands
    // on the second of the two equal names.
    auto line = [](const std::string& name, const std::string& address) {
        // The name is padded to 60 less the length of the address, which puts the address flush
        // right: for "Baker, Bob" and "1:1/2" the padding runs to 55 and the address fills the
        // last 5.
        std::string l = name;
        l.resize(60 - address.size(), ' ');
        return l + address + "\r\n";
    };
    testsupport::write_file(file, line("Adams, Ann", "1:1/1") + line("Baker, Bob", "1:1/2") +
                                      line("Baker, Bob", "1:1/3") + line("Cole, Cid", "1:1/4"));
    ftn_fidouser_nodelist_index users;
    users.path = file.string();
    ASSERT_EQ(users.open(), 1);
    // The file stores the last name first, while the search is given the name in normal order. Two
    // equal lines make the answer false even though the name matches; the unique "Cid Cole" after
    // it is accepted.
    EXPECT_FALSE(SearchNodelist(users, true, "Bob Baker", {}, true));
    EXPECT_TRUE(SearchNodelist(users, true, "Cid Cole", {}, true));
    EXPECT_STREQ(FoundNodeEntry.address_text, "1:1/4");
    users.close();
    fs::remove(file);
}

// A search is conclusive for a full name held once. The same name with the last argument false,
// the shortened "ann adam" and a name held twice all give false.
TEST_F(NodeBrowserTest, ANameHeldTwiceIsNotConclusive) {
    EXPECT_TRUE(SearchNodelist(idx_, true, "ann adams", {}, true));
    EXPECT_STREQ(FoundNodeEntry.sysop, "Ann Adams");
    EXPECT_FALSE(SearchNodelist(idx_, true, "ann adams", {}, false));
    EXPECT_FALSE(SearchNodelist(idx_, true, "ann adam", {}, true));
    nodex_build::build(",1,A,B,Ann_Adams,1,300\r\n,2,C,D,Ann_Adams,1,300\r\n", dir_);
    // Opened again so that the index reads the files just rebuilt.
    ASSERT_EQ(idx_.open(), 1);
    EXPECT_FALSE(SearchNodelist(idx_, true, "ann adams", {}, true));
    EXPECT_EQ(idx_.found, 1);  // on the first of the two
    // The address is unique even though the name is not, so a search by address is conclusive. The
    // new lines stand under no zone or host, which is why both parts are 0.
    EXPECT_TRUE(SearchNodelist(idx_, false, "", {0, 0, 2, 0}, true));
}

}  // namespace

namespace {

// Adds the context an addressee look-up works from: own address, paths, robot names, macros and
// gate address. LookupAddressee changes the text and address passed to it and may fill msg_, so
// tests check those next to the return value.
class AddresseeLookup : public NodeBrowserTest {
  protected:
    void SetUp() override {
        NodeBrowserTest::SetUp();
        platform::screen_use_headless(25, 80);
        ctx_.aka = {2, 280, 0, 0};
        ctx_.paths.node_v7_path = dir_.string();
        ctx_.robot_names = {"AreaFix"};
        // One variable serves for both macros, so the address of "js" must be cleared before "gw"
        // is added. A macro with its own address yields that address, while "gw", whose name holds
        // an Internet address, is sent to the gate.
        AddrMacro m;
        m.macro = "js";
        m.name = "John Smith";
        m.addr = {2, 280, 1, 0};
        ctx_.macros.push_back(m);
        m.macro = "gw";
        m.name = "@user@example.org";
        m.addr = {};
        ctx_.macros.push_back(m);
        ctx_.gate_addr = {2, 280, 99, 0};
        // The look-ups reach the index through ctx_.paths, and some tests rebuild or patch its
        // files, so the copy opened by the base fixture is closed first.
        idx_.close();
    }
    AddresseeLookupContext ctx_;
    AddresseeFields msg_;
};

TEST_F(AddresseeLookup, ResolvesWithoutTheIndexWhereTheTextSaysIt) {
    struct Case {
        const char* typed;
        const char* text;
        ftn_addr address;
        const char* inet_to;
    };
    const Case cases[] = {
        {"js", "John Smith", {2, 280, 1, 0}, ""},
        {"GW", "UUCP", {2, 280, 99, 0}, "user@example.org"},
        {"Some One 1:2/3", "Some One", {1, 2, 3, 0}, ""},
        {"x@example.org", "x@example.org", {2, 280, 99, 0}, "x@example.org"},
        {"Sysop", "Sysop", {}, ""},
        {"all", "all", {}, ""},
        {"AreaFix", "AreaFix", {}, ""},
    };
    // A stuffed key shows that nothing waited on the screen.
    kbd_stuff_key(kEsc);
    // The address starts as 9:9/9.9, so the cases expecting an empty one show that the call clears
    // it. "GW" in capitals shows that macro names match in either case.
    for (const Case& c : cases) {
        msg_ = AddresseeFields{};
        std::string text = c.typed;
        ftn_addr a(9, 9, 9, 9);
        LookupAddressee(msg_, a, text, 0, "", ctx_);
        EXPECT_EQ(text, c.text) << c.typed;
        EXPECT_EQ(a, c.address) << c.typed;
        EXPECT_EQ(msg_.inet_to, c.inet_to) << c.typed;
    }
    EXPECT_TRUE(kbd_has_stuffed());
}

TEST_F(AddresseeLookup, OneHitIsConclusiveAndTwoOpenTheBrowser) {
    std::string text = "ann adams";
    ftn_addr a;
    // The name is held once, so no browser opens and no key is needed. The text comes back as the
    // nodelist spells it.
    EXPECT_EQ(LookupAddressee(msg_, a, text, 0, "", ctx_), 1);
    EXPECT_EQ(text, "Ann Adams");
    EXPECT_EQ(a, ftn_addr(2, 280, 2, 0));
    EXPECT_FALSE(kbd_has_stuffed());

    nodex_build::build(
        "Zone,2,Z,W,Zed_Zone,1,300\r\nHost,280,Net,Town,Hank_Host,1,300\r\n"
        ",1,A,B,Ann_Adams,1,300\r\n,2,C,D,Ann_Adams,1,300\r\n",
        dir_);
    // The name is now held at 2:280/1 and 2:280/2. The browser opens on the first, so one Down is
    // needed to reach the second.
    Stuff({kDown, kEnter});
    text = "ann adams";
    EXPECT_EQ(LookupAddressee(msg_, a, text, 0, "", ctx_), 1);
    EXPECT_EQ(a, ftn_addr(2, 280, 2, 0));  // the second, picked in the browser
    Stuff({kEsc});
    text = "ann adams";
    EXPECT_EQ(LookupAddressee(msg_, a, text, 0, "", ctx_), 0);
    // Leaving with Esc also clears the address: it still held 2:280/2 from the call before.
    EXPECT_EQ(a, ftn_addr());
    // A wildcard address is not conclusive: the browser opens at the zone.
    Stuff({kEnter});
    text = "2:*";
    EXPECT_EQ(LookupAddressee(msg_, a, text, 0, "", ctx_), 1);
    // A zone's entry carries the zone number as its net too, hence 2:2/0.
    EXPECT_EQ(a, ftn_addr(2, 2, 0, 0));  // the zone's own entry
    // Echomail areas are not searched by default.
    ctx_.area_type = 4;
    text = "hank host";
    // The name is held once and would be conclusive elsewhere, so the 0 comes from the area type
    // alone.
    EXPECT_EQ(LookupAddressee(msg_, a, text, 0, "", ctx_), 0);
    EXPECT_FALSE(kbd_has_stuffed());
}

TEST_F(AddresseeLookup, ADamagedIndexFindsNothingAndSaysSo) {
    const ProgramWiring wired;
    testsupport::patch_file(dir_ / "SYSOP.NDX", 0, testsupport::le16(0));  // block size 0
    std::string text = "ann adams";
    ftn_addr a(9, 9, 9, 9);
    // Rows left by an earlier test must not pass for the notice looked for below.
    Snapshot().clear();
    // F12 answers the notice; Esc leaves the browser that the failed search opens.
    Stuff({kF12, kEsc, kEsc, kEsc});
    EXPECT_EQ(LookupAddressee(msg_, a, text, 0, "", ctx_), 0);
    EXPECT_EQ(a, ftn_addr());
    ASSERT_FALSE(Snapshot().empty());
    bool seen = false;
    for (const std::string& row : Snapshot())
        seen = seen || row.find("Nodelist index damaged: SYSOP.NDX") != std::string::npos;
    EXPECT_TRUE(seen);
    // Drops whatever Esc keys the call did not use.
    kbd_clear_stuffed();
    nodelist_damage_notice = nullptr;
}

TEST_F(AddresseeLookup, TheOwnIndexListIsCheckedOnceBeforeALookup) {
    NodelistIndexState state;
    // The global will point at a local object, so the old pointer is kept and put back at the end.
    NodelistIndexState* const saved = nodelist_state;
    nodelist_state = &state;
    testsupport::write_file(dir_ / "virenode.vxl", "nodelist.009 0\r\n");
    // Without a version 7 path the reader falls back to the program's own index in nodelist_dir.
    ctx_.paths.node_v7_path.clear();
    ctx_.paths.nodelist_dir = dir_.string() + "/";
    // F12 answers the report of the missing file, Esc the notice that the
    // own index (never built here) cannot be opened.
    Stuff({kF12, kEsc});
    // Clearing after Stuff is in order, because queued keys do nothing until the look-up runs.
    Snapshot().clear();
    std::string text = "some one";
    ftn_addr a;
    EXPECT_EQ(LookupAddressee(msg_, a, text, 0, "", ctx_), 0);
    ASSERT_FALSE(Snapshot().empty());
    bool seen = false;
    for (const std::string& row : Snapshot())
        seen = seen || row.find("Nodelist missing:") != std::string::npos;
    EXPECT_TRUE(seen);
    EXPECT_FALSE(kbd_has_stuffed());
    // The list has not changed: only the notice.
    Stuff({kEsc});
    text = "some one";
    EXPECT_EQ(LookupAddressee(msg_, a, text, 0, "", ctx_), 0);
    EXPECT_FALSE(kbd_has_stuffed());
    nodelist_state = saved;
}

TEST_F(AddresseeLookup, GatewayNodesBecomeInternetAddressees) {
    ctx_.gate_nodelist_addresses = true;
    ctx_.gate_name = "UUCP Gate";
    std::string text = "gate keeper";
    ftn_addr a;
    // Packed texts hold no "@": the line file keeps it.
    nodex_build::options o;
    o.with_dtp = true;
    // The entry holds an Internet address in the place of the system name. The look-up then
    // addresses the message to the gate and puts that address in both inet_to and replyaddr.
    nodex_build::build(",1,gate@example.org,Net,Gate_Keeper,1,300\r\n", dir_, o);
    EXPECT_EQ(LookupAddressee(msg_, a, text, 0, "", ctx_), 1);
    EXPECT_EQ(text, "UUCP Gate");
    EXPECT_EQ(a, ctx_.gate_addr);
    EXPECT_EQ(msg_.inet_to, "gate@example.org");
    EXPECT_EQ(msg_.replyaddr, "gate@example.org");
}

}  // namespace

namespace {

TEST_F(AddresseeLookup, InformationLookupShowsTheBrowserBelowTheHeader) {
    MessageRecord m;
    m.dest = {0, 280, 3, 0};  // the zone comes from the area
    // The name differs from the sysop at the destination 2:280/3, so the entry shown tells which
    // of the two was looked up.
    std::strcpy(m.to, "Ann Adams");
    struct Case {
        int kind;
        int area_type;
        const char* word;
        const char* sysop;
    };
    // A screen below, which every look-up gives back whole (its own " Wait " too).
    ResetScreenUtils();
    vid_fill_box(0, 0, 24, 79, 'x', 0x07);
    const std::vector<std::string> before = ScreenRows();
    // Kind 0 goes by the destination address in area type 1, giving Bob Baker, and by the name in
    // type 4, giving Ann Adams. Kind 2 goes by the word passed in and skips its leading blanks.
    for (const Case& c : {Case{0, 1, "", "Bob Baker"}, Case{0, 4, "", "Ann Adams"},
                          Case{2, 1, "  hank host", "Hank Host"}}) {
        ctx_.area_type = c.area_type;
        Stuff({kF12, kEsc});
        LookupNodelist(m, c.word, c.kind, ctx_);
        ASSERT_EQ(Snapshot().size(), 25u);
        // Detail rows from screen row 6; the list's bar in the middle below.
        EXPECT_EQ(Snapshot()[6].substr(1, std::strlen(c.sysop)), c.sysop) << c.kind;
        EXPECT_EQ(ScreenRows(), before) << c.kind;
    }
    // This look-up only shows an entry; the message keeps its addressee.
    EXPECT_STREQ(m.to, "Ann Adams");
}

}  // namespace

namespace {

// A function-level static lets the text hook below, a lambda without captures, record what it was
// asked for.
std::vector<int>& SlotsShown() {
    static std::vector<int> slots;
    return slots;
}

TEST_F(NodeBrowserTest, NodelistFilesAreCheckedOncePerListChange) {
    platform::screen_use_headless(25, 80);
    platform::use_manual_clock({1'700'000'000, 0});
    // Notes which of the three texts is asked for and supplies none itself. Slot 298 turns up
    // whenever the files are really checked; 364 and 363 follow for a file out of date and for one
    // missing.
    screen_lang_text = [](int slot) -> const char* {
        if (slot == 298 || slot == 363 || slot == 364) SlotsShown().push_back(slot);
        return nullptr;
    };
    testsupport::write_file(dir_ / "nodelist.001", ";x\r\n");
    // The number after each name is the recorded file time. The 1 does not match the file just
    // written, and nodelist.002 does not exist, so one list yields both reports.
    testsupport::write_file(dir_ / "virenode.vxl", "nodelist.001 1\r\nnodelist.002 0\r\n");
    CfgPaths p;
    p.nodelist_dir = dir_.string() + "/";
    NodelistIndexState state;
    CheckNodelistFiles(state, p, true);
    EXPECT_EQ(SlotsShown(), (std::vector<int>{298, 364, 363}));  // out of date, missing
    SlotsShown().clear();
    CheckNodelistFiles(state, p, true);  // the list has not changed
    // Not even 298 is asked for, so the check stopped at the unchanged list.
    EXPECT_TRUE(SlotsShown().empty());
    // A list written anew, its files as recorded: nothing to report.
    const std::uint32_t t = file_ftime((dir_ / "nodelist.001").string());
    testsupport::write_file(dir_ / "virenode.vxl", "nodelist.001 " + std::to_string(t) + "\r\n");
    // Both versions of the list may be written within one tick of the file clock. Moving the time
    // on by 10 seconds makes sure that the change is noticed.
    fs::last_write_time(dir_ / "virenode.vxl",
                        fs::last_write_time(dir_ / "virenode.vxl") + std::chrono::seconds(10));
    CheckNodelistFiles(state, p, true);
    EXPECT_EQ(SlotsShown(), (std::vector<int>{298}));
    // The hook and the clock are global and would go on into later tests.
    screen_lang_text = nullptr;
    platform::use_real_clock();
}

}  // namespace

namespace {

// The program's own wiring runs in a child process, so that what it installs
// stays there; the child's exit code counts the failed checks.
TEST_F(NodeBrowserTest, TheWiringGivesTheBrowserTheConfiguredListSettings) {
    // The bar setting of 2 must put Zed Zone on screen row 3, the first list row, and the wrap
    // switch must let Down go on to Ann Adams. F12 comes before Down, so the picture shows the
    // browser as it opened.
    EXPECT_EXIT(
        {
            static ConfigRecord rec;
            rec.colours.colour_sets = kPaletteIntense;
            rec.reader.list_cursor = 2;  // the bar on the first row
            rec.switches[Sw::ListWrap] = 1;
            cfg = &rec;
            WireProgram();
            platform::screen_use_headless(25, 80);
            // F12 shows the screen to this test alone, whatever other tests left.
            kbd_free_onkey_list();
            kbd_clear_stuffed();
            kbd_set_onkey(kF12, TakeSnapshot, kF12);
            int failed = 0;
            auto check = [&failed](bool ok, const char* what) {
                if (!ok) {
                    // The parent sees no more than the exit code, so the name of a failed check is
                    // printed for whoever reads the log.
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++failed;
                }
            };
            // Down on the last entry wraps to the first.
            idx_.find_name("zed zone");
            Stuff({kF12, kDown, kEnter});
            RunNodeBrowser("", 0, {2, 280, 0, 0});
            check(std::strcmp(FoundNodeEntry.sysop, "Ann Adams") == 0, "wrap");
            const SnapshotState& st = SnapshotExtra();
            check(Snapshot()[3].substr(2, 8) == "Zed Zone", "bar on the first row");
            check(st.attrs.size() > 4 && st.attrs[3] == kPaletteIntense[11][4], "bar colour");
            check(st.attrs.size() > 4 && st.attrs[4] == kPaletteIntense[11][1], "row colour");
            std::exit(failed);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
