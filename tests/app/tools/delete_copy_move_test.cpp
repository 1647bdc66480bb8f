#include "app/tools/delete_copy_move.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/reader/reader.h"
#include "app/text/control_lines.h"
#include "app/text/message_load.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "lib/hooks.h"
#include "msgbase/jam/jam.h"
#include "msgbase/message.h"
#include "msgbase/squish/squish.h"
#include "msgbase/wildcat/wildcat.h"
#include "platform/pfile.h"
#include "support/keys.h"
#include "support/lock_holder.h"
#include "support/reader_env.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"

namespace fs = std::filesystem;

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

constexpr vkey kCheck = 0x4400;  // F10

// Whether another open of the file could take the lock byte a base is locked by.
std::string lock_probe_file;
int lock_probes = 0, lock_probes_free = 0;
void ProbeLock() {
    ++lock_probes;
    const int fd = pfile::open_shared(lock_probe_file, pfile::kReadWrite, pfile::kDenyNone);
    if (fd < 0) return;
    if (pfile::lock_range(fd, 0, 1) == 0) {
        ++lock_probes_free;
        pfile::unlock_range(fd, 0, 1);
    }
    pfile::close_fd(fd);
}

class ToolsTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        JamInit(false);
        SquishInit("", 0, false, squish::REUSE_SPLIT, 2);
        WCatInit(0);
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.usernames = {"Joe Sysop"};
        rec_.paths.area_path = root_.string() + "/";
        rec_.paths.home_path = root_.string() + "/";
        rec_.areas.copy_no_ask = 1;
        ResetQuestionMenus();
        menu_free_all();
        kbd_free_onkey_list();
        reader.msg = &msg_;
        saved_retry_ = vhooks::wait_lock_retry;
    }
    void TearDown() override {
        vhooks::wait_lock_retry = saved_retry_;
        kbd_free_onkey_list();
        menu_free_all();
        ReaderEnvTest::TearDown();
        SquishExit();
        JamExit();
        WCatExit();
    }

    // An area of a format: *.MSG in a directory, JAM and Squish as a base path.
    Area* AddArea(const std::string& echo, std::uint32_t format, std::uint32_t type = kTypeEcho) {
        auto a = AreaList::NewArea(format);
        const bool dir = format == kFmtFts1 || format == kFmtOpus;
        if (dir) fs::create_directories(root_ / echo);
        a->set_texts(echo, echo + " area", dir ? (root_ / echo / "").string() : Base(echo));
        a->cfg().areano = next_id_++;
        a->cfg().type = type;
        Area* p = a.get();
        Areas.Append(std::move(a));
        p->Open();
        return p;
    }
    std::string Base(const std::string& echo) const { return (root_ / echo).string(); }

    // A local message, sent unless the attributes say otherwise.
    static std::uint32_t Post(Area& a, const std::string& subject, std::uint32_t attr = w0::SNT,
                              const std::string& text = "") {
        auto m = std::make_unique<MessageRecord>();
        CopyField(m->from, "Joe Sysop");
        CopyField(m->to, "All");
        CopyField(m->subject, subject);
        m->orig = m->orig_stored = ftn_addr(2, 280, 1, 0);
        m->attr.word[0] = attr | w0::LOC;
        const std::string body = text.empty() ? "Text of " + subject + "\r" : text;
        std::memcpy(SetMsgText(*m, body.size() + 1), body.c_str(), body.size() + 1);
        a.NewMsgno(*m);
        EXPECT_TRUE(a.SaveMsg(SAVE_NEW, *m)) << subject;
        return m->msgno;
    }
    static void SetLinks(Area& a, std::uint32_t no, std::uint32_t replyto,
                         std::uint32_t first_reply) {
        header_change c;
        c.replyto = replyto;
        c.first_reply = first_reply;
        ASSERT_GT(a.UpdateHeader(no, c), 0) << no;
    }
    static std::unique_ptr<MessageRecord> Load(Area& a, std::uint32_t no) {
        auto m = std::make_unique<MessageRecord>();
        if (!LoadMsgText(a, *m, no, 79, kLoadRaw)) m.reset();
        return m;
    }
    // Deleted: not found, or kept only as a deleted message (JAM).
    static bool Gone(Area& a, std::uint32_t no) {
        auto m = std::make_unique<MessageRecord>();
        return !a.LoadHeader(*m, no) || (m->attr.word[1] & w1::DEL);
    }
    static std::vector<std::uint32_t> Numbers(const VTag& t) {
        return {t.numbers().begin(), t.numbers().end()};
    }
    void Enter(Area& a, std::uint32_t no) {
        Areas.SetCurrentById(a.cfg().areano);
        CurrentArea = &a;
        ApplyGroupSettings(a, 0);
        a.driver().lastread_index = a.msgno_list.position_of(no);
        ASSERT_TRUE(LoadMsgText(a, msg_, no, 79, 0));
    }
    static void Keys(std::initializer_list<vkey> ks) {
        kbd_clear_stuffed();
        for (vkey k : ks) kbd_stuff_key(k);
    }

    MessageRecord msg_;
    vhooks::WaitLockRetryFn saved_retry_ = nullptr;
};

