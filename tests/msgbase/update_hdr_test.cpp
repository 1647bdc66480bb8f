// Header updates against another program that changes the same stored header
// between our load and our update: its change must survive and ours land.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/log.h"
#include "msgbase/fido/fido.h"
#include "msgbase/hudson/hudson.h"
#include "msgbase/hudson/virebase.h"
#include "msgbase/jam/jam.h"
#include "msgbase/squish/squish.h"

namespace fs = std::filesystem;

namespace {

using w0 = ftn_attr::w0;

// Reads the file anew on each call. One that cannot be opened gives an empty vector, which le_at
// then reads as 0.
std::vector<std::uint8_t> uh_slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Little-endian read of `width` bytes, at most 4: 9C 13 (hex) with width 2 gives 5020. Bytes past
// the end count as 0, so a short file leads to a failed comparison and not to a read out of range.
std::uint32_t le_at(const std::vector<std::uint8_t>& b, std::size_t off, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width && off + i < b.size(); ++i)
        v |= std::uint32_t{b[off + static_cast<std::size_t>(i)]} << (8 * i);
    return v;
}

// Runs `change` in a child process, as another program would, and waits.
void in_other_program(const std::function<void()>& change) {
    // The child works on its own copy of memory, so only what `change` does to files reaches the
    // test. The area's view of the message stays as it was loaded.
    const pid_t pid = ::fork();
    // A failed ASSERT leaves this helper but not the test that called it; the test goes on with
    // the failure recorded.
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        change();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit status is the one way the child reports trouble: patch ends it with 2, 3 or 4, and
    // a death by signal fails WIFEXITED.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Reads `width` bytes at `off` of a file, ORs `bits` into them or stores
// `value`, and writes them back, the way a tosser patches a header in place.
void patch(const fs::path& p, std::size_t off, int width, std::uint32_t value, bool or_bits) {
    // For use inside in_other_program: every failure ends the process with _exit, which in the
    // test process itself would kill the whole run.
    const int fd = ::open(p.c_str(), O_RDWR);
    if (fd < 0) ::_exit(2);
    // Sets the limit for `width`: 1 to 4 bytes.
    std::uint8_t b[4] = {};
    // The full width must already be there, so a wrong offset past the end stops the child instead
    // of making the file longer.
    if (::pread(fd, b, static_cast<std::size_t>(width), static_cast<off_t>(off)) != width)
        ::_exit(3);
    // ORing keeps the bits already stored: 0x0101 with 0x0080 gives 0x0181. Storing replaces the
    // field, and the loop below drops whatever does not fit in `width` bytes.
    std::uint32_t v = or_bits ? le_at({b, b + width}, 0, width) | value : value;
    for (int i = 0; i < width; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    if (::pwrite(fd, b, static_cast<std::size_t>(width), static_cast<off_t>(off)) != width)
        ::_exit(4);
    ::close(fd);
}

void put_msg(const fs::path& file, const FidoHeader& h) {
    std::uint8_t b[kFidoHeaderSize];
    h.write(b, false);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b), sizeof b);
    // Seven bytes: the six characters and the terminating zero that ends the message text.
    out.write("Hello\r", 7);
}

// Takes a number from the area with new_msgno, saves under it and returns the number the record
// holds afterwards. The default attribute leaves RCV and KS clear, so the bits set later by either
// side are visible.
std::uint32_t save_new(vmo_area& a, std::uint32_t attr0 = w0::LOC) {
    MessageRecord m;
    CopyField(m.from, "Ann Sender");
    CopyField(m.to, "Joe Sysop");
    CopyField(m.subject, "Subject");
    m.written = 1700000000;
    m.attr.word[0] = attr0;
    std::strcpy(SetMsgText(m, 16), "Hello\r");
    a.new_msgno(m);
    a.save_msg(SAVE_NEW, m);
    return m.msgno;
}

// What each driver needs for one case: the area over `dir` (opened, holding
// the message it returns), what another program changes in its files, and
// what must be seen of that change afterwards.
struct Kit {
    // Runs the driver's init as well as opening the area. Building a Kit therefore touches nothing
    // yet, and a table can hold the kits of several drivers whose inits run one after another.
    std::function<std::unique_ptr<vmo_area>(const fs::path& dir, std::uint32_t& msgno)> make;
    // Runs in the child, so it may end the process but cannot hand anything back through captured
    // variables.
    std::function<void(const fs::path& dir, std::uint32_t msgno)> other;
    std::function<void(const fs::path& dir, const MessageRecord& after)> check;
    // The driver's exit call, due after the area has been closed and destroyed.
    std::function<void()> done;
};

