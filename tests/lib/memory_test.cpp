/*
 * Exercises the tracked heap, the checked allocation failures and the hex dump by damaging,
 * misusing or exhausting memory and comparing the report lines written. A ReportLog routes the
 * reports into a temporary file, and a test then reads them back as plain lines. Where an error
 * ends the program, the call runs in a child process that writes to that same file, so the parent
 * can check both the exit code and the text. The live-block count belongs to the whole process, so
 * a tracking test has to leave no live block behind for the next one.
 */
#include "lib/memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/hooks.h"
#include "lib/log.h"
#include "lib/vstring.h"

namespace {

std::int64_t memory_fixed_clock() {
    return 1709647629;
}  // 2024-03-05 14:07:09

// Points the report log at a fresh file and gives back its lines without
// the style-0 time stamp ("! 14:07:09  text" becomes "! text").
class ReportLog {
  public:
    // mkstemp only reserves a unique name here. Its descriptor is closed at once because the log
    // opens the file itself by path. The global report_log then points at a member of this object,
    // so the object must outlive every report and two of them must not overlap.
    ReportLog() {
        char name[] = "/tmp/vmemtestXXXXXX";
        int fd = mkstemp(name);
        close(fd);
        path_ = name;
        log_.set_clock(memory_fixed_clock);
        EXPECT_EQ(0, log_.open(path_.c_str(), "test", "TEST", 0, 0, 0x40));
        report_log = &log_;
    }
    // The global pointer is cleared before the log is closed, so no report can reach a closed log.
    // It goes back to null and not to an earlier log, which is one more reason not to nest two of
    // these objects.
    ~ReportLog() {
        report_log = nullptr;
        log_.close();
        unlink(path_.c_str());
    }
    // Reads the file from its start at each call, so a second call in the same test returns the
    // earlier reports again together with the new ones.
    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) {
            // Separator lines and short lines are dropped. The length test also protects
            // substr(12) below, which throws when the line has fewer than 12 characters; with
            // exactly 12 the text is just empty.
            if (line.size() < 12 || line.rfind("----------", 0) == 0) continue;
            out.push_back(line.substr(0, 2) + line.substr(12));
        }
        return out;
    }
    std::string text() const {
        std::string all;
        for (const auto& l : lines()) all += l + "\n";
        return all;
    }

  private:
    std::string path_;
    vlog log_;
};

// Copies the bytes instead of dereferencing a cast pointer, so the address needs no particular
// alignment. The value is in the machine's own byte order.
std::uint32_t word_at(const void* p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

bool all_bytes(const void* p, std::size_t n, unsigned char v) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != v) return false;
    return true;
}

// Flips bits in the byte just before the block, which is the last byte of the magic word. On a
// little-endian machine that is its top byte: 0x12 ^ 0x5A = 0x48, so 0x12345678 becomes
// 0x48345678. XOR with the same value undoes itself, so the repair is the same operation and must
// run exactly once per damage.
void damage_magic(void* p) {
    static_cast<unsigned char*>(p)[-1] ^= 0x5A;
}
void repair_magic(void* p) {
    static_cast<unsigned char*>(p)[-1] ^= 0x5A;
}
// Changes the first guard byte behind the block. The size must be the one asked for at allocation,
// since the guard word starts directly after the last usable byte with no padding between.
void damage_trailer(void* p, std::size_t size) {
    static_cast<unsigned char*>(p)[size] ^= 0x5A;
}
void repair_trailer(void* p, std::size_t size) {
    static_cast<unsigned char*>(p)[size] ^= 0x5A;
}

// A release build hands blocks straight to the run-time heap: none is counted.
bool Tracking() {
    // Finds out at run time by holding one block and looking at the count. Blocks already live do
    // not disturb the answer, because it only asks whether the count is above zero.
    void* p = DBG_MALLOC(1);
    const int live = dbg_live_count();
    DBG_FREE(p);
    return live > 0;
}
// GTEST_SKIP returns from the function it stands in, so this has to be used in the test body
// itself and not in a helper.
#define SKIP_WITHOUT_TRACKING() \
    if (!Tracking()) GTEST_SKIP() << "blocks are tracked in debug builds only"

bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

}  // namespace