// The reply chain stays joined over a deleted message, in every format that
// links by number.
TEST_F(ToolsTest, DeleteJoinsTheParentAndTheFirstReply) {
    const struct {
        const char* name;
        bool parent;             // the deleted message has a parent
        bool parent_links_back;  // whose first reply is the deleted message
        bool child_links_back;   // the first reply's parent link names it
        // Expected: the parent's first reply (index: 1 child, 3 other, -1 none)
        // and the child's parent (0 parent, 2 the deleted message, -1 none).
        int parent_first, child_parent;
    } cases[] = {
        {"chain", true, true, true, 1, 0},
        {"parent answered another first", true, false, true, 3, -1},
        {"no parent", false, false, true, 3, -1},
        {"child names another parent", true, true, false, 1, 3},
    };
    for (std::uint32_t format : {kFmtFts1, kFmtJam, kFmtSquish}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " format " + std::to_string(format));
            Area* a = AddArea("LINKS" + std::to_string(next_id_), format);
            std::uint32_t n[4];
            for (int i = 0; i < 4; ++i) n[i] = Post(*a, "msg " + std::to_string(i));
            const std::uint32_t parent = n[0], victim = n[2], child = n[1], other = n[3];
            SetLinks(*a, parent, 0, c.parent_links_back ? victim : other);
            SetLinks(*a, victim, c.parent ? parent : 0, child);
            SetLinks(*a, child, c.child_links_back ? victim : other, 0);
            a->driver().lastread_index = a->msgno_list.position_of(victim);

            auto m = Load(*a, victim);
            ASSERT_TRUE(m);
            DeleteMsg(*a, *m, +1);
            EXPECT_EQ(m->msgno, other);  // the next message is current now
            EXPECT_EQ(a->msgno_list.at(a->driver().lastread_index), other);
            EXPECT_EQ(Numbers(a->msgno_list), (std::vector<std::uint32_t>{parent, child, other}));
            EXPECT_TRUE(Gone(*a, victim));

            const std::uint32_t by_index[] = {parent, child, victim, other};
            auto expect = [&](int index) { return index < 0 ? 0u : by_index[index]; };
            EXPECT_EQ(Load(*a, parent)->replies[0], expect(c.parent_first));
            EXPECT_EQ(Load(*a, child)->replyto, expect(c.child_parent));
            // Only the two links are touched.
            EXPECT_EQ(std::string(Load(*a, child)->subject), "msg 1");
        }
    }
}

