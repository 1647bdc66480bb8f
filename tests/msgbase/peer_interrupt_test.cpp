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

using Op = std::function<void(vmo_area&)>;

// A change that moves the message: a longer text and (JAM) a longer subject,
// which no longer fit the stored frame or header.
Op grow(std::uint32_t target) {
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

long count_steps(Format f, const fs::path& dir, const Op& op) {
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
bool kill_at(Format f, const fs::path& dir, const Op& op, long nth) {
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

peer::Base read_peer(Format f, const fs::path& dir) {
    return f == Format::squish ? peer::squish_read(dir / "base") : peer::jam_read(dir / "base");
}
std::uint32_t append_peer(Format f, const fs::path& dir, std::string_view body) {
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
        return read_peer(f, at);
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
        const peer::Base now = read_peer(f, work);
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
        const Op op = grow(target);
        // The change made whole gives the message as it reads after it.
        ikit::copy_base(seed_dir, done);
        {
            ikit::Area ar(f, done);
            ar.a->open();
            op(*ar.a);
            ar.a->close();
        }
        const peer::Message changed = read_peer(f, done).msgs[target];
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
                peer_writes ? append_peer(f, work, "BODY-peer\rfrom the other program\r") : kNoPeer;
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

}  // namespace
