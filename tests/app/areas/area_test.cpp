/*
 * Checks the Area layer from outside: which lists it hands to its driver, what it records when a
 * message is saved, how several open areas stay apart, and how areas are built. The behavioural
 * tests run either over an in-memory driver that logs each call, or over real message folders on
 * disk. Both rely on a fixture that points the program's global settings at a temporary folder and
 * puts back the settings pointer and lock-retry hook afterwards. The factory tests need no such
 * settings; they make areas directly, alone or inside a shared room, and look at the driver type,
 * texts and memory that result.
 */
#include "app/areas/area.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area_list.h"
#include "app/areas/driver_factory.h"
#include "app/areas/mailer_files.h"
#include "app/config/globals.h"
#include "app/ui/exits.h"
#include "lib/file.h"
#include "lib/hooks.h"
#include "msgbase/adept/adept.h"
#include "msgbase/ezycom/ezycom.h"
#include "msgbase/fido/fido.h"
#include "msgbase/hudson/hudson.h"
#include "msgbase/hudson/virebase.h"
#include "msgbase/jam/jam.h"
#include "msgbase/message.h"
#include "msgbase/pcboard/pcboard.h"
#include "msgbase/squish/squish.h"
#include "msgbase/wildcat/wildcat.h"
#include "support/own_folder.h"

#if defined(__SANITIZE_ADDRESS__)
#define VRN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse it in the same condition as defined(). GCC announces the sanitizer with
// __SANITIZE_ADDRESS__, Clang through __has_feature.
#define VRN_TEST_ASAN 1
#endif
#endif
#if defined(VRN_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace fs = std::filesystem;

namespace {

using w0 = ftn_attr::w0;

// Reads in binary mode so that \r\n and \n stay distinguishable in comparisons. A file that cannot
// be opened gives an empty string.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A driver that keeps its messages in memory and notes, at every call, which
// lists it was pointed at.
class FakeDriver : public SepArea {
  public:
    explicit FakeDriver(std::vector<std::uint32_t> present = {}) : present_(std::move(present)) {}
    std::vector<const VTag*> seen_lists;
    // Stands in for the message base on disk. It survives open and close, while msgno_list is
    // refilled from it.
    std::vector<std::uint32_t> present_;
    std::vector<std::uint32_t> personal;  // numbers a personal-mail scan finds
    int scans = 0, pm_scans = 0, saves = 0;

