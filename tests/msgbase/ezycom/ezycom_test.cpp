/*
 * Tests the Ezycom message base driver against board files built byte by byte in a temporary
 * directory. The fixture points EZY at an empty configuration directory and starts the driver; a
 * test then typically writes header and text files, opens an area on a board, loads or saves
 * through it and compares the bytes on disk. A header record is 186 bytes, so message n begins at
 * (n - 1) * 186, and it holds the start and length of its text in the text file. A hook counts the
 * retries after a refused file, which shows whether the driver had to wait.
 */
#include "msgbase/ezycom/ezycom.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/crc.h"
#include "lib/date.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "support/driver_env.h"
#include "support/record_bytes.h"

namespace fs = std::filesystem;

namespace {

using namespace testsupport;  // bytes, Put, slurp, spit, u16_at, u32_at

// 2023-05-17 14:30:20 as stored: time in the low word, date in the high word.
constexpr std::uint32_t kPostStamp = 0x56B173CAu;

// The header of the golden message, built from the record table.
bytes golden_header(std::uint32_t start, std::uint32_t length) {
    // Offsets the tests below rely on: text start at 4, text length at 8, the three attribute
    // bytes at 30 to 32, the posted stamp at 33, the received stamp at 37 and the first name at
    // 41. The name sizes include their length byte: 41 + 36 + 36 + 73 = 186.
    Put p;
    p.u16(0).u16(0).u32(start).u32(length);
    p.u16(2).u16(280).u16(1).u16(0);  // destination
    p.u16(2).u16(280).u16(2).u16(0);  // origin
    p.u16(7);                         // cost
    p.u8(0x48).u8(0x02).u8(0x00);     // private local; sent; extended
    p.u32(kPostStamp).u32(0);
    p.pascal("Sysop Name", 36).pascal("Sender", 36).pascal("Golden", 73);
    return p.b;
}

struct HookLog {
    int calls = 0;
    int lock_flag = -1;
    std::string name;
    int release_fd = -1;   // written to on the first call
    bool patient = false;  // waits (up to five seconds) instead of giving up
};
// Global because the retry hook is a plain function pointer without a context argument; SetUp puts
// it back to its defaults.
HookLog g_ezy_hook;
// Count 0 is the closing call and is left out of the tally, so calls holds refused tries alone. By
// default the first refusal gives up. With release_fd set, the first refusal signals the other
// process and turns patient on, after which tries 1 to 50 each sleep a tenth of a second and ask
// for another attempt.
int counting_hook(unsigned long count, int lock_flag, const char* name) {
    if (count == 0) return 1;
    ++g_ezy_hook.calls;
    g_ezy_hook.lock_flag = lock_flag;
    g_ezy_hook.name = name ? name : "";
    if (g_ezy_hook.release_fd >= 0) {
        char c = 'r';
        (void)!::write(g_ezy_hook.release_fd, &c, 1);
        ::close(g_ezy_hook.release_fd);
        g_ezy_hook.release_fd = -1;
        g_ezy_hook.patient = true;
    }
    if (!g_ezy_hook.patient || count > 50) return 0;
    ::usleep(100000);
    return 1;
}

class EzycomTest : public DriverEnvTest {
  protected:
    void SetUp() override {
        start_env("ezytest", "Sysop Name");
        fs::create_directories(dir / "msg");
        fs::create_directories(dir / "user");
        // Left empty, so without a configuration file the driver falls back to version 102: names
        // such as MSGH205.BBS and room for 1024 boards.
        fs::create_directories(dir / "ezy");
        ::setenv("EZY", (dir / "ezy").c_str(), 1);
        ::unsetenv("TASK");
        g_ezy_hook = HookLog{};
        vhooks::wait_lock_retry = counting_hook;
        init();
    }
    void TearDown() override {
        EzycomExit();
        stop_env();
        ::unsetenv("EZY");
    }
    // A user number of 0 or more is taken as given; -1 has the driver look the user up by name.
    // The default 2 fixes where this user's last-read entries lie.
    void init(std::int32_t user = 2) {
        EzycomInit((dir / "msg").string() + "/", (dir / "user").string() + "/", user);
    }
    std::unique_ptr<EzycomArea> area(std::uint32_t board = 205,
                                     std::uint32_t type = area_type::local) {
        auto a = std::make_unique<EzycomArea>();
        a->strings.set("EZY.ECHO", "Test", "");
        a->cfg.board = board;
        a->cfg.type = type;
        a->cfg.msgbase = msgbase_format::ezycom;
        // Areas made here share the fixture's number list, so a test with two boards open at once
        // has to give the second a list of its own.
        a->msgno_list = &nums;
        a->pm_list = &pm;
        return a;
    }
    fs::path hdr(std::uint32_t board = 205) const { return area_file(board, 'H'); }
    fs::path txt(std::uint32_t board = 205) const { return area_file(board, 'T'); }
    // Asks the driver for its current version at each call, so the path follows the configuration
    // last read.
    fs::path area_file(std::uint32_t board, char kind) const {
        return ezycom::board_file((dir / "msg").string() + "/", ezycom_wide_data()->version, board,
                                  kind);
    }
    // Ten messages whose texts lie back to back; message i has text "text i".
    void ten_messages(std::uint32_t board = 205) {
        bytes h, t;
        for (std::uint32_t i = 1; i <= 10; ++i) {
            const std::string s = "text " + std::to_string(i);
            // The start is the text file's size before this text is added, and the length counts
            // the closing zero. Texts 1 to 9 take 7 bytes each and text 10 takes 8, so message 2
            // starts at 7 and the file ends at 71.
            const bytes one = golden_header(static_cast<std::uint32_t>(t.size()),
                                            static_cast<std::uint32_t>(s.size() + 1));
            h.insert(h.end(), one.begin(), one.end());
            t.insert(t.end(), s.begin(), s.end());
            t.push_back(0);
        }
        spit(hdr(board), h);
        spit(txt(board), t);
    }
    // Returns the number that the save put into the record; callers compare it with the number
    // they expect next.
    std::uint32_t post(EzycomArea& a, const std::string& text, const char* to = "All") {
        MessageRecord m;
        CopyField(m.from, "Sender");
        CopyField(m.to, to);
        CopyField(m.subject, "subject");
        m.written = 1700000000;
        std::strcpy(SetMsgText(m, text.size() + 1), text.c_str());
        a.save_msg(SAVE_NEW, m);
        return m.msgno;
    }
};

TEST(EzycomNames, BoardFilesAndLastreadEntries) {
    struct Case {
        int version;
        std::uint32_t board;
        char kind;
        const char* name;
    } cases[] = {
        {110, 205, 'H', "/m/AREA3/MH00205.BBS"},   {110, 205, 'T', "/m/AREA3/MT00205.BBS"},
        {102, 205, 'H', "/m/AREA3/MSGH205.BBS"},   {102, 205, 'T', "/m/AREA3/MSGT205.BBS"},
        {102, 1234, 'H', "/m/AREA13/MSGH123.BBS"}, {110, 1, 'H', "/m/AREA1/MH00001.BBS"},
        {110, 100, 'H', "/m/AREA1/MH00100.BBS"},   {110, 101, 'H', "/m/AREA2/MH00101.BBS"},
    };
    // Directories hold a hundred boards each, counted from 1: board 100 gives (100 - 1) / 100 + 1
    // = 1 and board 101 gives 2. Version 102 keeps three digits in the file name, so board 1234
    // becomes 123 while its directory is still AREA13.
    for (const auto& c : cases)
        EXPECT_EQ(ezycom::board_file("/m/", c.version, c.board, c.kind), c.name)
            << c.version << " " << c.board;
    // The offsets agree with two bytes per board inside a block per user: 2 * 2177 + 17 * 2 = 4388
    // for 1024 boards, and 2 * 3265 + 17 * 2 = 6564 for 1536.
    EXPECT_EQ(ezycom::lastread_offset(2, 17, 1024), 4388u);
    EXPECT_EQ(ezycom::lastread_offset(2, 17, 1536), 6564u);
    EXPECT_EQ(ezycom::lastread_offset(0, 1, 1024), 2u);
}

TEST_F(EzycomTest, ConfigurationFileDecidesTheVersion) {
    // The contents are a length byte and the version text. The literals are split after \x04
    // because a hex escape would otherwise take the following digit 1 into itself. Versions 1.20
    // and 2.00 are handled as 110, and a file of 4 bytes is too short to count.
    struct Case {
        const char* task;
        const char* file;
        std::string content;
        int version;
    } cases[] = {
        {nullptr, "CONFIG.EZY",
         std::string("\x04"
                     "1.10xxxx",
                     9),
         110},
        {nullptr, "CONFIG.EZY",
         std::string("\x04"
                     "1.02xxxx",
                     9),
         102},
        {"5", "CONFIG.5",
         std::string("\x04"
                     "1.20xxxx",
                     9),
         110},
        {"6", "CONFIG.EZY",
         std::string("\x04"
                     "2.00xxxx",
                     9),
         110},  // no CONFIG.6
        {nullptr, "CONFIG.EZY",
         std::string("\x04"
                     "1.1",
                     4),
         102},                                   // short file
        {nullptr, "OTHER", std::string(), 102},  // none at all
    };
    for (const auto& c : cases) {
        // The directory is made anew for each case, or a CONFIG.EZY left by the one before could
        // decide the version.
        fs::remove_all(dir / "ezy");
        fs::create_directories(dir / "ezy");
        std::ofstream(dir / "ezy" / c.file, std::ios::binary) << c.content;
        if (c.task)
            ::setenv("TASK", c.task, 1);
        else
            ::unsetenv("TASK");
        init();
        EXPECT_EQ(ezycom_wide_data()->version, c.version) << c.file << " " << c.content;
        EXPECT_EQ(ezycom_wide_data()->capacity, c.version == 110 ? 1536 : 1024);
    }
    ::unsetenv("TASK");
}

TEST_F(EzycomTest, StartupAddsAMissingUser) {
    // The lookup finds nobody, so a 128-byte record is added and becomes user 0. The second start
    // finds that record, which the unchanged file size shows.
    init(-1);
    EXPECT_EQ(ezycom_wide_data()->user_number, 0u);
    EXPECT_EQ(fs::file_size(dir / "user" / "USERS.BBS"), 128u);
    EXPECT_NE(log_text().find("User \"Sysop Name\" not found"), std::string::npos);
    init(-1);  // found now
    EXPECT_EQ(fs::file_size(dir / "user" / "USERS.BBS"), 128u);
    char name[40] = "sysop*";
    EXPECT_STREQ(area()->user_lookup(name, sizeof name), "Sysop Name");
}

TEST_F(EzycomTest, GoldenMessageReadsBackAndIsWrittenTheSame) {
    // The length 12 is the 11 characters of the text plus its closing zero, which is also what
    // txtlen reports after the load.
    const bytes gh = golden_header(0, 12);
    spit(hdr(205), gh);
    spit(txt(205), bytes{'H', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', 0});

    auto a = area(205);
    a->open();
    ASSERT_EQ(nums.count(), 1u);
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_msg(m), 1);
    EXPECT_STREQ(m.to, "Sysop Name");
    EXPECT_STREQ(m.from, "Sender");
    EXPECT_STREQ(m.subject, "Golden");
    EXPECT_STREQ(m.text, "Hello world");
    EXPECT_EQ(m.dest_stored.make_string(), "2:280/1");
    EXPECT_EQ(m.orig.make_string(), "2:280/2");
    EXPECT_EQ(m.cost, 7u);
    EXPECT_EQ(format_time_iso(m.written), "2023-05-17 14:30:20");
    EXPECT_EQ(m.arrived, 0u);
    EXPECT_EQ(m.attr.word[0], ftn_attr::w0::PVT | ftn_attr::w0::LOC | ftn_attr::w0::SNT);
    EXPECT_EQ(m.attr.word[1], 0u);
    EXPECT_EQ(m.timesread, 0u);
    EXPECT_EQ(m.txtlen, 12u);

    // The same message saved into an empty board is the same bytes.
    auto b = area(206);
    // The first area is still open and uses the fixture's list, so this board needs its own.
    VTag nums2;
    b->msgno_list = &nums2;
    b->open();
    b->save_msg(SAVE_NEW, m);
    EXPECT_EQ(m.msgno, 1u);
    b->close();
    a->close();
    EXPECT_EQ(slurp(hdr(206)), gh);
    EXPECT_EQ(slurp(txt(206)), slurp(txt(205)));

    // Every save leaves its marks in the base-wide files.
    const bytes fast = slurp(dir / "msg" / "MSGFAST.BBS");
    // One save adds one 8-byte entry: the checksum of the addressee's name in capitals, then the
    // board and the message number.
    ASSERT_EQ(fast.size(), 8u);
    EXPECT_EQ(u32_at(fast, 0), crc32_string("SYSOP NAME", false, 0xFFFFFFFFu));
    EXPECT_EQ(u16_at(fast, 4), 206u);
    EXPECT_EQ(u16_at(fast, 6), 1u);
    const bytes count = slurp(dir / "msg" / "MSGCOUNT.BBS");
    // Two bytes per board, counted from board 1, so board 206 is the last entry, at 205 * 2. The
    // file grows just far enough to hold it; the export marks below do the same with one byte per
    // board.
    ASSERT_EQ(count.size(), 206u * 2);
    EXPECT_EQ(u16_at(count, 205 * 2), 1u);
    const bytes exprt = slurp(dir / "msg" / "MSGEXPRT.BBS");
    ASSERT_EQ(exprt.size(), 206u);
    EXPECT_EQ(exprt[205], 1);
    EXPECT_EQ(exprt[204], 0);
}

TEST_F(EzycomTest, UnsentBitFollowsTheAreaType) {
    struct Case {
        std::uint32_t type;
        std::uint8_t attr;
    } cases[] = {{area_type::netmail, 0x02}, {area_type::echomail, 0x20}, {area_type::local, 0x00}};
    std::uint32_t board = 300;
    for (const auto& c : cases) {
        // Each case takes a fresh board, so its message is record 0 and the attribute byte is at
        // offset 30. The unsent mark becomes 0x02 in netmail and 0x20 in echomail, and is not
        // stored in a local area.
        auto a = area(++board, c.type);
        a->open();
        MessageRecord m;
        m.attr.word[0] = ftn_attr::w0::UNS;
        std::strcpy(SetMsgText(m, 2), "x");
        a->save_msg(SAVE_NEW, m);
        a->close();
        EXPECT_EQ(slurp(hdr(board))[30], c.attr) << c.type;
    }
}

TEST_F(EzycomTest, LastreadEntriesAreStoredPlusOne) {
    // With ten messages, a stored 8 means message 7. A stored 0 or 1 gives index 0 and message 1,
    // and both are written back as 1. A stored 12 points at message 11, past the end: the index is
    // held at 10, the message number is 0, and 11 is written back.
    struct Case {
        std::uint16_t stored;
        std::uint32_t index, msgno;
    } cases[] = {{8, 7, 7}, {1, 0, 1}, {0, 0, 1}, {12, 10, 0}, {11, 10, 10}};
    ten_messages(17);
    for (const auto& c : cases) {
        bytes lc(5000, 0);
        // User 2 and board 17 with room for 1024 boards; the values are small enough for the low
        // byte alone.
        lc[4388] = static_cast<std::uint8_t>(c.stored);
        spit(dir / "user" / "LASTCOMB.BBS", lc);
        auto a = area(17);
        a->open();
        EXPECT_EQ(nums.count(), 10u);
        EXPECT_EQ(a->lastread_index, c.index) << c.stored;
        EXPECT_EQ(a->lastread_msgno, c.msgno) << c.stored;
        MessageRecord probe;
        a->new_msgno(probe);
        EXPECT_EQ(probe.msgno, 11u);
        a->close();
        const bytes after = slurp(dir / "user" / "LASTCOMB.BBS");
        EXPECT_EQ(u16_at(after, 4388), c.index ? c.index + 1 : 1) << c.stored;
        EXPECT_EQ(after.size(), 5000u);
    }
    // A closed board is counted without keeping numbers and stays closed.
    auto a = area(17);
    a->scan_area();
    EXPECT_EQ(nums.count(), 10u);
    EXPECT_EQ(a->open_count, 0);
    EXPECT_EQ(a->area_data(), nullptr);
}

TEST_F(EzycomTest, DeleteKeepsTheMessageAndSetsOnlyItsMark) {
    ten_messages();
    auto a = area();
    a->open();
    const bytes before = slurp(hdr());
    MessageRecord m;
    m.msgno = 4;
    ASSERT_EQ(a->load_hdr(m), 1);
    a->del_msg(m);
    bytes after = slurp(hdr());
    ASSERT_EQ(after.size(), before.size());
    // Message 4 is record 3, and bit 0x01 of its attribute byte is the deleted mark. Undoing that
    // one byte and comparing the whole file then proves that nothing else moved.
    EXPECT_EQ(after[3 * 186 + 30], before[3 * 186 + 30] | 0x01);
    after[3 * 186 + 30] = before[3 * 186 + 30];
    EXPECT_EQ(after, before);
    EXPECT_EQ(nums.count(), 10u);
    // The board was written straight to disk without any marks, so this single entry comes from
    // the deletion.
    EXPECT_EQ(fs::file_size(dir / "msg" / "MSGFAST.BBS"), 8u);
    // The record is emptied first, so the mark seen below must have come from the disk.
    ResetMsg(m);
    m.msgno = 4;
    ASSERT_EQ(a->load_hdr(m), 1);
    EXPECT_TRUE(m.attr.word[1] & ftn_attr::w1::DEL);
    a->close();
}

TEST_F(EzycomTest, LongerTextIsAppendedShorterRewrittenInPlace) {
    ten_messages();
    auto a = area();
    a->open();
    const auto old_len = fs::file_size(txt());
    // Saves message 2 with a new text and returns the text start now in its header, which is
    // record 1, offset 4.
    auto rewrite = [&](const std::string& text) {
        MessageRecord m;
        m.msgno = 2;
        EXPECT_EQ(a->load_msg(m), 1);
        std::strcpy(SetMsgText(m, text.size() + 1), text.c_str());
        a->save_msg(SAVE_EXISTING, m);
        return u32_at(slurp(hdr()), 186 + 4);
    };
    // The new text needs 18 + 1 = 19 bytes and the old one had 7, so it goes to the end of the
    // file at 71, which grows to 90.
    EXPECT_EQ(rewrite("a much longer text"), old_len);
    EXPECT_EQ(fs::file_size(txt()), old_len + 19);
    const bytes t = slurp(txt());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t[7])), "text 2");  // old text stays
    // Six bytes fit into the 19 now owned, so the start stays at 71 and the file keeps its size.
    EXPECT_EQ(rewrite("short"), old_len);  // fits where the longer one went
    EXPECT_EQ(fs::file_size(txt()), old_len + 19);
    MessageRecord m;
    m.msgno = 2;
    ASSERT_EQ(a->load_msg(m), 1);
    EXPECT_STREQ(m.text, "short");
    EXPECT_EQ(m.txtlen, 6u);
    a->close();
}