template <class A>
std::unique_ptr<A> with_lists(std::unique_ptr<A> a, VTag& nums, VTag& pm) {
    // The lists belong to the fixture and are shared by all areas made in a test, so each area
    // must be gone before the lists are reset for the next one.
    a->msgno_list = &nums;
    a->pm_list = &pm;
    return a;
}

class UpdateHdrTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the name has to be a writable array and
        // not a literal.
        char tmpl[] = "/tmp/vrn_upd_XXXXXX";
        dir = mkdtemp(tmpl);
        log.open((dir / "test.log").c_str(), "vrn", "VRN", 0, 0, VSH_DENYNO);
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.log = &log;
        msgbase_cfg.usernames = {"Joe Sysop"};
    }
    void TearDown() override {
        // The settings are global and point at this fixture's log. They are reset before the log
        // closes, so no pointer to it is left for the next test.
        msgbase_cfg = msgbase_settings{};
        log.close();
        fs::remove_all(dir);
    }

    // The Fido cases: a netmail message, and an echomail message above the
    // high-water mark that the tosser has marked sent.
    Kit fido(bool highwater) {
        Kit k;
        k.make = [this, highwater](const fs::path& d, std::uint32_t& msgno) {
            FidoInit("lastread", highwater, false, 0, "");
            // Message 2 is the one under test. Message 1 carries the high-water mark in its reply
            // field, here 1, which puts message 2 just above it. Both files are in place before
            // the area opens.
            FidoHeader h;
            h.from = "Ann Sender";
            h.to = "Joe Sysop";
            h.subject = "Subject";
            h.date = "01 Jan 24  12:00:00";
            h.dest_zone = 2, h.dest_net = 5020, h.dest_node = 1;
            h.orig_zone = 2, h.orig_net = 5020, h.orig_node = 2;
            h.attr = highwater ? w0::SNT : w0::PVT;
            put_msg(d / "2.msg", h);
            FidoHeader one;
            one.replyto = 1;  // the high-water mark
            put_msg(d / "1.msg", one);
            auto a = with_lists(std::make_unique<FidoArea>(), nums, pm);
            a->cfg.type = highwater ? area_type::echomail : area_type::netmail;
            a->cfg.msgbase = msgbase_format::fts1;
            a->strings.set("FIDO", "", (d.string() + "/").c_str());
            a->open();
            msgno = 2;
            return a;
        };
        // The two fields lie next to each other: the attribute word at 186 and the next reply at
        // 188, 2 bytes each.
        k.other = [](const fs::path& d, std::uint32_t) {
            patch(d / "2.msg", 188, 2, 7, false);  // next reply
            patch(d / "2.msg", 186, 2, w0::KS, true);
        };
        k.check = [highwater](const fs::path& d, const MessageRecord& m) {
            const auto b = uh_slurp(d / "2.msg");
            // The conditional binds more loosely than |, so this picks SNT | KS or PVT | KS. The
            // raw word must equal that plus RCV exactly, which catches a bit the update lost as
            // well as one it added.
            const std::uint32_t theirs = highwater ? w0::SNT | w0::KS : w0::PVT | w0::KS;
            EXPECT_EQ(le_at(b, 186, 2), theirs | w0::RCV);
            EXPECT_EQ(m.replies[0], 7u);
            EXPECT_EQ(m.dest_stored.compare(ftn_addr(2, 5020, 1, 0)), 0);
        };
        k.done = [] { FidoExit(); };
        return k;
    }

    Kit jam() {
        Kit k;
        k.make = [this](const fs::path& d, std::uint32_t& msgno) {
            JamInit(false);
            auto a = with_lists(std::make_unique<JamArea>(), nums, pm);
            a->cfg.type = area_type::echomail;
            a->cfg.msgbase = msgbase_format::jam;
            a->strings.set("JAM", "", (d / "base").c_str());
            a->open();
            msgno = save_new(*a);
            // A second message, so that the first reply stored by the other program, msgno + 1,
            // names one that exists.
            save_new(*a);
            return a;
        };
        k.other = [](const fs::path& d, std::uint32_t msgno) {
            const auto jdx = uh_slurp(d / "base.jdx");
            // Finds the header through the index on disk: 8 bytes per message, the offset in the
            // last four.
            const std::uint32_t at = le_at(jdx, (msgno - 1) * 8 + 4, 4);
            patch(d / "base.jhr", at + 28, 4, msgno + 1, false);  // the first reply
            patch(d / "base.jhr", at + 52, 4, jam::attr::KILLSENT, true);
        };
        k.check = [](const fs::path&, const MessageRecord& m) {
            // The base is new, so the message under test is number 1 and the reply written as
            // msgno + 1 is 2.
            EXPECT_EQ(m.replies[0], 2u);
            EXPECT_TRUE(m.attr.word[0] & w0::KS);
        };
        k.done = [] { JamExit(); };
        return k;
    }

    Kit squish() {
        Kit k;
        k.make = [this](const fs::path& d, std::uint32_t& msgno) {
            SquishInit("", 0, false, squish::REUSE_SPLIT, 2);
            auto a = with_lists(std::make_unique<SquishArea>(), nums, pm);
            a->cfg.type = area_type::netmail;
            a->cfg.msgbase = msgbase_format::squish;
            a->strings.set("SQ", "", (d / "base").c_str());
            a->open();
            msgno = save_new(*a);
            return a;
        };
        k.other = [](const fs::path& d, std::uint32_t) {
            // The base holds a single message, so the first index entry is its own, and that entry
            // begins with the frame's offset. The message header follows the frame.
            const std::uint32_t frame = le_at(uh_slurp(d / "base.sqi"), 0, 4);
            const std::size_t hdr = frame + squish::kFrameSize;
            patch(d / "base.sqd", hdr + 178, 4, 9, false);  // first reply
            patch(d / "base.sqd", hdr + 156, 2, 3, false);  // destination zone
            patch(d / "base.sqd", hdr, 4, w0::SNT | w0::KS, true);
        };
        k.check = [](const fs::path&, const MessageRecord& m) {
            EXPECT_EQ(m.replies[0], 9u);
            EXPECT_EQ(m.dest_stored.zone, 3u);
            EXPECT_EQ(m.attr.word[0] & (w0::SNT | w0::KS), w0::SNT | w0::KS);
        };
        k.done = [] { SquishExit(); };
        return k;
    }

    // Hudson and Virebase share the driver; the header widths differ.
    Kit hudson(bool vire) {
        Kit k;
        k.make = [this, vire](const fs::path& d, std::uint32_t& msgno) {
            // Held as the common base type, so that everything after the init is the same for both
            // formats.
            std::unique_ptr<HudsArea> a;
            if (vire) {
                VireWideInit(d.string(), "", 0);
                a = std::make_unique<VireArea>();
            } else {
                setenv("RA", d.c_str(), 1);
                HudsWideInit(d.string(), "", 0);
                a = std::make_unique<HudsArea>();
            }
            a = with_lists(std::move(a), nums, pm);
            a->cfg.board = 1;
            a->cfg.type = area_type::netmail;
            a->cfg.msgbase = vire ? msgbase_format::virebase : msgbase_format::hudson;
            a->strings.set("HUDS", "", d.c_str());
            a->open();
            msgno = save_new(*a);
            return a;
        };
        k.other = [vire](const fs::path& d, std::uint32_t) {
            const fs::path hdr =
                d / (std::string("msghdr") + (vire ? kVirebaseLayout : kHudsonLayout).ext);
            // Offsets count from the start of the file, which works because the message is the
            // first record. The reply field is 4 bytes at 4 in Virebase and 2 bytes at 2 in
            // Hudson; the net is 2 bytes in both.
            patch(hdr, vire ? 4 : 2, vire ? 4 : 2, 5, false);  // reply to
            patch(hdr, vire ? 20 : 12, 2, 777, false);         // destination net
            patch(hdr, vire ? 34 : 25, 1, huds_attr::sent | huds_attr::kill_sent, true);
        };
        k.check = [](const fs::path&, const MessageRecord& m) {
            EXPECT_EQ(m.replyto, 5u);
            EXPECT_EQ(m.dest_stored.net, 777u);
            EXPECT_EQ(m.attr.word[0] & w0::KS, w0::KS);
        };
        // Must pair with the init that make() ran for the same flag.
        k.done = [vire] {
            if (vire)
                VireExit();
            else
                HudsExit();
        };
        return k;
    }

    fs::path dir;
    vlog log;
    VTag nums, pm;
};