TEST_F(ToolsTest, DeleteMovesThePositionOffTheMessage) {
    Area* a = AddArea("POS", kFmtFts1);
    std::uint32_t n[3];
    for (int i = 0; i < 3; ++i) n[i] = Post(*a, "m" + std::to_string(i));
    const struct {
        std::uint32_t at_pos;  // position of the deleted message, which is current
        int direction;
        std::uint32_t want;  // index into n of the new current message
    } cases[] = {{1, -1, 1}, {2, -1, 0}, {2, +1, 2}, {3, +1, 1}};
    for (const auto& c : cases) {
        Area* b = AddArea("POS" + std::to_string(next_id_), kFmtJam);
        std::uint32_t k[3];
        for (int i = 0; i < 3; ++i) k[i] = Post(*b, "k" + std::to_string(i));
        b->driver().lastread_index = c.at_pos;
        auto m = Load(*b, k[c.at_pos - 1]);
        DeleteMsg(*b, *m, c.direction);
        EXPECT_EQ(m->msgno, k[c.want]) << c.at_pos << " " << c.direction;
        EXPECT_EQ(b->driver().lastread_index, b->msgno_list.position_of(k[c.want]));
    }
    // A message that is not the current one leaves the position on its number.
    a->driver().lastread_index = 3;
    auto m = Load(*a, n[0]);
    DeleteMsg(*a, *m, +1);
    EXPECT_EQ(m->msgno, n[2]);
    EXPECT_EQ(a->driver().lastread_index, 2u);
    // The last message: nothing is left and nothing is current.
    for (std::uint32_t no : {n[1], n[2]}) {
        a->driver().lastread_index = 1;
        auto x = Load(*a, no);
        DeleteMsg(*a, *x, -1);
    }
    EXPECT_TRUE(a->msgno_list.empty());
    EXPECT_EQ(a->driver().lastread_index, 0u);
    EXPECT_TRUE(fs::is_empty(root_ / "POS"));
}

TEST_F(ToolsTest, DeletingNetmailTouchesTheNetmailFlagOfMsgAreasOnly) {
    rec_.paths.semaphores[Sem::NetFlagFile] = "netmail.flg";
    const fs::path flag = root_ / "netmail.flg";
    for (std::uint32_t format : {kFmtSquish, kFmtFts1}) {
        Area* a = AddArea("NET" + std::to_string(format), format, kTypeNet);
        auto m = Load(*a, Post(*a, "x"));
        DeleteMsg(*a, *m, +1);
        EXPECT_EQ(fs::exists(flag), format == kFmtFts1) << format;
    }
}

TEST_F(ToolsTest, DeleteCommandAsksAndDeletesTheCurrentOrTheMarked) {
    Area* a = AddArea("CMD", kFmtFts1);
    std::uint32_t n[5];
    for (int i = 0; i < 5; ++i)
        n[i] = Post(*a, "m" + std::to_string(i), i == 3 ? w0::UNS : w0::SNT);

    // No marks: " Delete this msg? ", Esc keeps the message, Enter deletes it.
    Enter(*a, n[0]);
    Keys({kEsc});
    ReadDeleteMsg();
    EXPECT_EQ(a->msgno_list.count(), 5u);
    Keys({kEnter});
    ReadDeleteMsg();
    EXPECT_EQ(Numbers(a->msgno_list), (std::vector<std::uint32_t>{n[1], n[2], n[3], n[4]}));
    EXPECT_EQ(msg_.msgno, n[1]);

    // Marked: every mark goes without a question, except the unsent one, which
    // is asked about (No keeps it); the marks are dropped afterwards.
    for (std::uint32_t no : {n[2], n[3], n[4]}) a->marks.insert(no);
    a->pm_list.insert(n[2]);
    Enter(*a, n[1]);
    Keys({ch('m'), ch('n')});
    ReadDeleteMsg();
    EXPECT_EQ(Numbers(a->msgno_list), (std::vector<std::uint32_t>{n[1], n[3]}));
    EXPECT_TRUE(a->marks.empty());
    EXPECT_TRUE(a->pm_list.empty());

    // Current while marks exist: the current message goes without a further question.
    a->marks.insert(n[3]);
    Enter(*a, n[1]);
    Keys({ch('c')});
    ReadDeleteMsg();
    EXPECT_EQ(Numbers(a->msgno_list), (std::vector<std::uint32_t>{n[3]}));
    EXPECT_EQ(Numbers(a->marks), (std::vector<std::uint32_t>{n[3]}));

    // The only mark is the current message: answered Current, the delete
    // question still comes, without "don't ask" (d is no answer there).
    Enter(*a, n[3]);
    Keys({ch('c'), ch('d'), kEsc});
    ReadDeleteMsg();
    EXPECT_EQ(Numbers(a->msgno_list), (std::vector<std::uint32_t>{n[3]}));
    EXPECT_TRUE(a->marks.empty());
    EXPECT_FALSE(kbd_has_stuffed());
}