TEST(TrackedMemory, FillPatternsGuardWordsAndOrigin) {
    SKIP_WITHOUT_TRACKING();
    const int line = __LINE__ + 1;
    auto* m = static_cast<unsigned char*>(dbg_malloc(16, __FILE__, line));
    auto* c = static_cast<unsigned char*>(dbg_calloc(4, 4, __FILE__, __LINE__));
    EXPECT_TRUE(all_bytes(m, 16, 0xEE));
    EXPECT_TRUE(all_bytes(c, 16, 0x00));
    for (unsigned char* p : {m, c}) {
        EXPECT_EQ(0x87654321u, word_at(p + 16));
        EXPECT_EQ(0x12345678u, word_at(p - 4));  // the magic sits right in front of the block
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t));
    }
    // The header starts kDbgHeaderSize bytes before the address handed out, and the magic checked
    // above is the last word in front of the block.
    const auto* h = reinterpret_cast<const dbg_header*>(m - kDbgHeaderSize);
    EXPECT_STREQ(__FILE__, h->file);
    EXPECT_EQ(line, h->line);
    EXPECT_EQ(16, h->size);
    // An exact count, so it also fails if an earlier test left a block live.
    EXPECT_EQ(2, dbg_live_count());
    DBG_FREE(m);
    DBG_FREE(c);
    EXPECT_EQ(0, dbg_live_count());
}

TEST(TrackedMemory, ReallocKeepsContentsAndSizeZeroReleases) {
    // Runs in release builds too: contents, null results and strings are checked either way, while
    // fill bytes, guard words and counts are checked only when tracked.
    auto* p = static_cast<unsigned char*>(DBG_MALLOC(10));
    for (int i = 0; i < 10; ++i) p[i] = static_cast<unsigned char>(i);
    p = static_cast<unsigned char*>(DBG_REALLOC(p, 20));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(i, p[i]);
    const bool tracked = Tracking();
    if (tracked) {
        // Growing from 10 to 20 bytes keeps the first ten and gives the ten new ones the fill of
        // fresh memory. The guard word moves to the new end, at p + 20.
        EXPECT_TRUE(all_bytes(p + 10, 10, 0xEE));
        EXPECT_EQ(0x87654321u, word_at(p + 20));
        EXPECT_EQ(1, dbg_live_count());
    }
    // A size of zero releases the block and returns null, so p must not be used after this.
    EXPECT_EQ(nullptr, DBG_REALLOC(p, 0));
    if (tracked) {
        EXPECT_EQ(0, dbg_live_count());
    }

    DBG_FREE(nullptr);
    EXPECT_EQ(nullptr, DBG_STRDUP(nullptr));
    char* s = DBG_STRDUP("abc");
    EXPECT_STREQ("abc", s);
    if (tracked) {
        // "abc" takes four bytes with its terminator, so the guard word is at s + 4.
        EXPECT_EQ(0x87654321u, word_at(s + 4));
    }
    DBG_FREE(s);
}

// The table starts at a thousand slots and doubles, so holding many small
// blocks costs a few table copies, not one per hundred blocks.
TEST(TrackedMemory, SlotTableDoublesAfterTheFirstThousand) {
    SKIP_WITHOUT_TRACKING();
    // The capacities below count slots exactly, so the table must be empty at the start.
    ASSERT_EQ(0, dbg_live_count());
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i) blocks.push_back(DBG_MALLOC(8));
    EXPECT_EQ(1000, dbg_slot_capacity());
    blocks.push_back(DBG_MALLOC(8));
    EXPECT_EQ(2000, dbg_slot_capacity());
    // Free slots are reused rather than growing the table again.
    for (int i = 0; i < 500; ++i) DBG_FREE(blocks[static_cast<std::size_t>(i) * 2]);
    // Releasing every second block of the first thousand leaves 501 live. Another 1499 make
    // exactly 2000, which fills the table without growing it, and the one after that forces the
    // next doubling.
    for (int i = 0; i < 1499; ++i) blocks.push_back(DBG_MALLOC(8));
    EXPECT_EQ(2000, dbg_slot_capacity());
    blocks.push_back(DBG_MALLOC(8));
    EXPECT_EQ(4000, dbg_slot_capacity());
    // Skips the 500 blocks already released, the even indexes below 1000. The other 2001 of the
    // 2501 stored pointers are still live.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (i >= 1000 || i % 2 == 1) DBG_FREE(blocks[i]);
    EXPECT_EQ(0, dbg_live_count());
}