    // Records the pointer as it is at the moment of the call, before the driver method does its
    // work, so a list swapped in too late would show up.
    void note() { seen_lists.push_back(msgno_list); }
    void open() override {
        note();
        // Only the first open reads the numbers; nested opens just raise the count.
        if (++open_count == 1) scan();
    }
    void close() override {
        note();
        // The list is emptied by the last close alone, and a close without an open leaves the
        // count at zero.
        if (open_count == 1) msgno_list->reset();
        if (open_count > 0) --open_count;
    }
    void scan() override {
        note();
        msgno_list->reset();
        for (auto n : present_) msgno_list->append(n);
    }
    // Sets the size of the list without appending the real numbers. An area that is already open
    // would lose its numbers here unless Area puts them back.
    void scan_area() override {
        note();
        ++scans;
        msgno_list->reset();
        msgno_list->resize(static_cast<std::uint32_t>(present_.size()));
    }
    // Fills pm_list with the real personal numbers but, like scan_area(), leaves msgno_list with a
    // size only.
    void scan_area_pm() override {
        note();
        ++pm_scans;
        pm_list->reset();
        for (auto n : personal) pm_list->append(n);
        msgno_list->reset();
        msgno_list->resize(static_cast<std::uint32_t>(present_.size()));
    }
    void save_msg(std::uint32_t mode, MessageRecord& msg) override {
        note();
        ++saves;
        // A new message gets the last number plus one: {1} yields 2 and an empty base yields 1.
        // The number goes into both present_ and the current list, so a later open finds it again.
        if (mode & SAVE_NEW) {
            msg.msgno = present_.empty() ? 1 : present_.back() + 1;
            present_.push_back(msg.msgno);
            msgno_list->append(msg.msgno);
        }
    }
    void lock() override { note(); }
    // Reports only whether the number exists, 1 or 0; no header field is filled in.
    int load_hdr(MessageRecord& msg) override {
        note();
        return std::count(present_.begin(), present_.end(), msg.msgno) ? 1 : 0;
    }
};

// Owns the settings record and folder that the global state points at during a test. Whatever a
// test needs from cfg has to be set on rec_ after SetUp has run.
class AreaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_cfg_ = cfg;
        cfg = &rec_;
        // A folder of this test's own: another run on the machine makes its own.
        std::string tmpl =
            (fs::temp_directory_path() /
             ("vrn_area_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
              "_XXXXXX"))
                .string();
        // mkdtemp writes the chosen suffix over the X characters in place, so tmpl holds the real
        // folder name only after this call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_);
        rec_.paths.home_path = dir_.string() + "/";
        rec_.paths.area_path = dir_.string() + "/";
        rec_.paths.jam_path = dir_.string() + "/";
        // The exit code and the saved-message counters are program-wide and add up, so values from
        // an earlier test would spoil the comparisons.
        ExitCode = 0;
        SavedMsgs = {};
        saved_retry_ = vhooks::wait_lock_retry;
        msgbase_cfg = msgbase_settings{};
        // The same name is used as the sender in NewMessage.
        msgbase_cfg.usernames = {"Joe Sysop"};
        // The first argument is the name of the last-read file, which the three-area test looks
        // for in each message folder.
        FidoInit("lastread", false, false, 0, "");
    }
    void TearDown() override {
        // Restored here so that a test which installs its own retry hook does not have to undo it,
        // even when an assertion ends it early.
        vhooks::wait_lock_retry = saved_retry_;
        FidoExit();
        cfg = saved_cfg_;
        fs::remove_all(dir_);
    }

    // Builds an area over a FakeDriver. Type and format are set on the driver before Area takes
    // ownership, and the path is the test folder plus the echo name, which is what the JAM export
    // lists are expected to contain.
    std::unique_ptr<Area> FakeArea(std::uint32_t type, std::uint32_t format,
                                   std::string echo = "AREA",
                                   std::vector<std::uint32_t> present = {}) {
        auto d = std::make_unique<FakeDriver>(std::move(present));
        d->cfg.type = type;
        d->cfg.msgbase = format;
        auto a = std::make_unique<Area>(std::move(d));
        a->set_texts(echo, "desc", (dir_ / echo).string());
        return a;
    }
    // The cast is unchecked, so it is valid only for areas that came from FakeArea.
    static FakeDriver& Fake(Area& a) { return static_cast<FakeDriver&>(a.driver()); }

    // Makes an area with the real FTS-1 driver. The folder is created first and the path ends in a
    // slash, since messages are stored as separate files inside it.
    std::unique_ptr<Area> MsgArea(const std::string& name,
                                  std::uint32_t type = area_type::echomail) {
        fs::create_directories(dir_ / name);
        auto a = NewMsgArea(msgbase_format::fts1);
        a->cfg().type = type;
        a->set_texts(name, "desc", (dir_ / name).string() + "/");
        return a;
    }
    // Takes a number for the message, then saves it under that number and returns it, so the
    // caller can load the message again. The area has to be open. The local bit is added to
    // whatever attributes are passed.
    static std::uint32_t NewMessage(Area& a, const std::string& subject,
                                    std::uint32_t attr = w0::UNS) {
        auto m = std::make_unique<MessageRecord>();
        CopyField(m->from, "Joe Sysop");
        CopyField(m->to, "All");
        CopyField(m->subject, subject);
        m->attr.word[0] = attr | w0::LOC;
        m->text = static_cast<char*>(DBG_CALLOC(64, 1));
        std::snprintf(m->text, 64, "Text of %s\r", subject.c_str());
        a.NewMsgno(*m);
        a.SaveMsg(SAVE_NEW, *m);
        return m->msgno;
    }
    // Splits a text file into lines without their breaks. A missing file gives an empty vector, so
    // a list that was never written fails the comparison instead of stopping the test.
    std::vector<std::string> Lines(const fs::path& p) {
        std::vector<std::string> out;
        std::ifstream in(p);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    ConfigRecord rec_;
    ConfigRecord* saved_cfg_ = nullptr;
    vhooks::WaitLockRetryFn saved_retry_ = nullptr;
    fs::path dir_;
};

// Both runs put the same test name in the folder template, so only the suffix filled in by mkdtemp
// keeps them apart.
TEST_F(AreaTest, AnotherRunOfTheTestKeepsToAFolderOfItsOwn) {
    EXPECT_TRUE(SecondRunLeavesFolderAlone(dir_, [this] {
        SetUp();
        TearDown();
    }));
}

