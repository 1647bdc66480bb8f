#include <gtest/gtest.h>
#include <unistd.h>

#include "msgbase/interrupt_kit.h"
#include "support/driver_env.h"

namespace {

namespace fs = std::filesystem;
using ikit::Format;
using ikit::Op;
using pfile::FaultOn;

const char* kind_name(FaultOn on) {
    return on == FaultOn::change ? "step" : on == FaultOn::flush ? "flush" : "close";
}

class InterruptTest : public DriverEnvTest {
  protected:
    void SetUp() override {
        start_env("vrn_interrupt", "Sysop Name");
        ikit::start_formats();
    }
    void TearDown() override {
        pfile::fault_disarm();
        ikit::stop_formats();
        stop_env();
    }

    // Every step of every operation, stopped by SIGKILL (kill) or failing with
    // `error`: the base reads as before or after and takes the next message.
    // The steps are the changing calls (`on`), or the flushes or the closes.
    void every_step(Format f, bool kill, int error, FaultOn on = FaultOn::change) {
        const fs::path seed = dir / "seed", work = dir / "work";
        const ikit::Contents start = ikit::make_base(f, seed);
        ASSERT_EQ(start.size(), 3u);
        const std::uint32_t second = std::next(start.begin())->first;
        for (Op op : {Op::save_new, Op::edit, Op::remove, Op::header}) {
            ikit::copy_base(seed, work);
            const long steps = ikit::count_steps(f, work, op, second, on);
            if (on == FaultOn::change) {
                ASSERT_GT(steps, 0) << ikit::op_name(op);
            }
            for (long k = 1; k <= steps; ++k) {
                ikit::copy_base(seed, work);
                const auto o = ikit::stop_at(f, work, op, second, k, kill, error, on);
                const std::string where = std::string(ikit::format_name(f)) + " " +
                                          ikit::op_name(op) + " " + kind_name(on) + " " +
                                          std::to_string(k) + "/" + std::to_string(steps) + ": " +
                                          o.detail;
                if (kill) {
                    EXPECT_TRUE(o.killed) << where;
                }
                EXPECT_TRUE(o.before || o.after) << where;
                // A save that said it stored its message is there.
                if (!kill && o.stored) {
                    EXPECT_TRUE(o.after) << where;
                }
                // A new message said not to be stored, or a save said so after
                // a failed flush or close, left the base as it was: its text,
                // offered again, is never stored twice. (A message the base
                // holds whose flush failed is said to be stored, not yet safe.)
                if (!kill && o.hit && !o.stored && (op == Op::save_new || on != FaultOn::change)) {
                    EXPECT_TRUE(o.before) << where << (o.after ? " (reads as after)" : "");
                }
                EXPECT_TRUE(o.next_ok) << where;
            }
        }
    }
};

TEST_F(InterruptTest, SquishKilledAtEachStepReadsAsBeforeOrAfter) {
    every_step(Format::squish, true, 0);
}
TEST_F(InterruptTest, MsgKilledAtEachStepReadsAsBeforeOrAfter) {
    every_step(Format::msg, true, 0);
}
TEST_F(InterruptTest, JamKilledAtEachStepLeavesNoLiveHeaderOutsideTheIndex) {
    every_step(Format::jam, true, 0);
}

TEST_F(InterruptTest, FailedWritesAreRefusedAndLeaveTheBaseReadable) {
    for (Format f : {Format::squish, Format::msg, Format::jam})
        for (int error : {ENOSPC, EIO}) every_step(f, false, error);
}

// A flush or a close that fails (a write-back error the disk reports late):
// a save that said it stored its message has it whole.
TEST_F(InterruptTest, FailedFlushesAndClosesAreRefusedAndLeaveTheBaseReadable) {
    for (Format f : {Format::squish, Format::msg, Format::jam})
        for (FaultOn on : {FaultOn::flush, FaultOn::close}) every_step(f, false, EIO, on);
}

TEST_F(InterruptTest, MsgKilledAtEachFlushAndCloseReadsAsBeforeOrAfter) {
    for (FaultOn on : {FaultOn::flush, FaultOn::close}) every_step(Format::msg, true, 0, on);
}

// Saves under the lock are flushed when it is released: each file they wrote
// once, nothing before. A save alone takes and releases the lock itself. The
// last-read record is no message: it waits for the system's own writing.
TEST_F(InterruptTest, SavesUnderTheLockAreFlushedFileByFileAtTheUnlock) {
    const struct {
        Format format;
        std::vector<std::string> files;  // the last one is the last-read file
    } cases[] = {
        {Format::jam, {"base.jhr", "base.jdx", "base.jdt", "base.jlr"}},
        {Format::squish, {"base.sqd", "base.sqi", "base.sql"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ikit::format_name(c.format));
        const fs::path base = dir / ikit::format_name(c.format);
        ASSERT_EQ(ikit::make_base(c.format, base).size(), 3u);
        ikit::Area ar(c.format, base);
        ar.a->open();
        const auto flushes = [&] {
            std::vector<long> n;
            for (const std::string& f : c.files)
                n.push_back(pfile::fault_flushes_of((base / f).string()));
            return n;
        };
        const auto each = [&](long written) {
            std::vector<long> n(c.files.size(), written);
            n.back() = 0;
            return n;
        };
        pfile::fault_arm({});
        ar.a->lock();
        for (const char* tag : {"one", "two", "three"})
            EXPECT_NE(ikit::save_new(*ar.a, tag, 1), 0u);
        EXPECT_EQ(flushes(), each(0));
        ar.a->unlock();
        EXPECT_EQ(flushes(), each(1));
        EXPECT_NE(ikit::save_new(*ar.a, "alone", 1), 0u);
        EXPECT_EQ(flushes(), each(2));
        // The close writes the last-read record and flushes nothing.
        ar.a->lastread_index = 3;
        ar.a->close();
        EXPECT_EQ(flushes(), each(2));
        EXPECT_TRUE(fs::exists(base / c.files.back()));
        pfile::fault_disarm();
    }
}

// A full disk while a new message is written: the save says it stored nothing,
// the program goes on, and the next save after space came back is stored.
TEST_F(InterruptTest, FullDiskRefusesTheSaveWithoutEndingTheProgram) {
    for (Format f : {Format::squish, Format::msg, Format::jam}) {
        const fs::path base = dir / ikit::format_name(f);
        const ikit::Contents start = ikit::make_base(f, base);
        ikit::Area ar(f, base);
        ar.a->open();
        pfile::fault_arm({1, ENOSPC, false});
        EXPECT_EQ(ikit::save_new(*ar.a, "lost", 2), 0u) << ikit::format_name(f);
        EXPECT_FALSE(ar.a->save_failure.empty()) << ikit::format_name(f);
        pfile::fault_disarm();
        const std::uint32_t n = ikit::save_new(*ar.a, "kept", 2);
        EXPECT_NE(n, 0u) << ikit::format_name(f);
        ar.a->close();
        ikit::Contents want = start;
        want[n] = "kept";
        EXPECT_EQ(ikit::read_all(f, base), want) << ikit::format_name(f);
    }
}

}  // namespace