// Damage found by an explicit check is fatal (type 15: exit code 34 through
// the default error exit) after the report lines.
TEST(TrackedMemoryDeathTest, CheckFindsDamageAndEndsTheProgram) {
    SKIP_WITHOUT_TRACKING();
    struct Case {
        bool underrun;
        bool check_all;
        const char* what;
    };
    const Case cases[] = {
        {false, false, "! An allocated memory region was overrun."},
        {true, false, "! An allocated memory region was underrun."},
        {false, true, "! An allocated memory region was overrun."},
    };
    for (const Case& c : cases) {
        ReportLog log;
        void* sound = DBG_MALLOC(8);
        void* p = DBG_MALLOC(24);
        if (c.underrun)
            damage_magic(p);
        else
            damage_trailer(p, 24);
        const int line = __LINE__ + 2;
        // The fatal check runs in a child process. The parent goes on with its own copy of the
        // memory, still damaged, and reads from the shared file what the child reported.
        if (c.check_all)
            EXPECT_EXIT(dbg_check_all(__FILE__, line), testing::ExitedWithCode(34), "");
        else
            EXPECT_EXIT(dbg_check(p, __FILE__, line), testing::ExitedWithCode(34), "");
        const std::string text = log.text();
        // The report names only the file, without the directories that __FILE__ may carry.
        EXPECT_TRUE(contains(
            text, "! Pointer error exit at [memory_test.cpp," + std::to_string(line) + "].\n"))
            << text;
        EXPECT_TRUE(contains(text, std::string(c.what) + "\n")) << text;
        EXPECT_TRUE(contains(text, ",24) at [memory_test.cpp,")) << text;
        EXPECT_TRUE(
            contains(text,
                     ": Detected while checking the allocation.\n+ Info: This indicates a serious "
                     "bug.\n+ Advice: Report to the Author immediately.\n"))
            << text;
        // Runs in the test process itself, so a false alarm here would end the whole test program.
        DBG_CHECK(sound);  // a sound block passes silently
        // The damage must be undone before the release, since a damaged block is reported and kept
        // instead of freed, and would stay in the count for later tests.
        if (c.underrun)
            repair_magic(p);
        else
            repair_trailer(p, 24);
        DBG_FREE(p);
        DBG_FREE(sound);
    }
    ReportLog log;
    EXPECT_EXIT(DBG_CHECK(nullptr), testing::ExitedWithCode(34), "");
    EXPECT_TRUE(contains(log.text(), "! Found NULL pointer instead of allocated memory.\n"));
}

TEST(TrackedMemory, ReleaseOfDamagedBlockReportsAndKeepsIt) {
    SKIP_WITHOUT_TRACKING();
    ReportLog log;
    void* a = DBG_MALLOC(16);
    void* b = DBG_MALLOC(16);
    // Which of the two lies lower in memory is up to the heap.
    void* lower = a < b ? a : b;
    void* upper = a < b ? b : a;
    damage_trailer(lower, 16);
    damage_magic(upper);
    DBG_FREE(upper);
    EXPECT_EQ(2, dbg_live_count());
    const std::string text = log.text();
    EXPECT_TRUE(contains(text, "! An allocated memory region was underrun.\n")) << text;
    EXPECT_TRUE(contains(text, "! Possibly caused by overrun in this allocation:\n")) << text;
    EXPECT_TRUE(contains(text, "! Overrun of previous allocation confirmed.\n")) << text;
    EXPECT_TRUE(contains(text, ": Detected while freeing the allocation.\n")) << text;
    // The magic still holds the damaged value 0x48345678, so the refused release neither repaired
    // nor overwrote the block.
    EXPECT_EQ(0x12345678u ^ 0x5A000000u, word_at(static_cast<char*>(upper) - 4));  // not released

    DBG_FREE(lower);
    // Holds the first report as well. The messages looked for next are worded differently for an
    // overrun, so the first release cannot satisfy them.
    const std::string second = log.text();
    EXPECT_TRUE(contains(second, "! An allocated memory region was overrun.\n")) << second;
    EXPECT_TRUE(contains(second, "! Possibly cause - Underrun in this allocation:\n")) << second;
    EXPECT_TRUE(contains(second, "! Underrun of previous allocation confirmed.\n")) << second;
    EXPECT_EQ(2, dbg_live_count());
    repair_trailer(lower, 16);
    repair_magic(upper);
    DBG_FREE(lower);
    DBG_FREE(upper);
    EXPECT_EQ(0, dbg_live_count());
}

