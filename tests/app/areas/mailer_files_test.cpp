/*
 * Runs file requests, area scans, semaphore files, renumbering and area selection against a
 * throwaway folder and fake message bases. The fixture points the global cfg at its own record and
 * resets the shared globals, such as Areas, area_hooks and the stuffed keys, around each test. A
 * test adds areas whose driver merely counts its scans, calls the real entry point, then looks at
 * the counters, the files on disk, the status line or the key queue. The last test brings drivers
 * of its own to see how long a scan keeps the PCBoard user files open.
 */
#include "app/areas/mailer_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area_list.h"
#include "app/config/globals.h"
#include "app/ui/exits.h"
#include "app/ui/screen.h"
#include "msgbase/message.h"
#include "msgbase/pcboard/pcboard.h"
#include "support/own_folder.h"
#include "support/pcb_install.h"
#include "winkit/keyboard.h"

namespace fs = std::filesystem;

namespace {

using w0 = ftn_attr::w0;

// Reads in binary, so line ends are compared byte for byte. A file that cannot be opened gives an
// empty string, which makes a comparison fail instead of stopping the test.
std::string MailerReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the file or cuts an existing one down to the given text. The default leaves an empty
// file, enough for a semaphore that only has to exist.
void Touch(const fs::path& p, const std::string& text = {}) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Counts its scans; a personal-mail scan finds one message. With `esc_in_pm`
// the user types Esc while it looks, before it tells how far it came: told to
// stop, it finds nothing.
class CountingDriver : public SepArea {
  public:
    // The driver only counts up; a test that compares several rounds sets the counters back
    // itself.
    int scans = 0, pm_scans = 0;
    bool can_renumber = false, esc_in_pm = false;
    // First attribute word of each message handed to save_msg, in order, which shows the flags as
    // they stood when the message reached the driver.
    std::vector<std::uint32_t> saved;
    int renumber() override { return can_renumber ? 1 : 0; }
    void scan_area() override {
        ++scans;
        msgno_list->resize(3);
    }
    void scan_area_pm() override {
        ++pm_scans;
        // Emptied first, so that scanning an area twice leaves one entry and not two.
        pm_list->reset();
        msgno_list->resize(3);
        // Must come before the progress call, whose answer ends the scan: queued later, the key
        // would be met only after message 3 had been listed.
        if (esc_in_pm) kbd_stuff_key(0x011B);
        // With scan_progress unset the scan runs through. A false answer leaves before the append,
        // so the list stays empty.
        if (scan_progress && !scan_progress(1, 3)) return;
        pm_list->append(3);
    }
    void save_msg(std::uint32_t, MessageRecord& msg) override {
        msg.msgno = 7;
        saved.push_back(msg.attr.word[0]);
    }
};

// gtest builds a new fixture object for each test, so rec_ starts afresh every time. The globals
// outlive it, which is why both SetUp and TearDown clear them: an area, hook or key left behind
// would change the next test.
class MiscTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_cfg_ = cfg;
        cfg = &rec_;
        // A folder of this test's own: another run on the machine makes its own.
        std::string tmpl =
            (fs::temp_directory_path() /
             ("vrn_misc_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
              "_XXXXXX"))
                .string();
        // mkdtemp replaces the six X characters in the string itself, so the finished name is
        // taken from tmpl afterwards. A failure here ends SetUp before any path is set, and gtest
        // then skips the test body.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "out");
        rec_.paths.home_path = dir_.string() + "/";
        rec_.paths.area_path = dir_.string() + "/";
        rec_.paths.outbound_dir = (dir_ / "out").string() + "/";
        ConfigAka aka;
        // Own address in zone 2: requests to zone 2 land in "out", those to zone 1 in "out.001".
        aka.addr = ftn_addr{2, 280, 1, 0};
        rec_.ident.akas.push_back(aka);
        Areas.Clear();
        saved_mark_set_ = Areas.current_mark_set;
        area_hooks = AreaHooks{};
        ExitCode = 0;
        SavedMsgs = {};
        kbd_clear_stuffed();
    }
    void TearDown() override {
        Areas.Clear();
        Areas.current_mark_set = saved_mark_set_;
        area_hooks = AreaHooks{};
        kbd_clear_stuffed();
        // rec_ dies with the fixture, so the global pointer must go back before that.
        cfg = saved_cfg_;
        fs::remove_all(dir_);
    }
    // Builds an area on a CountingDriver and hands it over to the list; the reference is for use
    // until Areas.Clear(). The area's path is the echo name inside the test folder.
    Area& AddArea(const std::string& echo, std::uint32_t type, std::uint8_t flags = 0,
                  std::uint32_t group = 0) {
        auto a = std::make_unique<Area>(std::make_unique<CountingDriver>());
        a->cfg().type = type;
        a->cfg().msgbase = msgbase_format::squish;
        a->cfg().flags = flags;
        a->cfg().groupid = group;
        // Numbers start at 1, one above the list position: the area at position 1 gets number 2.
        a->cfg().areano = static_cast<std::uint32_t>(Areas.count() + 1);
        a->set_texts(echo, "", (dir_ / echo).string());
        Areas.Append(std::move(a));
        return *Areas.at(Areas.count() - 1);
    }
    // The cast is unchecked, so it holds only for areas made by AddArea. The PCBoard test adds
    // other drivers and therefore keeps away from Drv and Scanned.
    static CountingDriver& Drv(Area& a) { return static_cast<CountingDriver&>(a.driver()); }
    // Names the scanned areas in list order, not in the order they were visited, and once however
    // often they were scanned. An area scanned both ways would give two entries, such as "NET" and
    // "NET+pm".
    std::vector<std::string> Scanned() {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < Areas.count(); ++i) {
            Area& a = *Areas.at(i);
            if (Drv(a).scans) out.push_back(std::string(a.echo_id()));
            if (Drv(a).pm_scans) out.push_back(std::string(a.echo_id()) + "+pm");
        }
        return out;
    }

    ConfigRecord rec_;
    ConfigRecord* saved_cfg_ = nullptr;
    std::uint8_t saved_mark_set_ = 0;
    fs::path dir_;
};

