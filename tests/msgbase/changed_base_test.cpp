// Bases another program changes while ours holds the area open: a packer that
// renames a new base over it or empties it, a tosser that appends in the middle
// of our save, and writes that fail once the message is stored. What the files
// hold is read by the peer kit's reader, which shares no driver code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "lib/hooks.h"
#include "msgbase/interrupt_kit.h"
#include "msgbase/peer_kit.h"
#include "support/driver_env.h"

namespace {

namespace fs = std::filesystem;
using ikit::Format;
using ikit::Op;

// What the drivers put on the status line during a test.
std::vector<std::string>& shown() {
    static std::vector<std::string> lines;
    return lines;
}
void note_status(const char* text) {
    shown().emplace_back(text ? text : "");
}
bool shown_with(std::string_view a, std::string_view b) {
    for (const std::string& s : shown())
        if (s.find(a) != std::string::npos && s.find(b) != std::string::npos) return true;
    return false;
}

peer::Base read_peer(Format f, const fs::path& dir) {
    return f == Format::squish ? peer::squish_read(dir / "base") : peer::jam_read(dir / "base");
}
std::uint32_t append_peer(Format f, const fs::path& dir, std::string_view body) {
    return f == Format::squish ? peer::squish_append(dir / "base", body)
                               : peer::jam_append(dir / "base", body);
}
bool starts(const std::string& text, std::string_view with) {
    return text.compare(0, with.size(), with) == 0;
}
std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A base of three messages made in dir/seed (copied to dir/work for each
// run), what it holds, and the second message, which the operations change.
struct SeededBase {
    Format format;
    fs::path seed, work;
    ikit::Contents start;
    std::uint32_t second = 0;
    SeededBase(Format f, const fs::path& dir)
        : format(f),
          seed(dir / "seed"),
          work(dir / "work"),
          start(ikit::make_base(f, seed)),
          second(std::next(start.begin())->first) {}
    // The calls of kind `on` that `op` makes on the base.
    long steps(Op op, pfile::FaultOn on = pfile::FaultOn::change) const {
        ikit::copy_base(seed, work);
        return ikit::count_steps(format, work, op, second, on);
    }
    ~SeededBase() {
        fs::remove_all(seed);
        fs::remove_all(work);
    }
    SeededBase(const SeededBase&) = delete;
    SeededBase& operator=(const SeededBase&) = delete;
};

// A packer's work while the area is open: the base copied, a message of its
// own appended (its number returned), `also` done to the copy, and the copy's
// files renamed over the base's.
std::uint32_t pack_over(Format f, const fs::path& base, const fs::path& packed,
                        const std::function<void(const fs::path&)>& also = {}) {
    ikit::copy_base(base, packed);
    const std::uint32_t theirs = append_peer(f, packed, "BODY-packed\r");
    if (also) also(packed);
    for (const auto& e : fs::directory_iterator(packed))
        fs::rename(e.path(), base / e.path().filename());
    return theirs;
}

class ChangedBaseTest : public DriverEnvTest {
  protected:
    void SetUp() override {
        start_env("vrn_changed", "Sysop Name");
        ikit::start_formats();
        shown().clear();
        saved_status_ = vhooks::driver_status;
        vhooks::driver_status = note_status;
    }
    void TearDown() override {
        vhooks::driver_status = saved_status_;
        pfile::fault_disarm();
        ikit::stop_formats();
        stop_env();
    }

  private:
    vhooks::DriverStatusFn saved_status_ = nullptr;
};

// A packer writes the base anew into new files and renames them over the old
// ones while the user reads the area: the next lock reads the message list
// of the new files, the reply goes into the base that is there now, beside
// what the packer left, and JAM finds the user's last-read record where the
// new files keep it (here behind another user's record, which the close's
// last-read save leaves alone).
TEST_F(ChangedBaseTest, AReplyGoesIntoTheBaseRenamedOverTheOpenArea) {
    const std::string other_user("\1\2\3\4\5\6\7\x08\x09\0\0\0\x09\0\0\0", 16);
    for (Format f : {Format::squish, Format::jam}) {
        SCOPED_TRACE(ikit::format_name(f));
        const fs::path base = dir / ikit::format_name(f), packed = dir / "packed";
        ASSERT_EQ(ikit::make_base(f, base).size(), 3u);
        ikit::Area ar(f, base);
        ar.a->open();
        ASSERT_EQ(ar.nums.count(), 3u);
        const std::uint32_t theirs = pack_over(f, base, packed, [&](const fs::path& p) {
            if (f != Format::jam) return;
            const std::string ours = bytes_of(p / "base.jlr");
            EXPECT_EQ(ours.size(), 16u);
            std::ofstream(p / "base.jlr", std::ios::binary | std::ios::trunc) << other_user << ours;
        });
        ASSERT_NE(theirs, 0u);
        ar.a->lock();
        EXPECT_EQ(std::vector<std::uint32_t>(ar.nums.numbers().begin(), ar.nums.numbers().end()),
                  (std::vector<std::uint32_t>{theirs - 3, theirs - 2, theirs - 1, theirs}));
        ar.a->unlock();
        const std::uint32_t n = ikit::save_new(*ar.a, "reply", 1);
        EXPECT_NE(n, 0u);
        EXPECT_TRUE(ar.a->save_failure.empty());
        ar.a->lastread_index = 4;
        ar.a->close();
        const peer::Base now = read_peer(f, base);
        EXPECT_EQ(now.problem, "");
        EXPECT_EQ(now.msgs.size(), 5u);
        ASSERT_TRUE(now.msgs.count(theirs));
        EXPECT_EQ(now.msgs.at(theirs).text, "BODY-packed\r");
        ASSERT_TRUE(now.msgs.count(n));
        EXPECT_TRUE(starts(now.msgs.at(n).text, "BODY-reply\r"));
        if (f == Format::jam) {
            const std::string jlr = bytes_of(base / "base.jlr");
            ASSERT_EQ(jlr.size(), 32u);
            EXPECT_EQ(jlr.substr(0, 16), other_user);
            const peer::File rec(base / "base.jlr", false);
            EXPECT_EQ(peer::get32(rec.read(16, 16), 0), jam::name_crc("sysop name"));
            EXPECT_EQ(peer::get32(rec.read(16, 16), 8), theirs);
        }
        fs::remove_all(packed);
    }
}

// A JAM base emptied under the open area: emptied whole, it begins anew and
// takes the reply; a header file emptied, overwritten or cut inside its base
// header (the signature kept) beside files that still hold messages is never
// written: the save says it stored nothing. So with such files renamed over
// the open ones (a packer).
TEST_F(ChangedBaseTest, AJamBaseEmptiedUnderTheOpenAreaTakesTheReplyOrRefusesIt) {
    struct Case {
        const char* name;
        std::vector<const char*> emptied;
        bool overwrite_signature;
        std::uintmax_t cut_header_to;  // 0: not cut
        bool renamed_over;
        bool stored;
    } cases[] = {
        {"emptied whole", {".jhr", ".jdx", ".jdt", ".jlr"}, false, 0, false, true},
        {"header file emptied", {".jhr"}, false, 0, false, false},
        {"base header overwritten", {}, true, 0, false, false},
        {"header file cut to 3 bytes", {}, false, 3, false, false},
        {"header file cut to 600 bytes", {}, false, 600, false, false},
        {"header file cut to 1,023 bytes", {}, false, 1023, false, false},
        {"a base with its header file cut renamed over", {}, false, 600, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown().clear();
        const fs::path base = dir / "jam", packed = dir / "packed";
        ASSERT_EQ(ikit::make_base(Format::jam, base).size(), 3u);
        ikit::Area ar(Format::jam, base);
        ar.a->open();
        const fs::path changed = c.renamed_over ? packed : base;
        if (c.renamed_over) ikit::copy_base(base, packed);
        for (const char* ext : c.emptied) fs::resize_file(changed / (std::string("base") + ext), 0);
        if (c.overwrite_signature)
            peer::File(changed / "base.jhr", true).write(0, {'X', 'X', 'X', 'X'});
        if (c.cut_header_to) fs::resize_file(changed / "base.jhr", c.cut_header_to);
        if (c.renamed_over)
            for (const auto& e : fs::directory_iterator(packed))
                fs::rename(e.path(), base / e.path().filename());
        std::map<std::string, std::string> files;
        for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"})
            files[ext] = bytes_of(base / (std::string("base") + ext));
        const std::uint32_t n = ikit::save_new(*ar.a, "reply", 1);
        ar.a->close();
        if (c.stored) {
            EXPECT_EQ(n, 1u);
            const peer::Base now = peer::jam_read(base / "base");
            EXPECT_EQ(now.problem, "");
            ASSERT_EQ(now.msgs.size(), 1u);
            EXPECT_TRUE(starts(now.msgs.begin()->second.text, "BODY-reply\r"));
        } else {
            EXPECT_EQ(n, 0u);
            EXPECT_FALSE(ar.a->save_failure.empty());
            EXPECT_TRUE(shown_with("not stored", "JAM base header"));
            for (const auto& [ext, was] : files)
                EXPECT_EQ(bytes_of(base / ("base" + ext)), was) << ext;
        }
    }
}

// A write that fails once the message is stored (the base header's count, a
// moved message's old header, the index, the base record): the save says it
// stored the message, the status line says what the next open mends, and
// after that open the base reads sound with the message in it. Any other
// failed write says on the status line that nothing was stored.
TEST_F(ChangedBaseTest, AWriteFailingAfterTheMessageIsStoredIsShownAndMended) {
    for (Format f : {Format::squish, Format::jam}) {
        const SeededBase b(f, dir);
        const auto& [format, seed, work, start, second] = b;
        for (Op op : {Op::save_new, Op::edit, Op::remove}) {
            const long steps = b.steps(op);
            ASSERT_GT(steps, 1);
            int stored_after_failure = 0;
            for (long k = 1; k <= steps; ++k) {
                const std::string where = std::string(ikit::format_name(f)) + " " +
                                          ikit::op_name(op) + " step " + std::to_string(k);
                ikit::copy_base(seed, work);
                shown().clear();
                ikit::Area ar(f, work);
                ar.a->open();
                pfile::fault_arm({k, EIO, false});
                const bool stored = ikit::run_op(*ar.a, op, second, "changed");
                ASSERT_TRUE(pfile::fault_hit()) << where;
                pfile::fault_disarm();
                ar.a->close();
                if (stored) {
                    ++stored_after_failure;
                    EXPECT_TRUE(shown_with("could not be written", "next open")) << where;
                } else {
                    EXPECT_TRUE(shown_with("was not", "")) << where;
                }
                const ikit::Contents now = ikit::read_all(f, work);
                EXPECT_EQ(read_peer(f, work).problem, "") << where;
                if (stored && op == Op::remove) {
                    EXPECT_FALSE(now.count(second)) << where;
                }
                if (stored && op == Op::edit) {
                    EXPECT_EQ(now.at(second), "changed") << where;
                }
                if (stored && op == Op::save_new) {
                    EXPECT_EQ(now.size(), start.size() + 1) << where;
                }
            }
            // The last writes of a save come after the message is stored.
            if (op != Op::remove) {
                EXPECT_GT(stored_after_failure, 0)
                    << ikit::format_name(f) << " " << ikit::op_name(op);
            }
        }
    }
}

// A flush that fails once the message is in the base (a write-back error the
// disk reports late): saying it was not stored would have its text saved a
// second time. It is said to be stored, but not yet safe on the disk; so for
// a save under a lock its caller holds (an edit), flushed as that lock goes.
TEST_F(ChangedBaseTest, AFailedFlushSaysTheMessageIsStoredButNotYetSafe) {
    for (Format f : {Format::squish, Format::jam}) {
        const SeededBase b(f, dir);
        const auto& [format, seed, work, start, second] = b;
        for (Op op : {Op::save_new, Op::edit, Op::remove}) {
            const long flushes = b.steps(op, pfile::FaultOn::flush);
            ASSERT_GT(flushes, 0);
            for (const bool held : {false, true}) {
                for (long k = 1; k <= flushes; ++k) {
                    const std::string where =
                        std::string(ikit::format_name(f)) + " " + ikit::op_name(op) +
                        (held ? " under a held lock" : "") + " flush " + std::to_string(k);
                    ikit::copy_base(seed, work);
                    shown().clear();
                    ikit::Area ar(f, work);
                    ar.a->open();
                    pfile::fault_arm({k, EIO, false, pfile::FaultOn::flush});
                    if (held) ar.a->lock();
                    const bool stored = ikit::run_op(*ar.a, op, second, "changed");
                    if (held) ar.a->unlock();
                    ASSERT_TRUE(pfile::fault_hit()) << where;
                    pfile::fault_disarm();
                    ar.a->close();
                    EXPECT_TRUE(stored) << where;
                    EXPECT_TRUE(shown_with("but not yet safe on the disk", "")) << where;
                    EXPECT_FALSE(shown_with("was not", "")) << where;
                    const ikit::Contents now = ikit::read_all(f, work);
                    std::uint32_t added = 0;
                    for (const auto& [n, tag] : now)
                        if (!start.count(n)) added = n;
                    EXPECT_EQ(now, ikit::expected_after(start, op, second, "changed", added))
                        << where;
                }
            }
        }
    }
}

// A *.MSG batch flushed at the unlock is told with the saves it holds: those
// an earlier batch flushed are not counted again.
TEST_F(ChangedBaseTest, AFailedMsgBatchFlushTellsOnlyItsOwnSaves) {
    const fs::path base = dir / "msg";
    ikit::make_base(Format::msg, base);
    ikit::Area ar(Format::msg, base);
    ar.a->open();
    ar.a->lock();
    ASSERT_TRUE(ikit::run_op(*ar.a, Op::save_new, 0, "first"));
    ASSERT_TRUE(ikit::run_op(*ar.a, Op::save_new, 0, "second"));
    ar.a->unlock();
    shown().clear();
    ar.a->lock();
    ASSERT_TRUE(ikit::run_op(*ar.a, Op::save_new, 0, "third"));
    pfile::fault_arm({1, EIO, false, pfile::FaultOn::flush});
    ar.a->unlock();
    EXPECT_TRUE(pfile::fault_hit());
    pfile::fault_disarm();
    ar.a->close();
    EXPECT_TRUE(shown_with("Message ", "but not yet safe on the disk"));
    EXPECT_FALSE(shown_with("messages were saved", ""));
}

// A header change whose write fails (a reply link, a received mark) says so
// in the save failure, and the log names it, in every format.
TEST_F(ChangedBaseTest, AHeaderChangeThatCannotBeWrittenSaysSo) {
    for (Format f : {Format::squish, Format::msg, Format::jam}) {
        SCOPED_TRACE(ikit::format_name(f));
        const fs::path base = dir / ikit::format_name(f);
        const ikit::Contents start = ikit::make_base(f, base);
        const std::uint32_t first = start.begin()->first;
        ikit::Area ar(f, base);
        ar.a->open();
        header_change c;
        c.first_reply = first + 2;
        pfile::fault_arm({1, EIO, false});
        EXPECT_NE(ar.a->update_hdr(first, c), HDR_UPDATED);
        EXPECT_TRUE(pfile::fault_hit());
        pfile::fault_disarm();
        EXPECT_FALSE(ar.a->save_failure.empty());
        ar.a->close();
        EXPECT_NE(log_text().find("could not be written"), std::string::npos);
    }
}

// Another program appends while our save runs, between the index entry that
// makes our message and the base header (a tosser that does not wait for our
// lock, or runs where locking is off): ActiveMsgs counts both messages.
TEST_F(ChangedBaseTest, ATosserAppendingWithinOurSaveKeepsTheJamCount) {
    struct Peer {
        fs::path stem;
        std::uint32_t no = 0;
        static void append(void* p) {
            auto* self = static_cast<Peer*>(p);
            self->no = peer::jam_append(self->stem, "BODY-peer\r");
        }
    };
    const fs::path seed = dir / "seed", work = dir / "work";
    const ikit::Contents start = ikit::make_base(Format::jam, seed);
    const std::uint32_t second = std::next(start.begin())->first;
    for (Op op : {Op::save_new, Op::edit, Op::remove, Op::header}) {
        SCOPED_TRACE(ikit::op_name(op));
        ikit::copy_base(seed, work);
        const long steps = ikit::count_steps(Format::jam, work, op, second);
        ikit::copy_base(seed, work);
        Peer peer_at{work / "base"};
        {
            ikit::Area ar(Format::jam, work);
            ar.a->open();
            // Once our message is in the index (or our change in its header),
            // before the last write, the base header's.
            pfile::FaultPlan plan;
            plan.nth = steps - 1;
            plan.before = &Peer::append;
            plan.arg = &peer_at;
            pfile::fault_arm(plan);
            EXPECT_TRUE(ikit::run_op(*ar.a, op, second, "ours"));
            EXPECT_TRUE(pfile::fault_hit());
            pfile::fault_disarm();
            ar.a->close();
        }
        ASSERT_NE(peer_at.no, 0u);
        const peer::Base now = peer::jam_read(work / "base");
        EXPECT_EQ(now.problem, "");
        ASSERT_TRUE(now.msgs.count(peer_at.no));
        EXPECT_EQ(now.msgs.at(peer_at.no).text, "BODY-peer\r");
    }
}

}  // namespace
