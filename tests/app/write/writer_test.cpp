// The writer on real message bases: headers of replies, comments, forwards and
// changes, reply links in *.MSG, JAM and Squish, and cross-post passes.
#include "app/write/writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/areas/area_menus.h"
#include "app/areas/mailer_files.h"
#include "app/config/editor_settings.h"
#include "app/editor/editor.h"
#include "app/reader/view.h"
#include "app/text/message_load.h"
#include "app/write/compose.h"
#include "msgbase/jam/jam.h"
#include "msgbase/squish/squish.h"
#include "platform/pfile.h"
#include "tests/support/writer_env.h"

namespace fs = std::filesystem;

namespace {

class WriterTest : public WriterEnvTest {
  protected:
    // A reply to `target` stored after a note of its link was made, as a stop
    // between the two leaves it: the reply's number.
    std::uint32_t NotedReply(Area* a, std::uint32_t target) {
        // The area has to be open for the target's key to be read. The note is made before the
        // reply is stored, the order that the interrupted case needs.
        a->Open();
        NoteReplyLink(*a, target, ReplyTargetKey(*a, target), 1600000000);
        const std::uint32_t reply = Seed(a);
        header_change answers;
        // This sets the link from the reply up to its target. The link down from the target is
        // left out on purpose, since supplying it is the work of the next open.
        answers.edit = [target](MessageRecord& h) {
            h.replyto = target;
            return true;
        };
        // ASSERT cannot be used in a function that returns a value, so a failure is recorded and
        // the number is still returned.
        EXPECT_EQ(a->UpdateHeader(reply, answers), HDR_UPDATED) << a->echo_id();
        a->Close();
        return reply;
    }
};

// What follows the colon is returned untouched, including its blank: "Re: x" gives " x" with a
// count of 1. A number after "^" becomes the count, and one too large for 32 bits stops at
// 0xFFFFFFFF. A blank before "Re", a missing colon or a "^" without digits means there is no
// prefix.
TEST(ParseRePrefix, RecognisesOnlyALeadingPrefix) {
    const struct {
        const char* subject;
        const char* rest;  // null: no prefix
        std::uint32_t count;
    } cases[] = {
        {"Re: x", " x", 1},
        {"RE:x", "x", 1},
        {"rE^12:x", "x", 12},
        {"Re^0: x", " x", 0},
        {"Re^99999999999:x", "x", 0xFFFFFFFFu},
        {"Re^:x", nullptr, 0},
        {"Re^2 x", nullptr, 0},
        {"Re x", nullptr, 0},
        {"Ra: x", nullptr, 0},
        {" Re: x", nullptr, 0},
        {"R", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        // 77 is a value that no case expects, so the check shows that the count is written, as 0,
        // even when there is no prefix.
        std::uint32_t n = 77;
        const char* rest = ParseRePrefix(c.subject, n);
        EXPECT_EQ(n, c.count) << c.subject;
        if (!c.rest)
            EXPECT_EQ(rest, nullptr) << c.subject;
        else
            EXPECT_STREQ(rest, c.rest) << c.subject;
    }
}

// With numbering, a plain prefix counts as one, so "RE:x" becomes "Re^2:x", and the highest 32-bit
// number stays instead of wrapping to 0. Switched off, all leading prefixes go, as in "Re:Re^3:
// Hi" to "Hi". Mail areas of type email ignore the setting: they add "Re: " where none stands and
// leave an existing one alone. A file request keeps its subject, which is the list of files.
TEST_F(WriterTest, ReplySubjectFollowsTheAreaSetting) {
    // The subject field holds 1300 characters, so a prefix pushes out the end: "Re: " takes four
    // and leaves 1296 of the old subject.
    const std::string long_subject(1300, 's');
    const struct {
        int setting;  // 0 off, 1 on, 2 numbered
        std::uint32_t type;
        std::string subject;
        std::uint32_t attr0;
        std::string want;
    } cases[] = {
        {2, kTypeEcho, "RE:x", 0, "Re^2:x"},
        {2, kTypeEcho, "Re^2: Hello", 0, "Re^3: Hello"},
        {2, kTypeEcho, "Re^4294967295:x", 0, "Re^4294967295:x"},
        {2, kTypeEcho, "Hello", 0, "Re: Hello"},
        {1, kTypeEcho, "Re: Hello", 0, "Re: Hello"},
        {1, kTypeEcho, "Hello", 0, "Re: Hello"},
        {0, kTypeEcho, "Re: Re: Hi", 0, "Hi"},
        {0, kTypeEcho, "Re:Re^3:  Hi", 0, "Hi"},
        {0, kTypeEcho, "Hi", 0, "Hi"},
        {0, kTypeEmail, "Re: Re: Hi", 0, "Re: Re: Hi"},
        {2, kTypeEmail, "Re: Hi", 0, "Re: Hi"},
        {0, kTypeEmail, "Hi", 0, "Re: Hi"},
        {1, kTypeNet, "FILES.ZIP", w0::FRQ, "FILES.ZIP"},
        {1, kTypeEcho, long_subject, 0, "Re: " + long_subject.substr(0, 1296)},
        {2, kTypeEcho, "Re^9:" + long_subject, 0, ("Re^10:" + long_subject).substr(0, 1300)},
    };
    int i = 0;
    for (const auto& c : cases) {
        es_.reply_subject_mode = c.setting;
        // Each case gets an area of its own, S0, S1 and so on, because the area type is part of
        // what is tested.
        Area* a = AddArea(("S" + std::to_string(i++)).c_str(), kFmtJam, c.type);
        Src s;
        s.subject = c.subject.c_str();
        s.attr0 = w0::LOC | c.attr0;
        Enter(a, Seed(a, s));
        CopyField(src_.subject, c.subject);  // a longer subject than the base keeps
        Write(111);
        ASSERT_TRUE(compose_stub().msg) << c.subject;
        EXPECT_EQ(std::string(compose_stub().msg->subject), c.want)
            << c.setting << " " << c.subject;
        a->Close();
    }
}

// The configured attributes replace those of an ordinary reply, and the request flag is carried
// over from the source. The source's private flag is not, so PVT is in the mask but missing from
// the expected value.
TEST_F(WriterTest, FileRequestReplyTakesTheRequestAttributes) {
    rec_.editor_kw.attr_freq_reply.word[0] = w0::LOC | w0::KS;
    Area* a = AddArea("NET", kFmtFts1, kTypeNet);
    Src s;
    s.attr0 = w0::LOC | w0::FRQ | w0::PVT;
    Enter(a, Seed(a, s));
    Write(111);
    ASSERT_TRUE(compose_stub().msg);
    EXPECT_EQ(compose_stub().msg->attr.word[0] & (w0::LOC | w0::KS | w0::FRQ | w0::PVT),
              w0::LOC | w0::KS | w0::FRQ);
    // No "Re: " is put in front, because the subject of a file request names files.
    EXPECT_STREQ(compose_stub().msg->subject, "Hello");
}

// Mode 111 answers the sender, mode 112 the person the source was written to. For a source that
// was forwarded, 112 goes to the first author at the forwarded address and names that author's
// message id, whereas 111 ignores the forward fields and still answers whoever forwarded it.
TEST_F(WriterTest, AddresseeOfRepliesAndComments) {
    Area* a = AddArea("NET", kFmtFts1, kTypeNet);
    const std::uint32_t n = Seed(a);
    const struct {
        int mode;
        bool forwarded;
        const char* to;
        ftn_addr dest;
        const char* reply;
    } cases[] = {
        {111, false, "Some Body", {2, 240, 1, 0}, "2:240/1 0badcafe"},
        {112, false, "Other Person", {2, 240, 5, 0}, "2:240/1 0badcafe"},
        {112, true, "First Author", {1, 2, 3, 0}, "1:2/3 11112222"},
        {111, true, "Some Body", {2, 240, 1, 0}, "2:240/1 0badcafe"},
    };
    for (const auto& c : cases) {
        Enter(a, n);
        // These fields are put into the loaded source after Enter, and the stored message stays as
        // seeded for the other cases.
        if (c.forwarded) {
            CopyField(src_.fwdfrom, "First Author");
            src_.fwdorig = ftn_addr{1, 2, 3, 0};
            CopyField(src_.fwdto, "Second Reader");
            src_.fwddest = ftn_addr{1, 2, 4, 0};
            CopyField(src_.fwdsubj, "Original subject");
            CopyField(src_.fwdmsgid, "1:2/3 11112222");
        }
        Write(c.mode);
        ASSERT_TRUE(compose_stub().msg);
        EXPECT_STREQ(compose_stub().msg->to, c.to) << c.mode << c.forwarded;
        EXPECT_EQ(compose_stub().msg->dest, c.dest) << c.mode << c.forwarded;
        EXPECT_STREQ(compose_stub().msg->reply, c.reply) << c.mode << c.forwarded;
        EXPECT_STREQ(compose_stub().msg->from, "Sys Op");
        // The sender's address is the user's own in all cases, even where the destination comes
        // from the forward fields.
        EXPECT_EQ(compose_stub().msg->orig, (ftn_addr{2, 240, 5, 0}));
        EXPECT_TRUE(compose_stub().msg->attr.word[0] & w0::UNS);
    }
}

// With the switch off, the internet address becomes the addressee and the gateway's name is kept
// for display. With it on, the addressee stays a name. A REPLYTO line such as "2:292/854 UUCP"
// supplies both name and destination. The last case has both lines and an address of 38
// characters, and there the REPLYTO line wins although the switch is off.
TEST_F(WriterTest, NetmailReplyToAGatewayUsesItsReplyAddress) {
    Area* a = AddArea("NET", kFmtFts1, kTypeNet);
    Src s;
    s.from = "UUCP";
    const std::uint32_t n = Seed(a, s);
    const struct {
        int keep;  // the switch that keeps gateway reply addresses
        const char* replyaddr;
        const char* replyto;
        const char* to;
        const char* to_display;
        ftn_addr dest;
    } cases[] = {
        {0, "joe.user@example.com", "", "joe.user@example.com", "UUCP", {2, 240, 1, 0}},
        {1, "joe.user@example.com", "", "UUCP", "", {2, 240, 1, 0}},
        {1, "joe.user@example.com", "2:292/854 UUCP", "UUCP", "UUCP", {2, 292, 854, 0}},
        {0, "", "", "UUCP", "", {2, 240, 1, 0}},
        {0,
         "a.rather.long.address@some.example.org",
         "2:292/854 Gate",
         "Gate",
         "UUCP",
         {2, 292, 854, 0}},
    };
    for (const auto& c : cases) {
        rec_.switches[Sw::ReplyInternetAddr] = c.keep;
        Enter(a, n);
        CopyField(src_.replyaddr, c.replyaddr);
        CopyField(src_.replyto_kludge, c.replyto);
        Write(111);
        ASSERT_TRUE(compose_stub().msg);
        EXPECT_STREQ(compose_stub().msg->to, c.to) << c.keep << " " << c.replyaddr;
        EXPECT_STREQ(compose_stub().msg->to_display, c.to_display) << c.keep << " " << c.replyaddr;
        EXPECT_EQ(compose_stub().msg->dest, c.dest) << c.keep << " " << c.replyaddr;
    }
}

// The key given to Write is the answer to the delete question. That the key buffer is empty
// afterwards proves the question was asked, and the source still being listed proves that Esc
// meant no.
TEST_F(WriterTest, ReplyLinksTheSourceAndOffersToDeleteIt) {
    rec_.switches[Sw::DeleteAskOriginal] = 1;
    Area* a = AddArea("NET", kFmtFts1, kTypeNet);
    const std::uint32_t n = Seed(a);
    Enter(a, n);
    Write(111, {kEsc});  // " Delete Original? " answered no
    EXPECT_FALSE(kbd_has_stuffed());
    const std::uint32_t reply = Newest(a);
    ASSERT_NE(reply, n);
    EXPECT_EQ(Stored(a, n)->replies[0], reply);
    EXPECT_EQ(Stored(a, reply)->replyto, n);
    EXPECT_TRUE(a->msgno_list.position_of(n));

    // Chained, a further reply answers the last one of the first-reply chain;
    // direct, it answers the source and becomes its first reply.
    rec_.switches[Sw::DeleteAskOriginal] = 0;
    Enter(a, n);
    Write(111);
    const std::uint32_t second = Newest(a);
    // The reply answers the end of the chain and not the message on screen: the source points to
    // the first reply, which now points to the second.
    EXPECT_EQ(Stored(a, second)->replyto, reply);
    EXPECT_EQ(Stored(a, reply)->replies[0], second);
    EXPECT_EQ(Stored(a, n)->replies[0], reply);
    // From here on replies are linked directly. In *.MSG the source's first-reply field is then
    // overwritten, so it names the third reply and no longer the first.
    rec_.reader.reply_linking = 1;
    Enter(a, n);
    Write(111);
    const std::uint32_t third = Newest(a);
    EXPECT_EQ(Stored(a, third)->replyto, n);
    EXPECT_EQ(Stored(a, n)->replies[0], third);
}

// Message numbers mean something within one area only, so a reply stored elsewhere must not carry
// the source's number, and the source must not point to a number from another area.
TEST_F(WriterTest, ReplyInAnotherAreaSetsNoLinkAndAsksNothing) {
    rec_.switches[Sw::DeleteAskOriginal] = 1;
    Area* home = AddArea("NET", kFmtFts1, kTypeNet);
    Area* other = AddArea("OTHER", kFmtFts1, kTypeNet);
    const std::uint32_t n = Seed(home);
    Enter(home, n);
    // Making the other area current while the source was read at home is what directs the reply
    // there. Write is expected to make the home area current again.
    Areas.SetCurrentById(other->cfg().areano);
    other->Open();
    Write(111, {kEsc});
    EXPECT_TRUE(kbd_has_stuffed());  // no question took the key
    // The key was left over, which is what the test wants to see, but it has to be removed or a
    // later question would take it.
    kbd_clear_stuffed();
    EXPECT_EQ(CurrentArea, home);
    // The area was handed over open: whoever opened it closes it, once.
    ASSERT_TRUE(other->is_open());
    other->Close();
    EXPECT_FALSE(other->is_open());
    ASSERT_EQ(Count(other), 1u);
    EXPECT_EQ(Stored(other, Newest(other))->replyto, 0u);
    EXPECT_EQ(Stored(home, n)->replies[0], 0u);
}

// JAM keeps one first reply in the source and strings the others together as siblings. After three
// replies the source points to the first, the first to the second and the second to the third,
// while all three name the source as the message they answer.
TEST_F(WriterTest, JamReplyIsAppendedToTheNextReplyChain) {
    Area* a = AddArea("JAM", kFmtJam, kTypeEcho);
    const std::uint32_t n = Seed(a);
    std::vector<std::uint32_t> replies;
    for (int i = 0; i < 3; ++i) {
        Enter(a, n);
        Write(111);
        replies.push_back(Newest(a));
    }
    EXPECT_EQ(Stored(a, n)->replies[0], replies[0]);
    EXPECT_EQ(Stored(a, replies[0])->nextreply, replies[1]);
    EXPECT_EQ(Stored(a, replies[1])->nextreply, replies[2]);
    EXPECT_EQ(Stored(a, replies[2])->nextreply, 0u);
    for (std::uint32_t r : replies) EXPECT_EQ(Stored(a, r)->replyto, n);
}

// The lock taken to link a reply is given back: another program (here a
// descriptor of its own, whose lock is its own) takes the base's lock at once.
TEST_F(WriterTest, AfterAReplyAnotherWriterCanLockTheBase) {
    const struct {
        const char* echo;
        std::uint32_t format;
        const char* lock_file;
    } cases[] = {{"JAM", kFmtJam, "JAM.jhr"}, {"SQ", kFmtSquish, "SQ.sqd"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.echo);
        Area* a = AddArea(c.echo, c.format, kTypeEcho);
        const std::uint32_t n = Seed(a);
        Enter(a, n);
        Write(111);
        const std::uint32_t reply = Newest(a);
        ASSERT_NE(reply, n);
        ASSERT_EQ(Stored(a, n)->replies[0], reply);
        // The area must still be open at this point. Closing its files would give up a lock that
        // was left behind, and the attempt below would then succeed for the wrong reason.
        ASSERT_TRUE(a->is_open());
        const int fd =
            pfile::open_shared((root_ / c.lock_file).string(), VO_RDWR | VO_BINARY, VSH_DENYNO);
        ASSERT_GE(fd, 0);
        // Offset 0 and length 1 cover the first byte of the file, and 0 means that the lock was
        // granted.
        EXPECT_EQ(pfile::lock_range(fd, 0, 1), 0);
        pfile::unlock_range(fd, 0, 1);
        pfile::close_fd(fd);
        a->Close();
    }
}

// A damaged base can hold siblings that point to each other. The walk to the end of the chain must
// notice this, or linking a reply would never return; it reports failure and leaves both headers
// as they were.
TEST_F(WriterTest, LinkReplyEndsOnACircularJamChain) {
    Area* a = AddArea("JAM", kFmtJam, kTypeEcho);
    // Four messages are stored before the open: the answered one, the two that form the loop, and
    // the one to be linked.
    const std::uint32_t n = Seed(a), r1 = Seed(a), r2 = Seed(a), fresh = Seed(a);
    a->Open();
    header_change c;
    c.first_reply = r1;
    ASSERT_EQ(a->UpdateHeader(n, c), HDR_UPDATED);
    header_change l1, l2;
    l1.nextreply = r2;
    l2.nextreply = r1;  // back to the first: a loop
    ASSERT_EQ(a->UpdateHeader(r1, l1), HDR_UPDATED);
    ASSERT_EQ(a->UpdateHeader(r2, l2), HDR_UPDATED);
    EXPECT_FALSE(LinkReply(*a, n, ReplyTargetKey(*a, n), fresh, 1700000000));
    EXPECT_EQ(Stored(a, r1)->nextreply, r2);
    EXPECT_EQ(Stored(a, r2)->nextreply, r1);
    a->Close();
}

// A Squish header has room for nine reply numbers. With eight taken, the new one goes into the
// last place; with nine taken, the reply is still stored but the source does not name it.
TEST_F(WriterTest, SquishLinksOnlyIntoEntriesTheBaseStores) {
    rec_.reader.reply_linking = 1;  // direct: always the source itself
    Area* a = AddArea("SQ", kFmtSquish, kTypeEcho);
    const struct {
        std::uint32_t used;  // reply entries already taken
        bool linked;
    } cases[] = {{0, true}, {1, true}, {8, true}, {9, false}};
    for (const auto& c : cases) {
        const std::uint32_t n = Seed(a);
        a->Open();
        header_change fill;
        // The filler numbers start at 1000, far from the real numbers of this small base, so an
        // entry that was moved or overwritten is noticed below.
        fill.edit = [&](MessageRecord& h) {
            for (std::uint32_t i = 0; i < c.used; ++i) h.replies[i] = 1000 + i;
            return true;
        };
        if (c.used) {
            ASSERT_EQ(a->UpdateHeader(n, fill), HDR_UPDATED);
        }
        a->Close();
        Enter(a, n);
        Write(111);
        const std::uint32_t reply = Newest(a);
        // A new number shows that the reply itself was saved, also in the case where it cannot be
        // linked.
        ASSERT_NE(reply, n) << c.used;
        const auto stored = Stored(a, n);
        bool found = false;
        for (std::uint32_t r : stored->replies) found = found || r == reply;
        EXPECT_EQ(found, c.linked) << c.used;
        for (std::uint32_t i = 0; i < c.used; ++i)
            EXPECT_EQ(stored->replies[i], 1000 + i) << c.used;
        a->Close();
    }
    // Nothing reports a link that the base cannot keep.
    const std::uint32_t n = Seed(a), r = Seed(a);
    a->Open();
    header_change full;
    // All nine places are taken, and this time LinkReply is called directly to check what it
    // returns and not just what is stored.
    full.edit = [](MessageRecord& h) {
        for (std::uint32_t i = 0; i < 9; ++i) h.replies[i] = 2000 + i;
        return true;
    };
    ASSERT_EQ(a->UpdateHeader(n, full), HDR_UPDATED);
    EXPECT_FALSE(LinkReply(*a, n, ReplyTargetKey(*a, n), r, 1700000000));
    // Number 99999 is not in the base, and the answer has to be the same failure as for a full
    // header.
    EXPECT_FALSE(LinkReply(*a, 99999, ReplyTargetKey(*a, n), r, 1700000000));
    a->Close();
}

// A reply killed before each file-changing call of its save: when the area
// opens again, a reply that was stored is linked from the message it answers.
TEST_F(WriterTest, AReplyStoppedBeforeItsLinkIsLinkedWhenTheAreaOpens) {
    const struct {
        const char* echo;
        std::uint32_t format, type;
    } cases[] = {
        {"JAM", kFmtJam, kTypeEcho}, {"SQ", kFmtSquish, kTypeEcho}, {"NET", kFmtFts1, kTypeNet}};
    for (const auto& c : cases) {
        Area* a = AddArea(c.echo, c.format, c.type);
        const std::uint32_t n = Seed(a);
        const fs::path keep = root_ / "keep";
        // The paths are collected before they are returned, so restore can remove files without
        // disturbing a directory walk in progress. The prefix matches both the several files of a
        // JAM or Squish base and the single directory of *.MSG.
        auto base_files = [&] {
            std::vector<fs::path> out;
            for (const auto& e : fs::directory_iterator(root_))
                if (e.path().filename().string().rfind(c.echo, 0) == 0) out.push_back(e.path());
            return out;
        };
        fs::remove_all(keep);
        fs::create_directories(keep);
        for (const auto& p : base_files())
            fs::copy(p, keep / p.filename(), fs::copy_options::recursive);
        // Each round has to start from the same files, since the step numbers fit only a save that
        // begins in the same state. The notes file is deleted too, or a note from one round would
        // be taken up in the next.
        auto restore = [&] {
            for (const auto& p : base_files()) fs::remove_all(p);
            for (const auto& e : fs::directory_iterator(keep))
                fs::copy(e.path(), root_ / e.path().filename(), fs::copy_options::recursive);
            fs::remove(root_ / "replies.pnd");
        };
        Enter(a, n);
        // Step 0 makes nothing fail; the calls are merely counted. This run does store a reply,
        // which the first restore takes away again.
        pfile::fault_arm({0, EIO, false});
        Write(111);
        const long steps = pfile::fault_steps();
        pfile::fault_disarm();
        a->Close();
        // With only a few steps there would be no stop between storing the reply and linking it,
        // and the rounds below would prove little.
        ASSERT_GT(steps, 3) << c.echo;
        int kills = 0, stored = 0;
        for (long k = 1; k <= steps; ++k) {
            restore();
            const pid_t pid = ::fork();
            // The child arms the fault after Enter, just as the counting run did, so step k means
            // the same call in both. It leaves through _exit, which skips the test's clean-up;
            // that would delete the directory the parent still uses.
            if (pid == 0) {
                Enter(a, n);
                pfile::fault_arm({k, EIO, true});
                Write(111);
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            // Only a death by SIGKILL counts as a stop, so a child that ran to its end is not
            // mistaken for one.
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++kills;
            a->Open();
            for (std::uint32_t pos = 1; pos <= a->msgno_list.count(); ++pos) {
                const std::uint32_t r = a->msgno_list.at(pos);
                // The source itself and messages that answer nothing are passed over. A round in
                // which the reply was not stored yet therefore checks nothing and is no failure.
                if (r == n || Stored(a, r)->replyto != n) continue;
                ++stored;
                EXPECT_EQ(Stored(a, n)->replies[0], r) << c.echo << " step " << k << "/" << steps;
            }
            a->Close();
        }
        // These two sums keep the loop honest: if no child had been killed, or no reply had been
        // stored, the checks inside would have passed without testing anything.
        EXPECT_GT(kills, 0) << c.echo;
        EXPECT_GT(stored, 0) << c.echo;
        restore();
    }
}

// Notes of replies not yet linked in three areas: each area's first open
// links its own and keeps the others' for their areas.
TEST_F(WriterTest, EachAreaLinksItsNotedRepliesAndKeepsTheOthersNotes) {
    struct Noted {
        Area* area;
        std::uint32_t target, reply;
    };
    std::vector<Noted> noted;
    for (const auto& [echo, format, type] :
         {std::tuple{"LA", kFmtJam, kTypeEcho}, std::tuple{"LB", kFmtSquish, kTypeEcho},
          std::tuple{"LC", kFmtFts1, kTypeNet}}) {
        Area* a = AddArea(echo, format, type);
        const std::uint32_t n = Seed(a);
        noted.push_back({a, n, NotedReply(a, n)});
    }
    for (const Noted& x : noted) {
        x.area->Open();
        EXPECT_EQ(Stored(x.area, x.target)->replies[0], x.reply) << x.area->echo_id();
        x.area->Close();
    }
    // The file disappears when the last note has been dealt with; a file that stayed would mean
    // that an area left its note behind or kept a foreign one too long.
    EXPECT_FALSE(fs::exists(root_ / "replies.pnd"));
}

// What the composition step does besides answering for the editor.
std::function<void(MessageRecord&, int&)> while_composing;
bool ComposeAndAct(int mode, int& action, int& forward, int& body_start, CrossPostList& xpost,
                   MessageRecord& msg, MessageRecord& source, const MessageRecord& snapshot) {
    const bool kept =
        writer_env::StubCompose(mode, action, forward, body_start, xpost, msg, source, snapshot);
    // The hook runs after the stub, so what it changes in the message or the action is what the
    // writer goes on with.
    if (while_composing) while_composing(msg, action);
    return kept;
}

// The base is renamed over while the reply is written: the number answered
// now names a stranger, which gets no link from the reply, neither at once
// nor from the note when the area opens again.
TEST_F(WriterTest, AReplyIsLinkedOnlyToTheMessageItAnswers) {
    const struct {
        const char* echo;
        const char* other;
        std::uint32_t format, type;
    } cases[] = {{"RJ", "OJ", kFmtJam, kTypeEcho},
                 {"RS", "OS", kFmtSquish, kTypeEcho},
                 {"RN", "ON", kFmtFts1, kTypeNet}};
    for (const auto& c : cases) {
        Area* a = AddArea(c.echo, c.format, c.type);
        Area* other = AddArea(c.other, c.format, c.type);
        Src answered, stranger;
        answered.msgid = "2:240/1 00000003";
        stranger.msgid = "2:240/9 00000005";
        stranger.from = "A Stranger";
        const std::uint32_t n = Seed(a, answered);
        // The test depends on equal numbers: only then does the number being answered still exist
        // after the swap, but name the wrong message.
        ASSERT_EQ(Seed(other, stranger), n) << c.echo;
        Enter(a, n);
        // The other base's files take this area's names, as a packer renames
        // a rebuilt base over the old one.
        while_composing = [&](MessageRecord&, int&) {
            // A *.MSG base is a directory, so its files are moved one by one under their own
            // names. JAM and Squish bases are files in the root, and there the name changes:
            // "OJ.jhr" becomes "RJ.jhr".
            const bool dir = c.format == kFmtFts1;
            const fs::path from = dir ? root_ / c.other : root_;
            for (const auto& e : fs::directory_iterator(from)) {
                std::string name = e.path().filename().string();
                // The dot belongs to the comparison, so that just the files of this base are taken
                // and not those of an area whose name merely begins alike.
                if (!dir && name.rfind(std::string(c.other) + ".", 0) != 0) continue;
                if (!dir) name = c.echo + name.substr(std::strlen(c.other));
                fs::rename(e.path(), (dir ? root_ / c.echo : root_) / name);
            }
        };
        writer_compose = ComposeAndAct;
        Write(111);
        while_composing = nullptr;
        // Closing and opening again makes the area read the new files and gives a note that was
        // kept its chance to be used, wrongly or not.
        a->Close();
        a->Open();  // the note, where one stayed, is taken up here
        const auto now = Stored(a, n);
        EXPECT_STREQ(now->from, "A Stranger") << c.echo;
        EXPECT_EQ(now->replies[0], 0u) << c.echo;
        EXPECT_EQ(now->nextreply, 0u) << c.echo;
        // The stranger's message and the reply: the reply is stored in the renamed base, it just
        // gets no link.
        EXPECT_EQ(Count(a), 2u) << c.echo;
        a->Close();
    }
    EXPECT_FALSE(fs::exists(root_ / "replies.pnd"));
}

// A text kept from a reply to one message and taken back in a reply to another
// is stored as what it was: the reply to the first, with its REPLY, and never
// linked into the second.
TEST_F(WriterTest, AKeptReplyTakenBackOverAnotherMessageKeepsWhatItAnswers) {
    Area* a = AddArea("KEPT", kFmtJam, kTypeEcho);
    Src three, five;
    three.msgid = "2:240/1 00000003";
    three.subject = "Three";
    three.from = "Third Author";
    five.msgid = "2:240/1 00000005";
    five.subject = "Five";
    five.from = "Fifth Author";
    const std::uint32_t m3 = Seed(a, three), m5 = Seed(a, five);
    writer_compose = ComposeAndAct;
    // A reply to the first is dropped with its text kept, as a refused save keeps it.
    Enter(a, m3);
    // The text is put aside first and the action then changed to Drop, so the recovery copy exists
    // although the message is not saved. The count of two below confirms that.
    while_composing = [](MessageRecord& msg, int& action) {
        ASSERT_FALSE(KeepTextForRecovery(msg).empty());
        action = WriterAction::Drop;
    };
    Write(111);
    ASSERT_EQ(Count(a), 2u);
    // A reply to the second takes the kept text back.
    Enter(a, m5);
    // The whole message in progress is overwritten by the one that was kept, after the writer had
    // prepared it as an answer to the second message.
    while_composing = [](MessageRecord& msg, int&) {
        ASSERT_TRUE(TakeUnfinishedMessage(&msg).has_value());
    };
    Write(111, {kEnter});
    while_composing = nullptr;
    ASSERT_EQ(Count(a), 3u);
    const std::uint32_t reply = Newest(a);
    const auto stored = Stored(a, reply);
    EXPECT_STREQ(stored->to, "Third Author");
    EXPECT_NE(std::strstr(stored->subject, "Three"), nullptr) << stored->subject;
    // The REPLY line is checked by loading the message with its text, in a separate record, while
    // the other fields are read from the stored message above.
    MessageRecord read;
    ASSERT_TRUE(LoadMsgText(*a, read, reply, 79, 0));
    EXPECT_STREQ(read.reply, "2:240/1 00000003");
    EXPECT_NE(stored->replyto, m5);
    EXPECT_EQ(Stored(a, m5)->replies[0], 0u);
    a->Close();
}

// The notes' file is read only when it is a regular file, and only so far:
// an area opens at once over a pipe, or a link to a device that never ends.
TEST_F(WriterTest, AreasOpenOverANotesFileThatIsAPipeOrAnEndlessDevice) {
    Area* a = AddArea("PIPE", kFmtJam, kTypeEcho);
    Seed(a);
    const fs::path notes = root_ / "replies.pnd";
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(notes.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", notes); }},
    };
    for (const auto& c : cases) {
        fs::remove(notes);
        c.make();
        const pid_t pid = ::fork();
        if (pid == 0) {
            a->Open();
            a->Close();
            ::_exit(0);
        }
        // The child is stopped once it waits too long or grows too big; it
        // starts with what this process holds, which a long run makes large.
        int status = -1;
        // -1 marks that no size has been read yet. The first reading becomes the base from which
        // growth is measured.
        long start_kb = -1;
        // 300 rounds of 50 milliseconds allow about 15 seconds. With WNOHANG, waitpid returns 0 as
        // long as the child runs, so the loop ends by itself once the child is done.
        for (int tick = 0; tick < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++tick) {
            // VmRSS is given in kB, hence the limit of 400 * 1024 for 400 MB. The number starts
            // after the six characters of "VmRSS:", and stol skips the blanks before it.
            std::ifstream st("/proc/" + std::to_string(pid) + "/status");
            long rss_kb = 0;
            for (std::string line; std::getline(st, line);)
                if (line.rfind("VmRSS:", 0) == 0) rss_kb = std::stol(line.substr(6));
            if (start_kb < 0) start_kb = rss_kb;
            if (tick == 299 || rss_kb - start_kb > 400 * 1024) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                // The child was killed and waited for, so status now holds a signal and the check
                // for a normal exit fails as it should.
                break;
            }
            ::usleep(50000);
        }
        // Both parts are needed: a killed child has no exit code, and one that ended itself with
        // an error has a code other than 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    }
    fs::remove(notes);
}

// However many notes an area has, its open walks the area once: the read
// calls of an open with 500 notes are about those of an open with one, and
// the one note among them that a reply answers is linked.
TEST_F(WriterTest, AnOpenWalksTheAreaOnceForAllItsNotes) {
    Area* a = AddArea("MANY", kFmtFts1, kTypeNet);
    const std::uint32_t target = Seed(a);
    for (int i = 0; i < 20; ++i) Seed(a);
    const std::uint32_t reply = NotedReply(a, target);
    // The real note is read back from the file as text, so that it can be written again behind the
    // made-up ones without building its key here.
    const std::string noted = [&] {
        std::ifstream in(root_ / "replies.pnd");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The field syscr of /proc/self/io counts the read calls of this process. Reading the file
    // costs a few calls itself, but about the same number for both measurements.
    auto read_calls = [] {
        std::ifstream io("/proc/self/io");
        long n = -1;
        for (std::string word; io >> word;)
            if (word == "syscr:") io >> n;
        return n;
    };
    long calls[2] = {};
    // With 1 the inner loop writes nothing and the file has just the real note. With 500 there are
    // 499 made-up notes before it, so the useful one comes last.
    for (const int notes : {1, 500}) {
        std::ofstream out(root_ / "replies.pnd");
        // Notes for a message nothing answers, from before the first message.
        for (int i = 1; i < notes; ++i) out << target + 1 << " 0 1600000000 0 MANY\n";
        out << noted;
        // The notes must be on disk before the area opens, and closing the stream writes out what
        // is still buffered.
        out.close();
        const long before = read_calls();
        a->Open();
        // The comparison serves as the index: false, 0, for the run with one note and true, 1, for
        // the run with 500.
        calls[notes > 1] = read_calls() - before;
        EXPECT_EQ(Stored(a, target)->replies[0], reply) << notes;
        a->Close();
    }
    // The margin of 50 leaves room for reading the longer notes file.
    EXPECT_LT(calls[1], calls[0] + 50) << calls[0];
}

// From the first message the walk goes over the second to the third, which has no reply and is the
// answer. A message without replies gives its own number, and so does one whose reply is not in
// the area.
TEST_F(WriterTest, FindLastReplyWalksFirstRepliesInsideTheArea) {
    Area* a = AddArea("NET", kFmtFts1, kTypeNet);
    const std::uint32_t m1 = Seed(a), m2 = Seed(a), m3 = Seed(a), m4 = Seed(a);
    a->Open();
    auto link = [&](std::uint32_t from, std::uint32_t to) {
        header_change c;
        c.first_reply = to;
        ASSERT_EQ(a->UpdateHeader(from, c), HDR_UPDATED);
    };
    link(m1, m2);
    link(m2, m3);
    link(m4, 999);  // a reply that is not in the area
    MessageRecord msg;
    const struct { std::uint32_t start, want; } cases[] = {{m1, m3}, {m2, m3}, {m3, m3}, {m4, m4}};
    for (const auto& c : cases) {
        LoadMsgHeader(*a, msg, c.start);
        EXPECT_EQ(FindLastReply(*a, msg), c.want) << c.start;
    }
    // The third message now leads back to the first, so there is no last reply. The result is 0,
    // which is not a message number, and the walk has to end on its own.
    link(m3, m1);  // a circle
    LoadMsgHeader(*a, msg, m1);
    EXPECT_EQ(FindLastReply(*a, msg), 0u);
    a->Close();
}

// The date changes only when the restamp setting and the FMU flag are both on; each alone leaves
// it as it was. The sent and received flags are cleared in all four cases, because the changed
// text has to go out again.
TEST_F(WriterTest, ChangeKeepsTheNumberAndRefreshesTheDateOnlyWhenAsked) {
    // An area for copies of sent messages is configured so that the last check has something to
    // find if a change were treated like a new message.
    rec_.editor_kw.area_sent_copy = "SENT";
    Area* a = AddArea("NET", kFmtFts1, kTypeNet);
    Area* sent = AddArea("SENT", kFmtFts1, kTypeLocal);
    const struct {
        bool restamp;
        bool fmu;
        bool refreshed;
    } cases[] = {
        {false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        Src s;
        s.attr0 = w0::LOC | w0::SNT | w0::RCV;
        const std::uint32_t n = Seed(a, s);
        es_.set_flag(EditorSettings::Restamp, c.restamp);
        Enter(a, n);
        const std::uint32_t old = src_.written;
        ASSERT_NE(old, 0u);
        // The flag is set in the loaded source and not in the base, after the old date was noted.
        if (c.fmu) src_.attr.word[1] |= w1::FMU;
        const std::size_t before = Count(a);
        Write(512);
        // An equal count shows that the message was rewritten in its place; together with the
        // number check this rules out an added copy.
        EXPECT_EQ(Count(a), before);
        const auto m = Stored(a, n);
        EXPECT_EQ(m->msgno, n);
        EXPECT_FALSE(m->attr.word[0] & (w0::SNT | w0::RCV)) << c.restamp << c.fmu;
        EXPECT_EQ(m->written != old, c.refreshed) << c.restamp << c.fmu;
        EXPECT_STREQ(m->subject, "Hello");
        a->Close();
    }
    EXPECT_EQ(Count(sent), 0u);  // a change stores no copy
}

// At the first forward the fields are filled from the source: its sender, address, message id and
// area. When the source already has them they are passed on, so the first author stays named. The
// area is then empty here because the test sets no area in the source.
TEST_F(WriterTest, ForwardOfAForwardKeepsItsForwardFields) {
    Area* a = AddArea("ECHO", kFmtJam, kTypeEcho);
    const std::uint32_t n = Seed(a);
    for (bool forwarded : {false, true}) {
        Enter(a, n);
        if (forwarded) {
            CopyField(src_.fwdfrom, "First Author");
            src_.fwdorig = ftn_addr{1, 2, 3, 0};
            CopyField(src_.fwdmsgid, "1:2/3 11112222");
        }
        Write(103);
        ASSERT_TRUE(compose_stub().msg);
        EXPECT_STREQ(compose_stub().msg->fwdfrom, forwarded ? "First Author" : "Some Body");
        EXPECT_EQ(compose_stub().msg->fwdorig,
                  forwarded ? ftn_addr(1, 2, 3, 0) : ftn_addr(2, 240, 1, 0));
        EXPECT_STREQ(compose_stub().msg->fwdmsgid,
                     forwarded ? "1:2/3 11112222" : "2:240/1 0badcafe");
        EXPECT_STREQ(compose_stub().msg->fwdarea, forwarded ? "" : "ECHO");
        EXPECT_STREQ(compose_stub().msg->from, "Sys Op");
        // A forward is no answer, so it carries neither a REPLY id nor the number of the source.
        EXPECT_STREQ(compose_stub().msg->reply, "");
        EXPECT_STREQ(compose_stub().msg->to, "All");
        EXPECT_EQ(compose_stub().msg->replyto, 0u);
        a->Close();
    }
}

// Mode 101 writes back to the sender of the source, takes its attributes from the receipt setting
// and brings its own text.
TEST_F(WriterTest, ReceiptIsWrittenWithoutQuestions) {
    rec_.editor_kw.attr_receipt.word[0] = w0::LOC | w0::KS;
    Area* a = AddArea("NET", kFmtFts1, kTypeNet);
    const std::uint32_t n = Seed(a);
    Enter(a, n);
    Write(101);
    EXPECT_FALSE(kbd_has_stuffed());
    const auto m = Stored(a, Newest(a));
    EXPECT_NE(m->msgno, n);
    EXPECT_TRUE(std::strstr(m->text, "Confirmation Receipt"));
    EXPECT_EQ(m->attr.word[0] & (w0::KS | w0::LOC), w0::KS | w0::LOC);
    EXPECT_STREQ(m->to, "Some Body");
    // For composing, the receipt is passed on as an ordinary reply, mode 111, although it was
    // requested as 101.
    EXPECT_EQ(compose_stub().mode, 111);
}

TEST_F(WriterTest, CrossPostPassesRunLastNamedFirst) {
    Area* home = AddArea("HOME", kFmtFts1, kTypeEcho);
    Area* b = AddArea("B.ECHO", kFmtJam, kTypeEcho);
    Area* c = AddArea("C.ECHO", kFmtSquish, kTypeEcho);
    const std::uint32_t n = Seed(home);
    Enter(home, n);
    // The list is emptied after Enter, so the opening of the home area does not appear among those
    // made by the cross-post passes.
    writer_env::opened.clear();
    compose_stub().xpost = {static_cast<std::uint32_t>(Index(b)),
                            static_cast<std::uint32_t>(Index(c))};
    Write(256);
    EXPECT_EQ(compose_stub().calls, 1);  // the copies are not composed again
    // The list was given as B, C, but the passes take it from the end. Each area is closed again
    // after its pass, and the home area is current once more.
    EXPECT_EQ(writer_env::opened, (std::vector<std::string>{"C.ECHO", "B.ECHO"}));
    EXPECT_EQ(CurrentArea, home);
    EXPECT_FALSE(b->is_open());
    EXPECT_FALSE(c->is_open());
    ASSERT_EQ(Count(home), 2u);
    for (Area* x : {b, c}) {
        ASSERT_EQ(Count(x), 1u) << x->echo_id();
        x->Open();
        const auto m = Stored(x, Newest(x));
        EXPECT_STREQ(m->subject, "") << x->echo_id();
        EXPECT_STREQ(m->from, "Sys Op");
        EXPECT_TRUE(m->attr.word[0] & w0::UNS);
        EXPECT_EQ(m->replyto, 0u);
        x->Close();
    }
}

// A reply with a cross-post target would touch three places: the home area, the other area and the
// link in the source. After a drop all three must be as before.
TEST_F(WriterTest, DroppedMessageStoresNothing) {
    Area* home = AddArea("HOME", kFmtFts1, kTypeEcho);
    Area* b = AddArea("B.ECHO", kFmtJam, kTypeEcho);
    const std::uint32_t n = Seed(home);
    Enter(home, n);
    compose_stub().xpost = {static_cast<std::uint32_t>(Index(b))};
    compose_stub().action = WriterAction::Drop;
    Write(111);
    EXPECT_EQ(Count(home), 1u);
    EXPECT_EQ(Count(b), 0u);
    EXPECT_EQ(Stored(home, n)->replies[0], 0u);
}

// The list is 532 entries long, 20 more than it has room for. Since the first 512 name no area, a
// copy in B could come only from an entry past the limit. The message itself is saved at home all
// the same, and the status line mentions the limit.
TEST_F(WriterTest, CrossPostListBeyondItsRoomIsCut) {
    Area* home = AddArea("HOME", kFmtFts1, kTypeEcho);
    Area* b = AddArea("B.ECHO", kFmtFts1, kTypeEcho);
    Enter(home, Seed(home));
    // 512 entries that name no area, then entries naming B past the room.
    compose_stub().xpost.assign(CrossPostList::kMax, 9999);
    compose_stub().xpost.insert(compose_stub().xpost.end(), 20,
                                static_cast<std::uint32_t>(Index(b)));
    Write(256);
    EXPECT_EQ(Count(b), 0u);
    EXPECT_EQ(Count(home), 2u);
    EXPECT_NE(ScreenState.status_text.find("512"), std::string::npos) << ScreenState.status_text;
}

}  // namespace

namespace {

// Another program between our open and our reply: three new messages, the
// first a reply to `original` that it links as the original's first reply.
std::uint32_t OtherProgramReplies(std::uint32_t format, const std::string& path,
                                  std::uint32_t original) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        VTag nums, pm;
        std::unique_ptr<vmo_area> b;
        if (format == kFmtJam)
            b = std::make_unique<JamArea>();
        else
            b = std::make_unique<SquishArea>();
        // The area is built by hand and not taken from the area list, with its own number lists,
        // as a separate program would have them.
        b->strings.set("OTHER", "", path.c_str());
        b->cfg.type = area_type::echomail;
        b->cfg.msgbase = format;
        b->msgno_list = &nums;
        b->pm_list = &pm;
        b->open();
        std::uint32_t first = 0;
        for (int i = 0; i < 3; ++i) {
            auto m = std::make_unique<MessageRecord>();
            CopyField(m->from, "Tosser");
            CopyField(m->to, "All");
            CopyField(m->subject, "Re: tossed");
            // Only the first of the three answers the original. The other two make the base longer
            // than the list that the parent read.
            m->replyto = i == 0 ? original : 0;
            std::strcpy(SetMsgText(*m, 16), "Tossed\r");
            b->save_msg(SAVE_NEW, *m);
            if (i == 0) first = m->msgno;
        }
        // The link down from the original is set after all three are stored, so the base is
        // complete and consistent when the child ends.
        header_change c;
        c.first_reply = first;
        b->update_hdr(original, c);
        b->close();
        (void)!::write(pipefd[1], &first, sizeof first);
        ::_exit(0);
    }
    std::uint32_t first = 0;
    (void)!::read(pipefd[0], &first, sizeof first);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    ::waitpid(pid, nullptr, 0);
    return first;
}

}  // namespace

// The original and its reply chain are found by number through the base, not
// by the reader's list read before another program wrote.
TEST_F(WriterTest, ReplyLinksWhenAnotherProgramWroteSinceTheOpen) {
    const struct {
        const char* echo;
        std::uint32_t format;
    } cases[] = {{"SQOTHER", kFmtSquish}, {"JAMOTHER", kFmtJam}};
    for (const auto& c : cases) {
        Area* a = AddArea(c.echo, c.format, kTypeEcho);
        const std::uint32_t n = Seed(a);
        // A second message follows the original, so the original is not the last one in the list.
        Seed(a);
        Enter(a, n);
        // This has to come between Enter and Write: the reader's list is then out of date, but the
        // reply has not begun.
        const std::uint32_t theirs = OtherProgramReplies(c.format, std::string(a->path()), n);
        ASSERT_NE(theirs, 0u) << c.echo;
        Write(111);
        const std::uint32_t ours = Newest(a);
        ASSERT_GT(ours, theirs) << c.echo;
        const auto reply = Stored(a, ours);
        EXPECT_EQ(reply->replyto, n) << c.echo;
        EXPECT_NE(reply->from[0], 0) << c.echo;  // found and loaded
        const auto orig = Stored(a, n);
        EXPECT_EQ(orig->replies[0], theirs) << c.echo;
        // The other program's reply keeps its place as the first. In JAM ours is added behind it
        // as its sibling; in Squish it takes the next free entry in the original's header.
        if (c.format == kFmtJam) {
            EXPECT_EQ(Stored(a, theirs)->nextreply, ours) << c.echo;
        } else {
            EXPECT_EQ(orig->replies[1], ours) << c.echo;
        }
        a->Close();
    }
}