TEST_F(EzycomTest, HeaderUpdateChangesOnlyWhatTheRecordChanged) {
    bytes h = golden_header(0, 12);
    h[32] = 0x05;                // package bits of the extended byte
    h[41 + 12] = 'X';            // bytes behind the to name's length
    // The stamp goes in low byte first. Writing the header anew from the loaded record would not
    // give these bytes back, so the comparison below would catch it.
    for (int i = 0; i < 4; ++i)  // a received stamp with day 0: no exact round trip
        h[37 + i] = static_cast<std::uint8_t>(0x56A073CAu >> (8 * i));
    spit(hdr(), h);
    spit(txt(), bytes(12, 'x'));
    auto a = area();
    a->open();
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_hdr(m), 1);
    // Meanwhile another program moved the text.
    bytes moved = slurp(hdr());
    // Changed after the load, so the record in memory holds an outdated text start and length; the
    // save has to keep the values now on disk.
    moved[4] = 40;
    moved[8] = 30;
    spit(hdr(), moved);
    m.attr.word[0] |= ftn_attr::w0::RCV;
    a->save_hdr(SAVE_EXISTING, m);
    bytes after = slurp(hdr());
    // The received mark adds 0x10 to 0x48. With that byte put back, the rest must equal the file
    // as the other program left it.
    EXPECT_EQ(after[30], 0x48 | 0x10);
    after[30] = moved[30];
    EXPECT_EQ(after, moved);

    // Times read sets the seen bit and nothing else.
    m.timesread = 1;
    a->update_timesread(m);
    bytes seen = slurp(hdr());
    // The seen bit 0x80 joins the 0x05 already in the byte, which must survive.
    EXPECT_EQ(seen[32], 0x85);
    seen[32] = after[32];
    // The comparison above had put the old attribute byte back; the file itself still carries the
    // received mark, 0x58.
    after[30] = 0x58;
    EXPECT_EQ(seen, after);
    a->close();
}