TEST(TrackedMemory, SecondReleaseAndStrayReleaseAreReportedWithoutTouchingMemory) {
    SKIP_WITHOUT_TRACKING();
    ReportLog log;
    // One other live block decides which message comes: with something live, an unknown pointer
    // counts as already freed; with nothing live, the report is that there are more frees than
    // allocations.
    void* keep = DBG_MALLOC(4);
    void* p = DBG_MALLOC(32);
    DBG_FREE(p);
    DBG_FREE(p);  // under the address sanitizer any read of p's memory would fail here
    EXPECT_EQ(1, dbg_live_count());
    std::string text = log.text();
    EXPECT_TRUE(contains(text, "! A memory allocation was already free'd.\n")) << text;
    // The pointer is no longer in the table, so its size and origin are unknown and appear as 0
    // and <invalid>.
    EXPECT_TRUE(contains(text, ",0) at [<invalid>,0].\n: Detected while freeing the allocation.\n"))
        << text;
    DBG_FREE(keep);

    DBG_FREE(keep);  // nothing live at all
    text = log.text();
    EXPECT_TRUE(
        contains(text,
                 "! More free's than allocs.\n+ Info: This indicates a potentially serious bug.\n"
                 "+ Advice: Report to the Author immediately.\n"))
        << text;
}

TEST(TrackedMemory, ExitReportListsEveryLiveBlockNewestFirst) {
    SKIP_WITHOUT_TRACKING();
    struct Case {
        int blocks;
        const char* count_line;
    };
    for (const Case& c : {Case{3, "! Detected 3 unfree'd memory allocations."},
                          Case{1, "! Detected 1 unfree'd memory allocation."}}) {
        ReportLog log;
        dbg_heap_init();
        std::vector<int> lines;
        for (int i = 0; i < c.blocks; ++i) {
            lines.push_back(__LINE__ + 1);
            // Size and line number both grow with i, so each block can be told apart in the
            // report: three blocks have sizes 5, 6 and 7. Only the first byte is written; the rest
            // keeps the 0xEE fill, which gives a dump starting "41 EE".
            static_cast<char*>(
                dbg_malloc(5 + static_cast<std::size_t>(i), __FILE__, lines.back() + i))[0] = 'A';
        }
        dbg_exit_report();
        // The report also releases the sound blocks it lists, so the test frees nothing itself.
        EXPECT_EQ(0, dbg_live_count());
        std::vector<std::string> got = log.lines();
        // One count line, two lines per block (its origin and its dump) and three closing lines:
        // ten for three blocks, six for one. It is an ASSERT because the indexing below relies on
        // that size.
        ASSERT_EQ(static_cast<std::size_t>(1 + 2 * c.blocks + 3), got.size()) << log.text();
        EXPECT_EQ(c.count_line, got[0]);
        for (int i = 0; i < c.blocks; ++i) {
            // Turns the report position into the allocation index. With three blocks, position 0
            // is index 2, the block of 7 bytes, whose lines are got[1] and got[2].
            const int newest = c.blocks - 1 - i;
            const std::string& report = got[1 + 2 * static_cast<std::size_t>(i)];
            EXPECT_TRUE(contains(
                report, "," + std::to_string(5 + newest) + ") at [memory_test.cpp," +
                            std::to_string(lines[static_cast<std::size_t>(newest)] + newest) +
                            "]."))
                << report;
            EXPECT_EQ(0u, got[2 + 2 * static_cast<std::size_t>(i)].rfind(": 41 EE", 0));
        }
        EXPECT_EQ("+ Info: The memory should have been free'd before exit.", got[got.size() - 3]);
        EXPECT_EQ("+ Info: This indicates a potentially serious bug.", got[got.size() - 2]);
        EXPECT_EQ("+ Advice: Report to the Author immediately.", got[got.size() - 1]);
    }
}

TEST(TrackedMemory, ReleaseOfDamagedBlockDropsNoOtherBlockFromTheExitReport) {
    SKIP_WITHOUT_TRACKING();
    ReportLog log;
    dbg_heap_init();
    void* older = DBG_MALLOC(8);
    void* damaged = DBG_MALLOC(8);
    void* newer = DBG_MALLOC(8);
    damage_magic(damaged);
    // The release is refused because of the damage, so all three blocks must still be listed at
    // exit.
    DBG_FREE(damaged);
    dbg_exit_report();
    const std::string text = log.text();
    EXPECT_TRUE(contains(text, "! Detected 3 unfree'd memory allocations.\n")) << text;
    for (void* p : {older, damaged, newer}) {
        char ptr[40];
        std::snprintf(ptr, sizeof ptr, ": Ptr (%016zx,8)", reinterpret_cast<std::uintptr_t>(p));
        EXPECT_TRUE(contains(text, ptr)) << ptr << "\n" << text;
    }
    // Only the damaged block is left; a late release after the report works.
    EXPECT_EQ(1, dbg_live_count());
    repair_magic(damaged);
    DBG_FREE(damaged);
    EXPECT_EQ(0, dbg_live_count());
}