TEST_F(ToolsTest, ReadOnlyAreaLosesNothingUnlessTheUserSaysSo) {
    Area* a = AddArea("RO", kFmtFts1);
    std::uint32_t n[3];
    for (int i = 0; i < 3; ++i) n[i] = Post(*a, "m" + std::to_string(i));
    a->cfg().attr.word[1] |= w1::RO;

    Enter(*a, n[0]);
    Keys({ch('n')});  // " Write msg anyway? " No
    ReadDeleteMsg();
    EXPECT_EQ(a->msgno_list.count(), 3u);
    Keys({ch('y'), kEnter});  // yes, then " Delete this msg? " yes
    ReadDeleteMsg();
    EXPECT_EQ(a->msgno_list.count(), 2u);

    // A twit is never killed there.
    Enter(*a, n[1]);
    EXPECT_FALSE(TwitDeleteMsg(msg_));
    EXPECT_EQ(a->msgno_list.count(), 2u);
    a->cfg().attr.word[1] &= ~w1::RO;
    EXPECT_TRUE(TwitDeleteMsg(msg_));
    EXPECT_EQ(Numbers(a->msgno_list), (std::vector<std::uint32_t>{n[2]}));
    EXPECT_FALSE(kbd_has_stuffed());
}

// A message moved through three formats: readable in each target, gone from
// each source, and a copy that leaves the source alone.
TEST_F(ToolsTest, MoveAndCopyAcrossFormats) {
    Area* msg_area = AddArea("MSGS", kFmtFts1);
    Area* jam = AddArea("JAMS", kFmtJam);
    Area* squish = AddArea("SQUISH", kFmtSquish);
    const std::uint32_t n = Post(*msg_area, "travelling", w0::SNT, "\x01MSGID: 2:280/1 1\rHello\r");
    Post(*msg_area, "stays");

    struct Step {
        Area* from;
        Area* to;
        vkey how;  // 'm' move, 'c' copy
    };
    for (const Step& s : {Step{msg_area, jam, ch('m')}, Step{jam, squish, ch('m')},
                          Step{squish, msg_area, ch('c')}}) {
        SCOPED_TRACE(std::string(s.from->echo_id()) + " -> " + std::string(s.to->echo_id()));
        Enter(*s.from, s.from->msgno_list.at(1));
        s.from->settings->copy_target = std::string(s.to->echo_id());
        s.from->settings->copy_no_ask = 1;
        const std::uint32_t before_from = s.from->msgno_list.count();
        const std::uint32_t before_to = s.to->msgno_list.count();
        Keys({s.how});
        ReadCopyMoveForward();
        EXPECT_FALSE(kbd_has_stuffed());
        EXPECT_EQ(s.from->msgno_list.count(), before_from - (s.how == ch('m') ? 1 : 0));
        ASSERT_EQ(s.to->msgno_list.count(), before_to + 1);
        auto m = Load(*s.to, s.to->msgno_list.at(s.to->msgno_list.count()));
        ASSERT_TRUE(m);
        EXPECT_STREQ(m->subject, "travelling");
        EXPECT_NE(std::string(m->text).find("Hello"), std::string::npos);
        EXPECT_EQ(m->replyto, 0u);
        if (s.to == squish) {
            // A local, sent message reaching Squish from another format counts as scanned.
            EXPECT_TRUE(m->attr.word[1] & w1::SCN);
        }
        EXPECT_EQ(CurrentArea, s.from);
    }
    EXPECT_EQ(squish->msgno_list.count(), 1u);  // the copy stayed
    EXPECT_TRUE(Gone(*msg_area, n));            // moved out at the first step
}