// The child takes the lock and reports it through one pipe, then waits on the other. The parent,
// once refused, releases it from within the hook and keeps trying, so the child's message must be
// 11 and the parent's 12. The pipes fix this order without relying on timing.
TEST_F(EzycomTest, TwoProcessesExcludeEachOtherWhileLocked) {
    ten_messages();
    int locked[2], release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        VTag n2, p2;
        EzycomArea b;
        b.cfg.board = 205;
        b.msgno_list = &n2;
        b.pm_list = &p2;
        b.open();
        b.lock();
        char c = 'l';
        (void)!::write(locked[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        MessageRecord m;
        std::strcpy(SetMsgText(m, 6), "child");
        b.save_msg(SAVE_NEW, m);
        b.unlock();
        // The child leaves through _exit with its result as the exit code, so it does not run the
        // parent's teardown on the directory both use.
        b.close();
        ::_exit(m.msgno == 11 ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(locked[0], &c, 1), 1);
    // Set after the fork, so the parent's hook alone holds the signal, and before the first call
    // that could be refused.
    g_ezy_hook.release_fd = release[1];
    auto a = area();
    a->open();
    EXPECT_EQ(post(*a, "parent"), 12u);
    EXPECT_GE(g_ezy_hook.calls, 1);
    // The refusal arrives as a refused open of the header file, flag 0, and not as a refused range
    // lock.
    EXPECT_EQ(g_ezy_hook.lock_flag, 0);
    EXPECT_NE(g_ezy_hook.name.find("MSGH205.BBS"), std::string::npos);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    a->close();
    EXPECT_EQ(fs::file_size(hdr()), 12u * 186);
}

TEST_F(EzycomTest, DamagedBoardsReadWhatIsThereAndAreNotWritten) {
    ten_messages();
    bytes h = slurp(hdr());
    h.resize(h.size() + 50, 0xEE);  // cut inside record 11
    // Message 2's text lies past the end of the text file.
    h[186 + 4] = 0xFF;
    spit(hdr(), h);
    auto a = area();
    a->open();
    EXPECT_EQ(nums.count(), 10u);
    MessageRecord m;
    m.msgno = 11;
    EXPECT_EQ(a->load_hdr(m), 0);
    m.msgno = 2;
    ASSERT_EQ(a->load_msg(m), 1);
    EXPECT_STREQ(m.text, "");
    ResetMsg(m);
    m.msgno = 3;
    ASSERT_EQ(a->load_msg(m), 1);
    EXPECT_STREQ(m.text, "text 3");
    // Neither this new message nor the header change below may reach the disk: the header file
    // stays as it was, and no MSGFAST.BBS entry appears.
    post(*a, "never stored");
    m.attr.word[0] |= ftn_attr::w0::RCV;
    a->save_hdr(SAVE_EXISTING, m);
    a->close();
    EXPECT_EQ(slurp(hdr()), h);
    EXPECT_FALSE(fs::exists(dir / "msg" / "MSGFAST.BBS"));
    EXPECT_NE(log_text().find("cut inside a record"), std::string::npos);
    // Damage is not treated as a file in use, so the user is not asked to wait.
    EXPECT_EQ(g_ezy_hook.calls, 0);

    // Headers without a text file read with empty texts.
    fs::remove(txt());
    a->open();
    EXPECT_EQ(nums.count(), 10u);
    ResetMsg(m);
    m.msgno = 3;
    ASSERT_EQ(a->load_msg(m), 1);
    EXPECT_STREQ(m.text, "");
    EXPECT_STREQ(m.subject, "Golden");
    a->close();
}

TEST_F(EzycomTest, ABoardWithoutFilesReadsEmptyAndIsMadeByItsFirstMessage) {
    auto a = area(999);
    a->scan_area();
    EXPECT_EQ(nums.count(), 0u);
    EXPECT_FALSE(fs::exists(dir / "msg" / "AREA10"));  // reading makes nothing
    a->open();
    EXPECT_EQ(nums.count(), 0u);
    EXPECT_EQ(a->lastread_msgno, 0u);
    // This first save makes the directory and files that reading left alone. Missing files are no
    // refusal either, so the hook stays silent.
    EXPECT_EQ(post(*a, "first"), 1u);
    a->close();
    EXPECT_EQ(fs::file_size(hdr(999)), 186u);
    EXPECT_EQ(g_ezy_hook.calls, 0);
}

TEST_F(EzycomTest, LoadsAreCappedAtTheLargestMessage) {
    bytes t(5000, 'y');
    t.back() = 0;
    spit(hdr(), golden_header(0, 5000));
    spit(txt(), t);
    msgbase_cfg.max_msg_size = 100;
    auto a = area();
    a->open();
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_msg(m), 1);
    // The stored text has 4999 characters; the load stops at the limit of 100 and still ends the
    // string.
    EXPECT_EQ(std::strlen(m.text), 100u);
    a->close();
}

TEST_F(EzycomTest, ABoardTheUserMayNotWriteIsReadAndNeverRetried) {
    ten_messages();
    const bytes before = slurp(hdr());
    // Permission bits do not hold root back, so root leaves them alone, and the child below
    // becomes a plain user instead.
    if (::geteuid() != 0) {
        fs::permissions(hdr(), fs::perms::owner_read);
        fs::permissions(txt(), fs::perms::owner_read);
    }
    // A child process, because the change of user cannot be undone. The group is changed first, as
    // a plain user could no longer do it. The exit code names the failed step: 3 the change of
    // user, 4 the count, 5 the load, 6 a retry or a changed header file.
    EXPECT_EXIT(
        {
            // As root, a plain user's view of root's files.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
            auto a = area();
            a->open();
            if (nums.count() != 10) ::_exit(4);
            MessageRecord m;
            m.msgno = 5;
            if (a->load_msg(m) != 1 || std::strcmp(m.text, "text 5") != 0) ::_exit(5);
            m.attr.word[0] |= ftn_attr::w0::RCV;
            a->save_hdr(SAVE_EXISTING, m);
            post(*a, "refused");
            a->close();
            ::_exit(g_ezy_hook.calls == 0 && slurp(hdr()) == before ? 0 : 6);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(EzycomTest, DumpListsTheHeaderFields) {
    spit(hdr(), golden_header(0, 12));
    spit(txt(), bytes(12, 'z'));
    auto a = area();
    a->open();
    MessageRecord m;
    m.msgno = 1;
    LineRecord* head = nullptr;
    ASSERT_NE(a->make_dump_msg(&head, m), nullptr);
    std::vector<std::string> lines;
    for (LineRecord* l = head; l; l = l->next) lines.push_back(l->text);
    // The texts were copied into strings, so the list can be freed before any check ends the test.
    FreeLineList(head);
    ASSERT_GE(lines.size(), 35u);
    EXPECT_EQ(lines[0], "Hexdump of Ezycom-style message header and text");
    EXPECT_EQ(lines[4], "BoardNo  : 205");
    EXPECT_EQ(lines[11], "Cost     : 7");
    EXPECT_EQ(lines[12], "MsgAttr  : 48h (01001000b)");
    // The stamp is shown time word first, so 56B173CA in the file's terms reads 73CA56B1 here.
    EXPECT_EQ(lines[15], "PostDate : 2023-05-17 14:30:20 (73CA56B1h)");
    EXPECT_EQ(lines[19], "UserRecno: 2 (Sysop Name)");
    // The 186 header bytes make 12 rows of up to 16, the last starting at 11 * 16 = B0h; with the
    // 23 lines before them that gives 35.
    EXPECT_EQ(lines.back().substr(0, 7), "00B0   ");
    EXPECT_EQ(lines.size(), 23u + 12u);
    a->close();
}

}  // namespace