TEST(TrackedMemory, ExitReportIsSilentAfterAnEndFromInsideTheRun) {
    SKIP_WITHOUT_TRACKING();
    // The error exit and a signal's end leave the blocks of the callers they
    // cut short: no report, and the blocks stay known for a late release.
    for (const bool error_exit : {true, false}) {
        ReportLog log;
        dbg_heap_init();
        void* p = DBG_MALLOC(8);
        if (error_exit)
            vhooks::recorded_error_type = [] { return 14; };
        else
            dbg_exit_inside_run();
        dbg_exit_report();
        // The hook is global, so it is taken away again before the next round and the later tests.
        vhooks::recorded_error_type = nullptr;
        EXPECT_TRUE(log.lines().empty()) << log.text();
        EXPECT_EQ(1, dbg_live_count());
        DBG_FREE(p);
        EXPECT_EQ(0, dbg_live_count());
    }
    // The next normal end reports again.
    ReportLog log;
    dbg_heap_init();
    void* p = DBG_MALLOC(8);
    (void)p;
    dbg_exit_report();
    EXPECT_EQ("! Detected 1 unfree'd memory allocation.", log.lines().at(0));
}

TEST(TrackedMemoryDeathTest, OutOfMemoryAndZeroSizeAreFatal) {
    struct Case {
        std::size_t size;
        std::vector<std::string> lines;
    };
    const std::string needed = ": Needed ";
    // Two sizes equal to a repeated byte get a hint about where the bad value came from:
    // 0xEEEEEEEE is the fill of fresh tracked memory read as a size. The last size needs more than
    // 32 bits; cut to 32 it would print as 80000000h.
    const Case cases[] = {
        {0,
         {"! Attempted to allocate zero bytes of memory.",
          "+ Advice: This is a bug. Please report to the Author."}},
        {0xFFFFFFFFu,
         {"! A memory allocation failed (out of memory).", ": Needed 4294967295 (FFFFFFFFh) bytes.",
          "+ Info: Value could be from free'd data.", "+ Info: This indicates a serious bug.",
          "+ Advice: Report to the Author immediately."}},
        {0xEEEEEEEEu,
         {"! A memory allocation failed (out of memory).", ": Needed 4008636142 (EEEEEEEEh) bytes.",
          "+ Info: Value could be from uninitialized data", "+ Info: This indicates a serious bug.",
          "+ Advice: Report to the Author immediately."}},
        {0x180000000u,
         {"! A memory allocation failed (out of memory).",
          ": Needed 6442450944 (180000000h) bytes.", "+ Advice: Restart."}},
    };
    for (const Case& c : cases) {
        ReportLog log;
        const int line = __LINE__ + 1;
        // Calls the function and not the macro, so this also holds in builds without tracking. The
        // path has backslashes, and the report must still keep only the name after the last one.
        EXPECT_EXIT(dbg_malloc(c.size, "C:\\SRC\\VEEDIT.CPP", line), testing::ExitedWithCode(34),
                    "");
        std::vector<std::string> expected{"! Memory error exit at [VEEDIT.CPP," +
                                          std::to_string(line) + "]."};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        // Compares the whole log, so an extra or missing line fails as well as a wrong one.
        EXPECT_EQ(expected, log.lines());
    }
}

TEST(CheckedMemoryDeathTest, FailureReportsAndEnds) {
    struct Case {
        std::size_t size;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0,
         {"! Memory error exit at [vwinbase.cpp,77].",
          "! Attempted to allocate zero bytes of memory.",
          "+ Advice: This is a bug. Please report to the Author."}},
        {300,
         {"! Memory error exit at [vwinbase.cpp,77].",
          "! A memory allocation failed (out of memory).", ": Needed 300 (12Ch) bytes.",
          "+ Advice: Restart."}},
    };
    for (const Case& c : cases) {
        ReportLog log;
        EXPECT_EXIT(report_alloc_failure("src/vall/vwinbase.cpp", 77, c.size),
                    testing::ExitedWithCode(34), "");
        EXPECT_EQ(c.lines, log.lines());
    }
    ReportLog log;
    int x = 0;
    check_alloc(&x, __FILE__, __LINE__);  // not null: nothing happens
    // No size is passed here, so the report has no "Needed" line.
    EXPECT_EXIT(check_alloc(nullptr, "vcarea.cpp", 12), testing::ExitedWithCode(34), "");
    EXPECT_EQ((std::vector<std::string>{"! Memory error exit at [vcarea.cpp,12].",
                                        "! A memory allocation failed (out of memory).",
                                        "+ Advice: Restart."}),
              log.lines());
}

