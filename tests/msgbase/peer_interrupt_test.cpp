// A change killed at each file-changing call, then another program writes
// before ours opens the base again: nothing the other program or ours stored
// is lost, and the files read sound to a reader that shares no driver code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "msgbase/interrupt_kit.h"
#include "msgbase/peer_kit.h"
#include "support/driver_env.h"

namespace {

namespace fs = std::filesystem;
using ikit::Format;

using PeerOp = std::function<void(vmo_area&)>;

// A change that moves the message: a longer text and (JAM) a longer subject,
// which no longer fit the stored frame or header.
PeerOp grow(std::uint32_t target) {
    return [target](vmo_area& a) {
        auto m = std::make_unique<MessageRecord>();
        m->msgno = target;
        if (a.load_msg(*m) != 1) return;
        CopyField(m->subject, "a subject that is longer than it was");
        const std::string t = ikit::text_for("grown", 40);
        std::memcpy(SetMsgText(*m, t.size() + 1), t.c_str(), t.size() + 1);
        a.save_msg(SAVE_EXISTING, *m);
    };
}

long count_steps(Format f, const fs::path& dir, const PeerOp& op) {
    ikit::Area ar(f, dir);
    ar.a->open();
    pfile::fault_arm({0, EIO, false});
    op(*ar.a);
    const long n = pfile::fault_steps();
    ar.a->close();
    pfile::fault_disarm();
    return n;
}

// Runs `op` in a child killed before its `nth` file-changing call.
bool kill_at(Format f, const fs::path& dir, const PeerOp& op, long nth) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        {
            ikit::Area ar(f, dir);
            ar.a->open();
            pfile::fault_arm({nth, EIO, true});
            op(*ar.a);
            ar.a->close();
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

peer::Base peer_read(Format f, const fs::path& dir) {
    return f == Format::squish ? peer::squish_read(dir / "base") : peer::jam_read(dir / "base");
}
std::uint32_t peer_append(Format f, const fs::path& dir, std::string_view body) {
    return f == Format::squish ? peer::squish_append(dir / "base", body)
                               : peer::jam_append(dir / "base", body);
}

class PeerInterruptTest : public DriverEnvTest {
  protected:
    void SetUp() override {
        start_env("vrn_peerint", "Sysop Name");
        ikit::start_formats();
    }
    void TearDown() override {
        pfile::fault_disarm();
        ikit::stop_formats();
        stop_env();
    }

    // A base of five messages (the second is the one changed), as the
    // independent reader sees it.
    peer::Base seed(Format f, const fs::path& at) {
        fs::remove_all(at);
        fs::create_directories(at);
        ikit::Area ar(f, at);
        ar.a->open();
        for (const char* t : {"one", "two", "three", "four", "five"}) ikit::save_new(*ar.a, t, 2);
        ar.a->close();
        return peer_read(f, at);
    }

    // After the stop and the other program's message, our driver opens the
    // base and saves one more; then every message must be there: the changed
    // one as it was or as changed, whole, and the other program's once.
    void check(Format f, const fs::path& work, const peer::Base& before,
               const peer::Message& changed, std::uint32_t target, std::uint32_t theirs,
               const std::string& where) {
        {
            ikit::Area ar(f, work);
            ar.a->open();
            EXPECT_NE(ikit::save_new(*ar.a, "next", 1), 0u) << where;
            ar.a->close();
        }
        const peer::Base now = peer_read(f, work);
        EXPECT_EQ(now.problem, "") << where;
        for (const auto& [n, m] : before.msgs) {
            ASSERT_TRUE(now.msgs.count(n)) << where << ": message " << n << " is gone";
            if (n == target)
                EXPECT_TRUE(now.msgs.at(n) == m || now.msgs.at(n) == changed)
                    << where << ": changed message reads " << now.msgs.at(n).subject;
            else
                EXPECT_TRUE(now.msgs.at(n) == m) << where << ": message " << n << " changed";
        }
        if (theirs == kNoPeer) {
            EXPECT_EQ(now.msgs.size(), before.msgs.size() + 1) << where;
            return;
        }
        ASSERT_NE(theirs, 0u) << where;
        ASSERT_TRUE(now.msgs.count(theirs)) << where << ": the other program's message is gone";
        EXPECT_EQ(now.msgs.at(theirs).text, "BODY-peer\rfrom the other program\r") << where;
        EXPECT_EQ(now.msgs.size(), before.msgs.size() + 2) << where;
    }

    // No other program wrote between the stop and our next open.
    static constexpr std::uint32_t kNoPeer = 0xFFFFFFFFu;

    // The second message changed (or the last), stopped at each step; then
    // the other program appends one (or nobody writes) before ours opens.
    void every_step_then_peer(Format f, bool last = false, bool peer_writes = true) {
        const fs::path seed_dir = dir / "seed", work = dir / "work", done = dir / "done";
        const peer::Base before = seed(f, seed_dir);
        ASSERT_EQ(before.problem, "");
        ASSERT_EQ(before.msgs.size(), 5u);
        const std::uint32_t target =
            last ? before.msgs.rbegin()->first : std::next(before.msgs.begin())->first;
        const PeerOp op = grow(target);
        // The change made whole gives the message as it reads after it.
        ikit::copy_base(seed_dir, done);
        {
            ikit::Area ar(f, done);
            ar.a->open();
            op(*ar.a);
            ar.a->close();
        }
        const peer::Message changed = peer_read(f, done).msgs[target];
        ASSERT_EQ(changed.subject, "a subject that is longer than it was");
        ikit::copy_base(seed_dir, work);
        const long steps = count_steps(f, work, op);
        ASSERT_GT(steps, 2);
        for (long k = 1; k <= steps; ++k) {
            ikit::copy_base(seed_dir, work);
            const std::string where = std::string(ikit::format_name(f)) + " step " +
                                      std::to_string(k) + "/" + std::to_string(steps);
            ASSERT_TRUE(kill_at(f, work, op, k)) << where;
            const std::uint32_t theirs =
                peer_writes ? peer_append(f, work, "BODY-peer\rfrom the other program\r") : kNoPeer;
            check(f, work, before, changed, target, theirs, where);
        }
    }
};

TEST_F(PeerInterruptTest, SquishMovedFrameKilledThenAppendedBehindKeepsEveryMessage) {
    every_step_then_peer(Format::squish);
}

TEST_F(PeerInterruptTest, JamMovedHeaderKilledThenTossedBehindKeepsEveryMessage) {
    every_step_then_peer(Format::jam);
}

// The last message's header moved to the end lies right behind its old one:
// a stop before the old one was marked deleted leaves an index in file order,
// which the next open must still see through, also once another program has
// appended behind it.
TEST_F(PeerInterruptTest, JamMovedLastHeaderKilledIsRepairedOnTheNextOpen) {
    for (const bool peer_writes : {false, true}) {
        SCOPED_TRACE(peer_writes ? "another program appends" : "nobody writes");
        every_step_then_peer(Format::jam, true, peer_writes);
        fs::remove_all(dir / "seed");
        fs::remove_all(dir / "work");
        fs::remove_all(dir / "done");
    }
}

// What an edit that named its new frame before claiming it left once another
// program appended over that frame: two index entries on one frame, the
// edited message's frame off the chain. The next open gives the edited
// message its frame back and keeps the other program's message once.
TEST_F(PeerInterruptTest, SquishRepairsAFrameAnAppendWroteOverAnUnclaimedEdit) {
    const fs::path work = dir / "work";
    const peer::Base before = seed(Format::squish, work);
    const std::uint32_t target = std::next(before.msgs.begin())->first;
    const fs::path stem = work / "base";
    {
        // The new frame of the edit behind EndFrame, linked and indexed; the
        // base record never written.
        peer::File sqd(stem.string() + ".sqd", true), sqi(stem.string() + ".sqi", true);
        const auto base = sqd.read(0, 256);
        const std::uint32_t end = peer::get32(base, 120);
        auto idx = sqi.read(0, static_cast<std::size_t>(sqi.size()));
        const std::size_t pos =
            static_cast<std::size_t>(std::distance(before.msgs.begin(), before.msgs.find(target)));
        const std::uint32_t old = peer::get32(idx, pos * 12);
        const auto fh = sqd.read(old, 28);
        auto frame = sqd.read(old, 28 + peer::get32(fh, 12));
        frame.resize(frame.size() + 200, 0);
        peer::put32(frame, 12, peer::get32(fh, 12) + 200);
        sqd.write(end, frame);
        for (const auto& [at, field] :
             {std::pair{peer::get32(fh, 8), 4u}, std::pair{peer::get32(fh, 4), 8u}}) {
            ASSERT_NE(at, 0u);
            auto n = sqd.read(at, 28);
            peer::put32(n, field, end);
            sqd.write(at, n);
        }
        std::vector<std::uint8_t> e(idx.begin() + static_cast<std::ptrdiff_t>(pos * 12),
                                    idx.begin() + static_cast<std::ptrdiff_t>(pos * 12 + 12));
        peer::put32(e, 0, end);
        sqi.write(pos * 12, e);
    }
    const std::uint32_t theirs = peer::squish_append(stem, "BODY-peer\rfrom the other program\r");
    check(Format::squish, work, before, before.msgs.at(target), target, theirs, "repair");
    EXPECT_EQ(peer::squish_read(stem).msgs.at(target), before.msgs.at(target));
}

// What a JAM edit that appended its new header live left when stopped before
// the old one was marked deleted: two live headers with one number, one
// outside the index. The next open marks the one outside deleted.
TEST_F(PeerInterruptTest, JamRepairsALiveHeaderOutsideTheIndex) {
    const fs::path work = dir / "work";
    const peer::Base before = seed(Format::jam, work);
    const std::uint32_t target = std::next(before.msgs.begin())->first;
    const fs::path stem = work / "base";
    for (bool index_switched : {false, true}) {
        const fs::path copy = dir / (index_switched ? "switched" : "kept");
        ikit::copy_base(work, copy);
        const fs::path cstem = copy / "base";
        peer::File jhr(cstem.string() + ".jhr", true), jdx(cstem.string() + ".jdx", true);
        const std::uint32_t first = std::max<std::uint32_t>(peer::get32(jhr.read(0, 1024), 20), 1);
        auto e = jdx.read(std::uint64_t{target - first} * 8, 8);
        const std::uint32_t old = peer::get32(e, 4);
        const auto h = jhr.read(old, 76);
        const auto whole = jhr.read(old, 76 + peer::get32(h, 8));
        const std::uint64_t at = jhr.size();
        jhr.write(at, whole);
        if (index_switched) {
            peer::put32(e, 4, static_cast<std::uint32_t>(at));
            jdx.write(std::uint64_t{target - first} * 8, e);
        }
        EXPECT_NE(peer::jam_read(cstem).problem, "");
        const std::uint32_t theirs = peer::jam_append(cstem, "BODY-peer\rfrom the other program\r");
        check(Format::jam, copy, before, before.msgs.at(target), target, theirs,
              index_switched ? "index on the new header" : "index on the old header");
    }
}

// Live JAM headers as a walk of ".jhr" finds them, each with whether the
// index names it: (number, offset) -> named.
std::map<std::pair<std::uint32_t, std::uint64_t>, bool> jam_live(const fs::path& stem) {
    peer::File jhr(stem.string() + ".jhr"), jdx(stem.string() + ".jdx");
    const std::uint32_t first = std::max<std::uint32_t>(peer::get32(jhr.read(0, 1024), 20), 1);
    const auto idx = jdx.read(0, static_cast<std::size_t>(jdx.size()));
    std::map<std::pair<std::uint32_t, std::uint64_t>, bool> out;
    for (std::uint64_t at = 1024; at + 76 <= jhr.size();) {
        const auto h = jhr.read(at, 76);
        if (peer::get32(h, 0) != 0x004D414Au) break;
        const std::uint32_t no = peer::get32(h, 48);
        const std::size_t e = static_cast<std::size_t>(no - first) * 8;
        if (!(peer::get32(h, 52) & peer::kJamDeleted))
            out[{no, at}] = no >= first && peer::get32(idx, e + 4) == at && e + 8 <= idx.size();
        at += 76 + peer::get32(h, 8);
    }
    return out;
}

// A save stopped at each step, looked at before our next open repairs
// anything: a header the index does not name is never live unless the index
// already names a later header of its number (the old place of a moved
// header, marked deleted last). A header made live before the index names it
// would be a second live message to a reader that walks the headers.
TEST_F(PeerInterruptTest, JamStoppedSavesLeaveNoLiveHeaderTheIndexDoesNotYetName) {
    const fs::path seed_dir = dir / "seed", work = dir / "work";
    const peer::Base before = seed(Format::jam, seed_dir);
    const std::uint32_t target = std::next(before.msgs.begin())->first;
    const PeerOp new_one = [](vmo_area& a) { ikit::save_new(a, "new", 3); };
    for (const auto& [name, op] : {std::pair{"new", new_one}, std::pair{"moved", grow(target)}}) {
        ikit::copy_base(seed_dir, work);
        const long steps = count_steps(Format::jam, work, op);
        for (long k = 1; k <= steps; ++k) {
            const std::string where = std::string(name) + " step " + std::to_string(k);
            ikit::copy_base(seed_dir, work);
            ASSERT_TRUE(kill_at(Format::jam, work, op, k)) << where;
            const peer::File jhr(work / "base.jhr"), jdx(work / "base.jdx");
            const std::uint32_t first =
                std::max<std::uint32_t>(peer::get32(jhr.read(0, 1024), 20), 1);
            for (const auto& [key, named] : jam_live(work / "base")) {
                if (named) continue;
                // The index names a later header of the number already.
                const auto e = jdx.read(std::uint64_t{key.first - first} * 8, 8);
                const std::uint32_t at = peer::get32(e, 4);
                const bool index_moved_on = key.first >= first && e.size() == 8 &&
                                            at > key.second &&
                                            peer::get32(jhr.read(at, 76), 48) == key.first;
                EXPECT_TRUE(index_moved_on) << where << ": live header of " << key.first << " at "
                                            << key.second << " that the index does not name";
            }
        }
    }
}

// The quick check at a later open of an area in the same run: a stopped save
// that another run of ours (or a killed one) left after the first open is
// found and repaired there, whichever sign it left.
TEST_F(PeerInterruptTest, JamAreaOpenedAgainInOneRunRepairsWhatAStopLeftMeanwhile) {
    struct Case {
        const char* name;
        // Changes the files of a base of five messages whose second is `target`.
        std::function<void(const fs::path& stem, std::uint32_t target)> plant;
    };
    auto header_of = [](const fs::path& stem, std::uint32_t no) {
        peer::File jhr(stem.string() + ".jhr"), jdx(stem.string() + ".jdx");
        const std::uint32_t first = std::max<std::uint32_t>(peer::get32(jhr.read(0, 1024), 20), 1);
        const std::uint32_t at = peer::get32(jdx.read(std::uint64_t{no - first} * 8, 8), 4);
        return std::pair{at, jhr.read(at, 76 + peer::get32(jhr.read(at, 76), 8))};
    };
    // A copy of message `no`'s header at the end of ".jhr", live; `index`
    // names it there.
    auto moved = [header_of](const fs::path& stem, std::uint32_t no, bool index) {
        const auto [old_at, whole] = header_of(stem, no);
        peer::File jhr(stem.string() + ".jhr", true), jdx(stem.string() + ".jdx", true);
        const std::uint64_t at = jhr.size();
        jhr.write(at, whole);
        if (!index) return;
        const std::uint32_t first = std::max<std::uint32_t>(peer::get32(jhr.read(0, 1024), 20), 1);
        std::vector<std::uint8_t> e = jdx.read(std::uint64_t{no - first} * 8, 8);
        peer::put32(e, 4, static_cast<std::uint32_t>(at));
        jdx.write(std::uint64_t{no - first} * 8, e);
    };
    const Case cases[] = {
        // Two messages tossed behind it: only the index's order shows it.
        {"a moved header the index names out of order",
         [moved](const fs::path& s, std::uint32_t t) {
             moved(s, t, true);
             for (int i = 0; i < 2; ++i) peer::jam_append(s, "BODY-peer\r");
         }},
        {"ActiveMsgs one high",
         [](const fs::path& s, std::uint32_t) {
             peer::File jhr(s.string() + ".jhr", true);
             auto bh = jhr.read(0, 1024);
             peer::put32(bh, 12, peer::get32(bh, 12) + 1);
             jhr.write(0, bh);
         }},
        {"a live header behind the last that the index does not name",
         [moved](const fs::path& s, std::uint32_t t) { moved(s, t, false); }},
        {"the last message's moved header with its old one still live",
         [moved](const fs::path& s, std::uint32_t t) { moved(s, t + 3, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path work = dir / "work";
        const peer::Base before = seed(Format::jam, work);
        const std::uint32_t target = std::next(before.msgs.begin())->first;
        ikit::Area ar(Format::jam, work);
        // The first open of the run walks every header and finds them sound.
        ar.a->open();
        ar.a->close();
        c.plant(work / "base", target);
        ASSERT_NE(peer::jam_read(work / "base").problem, "");
        ar.a->open();
        ar.a->close();
        const peer::Base now = peer::jam_read(work / "base");
        EXPECT_EQ(now.problem, "");
        for (const auto& [n, m] : before.msgs) EXPECT_EQ(now.msgs.at(n), m) << n;
    }
}

// A Squish save stopped before its base record leaves the record offering the
// number the index already gives the message. After our repair, a writer that
// trusts the record numbers its message past every number in the base.
TEST_F(PeerInterruptTest, SquishRepairedRecordOffersANumberNotYetUsed) {
    const fs::path work = dir / "work";
    const peer::Base before = seed(Format::squish, work);
    const PeerOp new_one = [](vmo_area& a) { ikit::save_new(a, "new", 3); };
    ikit::copy_base(work, dir / "count");
    const long steps = count_steps(Format::squish, dir / "count", new_one);
    // The last change of the save is its base record.
    ASSERT_TRUE(kill_at(Format::squish, work, new_one, steps));
    {
        ikit::Area ar(Format::squish, work);
        ar.a->open();
        ar.a->close();
    }
    const peer::Base repaired = peer::squish_read(work / "base");
    ASSERT_EQ(repaired.problem, "");
    ASSERT_EQ(repaired.msgs.size(), before.msgs.size() + 1);
    const std::uint32_t theirs =
        peer::squish_append(work / "base", "BODY-peer\rfrom the other program\r", true);
    EXPECT_GT(theirs, repaired.msgs.rbegin()->first);
    const peer::Base now = peer::squish_read(work / "base");
    EXPECT_EQ(now.problem, "");
    EXPECT_EQ(now.msgs.size(), before.msgs.size() + 2);
}

}  // namespace