TEST_F(AreaTest, EveryDriverCallSeesTheAreasOwnLists) {
    auto a = FakeArea(area_type::echomail, msgbase_format::squish, "A", {1, 2, 3});
    FakeDriver& d = Fake(*a);
    // Someone else's list left in the driver must never be used.
    VTag stranger;
    // Points both driver lists at the stranger before each call, so Area has to set them again
    // every time and cannot rely on an earlier call. The check for an empty log catches a call
    // that never reached the driver, which would otherwise pass without comparing anything.
    auto run = [&](auto&& call) {
        d.msgno_list = &stranger;
        d.pm_list = &stranger;
        d.seen_lists.clear();
        call();
        ASSERT_FALSE(d.seen_lists.empty());
        for (const VTag* seen : d.seen_lists) EXPECT_EQ(seen, &a->msgno_list);
    };
    auto m = std::make_unique<MessageRecord>();
    run([&] { a->ScanArea(); });
    run([&] { a->ScanAreaPM(); });
    // From here to Close the area stays open, so the calls in between depend on this order.
    run([&] { a->Open(); });
    run([&] { a->Lock(); });
    run([&] { a->LoadHeader(*m, 2); });
    run([&] { a->SaveMsg(SAVE_NEW, *m); });
    run([&] { a->Close(); });
    // Three messages at the start plus the one saved above. The driver's own list is already empty
    // at this point.
    EXPECT_EQ(a->msg_count, 4u);  // the count outlives the close
}

// Both scans of the fake replace the list with three unnumbered entries, so 5, 7 and 9 can only
// still be there if Area keeps them across a scan.
TEST_F(AreaTest, ScanOfAnOpenAreaKeepsItsNumbers) {
    auto a = FakeArea(area_type::echomail, msgbase_format::squish, "A", {5, 7, 9});
    Fake(*a).personal = {9};
    a->Open();
    a->ScanArea();
    a->ScanAreaPM();
    EXPECT_EQ(
        std::vector<std::uint32_t>(a->msgno_list.numbers().begin(), a->msgno_list.numbers().end()),
        (std::vector<std::uint32_t>{5, 7, 9}));
    EXPECT_EQ(a->pm_list.count(), 1u);
    EXPECT_TRUE(a->state & kStatePersonalScanned);
    a->Close();
    // The fake's close() clears msgno_list only, so the personal list has to be emptied by Area.
    EXPECT_TRUE(a->pm_list.empty());
}