TEST_F(UpdateHdrTest, AnotherProgramsChangeSurvivesAndOursLands) {
    const struct {
        const char* name;
        Kit kit;
    } cases[] = {
        {"fts1 netmail", fido(false)},
        {"fts1 echomail above the high-water mark", fido(true)},
        {"jam", jam()},
        {"squish", squish()},
        {"hudson", hudson(false)},
        {"virebase", hudson(true)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path d = dir / std::to_string(n++);
        fs::create_directories(d);
        // The previous case's area filled the same lists, so they are emptied before another base
        // is opened over them.
        nums.reset();
        pm.reset();
        std::uint32_t msgno = 0;
        auto area = c.kit.make(d, msgno);
        ASSERT_NE(msgno, 0u);

        // Our copy is loaded first, as the reader does before marking it.
        MessageRecord ours;
        ours.msgno = msgno;
        ASSERT_EQ(area->load_hdr(ours), 1);
        // Runs while the area is open and after our load, so `ours` is out of date by the time of
        // the update.
        in_other_program([&] { c.kit.other(d, msgno); });

        header_change mark;
        // Names just the fields we mean to alter. Handing back the whole loaded record would undo
        // what the other program stored.
        mark.set.word[0] = w0::RCV;
        mark.received = 1700001234;
        // An absolute value worked out from our earlier copy: 0 + 1 = 1, as checked below.
        mark.timesread = ours.timesread + 1;
        EXPECT_EQ(area->update_hdr(msgno, mark), HDR_UPDATED);
        // The same change again finds everything already stored, so repeating an update is
        // reported as no change and not as a second one.
        EXPECT_EQ(area->update_hdr(msgno, mark), HDR_UNCHANGED);
        EXPECT_EQ(area->update_hdr(msgno + 100, mark), HDR_NOT_FOUND);

        MessageRecord after;
        after.msgno = msgno;
        ASSERT_EQ(area->load_hdr(after), 1);
        EXPECT_TRUE(after.attr.word[0] & w0::RCV);
        EXPECT_EQ(after.timesread, 1u);
        c.kit.check(d, after);
        // Close, destroy, then the driver's exit: the area must not outlive the driver state it
        // was opened under.
        area->close();
        area.reset();
        c.kit.done();
    }
}

}  // namespace