TEST(CheckedMemory, PlainBlocksWithoutGuardMode) {
    auto* p = static_cast<char*>(CHECKED_CALLOC(3, 5));
    EXPECT_TRUE(all_bytes(p, 15, 0));
    p = static_cast<char*>(CHECKED_REALLOC(p, 40));
    EXPECT_TRUE(all_bytes(p, 15, 0));
    checked_free(p);
    char* s = CHECKED_STRDUP("text");
    EXPECT_STREQ("text", s);
    checked_free(s);
    EXPECT_EQ(nullptr, CHECKED_STRDUP(nullptr));
    // Must come after the allocations above: the mode can no longer be changed once a block
    // exists, and the refused call leaves it off.
    EXPECT_FALSE(page_set_guard_mode(true));  // fixed once blocks exist
    EXPECT_FALSE(page_guard_mode());
}

TEST(HexDump, Layouts) {
    const unsigned char bytes[20] = {'H', 'i', 0x01, 0x1F, ' ', 0x7F, 0xC4, '0', '1', '2',
                                     '3', '4', '5',  '6',  '7', '8',  '9',  'X', 'Y', 'Z'};
    struct Case {
        int count;
        int layout;
        const char* format;
        const char* expected;
    };
    // Layout 2 prints single bytes and layout 1 joins them in pairs. A line covers 16 bytes: a
    // count of 20 is cut there, and a smaller count is filled up with 00 and dots. Codes below
    // 0x20 show as dots, while 0x7F and 0xC4 pass through unchanged. The expected strings are
    // split after \xC4 because the digits that follow would otherwise be read as part of the hex
    // escape.
    const Case cases[] = {
        {16, 2, nullptr,
         "48 69 01 1F  20 7F C4 30  31 32 33 34  35 36 37 38  Hi.. \x7F\xC4"
         "012345678"},
        {20, 2, nullptr,
         "48 69 01 1F  20 7F C4 30  31 32 33 34  35 36 37 38  Hi.. \x7F\xC4"
         "012345678"},
        {16, 1, nullptr,
         "4869 011F 207F C430  3132 3334 3536 3738  Hi.. \x7F\xC4"
         "012345678"},
        {3, 2, nullptr, "48 69 01 00  00 00 00 00  00 00 00 00  00 00 00 00  Hi.............."},
        {0, 1, nullptr, "0000 0000 0000 0000  0000 0000 0000 0000  ................"},
        {2, 0,
         "%02x-%02x|%3$.0s%4$.0s%5$.0s%6$.0s%7$.0s%8$.0s%9$.0s%10$.0s%11$.0s%12$.0s%13$.0s%14$.0s%"
         "15$.0s%16$.0s%17$s",
         "48-69|Hi.............."},
    };
    for (const Case& c : cases) {
        char out[100];
        EXPECT_STREQ(c.expected, hexdump_line(out, sizeof out, bytes, c.count, c.format, c.layout))
            << c.count << "/" << c.layout;
    }
    // Ten bytes hold nine characters and the terminator, so the line is cut after the third byte
    // and its space.
    char small[10];
    hexdump_line(small, sizeof small, bytes, 16, nullptr, 2);
    EXPECT_STREQ("48 69 01 ", small);

    // The dump is appended, so the "x" stays in front. Twenty bytes give two lines with
    // hexadecimal offsets; the second, at 0010, holds the last four bytes, padded like a short
    // single line.
    vstring dump = "x";
    hexdump_vstring(dump, bytes, 20, "\r\n");
    EXPECT_STREQ(
        "x0000   48 69 01 1F  20 7F C4 30  31 32 33 34  35 36 37 38  Hi.. \x7F\xC4"
        "012345678\r\n"
        "0010   39 58 59 5A  00 00 00 00  00 00 00 00  00 00 00 00  9XYZ............\r\n",
        dump.c_str());
}
