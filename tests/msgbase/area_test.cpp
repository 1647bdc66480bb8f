/*
 * Tests helpers of the message base code: opening and locking a file that another handle holds,
 * the stored form of an area's settings, the building of line lists and the resetting of a message
 * record. The shared-file tests first take a hold on 2.msg, then call the code under test, which
 * reports refusals to a scripted prompt that can drop the hold partway. Hooks and settings are
 * process-wide, so what a test sets has to be put back before the next one runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/hooks.h"
#include "lib/log.h"
#include "msgbase/fido/fido.h"

namespace fs = std::filesystem;

namespace {

std::string area_slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SharedFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a literal.
        char tmpl[] = "/tmp/vrn_vmo_XXXXXX";
        root = mkdtemp(tmpl);
        // The name goes with message number 2, which the give-up test saves; the 200 known bytes
        // let that test see whether anything was written.
        file = (root / "2.msg").string();
        std::ofstream(file) << std::string(200, 'x');
        calls.clear();
        holder = -1;
    }
    void TearDown() override {
        // Still set when the prompt did not free the file; once the prompt has closed the
        // descriptor it is -1, so it is not closed twice.
        if (holder >= 0) ::close(holder);
        vhooks::wait_lock_retry = vhooks::default_wait_lock_retry;
        msgbase_cfg = msgbase_settings{};
        fs::remove_all(root);
    }

    fs::path root;
    std::string file;
    // Static because the hook is a plain function pointer and prompt has no fixture object to
    // reach. Statics outlive a test, so SetUp clears the calls and the holder, and the tests set
    // free_at themselves.
    static inline std::vector<std::pair<unsigned long, int>> calls;
    static inline int holder = -1;
    static inline unsigned long free_at = 0;  // the try on which the holder lets go

    // Answers 1 to try again and 0 to give up; a count of 0 is the call that takes the prompt
    // down. With free_at 2, try 1 answers 1 with the file still held, try 2 closes the holder and
    // answers 1, and the next attempt gets through. With free_at 0 the first try already answers
    // 0.
    static int prompt(unsigned long count, int lock_flag, const char*) {
        calls.emplace_back(count, lock_flag);
        if (count != 0 && count == free_at && holder >= 0) {
            ::close(holder);
            holder = -1;
        }
        return count == 0 || count <= free_at ? 1 : 0;
    }
};

TEST_F(SharedFileTest, RefusedOpenWaitsBehindThePromptAndClosesIt) {
    holder = pfile::open_shared(file, VO_RDWR, VSH_DENYWR);
    ASSERT_GE(holder, 0);
    free_at = 2;
    vhooks::wait_lock_retry = prompt;
    msgbase_open_result r = msgbase_open_retry(file, VO_RDWR, VSH_DENYWR);
    ASSERT_GE(r.fd, 0);
    ::close(r.fd);
    EXPECT_FALSE(r.gave_up);
    // Two refusals are counted 1 and 2 with the flag 0 of an open; the closing call with count 0
    // follows the open that succeeds.
    EXPECT_EQ(calls, (std::vector<std::pair<unsigned long, int>>{{1, 0}, {2, 0}, {0, 0}}));

    // Other errors come back at once, without the prompt.
    calls.clear();
    r = msgbase_open_retry((root / "missing" / "x").string(), VO_RDONLY, VSH_DENYNO);
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_TRUE(calls.empty());
}

TEST_F(SharedFileTest, RefusedLockWaitsBehindThePrompt) {
    holder = pfile::open_shared(file, VO_RDWR, VSH_DENYNO);
    ASSERT_EQ(pfile::lock_range(holder, 0, 1), 0);
    // Both handles deny nothing, so this second open is let in and the collision comes at the
    // locked byte alone.
    int fd = pfile::open_shared(file, VO_RDWR, VSH_DENYNO);
    free_at = 1;
    vhooks::wait_lock_retry = prompt;
    EXPECT_EQ(msgbase_lock_retry(fd, 0, 1, "base"), 0);
    // The flag 1 marks a refused lock, while the closing call carries 0 here as well.
    EXPECT_EQ(calls, (std::vector<std::pair<unsigned long, int>>{{1, 1}, {0, 0}}));
    ::close(fd);
}

TEST_F(SharedFileTest, GivingUpAtThePromptEndsTheProgramWithTheOpenReport) {
    msgbase_cfg.share_mode = VSH_DENYWR;
    holder = pfile::open_shared(file, VO_RDWR, VSH_DENYWR);
    free_at = 0;
    vhooks::wait_lock_retry = prompt;
    FidoArea a;
    VTag list, pm;
    std::string dir = root.string() + "/";
    a.strings.set("AREA", "", dir.c_str());
    a.msgno_list = &list;
    a.pm_list = &pm;
    a.cfg.msgbase = msgbase_format::fts1;
    std::string logname = (root / "log").string();
    // The statement runs in a child process, since giving up ends the program. Memory changed
    // there does not reach this process, so the report is read back from the log file.
    EXPECT_EXIT(
        {
            vlog log;
            log.open(logname.c_str(), "vrn", "VRN", 0, 0, VSH_DENYNO);
            msgbase_cfg.log = &log;
            MessageRecord m;
            m.msgno = 2;
            a.save_hdr(SAVE_EXISTING, m);
        },
        ::testing::ExitedWithCode(34), "");
    std::string log = area_slurp(logname);
    EXPECT_NE(log.find("A Fido message file could not be opened."), std::string::npos) << log;
    EXPECT_NE(log.find(file), std::string::npos);
    EXPECT_EQ(area_slurp(file), std::string(200, 'x'));  // the message is untouched
}

TEST(VmoAreaTest, SettingsBlockIsFortyOneBytesFieldByField) {
    vmo_area_cfg c;
    c.areano = 1, c.groupid = 0x8002, c.originno = 3, c.board = 4, c.type = 5, c.msgbase = 32;
    c.aka = ftn_addr(2, 280, 5555, 7);
    c.attr.word[0] = 0x101, c.attr.word[1] = 8;
    c.flags = 0x21;
    std::vector<std::uint8_t> out;
    vbytes::ByteWriter w(out);
    c.save(w);
    ASSERT_EQ(out.size(), vmo_area_cfg::kStoredSize);
    // The group 0x8002 is stored low byte first at offsets 4 and 5.
    EXPECT_EQ(out[4], 0x02);
    EXPECT_EQ(out[5], 0x80);
    EXPECT_EQ(out[40], 0x21);
    vmo_area_cfg back;
    vbytes::ByteReader r(out);
    ASSERT_TRUE(back.load(r));
    EXPECT_EQ(back.aka, c.aka);
    EXPECT_EQ(back.attr.word[1], 8u);
    EXPECT_EQ(back.groupid, 0x8002u);

    // Forty bytes stop just before the flags at offset 40, so the load fails, and it has to leave
    // the old values standing.
    vmo_area_cfg keep;
    keep.areano = 99;
    vbytes::ByteReader shortr(out.data(), 40);
    EXPECT_FALSE(keep.load(shortr));
    EXPECT_EQ(keep.areano, 99u);
}

// Links the line as usual and marks it with colour 7, so a test can tell that the hook made it.
LineRecord* coloured_line(LineRecord* after, const char* text) {
    LineRecord* l = AppendLineRecord(after, text);
    l->colour = 7;
    return l;
}

TEST(VmoAreaTest, DumpLinesGoThroughTheLineModelHookWhenSet) {
    for (bool hooked : {false, true}) {
        vhooks::add_line = hooked ? coloured_line : nullptr;
        MessageRecord m;
        LineRecord* cur = nullptr;
        LineRecord* first = msgbase_add_line(&cur, "one");
        msgbase_add_linef(&cur, "%s %04X", "two", 0xB0u);
        m.lines = first;
        ASSERT_NE(first->next, nullptr);
        EXPECT_EQ(cur, first->next);
        EXPECT_EQ(cur->prev, first);
        EXPECT_STREQ(cur->text, "two 00B0");
        // The colour is the one expected difference: the links, text and hard-return flag must be
        // the same with and without the hook.
        EXPECT_EQ(cur->colour, hooked ? 7 : 0);
        EXPECT_EQ(cur->flags, LINE_HARDCR);
    }
    vhooks::add_line = nullptr;
}

TEST(VmoAreaTest, ResetFreesWhatTheRecordOwnsAndZeroesIt) {
    MessageRecord m;
    m.msgno = 5;
    CopyField(m.from, "A very long name", 6);
    EXPECT_STREQ(m.from, "A very");
    SetMsgText(m, 300);
    // A heap copy, because the reset frees this field and a literal could not be freed.
    m.message_id = DBG_STRDUP("<id@x>");
    LineRecord* cur = nullptr;
    m.lines = AppendLineRecord(cur, "x");
    AppendLineRecord(m.lines, "y");
    ResetMsg(m);
    EXPECT_EQ(m.msgno, 0u);
    EXPECT_EQ(m.text, nullptr);
    EXPECT_EQ(m.lines, nullptr);
    EXPECT_EQ(m.message_id, nullptr);
    EXPECT_STREQ(m.from, "");
    ResetMsg(m);  // harmless on a zeroed record
}

}  // namespace