TEST_F(MiscTest, AnotherRunOfTheTestKeepsToAFolderOfItsOwn) {
    // Hands over this test's folder and a callback that goes through a whole set-up and clean-up,
    // as a second run would.
    EXPECT_TRUE(SecondRunLeavesFolderAlone(dir_, [this] {
        SetUp();
        TearDown();
    }));
}

TEST_F(MiscTest, FileRequestGoesToTheMailersOutboundNames) {
    struct Case {
        ftn_addr dest;
        std::uint32_t attr;
        const char* req;
        const char* flow;
    };
    // The names hold net and node as four hex digits each: 280 is 0x0118, so node 1 gives
    // 01180001. A point gets a PNT folder named after its node, and its own number fills eight
    // digits. The flow extension follows the attributes: FLO without any, CLO for CRA, HLO for
    // HLD. Where two are set, IMM wins over CRA (ILO) and DIR over HLD (DLO).
    const Case cases[] = {
        {{2, 280, 1, 0}, 0, "out/01180001.REQ", "out/01180001.FLO"},
        {{2, 0x1234, 0xAB, 0}, w0::CRA, "out/123400AB.REQ", "out/123400AB.CLO"},
        {{1, 5, 6, 1}, 0, "out.001/00050006.PNT/00000001.REQ", "out.001/00050006.PNT/00000001.FLO"},
        {{1, 5, 6, 2},
         w0::CRA,
         "out.001/00050006.PNT/00000002.REQ",
         "out.001/00050006.PNT/00000002.CLO"},
        {{2, 1, 1, 0}, w0::IMM | w0::CRA, "out/00010001.REQ", "out/00010001.ILO"},
        {{2, 1, 2, 0}, w0::DIR | w0::HLD, "out/00010002.REQ", "out/00010002.DLO"},
        {{2, 1, 3, 0}, w0::HLD, "out/00010003.REQ", "out/00010003.HLO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.req);
        EXPECT_TRUE(WriteFileRequest("FILES", c.dest, c.attr));
        EXPECT_EQ(MailerReadFile(dir_ / c.req), "FILES\n");
        EXPECT_TRUE(fs::exists(dir_ / c.flow));
    }
}

TEST_F(MiscTest, FileRequestPutsEachFileOnItsOwnLineWithItsPassword) {
    const ftn_addr dest{2, 280, 2, 0};
    // Blanks part the entries, but a word starting with ! or $ stays on the line of the file
    // before it. These five words therefore give three lines.
    ASSERT_TRUE(WriteFileRequest("NODELIST.ZIP SECRET.ARJ !pass UPDATE.TXT $1234", dest, 0));
    ASSERT_TRUE(WriteFileRequest("FILES", dest, 0));  // appended, not replaced
    EXPECT_EQ(MailerReadFile(dir_ / "out/01180002.REQ"),
              "NODELIST.ZIP\nSECRET.ARJ !pass\nUPDATE.TXT $1234\nFILES\n");
}

TEST_F(MiscTest, UnwritableRequestIsReportedAndTheFlowFileLeftAlone) {
    const ftn_addr dest{2, 280, 3, 0};
    fs::create_directories(dir_ / "out/01180003.REQ");  // a name the request cannot take
    EXPECT_FALSE(WriteFileRequest("FILES", dest, w0::CRA));
    // CLO is the extension CRA leads to. A flow file here would announce a request that is not on
    // disk.
    EXPECT_FALSE(fs::exists(dir_ / "out/01180003.CLO"));

    rec_.paths.outbound_dir.clear();  // nowhere to write: never the root directory
    EXPECT_FALSE(WriteFileRequest("FILES", ftn_addr{2, 280, 4, 0}, 0));
}

TEST_F(MiscTest, SaveWithFileRequestWritesTheRequestFirst) {
    rec_.switches[Sw::WazooRequest] = 1;
    Area& a = AddArea("NETMAIL", area_type::netmail);
    auto m = std::make_unique<MessageRecord>();
    CopyField(m->subject, "FILES");
    m->dest = ftn_addr{2, 280, 5, 0};
    m->attr.word[0] = w0::FRQ | w0::UNS;
    a.SaveMsg(SAVE_NEW, *m);
    EXPECT_EQ(MailerReadFile(dir_ / "out/01180005.REQ"), "FILES\n");
    ASSERT_EQ(Drv(a).saved.size(), 1u);
    // The request is on disk by now, so FRQ must be gone from the saved copy.
    EXPECT_FALSE(Drv(a).saved[0] & w0::FRQ);
    // SetUp put ExitCode at 0, so the 2 comes from this save.
    EXPECT_EQ(ExitCode, 2);

    // A request that cannot be written keeps FRQ in the message it saves.
    fs::create_directories(dir_ / "out/01180006.REQ");
    m->dest = ftn_addr{2, 280, 6, 0};
    m->attr.word[0] = w0::FRQ | w0::UNS;
    // Emptied first, so the text found below can only come from the save that follows.
    SetStatusLine("");
    a.SaveMsg(SAVE_NEW, *m);
    ASSERT_EQ(Drv(a).saved.size(), 2u);
    EXPECT_TRUE(Drv(a).saved[1] & w0::FRQ);
    EXPECT_NE(ScreenState.status_text.find("file request could not be written"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "out/01180006.FLO"));

    // With NOWAZOOMSG a written request leaves no message.
    rec_.reader.freq_options |= FreqOpt::NoWazooMsg;
    m->dest = ftn_addr{2, 280, 7, 0};
    m->attr.word[0] = w0::FRQ | w0::UNS;
    a.SaveMsg(SAVE_NEW, *m);
    // Still the two messages from before: the third save reached no driver, and only the files in
    // the outbound folder show that it ran.
    EXPECT_EQ(Drv(a).saved.size(), 2u);
    EXPECT_TRUE(fs::exists(dir_ / "out/01180007.FLO"));
}

// Works through the flag combinations: exclude beats start, include beats exclude, and
// personal-exclude turns a personal scan back into a plain one. PLAIN has no flag and is left out.
// Only PERSONAL is searched for personal mail, where its driver finds one message, so total and
// count both end at 1.
TEST_F(MiscTest, StartupScanFollowsTheScanFlags) {
    AddArea("PLAIN", area_type::echomail);
    AddArea("SCAN", area_type::echomail, kScanStart);
    AddArea("PERSONAL", area_type::echomail, kScanPersonal);
    AddArea("EXCLUDED", area_type::echomail, kScanStart | kScanExclude);
    AddArea("REINCLUDED", area_type::echomail, kScanStart | kScanExclude | kScanInclude);
    AddArea("NOPM", area_type::echomail, kScanStart | kScanPersonal | kScanPersonalExclude);
    std::uint32_t total = 0, count = 0;
    EXPECT_EQ(ScanAreas(Areas, kScanStartup, 0, true, total, count), 1);
    EXPECT_EQ(Scanned(), (std::vector<std::string>{"SCAN", "PERSONAL+pm", "REINCLUDED", "NOPM"}));
    EXPECT_EQ(total, 1u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Areas.at(2)->pm_list.count(), 1u);
    EXPECT_EQ(CurrentArea, Areas.at(5));  // the last area looked at

    // Personal mail counted only: the list is emptied again.
    rec_.screen.personal_options |= PersonalOpt::ListOnly;
    EXPECT_EQ(ScanAreas(Areas, kScanOne, 2, true, total, count), 1);
    // ScanAreas adds to the caller's variables and does not reset them, so the one message found
    // again takes total from 1 to 2.
    EXPECT_EQ(total, 2u);
    EXPECT_TRUE(Areas.at(2)->pm_list.empty());
}

// A scan walks the areas in the scan order but leaves the list in its own:
// the last area looked at is the scan order's last, the positions stay.
TEST_F(MiscTest, ScanOrderLeavesTheListAlone) {
    // The hook sorts nothing itself, so the descending walk must come from the scan.
    area_hooks.sort_areas = [](std::string_view) { return true; };
    rec_.areas.scan_order = "-E";
    for (const char* echo : {"A", "B", "C"}) AddArea(echo, area_type::echomail);
    std::uint32_t total = 0, count = 0;
    EXPECT_EQ(ScanAreas(Areas, kScanAll, 0, false, total, count), 1);
    // Scanned() reports in list order, so this shows only that all three were reached; the
    // visiting order C, B, A shows in CurrentArea.
    EXPECT_EQ(Scanned(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(CurrentArea, Areas.at(0));  // "A" comes last in descending order
    EXPECT_EQ(Areas.at(2)->echo_id(), "C");
    // One area by its position in the list.
    EXPECT_EQ(ScanAreas(Areas, kScanOne, 1, false, total, count), 1);
    // B has one scan from the full run and one from this call, while A keeps its single one.
    EXPECT_EQ(Drv(*Areas.at(1)).scans, 2);
    EXPECT_EQ(Drv(*Areas.at(0)).scans, 1);
}

TEST_F(MiscTest, EscEndsAScanAfterTheCurrentArea) {
    AddArea("A", area_type::echomail);
    AddArea("B", area_type::echomail);
    // Whether the scan takes all areas, one of them or none, an Esc typed
    // ahead ends it before any area and is taken.
    struct Case {
        int mode;
        std::size_t index;
    };
    // kScanNetmail is the mode that takes none, as both areas are echomail. The counters are not
    // set back between rounds because they must stay at zero throughout.
    for (const Case c : {Case{kScanAll, 0}, Case{kScanOne, 1}, Case{kScanNetmail, 0}}) {
        SCOPED_TRACE(c.mode);
        kbd_stuff_key(0x011B);
        std::uint32_t total = 0, count = 0;
        EXPECT_EQ(ScanAreas(Areas, c.mode, c.index, false, total, count), 0);
        EXPECT_TRUE(Scanned().empty());
        EXPECT_FALSE(kbd_has_stuffed());
    }
}

// An Esc typed while an area's personal mail is looked at ends the whole
// scan there, whatever selected the areas: no area after it is scanned, the
// totals are those of the areas before it, and the Esc is taken.
TEST_F(MiscTest, EscInAPersonalScanEndsTheWholeScan) {
    for (const char* echo : {"A", "B", "C"}) AddArea(echo, area_type::echomail, kScanPersonal);
    // Only the middle area meets the Esc: A has already found its message, and C must not be
    // visited.
    Drv(*Areas.at(1)).esc_in_pm = true;
    for (const int mode : {kScanAll, kScanStartup}) {
        SCOPED_TRACE(mode);
        for (std::size_t i = 0; i < Areas.count(); ++i) Drv(*Areas.at(i)).pm_scans = 0;
        std::uint32_t total = 0, count = 0;
        ScanAreas(Areas, mode, 0, true, total, count);
        EXPECT_EQ(Scanned(), (std::vector<std::string>{"A+pm", "B+pm"}));
        EXPECT_EQ(total, 1u);
        EXPECT_EQ(count, 1u);
        EXPECT_FALSE(kbd_has_stuffed());
    }
}

TEST_F(MiscTest, ScanSelectionsByMode) {
    AddArea("NET", area_type::netmail, 0, 'A');
    AddArea("FIDO.ECHO", area_type::echomail, 0, 'B');
    AddArea("LOCAL.ECHO", area_type::local, 0, 'B');
    // FIDO.ECHO is marked in set 3, the set the loop makes current before each scan.
    Areas.at(1)->set_mark_set(3, true);
    // One line tries several loose forms: blanks around names, lower case, a comma between entries
    // and a wildcard. It must pick NET and LOCAL.ECHO.
    Touch(dir_ / "scan.lst", "  net , local.*\n");
    struct Case {
        int mode;
        std::size_t index;
        const char* list;
        const char* mask;
        std::vector<std::string> want;
    };
    const std::string list = (dir_ / "scan.lst").string();
    // kScanOne takes the index as a list position, so 2 is LOCAL.ECHO. kScanGroup with 1 yields
    // both areas of group B, the group of the area at position 1. The mask "echo" matches inside a
    // name and ignores case. Mode 7 selects nothing.
    const Case cases[] = {
        {kScanAll, 0, nullptr, "", {"NET", "FIDO.ECHO", "LOCAL.ECHO"}},
        {kScanMarked, 0, nullptr, "", {"FIDO.ECHO"}},
        {kScanOne, 2, nullptr, "", {"LOCAL.ECHO"}},
        {kScanMatching, 0, nullptr, "echo", {"FIDO.ECHO", "LOCAL.ECHO"}},
        {kScanListFile, 0, list.c_str(), "", {"NET", "LOCAL.ECHO"}},
        {kScanGroup, 1, nullptr, "", {"FIDO.ECHO", "LOCAL.ECHO"}},
        {kScanNetmail, 0, nullptr, "", {"NET"}},
        {7, 0, nullptr, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (std::size_t i = 0; i < Areas.count(); ++i) Drv(*Areas.at(i)).scans = 0;
        Areas.current_mark_set = 3;
        std::uint32_t total = 0, count = 0;
        ScanAreas(Areas, c.mode, c.index, false, total, count, c.list, c.mask);
        EXPECT_EQ(Scanned(), c.want);
    }
    EXPECT_TRUE(fs::exists(dir_ / "scan.lst"));  // no "-delete": the list stays
    std::uint32_t total = 0, count = 0;
    // The option travels in the same string as the path, after a blank.
    const std::string deleting = list + " -delete";
    ScanAreas(Areas, kScanListFile, 0, false, total, count, deleting.c_str());
    EXPECT_FALSE(fs::exists(dir_ / "scan.lst"));
}

TEST_F(MiscTest, SemaphoresAreActedOnAndDeleted) {
    AddArea("NET", area_type::netmail);
    AddArea("FIDO.ECHO", area_type::echomail);
    AddArea("OTHER", area_type::echomail);
    // Configures one semaphore and returns its path, so the test can create the file and later see
    // whether it has gone.
    auto sem = [&](Sem::Index i, const char* name) {
        rec_.paths.semaphores[i] = (dir_ / name).string();
        return dir_ / name;
    };
    struct Case {
        Sem::Index which;
        const char* content;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {Sem::RescanAll, "", {"NET", "FIDO.ECHO", "OTHER"}},
        {Sem::RescanNet, "", {"NET"}},
        {Sem::RescanList, "NET,fido.echo\n", {"NET", "FIDO.ECHO"}},
        {Sem::PerscanAll, "", {"NET+pm", "FIDO.ECHO+pm", "OTHER+pm"}},
        {Sem::PerscanNet, "", {"NET+pm"}},
        {Sem::PerscanList, "OTHER\n", {"OTHER+pm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        // Forgets the previous round's path, so one semaphore at most is configured and the scans
        // seen can only come from it.
        for (auto& s : rec_.paths.semaphores) s.clear();
        for (std::size_t i = 0; i < Areas.count(); ++i)
            Drv(*Areas.at(i)).scans = Drv(*Areas.at(i)).pm_scans = 0;
        const fs::path p = sem(c.which, "sem.flag");
        Touch(p, c.content);
        CheckSemaphores();
        EXPECT_EQ(Scanned(), c.want);
        EXPECT_FALSE(fs::exists(p));
        EXPECT_TRUE(fs::exists(dir_ / "virelast.lst"));  // state written after a change
        // Removed so that the next round's check proves a fresh write.
        fs::remove(dir_ / "virelast.lst");
    }
}

TEST_F(MiscTest, PacketSemaphoresRunTheirRoutineOnlyWhenThereIsOne) {
    // Static, so that a lambda without captures can reach it. It is set to 0 by hand because a
    // static keeps its value when the test is repeated in one process.
    static int imported;
    imported = 0;
    const fs::path qin = dir_ / "qwkin.sem", sout = dir_ / "soupout.sem";
    rec_.paths.semaphores[Sem::QwkInbound] = qin.string();
    rec_.paths.semaphores[Sem::SoupOutbound] = sout.string();
    Touch(qin);
    Touch(sout);
    area_hooks.import_qwk = [] { return ++imported; };
    CheckSemaphores();
    EXPECT_EQ(imported, 1);
    EXPECT_FALSE(fs::exists(qin));
    EXPECT_TRUE(fs::exists(sout));  // no exporter in this build: the request waits
}

TEST_F(MiscTest, LeaveProgramWaitsForTheAreaScreen) {
    AddArea("NET", area_type::netmail);
    const fs::path leave = dir_ / "leave.sem", rescan = dir_ / "rescan.sem";
    rec_.paths.semaphores[Sem::LeaveProgram] = leave.string();
    rec_.paths.semaphores[Sem::RescanAll] = rescan.string();
    Touch(leave);
    Touch(rescan);
    static bool screen, left;
    screen = false;
    left = false;
    // The hook reads the variable at each call, so setting it later is enough to switch the
    // answer.
    area_hooks.area_screen_running = [] { return screen; };
    area_hooks.area_screen_leave = [] { left = true; };

    CheckSemaphores();  // inside an area: the leave request stays, the rescan runs
    EXPECT_TRUE(fs::exists(leave));
    EXPECT_FALSE(fs::exists(rescan));
    EXPECT_FALSE(kbd_has_stuffed());

    // The first check deleted this file. It is made again to show that a granted leave request
    // ends the check before the rescan.
    Touch(rescan);
    screen = true;
    CheckSemaphores();
    EXPECT_FALSE(fs::exists(leave));
    EXPECT_TRUE(left);
    EXPECT_EQ(kbd_key_available(), 0xFEA0);
    EXPECT_TRUE(fs::exists(rescan));  // not looked at this time
}

TEST_F(MiscTest, RenumberEmptiesMarksAndTouchesTheNetmailFlag) {
    Area& a = AddArea("NET", area_type::netmail);
    // A bare name without a folder; the file is expected in the test folder, which home_path and
    // area_path both name here.
    rec_.paths.semaphores[Sem::NetFlagFile] = "netmail.flg";
    // RenumberArea takes no argument and works on the current area, so one must be set first.
    SetCurrentArea(Areas, 0);
    a.marks.insert(5);
    // Each outcome stays on the status line until a key (or five seconds).
    kbd_stuff_key(0x011B);
    EXPECT_FALSE(RenumberArea());  // this driver cannot renumber
    // The wait has used up the stuffed key; without one the test would sit out the five seconds.
    EXPECT_TRUE(the_keyboard.stuffed.empty());
    EXPECT_NE(ScreenState.status_text.find("cannot be renumbered"), std::string::npos);
    EXPECT_EQ(a.marks.count(), 1u);
    EXPECT_FALSE(fs::exists(dir_ / "netmail.flg"));

    Drv(a).can_renumber = true;
    a.export_list.insert(5);
    kbd_stuff_key(0x011B);
    EXPECT_TRUE(RenumberArea());
    EXPECT_TRUE(the_keyboard.stuffed.empty());
    // Marks and export list hold message numbers, which no longer fit once the area is renumbered.
    EXPECT_TRUE(a.marks.empty());
    EXPECT_TRUE(a.export_list.empty());
    EXPECT_TRUE(fs::exists(dir_ / "netmail.flg"));
}

TEST_F(MiscTest, SetCurrentAreaTakesNumberAndOrigin) {
    AddArea("A", area_type::echomail);
    Area& b = AddArea("B", area_type::echomail);
    b.cfg().originno = 4;
    EXPECT_EQ(SetCurrentArea(Areas, 1), 2u);
    EXPECT_EQ(CurrentArea, &b);
    EXPECT_EQ(CurrentAreaId, 2u);
    EXPECT_EQ(CurrentOriginIndex, 4u);
    // Position 9 is past the end: the answer is 0, a number AddArea gives to no area, and the
    // current area stays.
    EXPECT_EQ(SetCurrentArea(Areas, 9), 0u);
    EXPECT_EQ(CurrentArea, &b);
}

// Notes, when the scan reaches it, whether the PCBoard user files are open.
class PcbUsersProbe : public SepArea {
  public:
    std::vector<bool> seen;
    void scan_area() override {
        // May be null, in which case the probe notes false.
        const PcbWideData* w = pcb_wide_data();
        seen.push_back(w && w->user_files_open);
    }
};

// A scan of several conferences opens the PCBoard user files once and keeps
// them open from the first conference to the last; it leaves the files of an
// area that was open before it to that area.
TEST_F(MiscTest, AScanOpensThePcboardUserFilesOnce) {
    testsupport::make_pcb_install(dir_);
    PcbInit(dir_.string() + "/", 0);
    auto add = [&](std::unique_ptr<vmo_area> driver, std::uint32_t format, const std::string& echo,
                   std::uint32_t board) {
        auto a = std::make_unique<Area>(std::move(driver));
        a->cfg().type = area_type::echomail;
        a->cfg().msgbase = format;
        a->cfg().board = board;
        a->set_texts(echo, "", (dir_ / ("CONF" + std::to_string(board))).string());
        Areas.Append(std::move(a));
    };
    add(std::make_unique<PcbArea>(), msgbase_format::pcboard, "PCB.ZERO", 0);
    // The probe sits between the two conferences: files closed after the first and opened again
    // for the second would be seen as closed here.
    add(std::make_unique<PcbUsersProbe>(), msgbase_format::squish, "PROBE", 9);
    add(std::make_unique<PcbArea>(), msgbase_format::pcboard, "PCB.ONE", 1);
    auto& probe = static_cast<PcbUsersProbe&>(Areas.at(1)->driver());
    std::uint32_t total = 0, count = 0;

    EXPECT_EQ(ScanAreas(Areas, kScanAll, 0, false, total, count), 1);
    EXPECT_EQ(probe.seen, std::vector<bool>{true});
    EXPECT_FALSE(pcb_wide_data()->user_files_open);

    // Now an area holds the files open before the scan starts, so the scan must leave them open at
    // its end, until this area's own Close().
    Areas.at(2)->Open();
    ScanAreas(Areas, kScanAll, 0, false, total, count);
    EXPECT_TRUE(pcb_wide_data()->user_files_open);
    Areas.at(2)->Close();
    EXPECT_FALSE(pcb_wide_data()->user_files_open);
    // Emptied here and not left to TearDown, so the PCBoard areas are gone before PcbExit runs.
    Areas.Clear();
    PcbExit();
}

}  // namespace
