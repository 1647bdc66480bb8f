/*
 * Drives the function tracker and reads back what it writes to the report log. Calling
 * track_function with a name enters a function and calling it with nullptr leaves one, which sets
 * the depth shown as indentation. Entries reach the log later through track_dump, or at once while
 * the trace switch is on. The fixture points the global report_log at a temporary log with a fixed
 * clock, so the text in front of an entry is known.
 */
#include "lib/function_track.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "lib/exit_list.h"
#include "lib/log.h"

namespace {

const char* const kNames[] = {"f00", "f01", "f02", "f03", "f04", "f05", "f06", "f07", "f08", "f09",
                              "f10", "f11", "f12", "f13", "f14", "f15", "f16", "f17", "f18", "f19",
                              "f20", "f21", "f22", "f23", "f24", "f25", "f26", "f27", "f28", "f29",
                              "f30", "f31", "f32", "f33", "f34", "f35", "f36", "f37", "f38", "f39",
                              "f40", "f41", "f42", "f43", "f44", "f45", "f46", "f47", "f48", "f49",
                              "f50", "f51", "f52", "f53", "f54", "f55", "f56", "f57", "f58", "f59"};

std::int64_t fixed_clock() {
    return 1709647629;
}

// The report log in style 4, which drops the mark: each line is
// "03/05/24 14:07  <text>".
class TrackLog : public testing::Test {
  protected:
    // The report log must be in place before tracking starts, since the tracker writes through the
    // global pointer.
    void SetUp() override {
        char name[] = "/tmp/vtrktestXXXXXX";
        int fd = mkstemp(name);
        close(fd);
        path_ = name;
        log_.set_clock(fixed_clock);
        ASSERT_EQ(0, log_.open(path_.c_str(), "t", "TEST", 4, 0, 0x40));
        report_log = &log_;
        ASSERT_TRUE(track_init(-1));
    }
    // The switches and report_log are global and outlive a test, so they go back to their
    // defaults; the pointer is cleared before log_ closes and dies.
    void TearDown() override {
        track_release();
        set_track_trace(false);
        set_track_enabled(true);
        report_log = nullptr;
        log_.close();
        unlink(path_.c_str());
    }
    // Returns the message texts without the 16-character stamp. The blank line that opens the
    // header block is too short to pass, and the header's own text "t" is dropped by name.
    std::vector<std::string> texts() const {
        std::ifstream in(path_);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line))
            if (line.size() > 16 && line.rfind("03/05/24 14:07  ", 0) == 0 &&
                line.substr(16) != "t")
                out.push_back(line.substr(16));
        return out;
    }
    std::string path_;
    vlog log_;
};

// "%08lu  " tick, then two blanks per depth and the name.
std::string entry_name(const std::string& text) {
    static const std::regex form("^[0-9]{8}  (.*)$");
    std::smatch m;
    // A line of another shape comes back marked, so a failed comparison prints the offending text.
    return std::regex_match(text, m, form) ? m[1].str() : "<bad: " + text + ">";
}

}  // namespace

TEST_F(TrackLog, DumpShowsTheLastFiftyNewestFirstIndentedByDepth) {
    // 60 entries, nested three deep in turn: depth = i % 3.
    for (int i = 0; i < 60; ++i) {
        track_function(kNames[i]);
        // After every third entry the three open levels are left again, so the next name starts at
        // depth 0.
        if (i % 3 == 2) {
            track_function(nullptr);
            track_function(nullptr);
            track_function(nullptr);
        }
    }
    track_dump();
    const std::vector<std::string> got = texts();
    // One title line and 50 entries: f59 comes first and f10 last, while f00 to f09 have been
    // pushed out.
    ASSERT_EQ(51u, got.size());
    EXPECT_EQ("Function track dump follows:", got[0]);
    for (int k = 0; k < 50; ++k) {
        const int i = 59 - k;
        EXPECT_EQ(std::string(2 * static_cast<std::size_t>(i % 3), ' ') + kNames[i],
                  entry_name(got[1 + static_cast<std::size_t>(k)]));
    }
}

TEST_F(TrackLog, NothingIsDumpedBeforeTheFirstEntry) {
    track_dump();
    EXPECT_TRUE(texts().empty());
}

TEST_F(TrackLog, SuspendedTrackingAndTheTraceSwitch) {
    track_function("kept");
    track_function(nullptr);
    // Both the entry and its matching exit fall in the suspended stretch, so the depth is still 0
    // when "traced" arrives.
    set_track_enabled(false);
    track_function("skipped");
    track_function(nullptr);
    set_track_enabled(true);
    set_track_trace(true);
    track_function("traced");
    track_function("inner");
    track_function(nullptr);
    track_function(nullptr);
    set_track_trace(false);
    // The two traced entries were logged as they happened.
    std::vector<std::string> got = texts();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ("traced", entry_name(got[0]));
    EXPECT_EQ("  inner", entry_name(got[1]));
    track_dump();
    got = texts();
    // Two traced lines, the dump title and three entries. "skipped" is missing, as it was never
    // recorded.
    ASSERT_EQ(6u, got.size());
    EXPECT_EQ("  inner", entry_name(got[3]));
    EXPECT_EQ("traced", entry_name(got[4]));
    EXPECT_EQ("kept", entry_name(got[5]));
}

TEST_F(TrackLog, ReleaseIsAnExitRoutineAndEndsTracking) {
    track_function("before");
    const int pending = vatexit::pending_exit_routines();
    ASSERT_TRUE(track_init(5));  // a second start makes no second registration
    EXPECT_EQ(pending, vatexit::pending_exit_routines());
    EXPECT_TRUE(track_active());
    // The registration made by track_init in SetUp is what ends tracking here; TearDown then
    // releases a second time.
    vatexit::run_exit_routines();
    EXPECT_FALSE(track_active());
    track_function("after");  // callers skip it, but it must be harmless
    track_dump();
    EXPECT_TRUE(texts().empty());
}