TEST_F(ToolsTest, CopyIntoAnAreaThatWantsTheSourceAreaLine) {
    Area* from = AddArea("FROM.ECHO", kFmtFts1);
    Area* to = AddArea("TO.ECHO", kFmtJam);
    Post(*from, "with area line", 0,
         "\x01"
         "AREA:OLD.ECHO\rBody\r");
    Enter(*from, from->msgno_list.at(1));
    from->settings->copy_target = "TO.ECHO";
    to->settings->copy_mark_source = 1;
    rec_.areas.copy_mark_source = 1;
    Keys({ch('c')});
    ReadCopyMoveForward();
    auto m = Load(*to, to->msgno_list.at(1));
    ASSERT_TRUE(m);
    const std::string text = m->text;
    EXPECT_EQ(text.rfind("\x01"
                         "AREA:FROM.ECHO\r\x01"
                         "AREA:OLD.ECHO\r",
                         0),
              0u)
        << text;
    EXPECT_EQ(from->msgno_list.count(), 1u);
}

// A target that stores nothing keeps the source; the user is told.
TEST_F(ToolsTest, MoveIntoATargetThatStoresNothingKeepsTheSource) {
    Area* from = AddArea("SOURCE", kFmtJam);
    Area* gone = AddArea("GONE", kFmtFts1);
    fs::remove_all(root_ / "GONE");
    gone->Close();
    gone->Open();  // now unavailable
    const std::uint32_t n = Post(*from, "keep me");
    Enter(*from, n);
    from->settings->copy_target = "GONE";
    Keys({ch('m'), ch(' ')});  // move; a key for the notice
    ReadCopyMoveForward();
    EXPECT_EQ(Numbers(from->msgno_list), (std::vector<std::uint32_t>{n}));
    ASSERT_TRUE(Load(*from, n));
    EXPECT_TRUE(gone->msgno_list.empty());
    EXPECT_FALSE(kbd_has_stuffed());
    EXPECT_NE(std::find(events.begin(), events.end(), SoundEv::JobFailed), events.end());
}

TEST_F(ToolsTest, MoveOutOfAReadOnlyAreaAsksFirst) {
    Area* from = AddArea("ROSRC", kFmtFts1);
    Area* to = AddArea("ROTGT", kFmtJam);
    const std::uint32_t n = Post(*from, "read only");
    from->cfg().attr.word[1] |= w1::RO;
    Enter(*from, n);
    from->settings->copy_target = "ROTGT";
    Keys({ch('m'), ch('n')});
    ReadCopyMoveForward();
    EXPECT_EQ(from->msgno_list.count(), 1u);
    EXPECT_TRUE(to->msgno_list.empty());
    // A copy takes nothing out and is not asked about.
    Keys({ch('c')});
    ReadCopyMoveForward();
    EXPECT_EQ(from->msgno_list.count(), 1u);
    EXPECT_EQ(to->msgno_list.count(), 1u);
    EXPECT_FALSE(kbd_has_stuffed());
}

// An unsent message is asked about before it is moved, with neither base locked
// meanwhile; No makes the move a copy.
TEST_F(ToolsTest, UnsentMessageIsAskedAboutWithNoBaseLocked) {
    Area* from = AddArea("UNSRC", kFmtJam);
    Area* to = AddArea("UNTGT", kFmtJam);
    const std::uint32_t n = Post(*from, "unsent", w0::UNS);
    Enter(*from, n);
    from->settings->copy_target = "UNTGT";
    for (const char* base : {"UNSRC", "UNTGT"}) {
        SCOPED_TRACE(base);
        lock_probe_file = Base(base) + ".jhr";
        lock_probes = lock_probes_free = 0;
        kbd_set_onkey(kCheck, ProbeLock, 0);
        Keys({ch('m'), kCheck, ch('n')});
        ReadCopyMoveForward();
        EXPECT_EQ(lock_probes, 1);
        EXPECT_EQ(lock_probes_free, 1);
    }
    EXPECT_EQ(from->msgno_list.count(), 1u);
    EXPECT_EQ(to->msgno_list.count(), 2u);
    Keys({ch('m'), ch('y')});
    ReadCopyMoveForward();
    EXPECT_TRUE(from->msgno_list.empty());
    EXPECT_EQ(to->msgno_list.count(), 3u);
}

