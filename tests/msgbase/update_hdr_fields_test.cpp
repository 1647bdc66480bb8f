// What update_hdr writes: each field it may change lands at its own place in
// the stored header and nothing else moves; the base's lock is free for
// another program as soon as the call returns, with the change (and the
// Squish index) already on disk; the Squish high-water mark at its boundary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/jam/jam.h"
#include "msgbase/squish/squish.h"
#include "support/driver_env.h"

namespace fs = std::filesystem;

namespace {

using w0 = ftn_attr::w0;
using bytes = std::vector<std::uint8_t>;

// Each call opens the file afresh and reads it to the end, so a test sees what the driver has
// really written out and not what it still holds in memory. A file that cannot be opened gives an
// empty vector.
bytes uhf_slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Little-endian 32-bit read: the bytes 92 10 00 00 (hex) give 4242. The last byte is widened to
// unsigned before the shift, because shifting it by 24 as an int could run into the sign bit.
// There is no range check, so off + 3 must lie inside the vector.
std::uint32_t le(const bytes& b, std::size_t off) {
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | std::uint32_t{b[off + 3]} << 24;
}

// A half-open range of bytes, off up to but not including off + width, counted from the start of
// the stored message header and not of the file.
struct Span {
    std::size_t off, width;
};

// One field: the change that sets it, where the stored header keeps it, and
// what a fresh load must show.
struct FieldCase {
    const char* name;
    // More than one span when a value is stored twice: the Squish written time sits at 164..167
    // and again at 218..237. A change in either span satisfies the test, and neither may be
    // reported as a stray write.
    std::vector<Span> where;
    // Fills in an empty header_change, so whatever it leaves alone must stay as stored.
    std::function<void(header_change&)> change;
    std::function<bool(const MessageRecord&)> loaded;
};

class UpdateHdrFieldsTest : public DriverEnvTest {
  protected:
    void SetUp() override { start_env("vrn_updf", "Joe Sysop"); }
    void TearDown() override { stop_env(); }

    template <class A>
    std::unique_ptr<A> make(std::uint32_t format, std::uint32_t type) {
        auto a = std::make_unique<A>();
        a->strings.set("AREA", "", (dir / "base").c_str());
        a->cfg.type = type;
        a->cfg.msgbase = format;
        // The area gets plain pointers to lists that belong to the fixture, so it must not outlive
        // the test body that made it.
        a->msgno_list = &nums;
        a->pm_list = &pm;
        return a;
    }
    // Stores one message with known values and returns the number found in the record after
    // save_msg. Only LOC is set and the written time is 1700000000, so the cases below, which set
    // other bits and other times, really alter the stored bytes.
    std::uint32_t save_new(vmo_area& a) {
        auto m = std::make_unique<MessageRecord>();
        CopyField(m->from, "Ann Sender");
        CopyField(m->to, "Joe Sysop");
        CopyField(m->subject, "Subject");
        m->orig_stored = m->orig = ftn_addr(2, 5020, 2, 0);
        m->dest_stored = m->dest = ftn_addr(2, 5020, 1, 0);
        m->written = 1700000000;
        m->attr.word[0] = w0::LOC;
        std::strcpy(SetMsgText(*m, 16), "Hello\r");
        a.save_msg(SAVE_NEW, *m);
        return m->msgno;
    }

    // Each case on a fresh message: its bytes change, no other byte of the
    // header does, and a load shows the new value.
    void every_field(vmo_area& a, const std::function<std::size_t(std::uint32_t)>& header_at,
                     const fs::path& file, std::size_t header_size,
                     const std::vector<FieldCase>& cases) {
        // Every case saves its own message, so one case's change cannot hide or cause a difference
        // in the next.
        for (const auto& c : cases) {
            const std::uint32_t n = save_new(a);
            ASSERT_NE(n, 0u) << c.name;
            // Looked up once before the update and used for both snapshots: the update has to work
            // in place, and a header that moved would show up as differing bytes.
            const std::size_t at = header_at(n);
            const bytes before = uhf_slurp(file);
            header_change hc;
            c.change(hc);
            EXPECT_EQ(a.update_hdr(n, hc), HDR_UPDATED) << c.name;
            const bytes after = uhf_slurp(file);
            ASSERT_GE(after.size(), at + header_size) << c.name;
            // One differing byte inside the spans is enough. A 4-byte field that goes from 0 to 7
            // alters just its lowest byte, so asking for a change in every byte would fail on a
            // correct update.
            bool changed = false;
            for (std::size_t i = 0; i < header_size; ++i) {
                const bool inside = std::any_of(c.where.begin(), c.where.end(), [&](Span s) {
                    return i >= s.off && i < s.off + s.width;
                });
                if (inside)
                    changed = changed || before[at + i] != after[at + i];
                else
                    EXPECT_EQ(before[at + i], after[at + i]) << c.name << " byte " << i;
            }
            EXPECT_TRUE(changed) << c.name;
            // A new record with nothing but the number filled in, so the values checked next come
            // from the base and not from the change that was just passed in.
            auto m = std::make_unique<MessageRecord>();
            m->msgno = n;
            ASSERT_EQ(a.load_hdr(*m), 1) << c.name;
            EXPECT_TRUE(c.loaded(*m)) << c.name;
        }
    }