// Each row gives an area type, the exit bit expected and the one counter that should reach 1. The
// second row shows that local wins when a type is both local and echomail; the last shows that
// email is counted as other, with bit 4.
TEST_F(AreaTest, SavedMessageSetsExitBitAndCounterOfItsKind) {
    struct Case {
        std::uint32_t type;
        int exit_bit;
        int local, netmail, other;
    };
    const Case cases[] = {
        {area_type::local, 1, 1, 0, 0},   {area_type::local | area_type::echomail, 1, 1, 0, 0},
        {area_type::netmail, 2, 0, 1, 0}, {area_type::echomail, 4, 0, 0, 1},
        {area_type::email, 4, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Cleared for every row, because the exit bits and counters would otherwise carry over
        // from the row before.
        ExitCode = 0;
        SavedMsgs = {};
        auto a = FakeArea(c.type, msgbase_format::squish);
        a->Open();
        auto m = std::make_unique<MessageRecord>();
        // The unsent mark is what makes the save count; the next test saves without it and expects
        // no effect.
        m->attr.word[0] = w0::UNS;
        a->SaveMsg(SAVE_NEW, *m);
        EXPECT_EQ(ExitCode, c.exit_bit);
        EXPECT_EQ(SavedMsgs.local, c.local);
        EXPECT_EQ(SavedMsgs.netmail, c.netmail);
        EXPECT_EQ(SavedMsgs.other, c.other);
        a->Close();
    }
}

TEST_F(AreaTest, MessageNotToBeSentLeavesNoTrace) {
    // With a list name configured, the missing files below prove that the save wrote nothing, and
    // not merely that there was nowhere to write.
    rec_.paths.semaphores[Sem::ExportList] = "echotoss.log";
    auto a = FakeArea(area_type::echomail, msgbase_format::jam, "ECHO", {1});
    a->Open();
    auto m = std::make_unique<MessageRecord>();
    // No attribute is set on the record, so the driver stores it but the exit code, counters and
    // export lists must stay as they were.
    a->SaveMsg(SAVE_EXISTING, *m);
    EXPECT_EQ(Fake(*a).saves, 1);
    EXPECT_EQ(ExitCode, 0);
    EXPECT_EQ(SavedMsgs.other, 0);
    EXPECT_FALSE(fs::exists(dir_ / "echotoss.log"));
    EXPECT_FALSE(fs::exists(dir_ / "echomail.jam"));

    // The kept copy of a sent message does not even touch the unread count.
    a->state &= static_cast<std::uint8_t>(~kStateUnreadKnown);
    a->SaveMsg(SAVE_NEW | SAVE_COPY, *m);
    EXPECT_FALSE(a->state & kStateUnreadKnown);
    a->Close();
}

// Four kinds of area, four destinations. JAM areas are listed by path and message number, QWK and
// news areas by echo name and number, and the general export list gets bare names of the two JAM
// areas only. The numbers follow from the fake: {1} leads to message 2, an empty base to message
// 1.
TEST_F(AreaTest, ExportListsGetEachLineOnce) {
    rec_.paths.semaphores[Sem::ExportList] = "echotoss.log";
    auto jam_echo = FakeArea(area_type::echomail, msgbase_format::jam, "JAM.ECHO", {1});
    auto jam_net = FakeArea(area_type::netmail, msgbase_format::jam, "NETMAIL", {1});
    // Carries the echomail bit as well, yet is expected in the QWK list and not in the general
    // one.
    auto qwk = FakeArea(area_type::echomail | area_type::qwk, msgbase_format::squish, "QWKCONF");
    auto news = FakeArea(area_type::news, msgbase_format::squish, "comp.news");
    for (Area* a : {jam_echo.get(), jam_net.get(), qwk.get(), news.get()}) {
        a->Open();
        auto m = std::make_unique<MessageRecord>();
        m->attr.word[0] = w0::UNS;
        a->SaveMsg(SAVE_NEW, *m);
        // Changed and saved again: nothing is repeated.
        a->SaveMsg(SAVE_EXISTING, *m);
        a->Close();
    }
    EXPECT_EQ(Lines(dir_ / "echomail.jam"),
              std::vector<std::string>{(dir_ / "JAM.ECHO").string() + " 2"});
    EXPECT_EQ(Lines(dir_ / "netmail.jam"),
              std::vector<std::string>{(dir_ / "NETMAIL").string() + " 2"});
    EXPECT_EQ(Lines(dir_ / "vireqwk.lst"), std::vector<std::string>{"QWKCONF 1"});
    EXPECT_EQ(Lines(dir_ / "viresoup.lst"), std::vector<std::string>{"comp.news 1"});
    EXPECT_EQ(Lines(dir_ / "echotoss.log"), (std::vector<std::string>{"JAM.ECHO", "NETMAIL"}));
    // Bits gather over all four saves: netmail gives 2, the other three give 4, and with no local
    // area bit 1 stays clear.
    EXPECT_EQ(ExitCode, 2 | 4);
}

TEST_F(AreaTest, ListLineComparesWithoutCaseAndMendsAMissingBreak) {
    const fs::path list = dir_ / "echotoss.log";
    {
        std::ofstream out(list, std::ios::binary);
        // The first line differs from the name in case and has trailing blanks and a carriage
        // return; the last line has no break at its end.
        out << "fido.test  \r\nOTHER";
    }
    AppendListLine(list.string(), "FIDO.TEST");
    AppendListLine(list.string(), "NEW.AREA");
    // The first name counts as present, so nothing is added for it. The second needs a break after
    // OTHER before its own line, or the two names would run together. The old \r\n is left
    // untouched.
    EXPECT_EQ(ReadFile(list), "fido.test  \r\nOTHER\nNEW.AREA\n");
}

// The state is static because the hook is a plain function pointer and cannot carry an object. It
// outlasts a test, so a test has to clear counts and set holder before installing the hook.
struct RetryLog {
    static inline std::vector<unsigned long> counts;
    static inline vfile* holder = nullptr;
    // Called with 1, 2 and so on for each refused open, and with 0 once the wait is over.
    // Returning 1 asks for another try.
    static int Hook(unsigned long count, int lock_flag, const char*) {
        counts.push_back(count);
        EXPECT_EQ(lock_flag, 0);
        if (count == 2 && holder) holder->close();  // the other program lets go
        return 1;
    }
};

TEST_F(AreaTest, ListHeldByAnotherProgramIsAppendedAfterTheRetryPrompt) {
    const fs::path list = dir_ / "echotoss.log";
    vfile other;
    // Opened with all sharing denied, which keeps the append from getting at the file until the
    // hook closes this handle.
    ASSERT_GE(other.open(list.string(), VO_RDWR | VO_CREAT, VSH_DENYRW), 0);
    RetryLog::counts.clear();
    RetryLog::holder = &other;
    vhooks::wait_lock_retry = RetryLog::Hook;
    rec_.paths.semaphores[Sem::ExportList] = "echotoss.log";
    auto a = FakeArea(area_type::echomail, msgbase_format::squish, "FIDO.TEST");
    a->Open();
    auto m = std::make_unique<MessageRecord>();
    m->attr.word[0] = w0::UNS;
    a->SaveMsg(SAVE_NEW, *m);
    a->Close();
    // Two refusals, then the open succeeds and the prompt is closed.
    EXPECT_EQ(RetryLog::counts, (std::vector<unsigned long>{1, 2, 0}));
    EXPECT_EQ(ReadFile(list), "FIDO.TEST\n");
}

// Returns 0 at the first refusal, which means stop trying; the closing call with count 0 still
// gets 1.
int GiveUp(unsigned long count, int, const char*) {
    return count == 0 ? 1 : 0;
}

TEST_F(AreaTest, GivingUpOnALockedListIsFatal) {
    const fs::path list = dir_ / "echotoss.log";
    // The statement runs in a child process, so the lock and the hook are set inside it and the
    // parent's state is not changed. Ending with code 0 would fail the test, as 34 is required.
    EXPECT_EXIT(
        {
            vfile other;
            other.open(list.string(), VO_RDWR | VO_CREAT, VSH_DENYRW);
            vhooks::wait_lock_retry = GiveUp;
            AppendListLine(list.string(), "FIDO.TEST");
            std::exit(0);  // not reached when the failure ends the program
        },
        ::testing::ExitedWithCode(34), "");
}

TEST_F(AreaTest, ThreeMsgAreasOpenAtOnceClosedInAnyOrderKeepTheirOwnData) {
    // Must start sorted: next_permutation returns false once it wraps round, so a sorted start
    // visits all 3! = 6 closing orders.
    std::array<int, 3> order{0, 1, 2};
    int round = 0;
    do {
        SCOPED_TRACE(round);
        // The round number in the names gives every closing order fresh, empty folders.
        std::array<std::unique_ptr<Area>, 3> areas = {
            MsgArea("cur" + std::to_string(round)), MsgArea("target" + std::to_string(round)),
            MsgArea("copies" + std::to_string(round), area_type::local)};
        // Different message counts per area, so a mix-up shows.
        for (int i = 0; i < 3; ++i) {
            areas[i]->Open();
            // Area i gets i + 1 messages with subjects numbered from 0, so the second area of
            // round 0 ends with "target0 #1".
            for (int k = 0; k <= i; ++k)
                NewMessage(*areas[i],
                           areas[i]->echo_id().data() + std::string(" #") + std::to_string(k));
        }
        std::array<bool, 3> open{true, true, true};
        for (int step = 0; step < 3; ++step) {
            // Runs before each close, with three, then two, then one area open, so damage done by
            // one close is seen in the areas that remain.
            for (int i = 0; i < 3; ++i) {
                if (!open[i]) continue;
                Area& a = *areas[i];
                ASSERT_EQ(a.msgno_list.count(), static_cast<std::uint32_t>(i + 1));
                auto m = std::make_unique<MessageRecord>();
                // Positions in the list count from 1, so i + 1 is the area's last message.
                ASSERT_EQ(a.LoadMsg(*m, a.msgno_list.at(i + 1)), 1);
                EXPECT_EQ(std::string(m->subject),
                          std::string(a.echo_id()) + " #" + std::to_string(i));
                // Differs per area (1, 2, 3), so a close that wrote another area's pointer is
                // found after the rescan below.
                a.driver().lastread_index = static_cast<std::uint32_t>(i + 1);
            }
            areas[order[step]]->Close();
            open[order[step]] = false;
        }
        for (int i = 0; i < 3; ++i) {
            Area& a = *areas[i];
            EXPECT_EQ(a.msg_count, static_cast<std::uint32_t>(i + 1));
            EXPECT_EQ(fs::file_size(dir_ / a.echo_id() / "lastread"), 2u);
            a.ScanArea();  // the last-read pointer each close wrote is its own
            EXPECT_EQ(a.driver().lastread_index, static_cast<std::uint32_t>(i + 1));
            // The pointer stands on the last message, so nothing is left unread.
            EXPECT_EQ(a.last_unread, 0);
        }
        ++round;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(round, 6);
}

TEST_F(AreaTest, DeleteMendsReplyLinksAndMovesLastRead) {
    auto a = MsgArea("links", area_type::local);
    a->Open();
    std::uint32_t n[4];
    for (int i = 0; i < 4; ++i) n[i] = NewMessage(*a, "msg " + std::to_string(i));
    // Rewrites only the links of a stored message: it loads the header, changes the two fields and
    // saves the header back. A failed assertion leaves the lambda, not the test.
    auto set_links = [&](std::uint32_t no, std::uint32_t replyto, std::uint32_t first_reply) {
        auto m = std::make_unique<MessageRecord>();
        ASSERT_EQ(a->LoadHeader(*m, no), 1);
        m->replyto = replyto;
        m->replies[0] = first_reply;
        a->SaveHdr(SAVE_EXISTING, *m);
    };
    // A thread n0 <- n1 <- n2; n1 goes.
    set_links(n[0], 0, n[1]);
    set_links(n[1], n[0], n[2]);
    set_links(n[2], n[1], 0);
    // A position in the list, not a message number.
    a->driver().lastread_index = 3;  // n2 was read last

    auto victim = std::make_unique<MessageRecord>();
    ASSERT_EQ(a->LoadHeader(*victim, n[1]), 1);
    a->DeleteMsg(*victim);
    EXPECT_TRUE(victim->attr.word[1] & ftn_attr::w1::DEL);

    EXPECT_EQ(
        std::vector<std::uint32_t>(a->msgno_list.numbers().begin(), a->msgno_list.numbers().end()),
        (std::vector<std::uint32_t>{n[0], n[2], n[3]}));
    // With n1 gone, n2 has moved from position 3 to 2, and the last-read position must have moved
    // with it to stay on the same message.
    EXPECT_EQ(a->msgno_list.at(a->driver().lastread_index), n[2]);
    EXPECT_EQ(a->msg_count, 3u);
    auto m = std::make_unique<MessageRecord>();
    ASSERT_EQ(a->LoadHeader(*m, n[0]), 1);
    // The links on both sides of the deleted message are cleared; n0 and n2 are not joined to each
    // other.
    EXPECT_EQ(m->replies[0], 0u);
    ASSERT_EQ(a->LoadHeader(*m, n[2]), 1);
    EXPECT_EQ(m->replyto, 0u);
    a->Close();
    EXPECT_FALSE(fs::exists(dir_ / "links" / (std::to_string(n[1]) + ".msg")));
}

TEST(AreaFactoryTest, MakesTheDriverOfEachFormat) {
    // A format without a driver gives a null pointer, so callers have to check the result.
    EXPECT_EQ(NewMsgArea(3), nullptr);
    EXPECT_EQ(NewMsgArea(0), nullptr);
    for (std::uint32_t f : {msgbase_format::opus, msgbase_format::fts1}) {
        auto a = NewMsgArea(f);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(dynamic_cast<FidoArea*>(&a->driver()), nullptr);
        EXPECT_EQ(a->format(), f);
    }
    auto sep = NewMsgArea(msgbase_format::separator);
    ASSERT_NE(sep, nullptr);
    EXPECT_TRUE(sep->is_separator());
    // Every other format gets its own driver.
    const struct {
        std::uint32_t format;
        // The lambdas capture nothing and so convert to a plain function pointer, which lets one
        // table hold a different dynamic_cast for each format.
        bool (*is_its_driver)(vmo_area&);
    } formats[] = {
        {msgbase_format::hudson,
         [](vmo_area& d) { return dynamic_cast<HudsArea*>(&d) != nullptr; }},
        {msgbase_format::virebase,
         [](vmo_area& d) { return dynamic_cast<VireArea*>(&d) != nullptr; }},
        {msgbase_format::jam, [](vmo_area& d) { return dynamic_cast<JamArea*>(&d) != nullptr; }},
        {msgbase_format::squish,
         [](vmo_area& d) { return dynamic_cast<SquishArea*>(&d) != nullptr; }},
        {msgbase_format::ezycom,
         [](vmo_area& d) { return dynamic_cast<EzycomArea*>(&d) != nullptr; }},
        {msgbase_format::pcboard,
         [](vmo_area& d) { return dynamic_cast<PcbArea*>(&d) != nullptr; }},
        {msgbase_format::wildcat,
         [](vmo_area& d) { return dynamic_cast<WCatArea*>(&d) != nullptr; }},
        {msgbase_format::xbbs, [](vmo_area& d) { return dynamic_cast<XbbsArea*>(&d) != nullptr; }},
    };
    for (const auto& f : formats) {
        auto a = NewMsgArea(f.format);
        ASSERT_NE(a, nullptr) << f.format;
        EXPECT_TRUE(f.is_its_driver(a->driver())) << f.format;
        EXPECT_EQ(a->format(), f.format);
        EXPECT_TRUE(HasAreaDriver(f.format));
        // Made with its texts, which it keeps until they are set anew.
        auto t = NewMsgArea(f.format, "ECHO.ID", "A description", "/var/spool/base");
        ASSERT_NE(t, nullptr) << f.format;
        EXPECT_TRUE(f.is_its_driver(t->driver())) << f.format;
        EXPECT_EQ(t->format(), f.format);
        EXPECT_EQ(t->echo_id(), "ECHO.ID");
        EXPECT_EQ(t->description(), "A description");
        EXPECT_EQ(t->path(), "/var/spool/base");
        // The arguments are the area's own texts, swapped. This works only if set_texts has
        // finished reading the old texts before it overwrites or frees them.
        t->set_texts(t->path(), "", t->echo_id());
        EXPECT_EQ(t->echo_id(), "/var/spool/base");
        EXPECT_EQ(t->description(), "");
        EXPECT_EQ(t->path(), "ECHO.ID");
    }
    EXPECT_FALSE(HasAreaDriver(3));
}

// An area of the list makes its driver the first time something needs it, over
// the settings block, last-read position and texts the area holds: what was
// set before reaches the driver, and references taken before name what the
// driver works on after.
TEST(AreaFactoryTest, DriverIsMadeWhenFirstNeededOverTheAreasOwnBlocks) {
    for (std::uint32_t f : {msgbase_format::jam, msgbase_format::squish, msgbase_format::fts1,
                            msgbase_format::hudson, msgbase_format::separator}) {
        auto a = NewMsgArea(f, "ECHO.ID", "A description", "/var/spool/base");
        ASSERT_NE(a, nullptr);
        // What the list shows and sorts by makes none.
        EXPECT_FALSE(a->is_open());
        EXPECT_EQ(a->format(), f);
        EXPECT_EQ(a->is_separator(), f == msgbase_format::separator);
        EXPECT_EQ(a->echo_id(), "ECHO.ID");
        EXPECT_EQ(a->path(), "/var/spool/base");
        EXPECT_FALSE(a->unavailable());
        EXPECT_FALSE(a->read_only_told());
        EXPECT_EQ(a->load_failure(), "");
        // Unread figures are worked out from the state, count and last-read position the area
        // holds, so even this must not call for a driver.
        a->state = kStateScanned;
        a->msg_count = 5;
        a->UpdateUnread();
        EXPECT_FALSE(a->has_driver()) << f;

        // These references are taken before the driver exists and used again after it is made, so
        // the area must never move these blocks.
        vmo_area_cfg& c = a->cfg();
        VStrSet3& texts = a->strings();
        std::uint32_t& lastread = a->lastread_index();
        c.board = 7;
        lastread = 3;
        vmo_area& d = a->driver();
        EXPECT_TRUE(a->has_driver());
        EXPECT_EQ(&a->driver(), &d) << f;  // made once
        EXPECT_EQ(d.cfg.msgbase, f);
        EXPECT_EQ(d.cfg.board, 7u);
        EXPECT_EQ(d.lastread_index, 3u);
        EXPECT_STREQ(d.path(), "/var/spool/base");
        // Written through the old references and read through the driver: this fails if the driver
        // was given copies.
        c.board = 9;
        lastread = 1;
        texts.assign("NEW.ID", "", "/elsewhere");
        EXPECT_EQ(d.cfg.board, 9u) << f;
        EXPECT_EQ(d.lastread_index, 1u);
        EXPECT_STREQ(d.echo_id(), "NEW.ID");
        EXPECT_STREQ(d.path(), "/elsewhere");
        // The same in the other direction: a position moved by the driver is seen by the area, and
        // 2 of 5 messages gives 3.
        d.lastread_index = 2;
        a->UpdateUnread();
        EXPECT_EQ(a->last_unread, 3);
    }
}

// Areas made in a room outlive it and free its blocks as they go, in any
// order, with their texts whole: empty ones, and one too long to share a
// block (the sanitizer build catches a block freed too early or never).
TEST(AreaFactoryTest, AreasMadeInARoomOutliveItInAnyOrder) {
    const std::string long_path(40000, 'p');
    struct Texts {
        std::string echo, desc, path;
    };
    std::vector<Texts> texts;
    // Declared outside the block below, so the room is destroyed while all the areas are still
    // alive.
    std::vector<std::unique_ptr<Area>> areas;
    {
        AreaRoom room;
        for (int i = 0; i < 1000; ++i) {
            // The remainders mix the cases: i = 9 has neither name nor description, and i = 7,
            // 257, 507 and 757 get the 40000-character path.
            texts.push_back({i % 5 == 4 ? "" : "ECHO." + std::to_string(i),
                             i % 2 ? "" : "Description " + std::to_string(i),
                             i % 250 == 7 ? long_path : "/var/spool/" + std::to_string(i)});
            const Texts& t = texts.back();
            areas.push_back(NewMsgArea(i % 3 ? msgbase_format::jam : msgbase_format::squish, t.echo,
                                       t.desc, t.path, &room));
            ASSERT_NE(areas.back(), nullptr);
        }
        // A failed request must leave the room usable and the areas already made in it intact.
        EXPECT_EQ(NewMsgArea(3, "NONE", "", "", &room), nullptr);
    }
    // Frees every second area first, then the rest from back to front, so each text checked below
    // belongs to an area whose neighbours have already been freed.
    for (std::size_t i = 0; i < areas.size(); i += 2) areas[i].reset();
    for (std::size_t i = areas.size(); i-- > 0;) {
        if (!areas[i]) continue;
        EXPECT_EQ(areas[i]->echo_id(), texts[i].echo) << i;
        EXPECT_EQ(areas[i]->description(), texts[i].desc) << i;
        EXPECT_EQ(areas[i]->path(), texts[i].path) << i;
        areas[i].reset();
    }
}

#if defined(VRN_TEST_ASAN)
// Areas carved out of one block stay watched as blocks of their own are: the
// byte after an area's last text and a freed area's bytes are unusable, its
// neighbours' bytes stay usable.
TEST(AreaFactoryTest, AreasInARoomAreWatchedAtTheirEdges) {
    AreaRoom room;
    std::vector<std::unique_ptr<Area>> areas;
    // Paths of 2, 13 and 14 characters make the texts end at different offsets within the
    // sanitizer's 8-byte granules.
    for (const char* path : {"/a", "/var/spool/bb", "/var/spool/ccc"})
        areas.push_back(NewMsgArea(msgbase_format::jam, "ECHO", "Desc", path, &room));
    for (const auto& a : areas) {
        ASSERT_NE(a, nullptr);
        const std::string_view last = a->path();
        // The byte right after the text is its terminating zero and has to stay readable; the
        // watched edge begins one byte later.
        EXPECT_FALSE(__asan_address_is_poisoned(last.data() + last.size()));
        EXPECT_TRUE(__asan_address_is_poisoned(last.data() + last.size() + 1)) << last;
    }
    // The address is kept before the reset, because the pointer is null afterwards. It is only
    // asked about, never read through.
    const void* first = areas[0].get();
    areas[0].reset();
    EXPECT_TRUE(__asan_address_is_poisoned(first));
    EXPECT_FALSE(__asan_address_is_poisoned(areas[1].get()));
    EXPECT_EQ(areas[1]->path(), "/var/spool/bb");
}
#endif

}  // namespace