using testsupport::LockHolder;
LockHolder* holder = nullptr;

// A tosser holds the target's lock: the move waits behind the lock-retry
// prompt and finishes when the lock comes free; giving up ends the program
// with the source message still in place.
TEST_F(ToolsTest, MoveIntoALockedTargetNeverLosesTheSource) {
    Area* from = AddArea("LKSRC", kFmtFts1);
    Area* to = AddArea("LKTGT", kFmtJam);
    const std::uint32_t n[2] = {Post(*from, "first"), Post(*from, "second")};
    Enter(*from, n[0]);
    from->settings->copy_target = "LKTGT";
    {
        LockHolder h(Base("LKTGT") + ".jhr");
        ASSERT_TRUE(h.got());
        vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
            return count < 2 ? 1 : 0;
        };
        Keys({ch('m')});
        EXPECT_EXIT(ReadCopyMoveForward(), ::testing::ExitedWithCode(34), "");
        kbd_clear_stuffed();
    }
    from->ScanArea();
    EXPECT_EQ(Numbers(from->msgno_list), (std::vector<std::uint32_t>{n[0], n[1]}));
    ASSERT_TRUE(Load(*from, n[0]));
    to->ScanArea();
    EXPECT_TRUE(to->msgno_list.empty());

    LockHolder h(Base("LKTGT") + ".jhr");
    ASSERT_TRUE(h.got());
    holder = &h;
    vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
        if (count == 2) holder->release();
        return 1;
    };
    Enter(*from, n[0]);
    Keys({ch('m')});
    ReadCopyMoveForward();
    EXPECT_EQ(Numbers(from->msgno_list), (std::vector<std::uint32_t>{n[1]}));
    EXPECT_EQ(to->msgno_list.count(), 1u);
}

TEST_F(ToolsTest, MarkedMoveTakesEveryMarkAndEscStopsIt) {
    Area* from = AddArea("MKSRC", kFmtFts1);
    Area* to = AddArea("MKTGT", kFmtSquish);
    std::uint32_t n[4];
    for (int i = 0; i < 4; ++i) n[i] = Post(*from, "m" + std::to_string(i));
    from->marks.insert(n[1]);
    from->marks.insert(n[3]);
    Enter(*from, n[0]);
    from->settings->copy_target = "MKTGT";
    Keys({ch('m'), ch('m')});  // move, marked
    ReadCopyMoveForward();
    EXPECT_EQ(Numbers(from->msgno_list), (std::vector<std::uint32_t>{n[0], n[2]}));
    EXPECT_TRUE(from->marks.empty());
    EXPECT_EQ(to->msgno_list.count(), 2u);

    // Esc waiting before the first message: nothing is copied, the marks stay.
    from->marks.insert(n[2]);
    Enter(*from, n[0]);
    Keys({ch('c'), ch('m'), kEsc});
    ReadCopyMoveForward();
    EXPECT_EQ(to->msgno_list.count(), 2u);
    EXPECT_EQ(Numbers(from->marks), (std::vector<std::uint32_t>{n[2]}));
}

}  // namespace