    VTag nums, pm;
};

// In a child, as another program would: takes the classic lock of byte 0 of
// `locked` without waiting and reads 4 bytes at `off` of `file`. -1 when the
// lock was refused.
long other_program_reads(const fs::path& locked, const fs::path& file, std::size_t off) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return -2;
    // Record locks set through fcntl belong to a process and a child does not inherit them. The
    // same request made in the test process would never conflict with a lock the driver holds
    // there, so the question has to be asked from a child.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Stays -1 both when the file cannot be opened and when the lock is refused.
        long v = -1;
        const int fd = ::open(locked.c_str(), O_RDWR);
        // The braces zero l_start, which together with l_len = 1 names byte 0.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 1;
        // F_SETLK fails at once where F_SETLKW would wait, so a lock still held by the parent
        // becomes a failed comparison and not a hung test. The file is read after the lock is
        // granted, as a real rival would do it.
        if (fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0) v = le(uhf_slurp(file), off);
        (void)!::write(pipefd[1], &v, sizeof v);
        ::_exit(0);
    }
    // Remains -2 if nothing arrives through the pipe, which keeps a broken helper apart from a
    // refused lock.
    long v = -2;
    (void)!::read(pipefd[0], &v, sizeof v);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    ::waitpid(pid, nullptr, 0);
    return v;
}

TEST_F(UpdateHdrFieldsTest, JamEveryFieldAtItsOwnPlace) {
    JamInit(false);
    auto a = make<JamArea>(msgbase_format::jam, area_type::netmail);
    a->open();
    const fs::path jhr = dir / "base.jhr";
    auto header_at = [&](std::uint32_t n) {
        // An index record is 8 bytes with the header's offset in its second half, and message
        // numbers start at 1: message 3 has its offset at 2 * 8 + 4 = 20. The index is read again
        // on each call because every saved message adds a record.
        return static_cast<std::size_t>(le(uhf_slurp(dir / "base.jdx"), (n - 1) * 8 + 4));
    };
    // Some fields have a member of their own in header_change, the others go through edit. An
    // edit's result says whether to go on, and the lambdas that return an assignment rely on the
    // assigned value being nonzero: 1600000000 converts to true, while assigning 0 would decline
    // the edit.
    const std::vector<FieldCase> cases = {
        {"times read",
         {{12, 4}},
         [](header_change& c) { c.timesread = 7; },
         [](const MessageRecord& m) { return m.timesread == 7; }},
        {"reply to",
         {{24, 4}},
         [](header_change& c) { c.replyto = 11; },
         [](const MessageRecord& m) { return m.replyto == 11; }},
        {"first reply",
         {{28, 4}},
         [](header_change& c) { c.first_reply = 12; },
         [](const MessageRecord& m) { return m.replies[0] == 12; }},
        {"next reply",
         {{32, 4}},
         [](header_change& c) { c.nextreply = 13; },
         [](const MessageRecord& m) { return m.nextreply == 13; }},
        {"written",
         {{36, 4}},
         [](header_change& c) { c.edit = [](MessageRecord& m) { return m.written = 1600000000; }; },
         [](const MessageRecord& m) { return m.written == 1600000000; }},
        {"received",
         {{40, 4}},
         [](header_change& c) { c.received = 1600000100; },
         [](const MessageRecord& m) { return m.received == 1600000100; }},
        {"processed",
         {{44, 4}},
         [](header_change& c) { c.edit = [](MessageRecord& m) { return m.arrived = 1600000200; }; },
         [](const MessageRecord& m) { return m.arrived == 1600000200; }},
        {"attributes",
         {{52, 4}},
         [](header_change& c) { c.set.word[0] = w0::RCV | w0::KS; },
         [](const MessageRecord& m) {
             // Compared with the whole mask, since a plain test for nonzero would pass with just
             // one of the two bits.
             return (m.attr.word[0] & (w0::RCV | w0::KS)) == (w0::RCV | w0::KS);
         }},
        {"cost",
         {{72, 4}},
         [](header_change& c) { c.edit = [](MessageRecord& m) { return m.cost = 5; }; },
         [](const MessageRecord& m) { return m.cost == 5; }},
    };
    every_field(*a, header_at, jhr, jam::kMsgHeaderSize, cases);

    // The lock is free for another program once the call returns, and the
    // change is on disk by then.
    const std::uint32_t n = save_new(*a);
    header_change c;
    c.first_reply = 4242;
    ASSERT_EQ(a->update_hdr(n, c), HDR_UPDATED);
    // Offset 28 is the first reply field from the table above. The area is still open here, so
    // neither the free lock nor the stored value can be owed to close().
    EXPECT_EQ(other_program_reads(jhr, jhr, header_at(n) + 28), 4242);
    a->close();
    JamExit();
}