namespace {

// JAM keeps names and addresses in subfields, which no change in place can
// rewrite: such a change is refused and the files stay as they were.
TEST_F(UpdateHdrTest, JamRefusesChangesToSubfieldsAndWritesNothing) {
    Kit k = jam();
    std::uint32_t msgno = 0;
    auto area = k.make(dir, msgno);
    const auto jhr = uh_slurp(dir / "base.jhr");
    header_change c;
    // A change that could be made in place goes along with one that could not. The refusal covers
    // both, so RCV must not reach the file either.
    c.set.word[0] = w0::RCV;
    c.edit = [](MessageRecord& m) {
        CopyField(m.to, "Somebody Else");
        return true;
    };
    EXPECT_EQ(area->update_hdr(msgno, c), HDR_REFUSED);
    EXPECT_EQ(uh_slurp(dir / "base.jhr"), jhr);
    // A missing message and a declined edit write nothing either.
    EXPECT_EQ(area->update_hdr(99, header_change{}), HDR_NOT_FOUND);
    // RCV is still set in `c`, yet a declined edit drops the whole change, which is why the result
    // is unchanged and not updated.
    c.edit = [](MessageRecord&) { return false; };
    EXPECT_EQ(area->update_hdr(msgno, c), HDR_UNCHANGED);
    EXPECT_EQ(uh_slurp(dir / "base.jhr"), jhr);
    area->close();
    area.reset();
    k.done();
}

// A record that another program gave to another number (a pack) is not the
// message asked for: nothing is written over it.
TEST_F(UpdateHdrTest, HudsonRecordRenumberedMeanwhileIsLeftAlone) {
    Kit k = hudson(false);
    std::uint32_t msgno = 0;
    auto area = k.make(dir, msgno);
    const fs::path hdr = dir / "msghdr.bbs";
    // The message number is the first 2 bytes of the Hudson record. The open area still knows the
    // record under the old number.
    in_other_program([&] { patch(hdr, 0, 2, msgno + 40, false); });
    // Taken after the other program's write, so the comparison at the end protects the renumbered
    // record and not the original one.
    const auto stored = uh_slurp(hdr);
    header_change c;
    c.set.word[0] = w0::RCV;
    EXPECT_EQ(area->update_hdr(msgno, c), HDR_NOT_FOUND);
    EXPECT_EQ(uh_slurp(hdr), stored);
    area->close();
    area.reset();
    k.done();
}

}  // namespace