namespace {

// A forward hands over to the writer with the FWD choice of the source area,
// in the destination area, and comes back to the source.
TEST_F(ToolsTest, ForwardTakesTheFwdChoiceOfTheSourceArea) {
    Area* from = AddArea("FWDSRC", kFmtFts1);
    AddArea("FWDTGT", kFmtJam);
    const std::uint32_t n = Post(*from, "forward me");
    const struct {
        int setting;
        std::initializer_list<vkey> keys;  // after the forward choice
        bool want;
    } cases[] = {{0, {}, false}, {1, {}, true}, {2, {ch('n')}, false}, {2, {ch('y')}, true}};
    for (const auto& c : cases) {
        Enter(*from, n);
        from->settings->use_fwd_lines = c.setting;
        from->settings->copy_no_ask = 1;
        ForwardWithFwdLines = !c.want;
        kbd_clear_stuffed();
        kbd_stuff_key(ch('f'));
        for (vkey k : c.keys) kbd_stuff_key(k);
        ReadCopyMoveForward();
        EXPECT_EQ(ForwardWithFwdLines, c.want) << c.setting;
        EXPECT_FALSE(kbd_has_stuffed());
        EXPECT_EQ(CurrentArea, from);
        EXPECT_EQ(from->msgno_list.count(), 1u);
    }
    ForwardWithFwdLines = true;
}

// A copy from one WildCat! area into another keeps what only that package
// writes: titles, user ids, network and attachment names.
TEST_F(ToolsTest, CopyBetweenWildcatAreasKeepsTheirOwnFields) {
    Area* from = AddArea("WC.FROM", kFmtWCat);
    Area* to = AddArea("WC.TO", kFmtWCat);
    auto m = std::make_unique<MessageRecord>();
    CopyField(m->from, "Joe Sysop");
    CopyField(m->to, "All");
    CopyField(m->subject, "with titles");
    m->attr.word[0] = w0::LOC | w0::SNT;
    CopyField(m->wcat.orig_title, "Sysop");
    CopyField(m->wcat.dest_title, "Guest");
    m->wcat.orig_id = 42;
    m->wcat.dest_id = 7;
    CopyField(m->wcat.network, "WCNET");
    CopyField(m->wcat.int_attach, "IN.ZIP");
    CopyField(m->wcat.ext_attach, "EXT.ARJ");
    std::memcpy(SetMsgText(*m, 6), "Text\r", 6);
    from->NewMsgno(*m);
    ASSERT_TRUE(from->SaveMsg(SAVE_NEW, *m));

    Enter(*from, m->msgno);
    from->settings->copy_target = "WC.TO";
    Keys({ch('c')});
    ReadCopyMoveForward();
    ASSERT_EQ(to->msgno_list.count(), 1u);
    auto c = Load(*to, to->msgno_list.at(1));
    ASSERT_TRUE(c);
    EXPECT_STREQ(c->subject, "with titles");
    EXPECT_STREQ(c->wcat.orig_title, "Sysop");
    EXPECT_STREQ(c->wcat.dest_title, "Guest");
    EXPECT_EQ(c->wcat.orig_id, 42);
    EXPECT_EQ(c->wcat.dest_id, 7);
    EXPECT_STREQ(c->wcat.network, "WCNET");
    EXPECT_STREQ(c->wcat.int_attach, "IN.ZIP");
    EXPECT_STREQ(c->wcat.ext_attach, "EXT.ARJ");
}

}  // namespace

namespace {

// A copy into the area being read adds the message and keeps the area's lists.
TEST_F(ToolsTest, CopyIntoTheAreaBeingRead) {
    Area* a = AddArea("SAME", kFmtSquish);
    const std::uint32_t n = Post(*a, "twice");
    a->pm_list.insert(n);
    Enter(*a, n);
    a->settings->copy_target = "SAME";
    Keys({ch('c')});
    ReadCopyMoveForward();
    ASSERT_EQ(a->msgno_list.count(), 2u);
    EXPECT_TRUE(a->is_open());
    EXPECT_EQ(Numbers(a->pm_list), (std::vector<std::uint32_t>{n}));
    EXPECT_STREQ(Load(*a, a->msgno_list.at(2))->subject, "twice");
    EXPECT_EQ(a->driver().lastread_index, 1u);
}

}  // namespace