TEST_F(UpdateHdrFieldsTest, SquishEveryFieldAtItsOwnPlace) {
    SquishInit("", 0, false, squish::REUSE_SPLIT, 2);
    auto a = make<SquishArea>(msgbase_format::squish, area_type::netmail);
    a->open();
    const fs::path sqd = dir / "base.sqd", sqi = dir / "base.sqi";
    // find_index counts from 1 and the index array from 0, hence p - 1. The entry's offset points
    // at the frame, and the message header begins kFrameSize bytes further on.
    auto header_at = [&](std::uint32_t n) {
        const auto p = a->find_index(n);
        return static_cast<std::size_t>(a->area_data()->index[p - 1].offset) + squish::kFrameSize;
    };
    // Builds a change that sets the subject. The lambdas keep a string_view and not a copy, so
    // pass text that lives as long as the case table, such as a literal.
    auto text = [](std::string_view s) {
        return [s](header_change& c) {
            c.edit = [s](MessageRecord& m) {
                CopyField(m.subject, s);
                return true;
            };
        };
    };
    // Offsets count from the message header, after the frame. The reply entries start at 178 with
    // 4 bytes each, so replies[8] lies at 178 + 8 * 4 = 210. Its load check accepts the 19 at any
    // index, as long as it occurs exactly once.
    const std::vector<FieldCase> cases = {
        {"attributes",
         {{0, 4}},
         [](header_change& c) { c.set.word[0] = w0::KS; },
         [](const MessageRecord& m) { return (m.attr.word[0] & w0::KS) != 0; }},
        {"from",
         {{4, 36}},
         [](header_change& c) {
             c.edit = [](MessageRecord& m) {
                 CopyField(m.from, "New Sender");
                 return true;
             };
         },
         [](const MessageRecord& m) { return std::strcmp(m.from, "New Sender") == 0; }},
        {"to",
         {{40, 36}},
         [](header_change& c) {
             c.edit = [](MessageRecord& m) {
                 CopyField(m.to, "New Reader");
                 return true;
             };
         },
         [](const MessageRecord& m) { return std::strcmp(m.to, "New Reader") == 0; }},
        {"subject",
         {{76, 72}},
         text("New subject"),
         [](const MessageRecord& m) { return std::strcmp(m.subject, "New subject") == 0; }},
        {"origin",
         {{148, 8}},
         [](header_change& c) {
             // Both forms of the address are set, as save_new does, and the check after the load
             // looks at the stored one.
             c.edit = [](MessageRecord& m) {
                 m.orig_stored = m.orig = ftn_addr(3, 600, 7, 1);
                 return true;
             };
         },
         [](const MessageRecord& m) { return m.orig_stored.compare(ftn_addr(3, 600, 7, 1)) == 0; }},
        {"destination",
         {{156, 8}},
         [](header_change& c) {
             c.edit = [](MessageRecord& m) {
                 m.dest_stored = m.dest = ftn_addr(4, 700, 8, 2);
                 return true;
             };
         },
         [](const MessageRecord& m) { return m.dest_stored.compare(ftn_addr(4, 700, 8, 2)) == 0; }},
        {"written",
         {{164, 4}, {218, 20}},
         [](header_change& c) { c.edit = [](MessageRecord& m) { return m.written = 1600000000; }; },
         [](const MessageRecord& m) { return m.written == 1600000000; }},
        {"arrived",
         {{168, 4}},
         [](header_change& c) { c.edit = [](MessageRecord& m) { return m.arrived = 1600000200; }; },
         [](const MessageRecord& m) { return m.arrived == 1600000200; }},
        {"reply to",
         {{174, 4}},
         [](header_change& c) { c.replyto = 11; },
         [](const MessageRecord& m) { return m.replyto == 11; }},
        {"first reply",
         {{178, 4}},
         [](header_change& c) { c.first_reply = 12; },
         [](const MessageRecord& m) { return m.replies[0] == 12; }},
        {"last reply entry",
         {{210, 4}},
         [](header_change& c) { c.edit = [](MessageRecord& m) { return m.replies[8] = 19; }; },
         [](const MessageRecord& m) { return std::ranges::count(m.replies, 19u) == 1; }},
    };
    every_field(*a, header_at, sqd, squish::kMsgHeaderSize, cases);

    // Once the call returns another program takes the lock and finds the new
    // name's hash in the index on disk, not only at the close.
    const std::uint32_t n = save_new(*a);
    // Byte position of the message's entry in the .sqi file, again turning the 1-based result of
    // find_index into a 0-based one. The name hash is at byte 8 of the entry.
    const std::size_t entry = (a->find_index(n) - 1) * squish::kIndexSize;
    header_change c;
    c.edit = [](MessageRecord& m) {
        CopyField(m.to, "Someone Else");
        return true;
    };
    ASSERT_EQ(a->update_hdr(n, c), HDR_UPDATED);
    // The lock is tried on the .sqd file while the bytes come from the .sqi file: one lock on the
    // data file stands for the whole base.
    EXPECT_EQ(other_program_reads(sqd, sqi, entry + 8),
              static_cast<long>(squish::name_hash("Someone Else", false)));
    a->close();
    SquishExit();
}

// A message made unsent at the high-water mark lowers it below itself; one
// above the mark leaves it.
TEST_F(UpdateHdrFieldsTest, SquishHighWaterAtTheMarkAndOneAbove) {
    SquishInit("", 0, false, squish::REUSE_SPLIT, 2);
    const struct {
        int above;     // the message's distance above the mark
        bool lowered;  // the mark drops below the message
    } cases[] = {{0, true}, {1, false}};
    for (const auto& k : cases) {
        // Both files go, so the second round starts from an empty base and does not inherit the
        // first round's messages or mark.
        fs::remove(dir / "base.sqd");
        fs::remove(dir / "base.sqi");
        auto a = make<SquishArea>(msgbase_format::squish, area_type::echomail);
        a->open();
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n = save_new(*a);
        // Clears UNS first, so that setting it again below is a real change and not an update that
        // finds nothing to do.
        header_change scanned;  // exported: not unsent
        scanned.set.word[1] = ftn_attr::w1::SCN;
        scanned.clear.word[0] = w0::UNS;
        ASSERT_EQ(a->update_hdr(n, scanned), HDR_UPDATED);
        a->close();
        // With n = 4 the mark becomes 4 in the first case and 3 in the second. Both then expect 3:
        // the first because the mark drops to n - 1, the second because it is left alone.
        const std::uint32_t mark = n - static_cast<std::uint32_t>(k.above);
        {
            // The mark is a little-endian 32-bit number at byte 16 of the file. It is patched
            // between close() and open(), so the driver cannot overwrite it and starts with the
            // new value. The temporary stream is closed at the end of its statement, before the
            // area opens again.
            auto sqd = uhf_slurp(dir / "base.sqd");
            for (int i = 0; i < 4; ++i) sqd[16 + i] = static_cast<std::uint8_t>(mark >> (8 * i));
            std::ofstream(dir / "base.sqd", std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(sqd.data()),
                       static_cast<std::streamsize>(sqd.size()));
        }
        a->open();
        header_change c;
        c.set.word[0] = w0::UNS;
        ASSERT_EQ(a->update_hdr(n, c), HDR_UPDATED);
        // On disk as soon as the call returns.
        const std::uint32_t want = k.lowered ? n - 1 : mark;
        EXPECT_EQ(le(uhf_slurp(dir / "base.sqd"), 16), want) << "above " << k.above;
        a->close();
    }
    SquishExit();
}

}  // namespace
