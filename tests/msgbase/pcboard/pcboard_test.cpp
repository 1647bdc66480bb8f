/*
 * Checks PcbArea against PCBoard message bases down to single bytes, in both directions:
 * hand-built files are loaded, and files the driver wrote are compared with expected bytes. In the
 * usual path make_install writes an installation into the test directory, init loads it, area sets
 * up a driver object and post saves a message through it. The installation data, the linked
 * conferences and the two number lists are shared state, so make_install has to run before init,
 * and a test that starts twice calls PcbExit in between.
 */
#include "msgbase/pcboard/pcboard.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/date.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "lib/util.h"
#include "support/driver_env.h"
#include "support/file_bytes.h"
#include "support/pcb_install.h"

namespace fs = std::filesystem;

namespace {

using testsupport::blank;
using testsupport::le16;
using testsupport::le32;
using testsupport::patch_file;
using testsupport::read_file;
using testsupport::write_file;
using w0 = ftn_attr::w0;

// Message numbers and counts in the base file are four-byte Microsoft Binary Format floats, so
// expected bytes for them go through here. The index file and the pointers in "USERS.INF" hold
// plain le32 values instead; mixing the two up still compiles.
std::string msbin(std::uint32_t v) {
    return le32(long_to_msbin(v));
}
// Takes month and day counted from 1 and passes both on counted from 0: at_time(2003, 1, 2, 10,
// 20) hands over month 0 and day 1. Seconds are 0 because the header's "10:20" has none.
std::uint32_t at_time(int y, int mo, int d, int h, int mi) {
    return static_cast<std::uint32_t>(
        fields_to_time(static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(mo - 1),
                       static_cast<std::uint64_t>(d - 1), static_cast<std::uint64_t>(h),
                       static_cast<std::uint64_t>(mi), 0));
}

// Filled by the hook that SetUp installs. That lambda captures nothing, so its record has to live
// at namespace scope, and a second start within one test adds to it unless the test clears it
// first.
std::vector<std::pair<std::uint32_t, std::string>> g_linked;

class PcboardTest : public DriverEnvTest {
  protected:
    void SetUp() override {
        start_env("pcbtest", "Sysop");
        ::unsetenv("PCBOARD");
        g_linked.clear();
        vhooks::link_pcb_conference = [](std::uint32_t c, std::string_view p) {
            g_linked.emplace_back(c, std::string(p));
        };
    }
    void TearDown() override {
        // Runs before the hooks and the directory go, because it can still write: a base left
        // locked gets its lock field blanked here.
        PcbExit();
        vhooks::link_pcb_conference = nullptr;
        vhooks::rewrite_path_prefix = nullptr;
        // The read-only test takes the write permission off its files; this gives it back before
        // the environment is taken down.
        for (auto& e : fs::directory_iterator(dir))
            fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write);
        stop_env();
    }

    // Keeps the offset in "USERS.INF" at which the user's conference data starts, which the
    // last-read test needs to find bitmaps and pointers. The prefix goes in front of the paths the
    // installation files name, so a test can make them look like DOS paths.
    void make_install(std::uint32_t confs = 3, int line_end_switch = 1, std::size_t size = 100,
                      const std::string& prefix = "") {
        inf_data = testsupport::make_pcb_install(dir, confs, line_end_switch, size, prefix);
    }
    void init(std::int32_t user = 0) { PcbInit(dir.string() + "/", user); }

    // Every area made here points at the same nums and pm of the fixture, so opening a second one
    // replaces what a test sees of the first. Compare the lists before opening another area.
    std::unique_ptr<PcbArea> area(std::uint32_t conf = 0,
                                  std::uint32_t type = area_type::echomail) {
        auto a = std::make_unique<PcbArea>();
        a->strings.set("PCB.ECHO", "PCBoard", conf_path(conf).c_str());
        a->cfg.board = conf;
        a->cfg.type = type;
        a->cfg.msgbase = msgbase_format::pcboard;
        a->msgno_list = &nums;
        a->pm_list = &pm;
        return a;
    }
    std::string conf_path(std::uint32_t c) const {
        return (dir / ("CONF" + std::to_string(c))).string();
    }

    // Returns the number save_msg stored in the record, or 0 when the save was refused, which is
    // how the tests for damaged, read-only and oversized cases see a refusal. The date and the two
    // addresses are fixed so that the stored bytes can be predicted.
    std::uint32_t post(PcbArea& a, const std::string& text, const char* to = "ALL",
                       std::uint32_t attr0 = 0) {
        MessageRecord m;
        CopyField(m.from, "SYSOP");
        CopyField(m.to, to);
        CopyField(m.subject, "Test");
        m.written = at_time(2003, 1, 2, 10, 20);
        m.attr.word[0] = attr0;
        m.orig = ftn_addr(2, 280, 2, 0);
        m.dest = ftn_addr(2, 280, 1, 0);
        std::memcpy(SetMsgText(m, text.size() + 1), text.data(), text.size());
        a.save_msg(SAVE_NEW, m);
        return m.msgno;
    }

    std::uint32_t inf_data = 0;
};

// The message of the golden image: to ALL from SYSOP, sent, 2 Jan 2003 10:20.
std::string golden_base() {
    // Highest number, lowest number and count of active messages take 12 bytes, then come 4 zero
    // bytes, so the six-byte lock field starts at offset 16. The rest is zero up to 128, where the
    // first message header begins.
    std::string b = msbin(1) + msbin(1) + msbin(1) + std::string(4, '\0') + blank("", 6);
    b.append(128 - b.size(), '\0');
    return b;
}
std::string golden_header() {
    // Offset 0 is the status, 1 the number, 9 the block count and 10 the date. The date is cut
    // into two literals because a hex escape takes every hex digit that follows, so "\xC403" would
    // not be C4 and "03".
    std::string h = " " + msbin(1) + le32(0) + "\x02" +
                    "01-02\xC4"
                    "03" +
                    "10:20";
    // "To" starts at offset 23, the sender at 58 and the subject at 83, each 25 bytes and padded
    // with blanks. The password follows at 108, the active mark at 120 and the extended header
    // flags at 126, which other tests patch or read by these offsets.
    h += blank("ALL", 25) + le32(0) + blank("", 5) + " " + blank("SYSOP", 25) + blank("Test", 25);
    h += blank("", 12) + "\xE1" + "E" + std::string(4, '\0') + '\0' + '\0';
    return h;
}
std::string golden_index() {
    // One 64-byte record: the header's offset in the base file (128, right behind the base
    // header), the number, both names, and at offset 58 a copy of the status byte.
    return le32(128) + le32(1) + blank("ALL", 25) + blank("SYSOP", 25) + " " +
           le16(static_cast<unsigned>(daynum_from_date(1903, 1, 2))) + std::string(3, '\0');
}

TEST_F(PcboardTest, HandBuiltMessageReadsBackFieldByFieldAndIsWrittenByteForByte) {
    make_install();
    init();
    const std::string text = blank("Hello\rWorld\r", 128);
    ASSERT_EQ(golden_header().size(), 128u);
    ASSERT_EQ(golden_index().size(), 64u);
    const std::string msgfile = golden_base() + golden_header() + text;
    write_file(conf_path(0), msgfile);
    write_file(conf_path(0) + ".IDX", golden_index());
    {
        auto a = area();
        a->open();
        ASSERT_EQ(nums.count(), 1u);
        MessageRecord m;
        m.msgno = 1;
        ASSERT_EQ(a->load_msg(m), 1);
        EXPECT_STREQ(m.from, "SYSOP");
        EXPECT_STREQ(m.to, "ALL");
        EXPECT_STREQ(m.subject, "Test");
        EXPECT_EQ(m.written, at_time(2003, 1, 2, 10, 20));
        EXPECT_EQ(m.attr.word[0] & (w0::UNS | w0::PVT | w0::RCV), 0u);
        // The count includes the header: one block of 128 for it and one for the padded text make
        // 2.
        EXPECT_EQ(m.driver_word, 2u);  // blocks
        EXPECT_EQ(m.timesread, 1u);
        // Trailing line ends and blanks of the stored text go.
        EXPECT_STREQ(m.text, "Hello\rWorld");
        a->close();
    }
    // With both files gone the second half starts from an empty base, so the post gets number 1
    // again and must produce the same image from nothing.
    fs::remove(conf_path(0));
    fs::remove(conf_path(0) + ".IDX");
    auto a = area();
    a->open();
    EXPECT_EQ(post(*a, "Hello\rWorld\r"), 1u);
    a->close();
    EXPECT_EQ(read_file(conf_path(0)), msgfile);
    EXPECT_EQ(read_file(conf_path(0) + ".IDX"), golden_index());
}

TEST_F(PcboardTest, StartupReadsTheInstallationThroughThePathPrefixes) {
    // A DOS installation copied here: its files name C:\PCB\.
    make_install(3, 1, 100, "C:\\PCB\\");
    // Static, because the hook below has no captures and can use only names that need none.
    static std::string local;
    local = dir.string() + "/";
    vhooks::rewrite_path_prefix = [](std::string& p, int) {
        // The prefix is 7 characters long, so "C:\PCB\USERS" becomes the test directory followed
        // by "USERS".
        if (p.rfind("C:\\PCB\\", 0) == 0) p = local + p.substr(7);
    };
    init(-1);
    const PcbWideData* w = pcb_wide_data();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->conference_count, 3u);  // 302 bytes of records of 100
    // Three conferences would fit in one byte, but a map never has fewer than 5, enough for
    // conferences 0 to 39.
    EXPECT_EQ(w->bitmap_bytes, 5u);
    EXPECT_EQ(w->extra_bitmap_bytes, 0u);
    EXPECT_EQ(w->users_path, local + "USERS");
    EXPECT_EQ(w->users_inf_path, local + "USERS.INF");
    ASSERT_EQ(g_linked.size(), 3u);
    for (std::uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(g_linked[c].first, c);
        EXPECT_EQ(g_linked[c].second, local + "CONF" + std::to_string(c));
    }
    PcbExit();
    make_install(50);
    init();
    // 50 conferences need 7 bytes (56 bits). The 2 beyond the first 5 are the extra ones, which
    // belong to conferences 40 and up.
    EXPECT_EQ(pcb_wide_data()->bitmap_bytes, 7u);
    EXPECT_EQ(pcb_wide_data()->extra_bitmap_bytes, 2u);
}

TEST_F(PcboardTest, RecordSizesThatCannotHoldTheirFieldsAreRefused) {
    // A size of 0 cannot be divided by, and 20 bytes are too short for the fields. Both must leave
    // no conference and link none, rather than read past a record.
    for (std::size_t size : {std::size_t{0}, std::size_t{20}}) {
        g_linked.clear();
        make_install(3, 1, size);
        init();
        EXPECT_EQ(pcb_wide_data()->conference_count, 0u) << size;
        EXPECT_TRUE(g_linked.empty()) << size;
        PcbExit();
    }
    // A "USERS.INF" whose record size is 0 is not used; "USERS" still is.
    make_install(45);
    patch_file(dir / "USERS.INF", 12, le32(0));
    // Pointers in the "USERS" record start at offset 225 with four bytes each, so this one belongs
    // to conference 1. Conference 44 has its pointer in "USERS.INF" and therefore stays 0 below.
    patch_file(dir / "USERS", 225 + 4, msbin(7));
    init();
    PcbWideOpen();
    EXPECT_FALSE(pcb_wide_data()->inf_ok);
    EXPECT_EQ(pcb_wide_data()->lastread[1], 7u);
    EXPECT_EQ(pcb_wide_data()->lastread[44], 0u);
    PcbWideClose();
    EXPECT_NE(log_text().find("records of 20 bytes"), std::string::npos);
    EXPECT_NE(log_text().find("records of 0 bytes"), std::string::npos);
}

TEST_F(PcboardTest, ExtendedHeadersCarryLongNamesAndNetmailAddresses) {
    make_install();
    init();
    auto a = area(0, area_type::netmail);
    a->open();
    // 300 bytes in a netmail area: TO and FROM headers make 444, 4 blocks + header.
    const std::string text = std::string(299, 'n') + "\r";
    // CRA is set so that the flag has to travel in the extended header as well, next to the
    // addresses.
    ASSERT_EQ(post(*a, text, "Some One", w0::CRA), 1u);
    const std::string f = read_file(conf_path(0));
    EXPECT_EQ(static_cast<unsigned char>(f[128 + 9]), 5u);
    EXPECT_EQ(static_cast<unsigned char>(f[128 + 126]), pcb::kExtTo | pcb::kExtFrom);
    // Text starts at 256, behind the base header and the message header. An extended header takes
    // 72 bytes: 10 for the mark and keyword, 60 for the value and 2 for "N\r".
    EXPECT_EQ(f.substr(256, 10), std::string("\xFF\x40TO     :", 10));
    // The destination address follows the name, then the flag for CRA, then the sender's own
    // address in brackets. Loading takes the line apart again, so the name comes back without
    // them.
    EXPECT_EQ(f.substr(266, 60), blank("Some One@2:280/1 +C [2:280/2]", 60));
    EXPECT_EQ(f.substr(326, 2), "N\r");
    EXPECT_EQ(f.size(), 128u + 5 * 128);
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_msg(m), 1);
    EXPECT_STREQ(m.to, "Some One");
    EXPECT_EQ(m.dest, ftn_addr(2, 280, 1, 0));
    EXPECT_EQ(m.orig, ftn_addr(2, 280, 2, 0));
    EXPECT_TRUE(m.attr.word[0] & w0::CRA);
    EXPECT_EQ(std::string(m.text), text.substr(0, 299));
    a->close();

    // 70 characters: TO with 1-60, TO2 with 61-70; the blocks cover both.
    auto e = area(1);
    e->open();
    const std::string name = std::string(60, 'A') + std::string(10, 'B');
    ASSERT_EQ(post(*e, "hi\r", name.c_str()), 1u);
    const std::string g = read_file(conf_path(1));
    EXPECT_EQ(static_cast<unsigned char>(g[128 + 9]), 3u);  // 144 + 3 bytes
    EXPECT_EQ(g.substr(256 + 72, 10), std::string("\xFF\x40TO2    :", 10));
    EXPECT_EQ(g.substr(256 + 82, 60), blank(std::string(10, 'B'), 60));
    // The "to" field ends at offset 48 of the header, so it starts at 128 + 23 in the file.
    EXPECT_EQ(g.substr(48 + 128 - 25, 25), std::string(25, 'A'));  // header keeps 25
    m.msgno = 1;
    // The record still holds the netmail message loaded above. It is reset before reuse, and the
    // number is set after that.
    ResetMsg(m);
    m.msgno = 1;
    ASSERT_EQ(e->load_msg(m), 1);
    EXPECT_EQ(std::string(m.to), name);
    EXPECT_STREQ(m.text, "hi");
    e->close();
}

TEST_F(PcboardTest, LineEndsAreE3WhenTheSwitchIsZero) {
    make_install(3, 0);
    init();
    auto a = area();
    a->open();
    post(*a, "one\rtwo\r");
    // Only the stored form changes: each carriage return of the record is written as byte E3, and
    // loading turns it back.
    EXPECT_EQ(read_file(conf_path(0)).substr(256, 8), "one\xE3two\xE3");
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_msg(m), 1);
    // The final line end survives here, while the carriage-return form in the golden test loses
    // its trailing one.
    EXPECT_STREQ(m.text, "one\rtwo\r");
    a->close();
}

TEST_F(PcboardTest, DatesStatusesAndTheBlockLimit) {
    // Fields are month, day, two-digit year. 05 is read as 2005 and 95 as 1995, and a field that
    // is not a number gives 0 for the whole time.
    EXPECT_EQ(pcb::header_time("03-07-05", "08:09"), at_time(2005, 3, 7, 8, 9));
    EXPECT_EQ(pcb::header_time("03-07-95", "08:09"), at_time(1995, 3, 7, 8, 9));
    EXPECT_EQ(pcb::header_time("xx-07-95", "08:09"), 0u);
    struct Case {
        char stored;
        bool received, priv;
        char out;
    };
    // Receiving a message swaps its status for the "read" partner, such as '*' to '+' or '!' to
    // '#'. An unread one keeps its byte, even the unknown 'Q'; a received 'Q' that is private
    // becomes '+'.
    for (const Case& c :
         {Case{'*', false, true, '*'}, Case{'*', true, true, '+'}, Case{' ', true, false, '-'},
          Case{'!', true, false, '#'}, Case{'%', true, false, '^'}, Case{'~', true, false, '`'},
          Case{'Q', true, true, '+'}, Case{'Q', false, false, 'Q'}})
        EXPECT_EQ(pcb::status_to_store(static_cast<std::uint8_t>(c.stored), c.received, c.priv),
                  static_cast<std::uint8_t>(c.out))
            << c.stored << c.received;

    make_install();
    init();
    auto a = area();
    a->open();
    // 32,512 is 254 blocks of 128. With the header block that makes 255, the most the one-byte
    // count can hold.
    EXPECT_EQ(post(*a, std::string(32512, 't')), 1u);
    EXPECT_EQ(static_cast<unsigned char>(read_file(conf_path(0))[128 + 9]), 255u);
    const auto size = fs::file_size(conf_path(0));
    // One byte more would need a 256th block: refused, never wrapped.
    EXPECT_EQ(post(*a, std::string(32513, 't')), 0u);
    EXPECT_FALSE(a->last_save_ok());
    EXPECT_EQ(fs::file_size(conf_path(0)), size);
    a->close();
    EXPECT_NE(log_text().find("longer than 32,512"), std::string::npos);
}

// An edit here is a new message at the end plus a deleted old one, so the caller's record has to
// take the new number, or later steps would point at the deleted message.
TEST_F(PcboardTest, AnEditGetsTheNextNumberAndTheCallerSeesIt) {
    make_install();
    init();
    auto a = area();
    a->open();
    ASSERT_EQ(post(*a, "old\r", "SYSOP"), 1u);
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_msg(m), 1);
    std::strcpy(m.text, "a much longer new text\r");
    a->save_msg(SAVE_EXISTING, m);
    // The number the message has now, which is the one the export lists get.
    EXPECT_EQ(m.msgno, 2u);
    const std::string f = read_file(conf_path(0));
    const std::string idx = read_file(conf_path(0) + ".IDX");
    // The deleted message's index record keeps its place with the offset negated. The new record
    // points to 384: 128 of base header plus the old message's two blocks.
    EXPECT_EQ(idx.substr(0, 4), le32(static_cast<std::uint32_t>(-128)));
    EXPECT_EQ(idx.substr(64, 8), le32(384) + le32(2));
    EXPECT_EQ(f.substr(129, 4), msbin(1));                  // the old header keeps its number
    EXPECT_EQ(static_cast<unsigned char>(f[128 + 9]), 2u);  // and blocks
    EXPECT_EQ(static_cast<unsigned char>(f[128 + 120]), pcb::kDeleted);
    EXPECT_EQ(f.substr(0, 12), msbin(2) + msbin(1) + msbin(1));  // one active message
    MessageRecord n;
    n.msgno = 2;
    ASSERT_EQ(a->load_msg(n), 1);
    EXPECT_STREQ(n.text, "a much longer new text");
    a->close();
    // Opening again rebuilds the list from the files: the deleted number 1 is left out, and
    // position 1 now holds number 2.
    a->open();
    EXPECT_EQ(nums.count(), 1u);
    EXPECT_EQ(nums.at(1), 2u);
    a->close();
}

TEST_F(PcboardTest, LockFieldIsCheckedSetClearedAndLeftClearByTheExit) {
    make_install();
    init();
    auto a = area();
    a->open();
    post(*a, "x\r");
    a->lock();
    EXPECT_EQ(read_file(conf_path(0)).substr(16, 6), "LOCKED");
    a->unlock();
    EXPECT_EQ(read_file(conf_path(0)).substr(16, 6), "      ");
    // The exit blanks the field of a base still held (as after a fatal error).
    a->lock();
    PcbExit();
    EXPECT_EQ(read_file(conf_path(0)).substr(16, 6), "      ");
    // The area outlived PcbExit on purpose, to show that the exit clears the lock itself. It has
    // to go before the next init.
    a.reset();

    // A base another program marked busy is waited for behind the prompt.
    init();
    patch_file(conf_path(0), 16, "LOCKED");
    static int prompts;
    prompts = 0;
    // A count of 0 is the first try and does not prompt. The first prompt leaves the base busy;
    // the second blanks the field as the other program would, so the next try gets the lock. The
    // path comes through the environment because the lambda cannot capture it.
    vhooks::wait_lock_retry = [](unsigned long count, int flag, const char*) {
        if (count == 0) return 1;
        EXPECT_EQ(flag, 1);
        if (++prompts == 2) patch_file(fs::path(std::getenv("PCB_TEST_CONF")), 16, "      ");
        return 1;
    };
    ::setenv("PCB_TEST_CONF", conf_path(0).c_str(), 1);
    auto b = area();
    b->open();
    EXPECT_EQ(post(*b, "y\r"), 2u);
    EXPECT_EQ(prompts, 2);
    b->close();
    ::unsetenv("PCB_TEST_CONF");
    EXPECT_EQ(read_file(conf_path(0)).substr(16, 6), "      ");
}

TEST_F(PcboardTest, GivingUpOnABusyBaseEndsTheProgramWithoutWriting) {
    make_install();
    init();
    {
        auto a = area();
        a->open();
        post(*a, "x\r");
        a->close();
    }
    patch_file(conf_path(0), 16, "LOCKED");
    const std::string before = read_file(conf_path(0));
    // Returning 0 means giving up, where the hook of the lock test returns 1 to try again.
    vhooks::wait_lock_retry = [](unsigned long, int, const char*) { return 0; };
    // The statement runs in a child process, so the exit with code 34 ends only that child and the
    // files can be compared afterwards in this one.
    EXPECT_EXIT(
        {
            auto a = area();
            a->open();
            post(*a, "y\r");
        },
        ::testing::ExitedWithCode(34), "");
    // The "LOCKED" mark is part of the compared bytes: leaving the program must not clear a lock
    // that it never held.
    EXPECT_EQ(read_file(conf_path(0)), before);
}

TEST_F(PcboardTest, LastReadPointersMailWaitingAndPersonalMail) {
    make_install(45);
    init();
    auto a = area(1);
    a->open();
    post(*a, "one\r", "SYSOP");
    post(*a, "two\r", "SYSOP");
    post(*a, "three\r", "OTHER");
    a->close();
    patch_file(dir / "USERS", 225 + 4 * 1, msbin(1));
    // Mail waiting for SYSOP: bit 2 of byte 100 of "USERS" and the conference bit.
    EXPECT_EQ(read_file(dir / "USERS")[100] & 4, 4);
    // Bit 1 of the first map byte stands for conference 1.
    EXPECT_EQ(read_file(dir / "USERS.INF")[inf_data] & 2, 2);

    auto s = area(1);
    s->scan_area_pm();
    EXPECT_EQ(nums.count(), 3u);
    EXPECT_EQ(s->lastread_index, 1u);
    // Only message 2 qualifies: 1 is not past the stored pointer, and 3 is addressed to OTHER.
    ASSERT_EQ(pm.count(), 1u);
    EXPECT_EQ(pm.at(1), 2u);

    // Conference 1 keeps its pointer in "USERS", conference 44 in "USERS.INF".
    s->open();
    s->lastread_index = 3;
    s->close();
    EXPECT_EQ(read_file(dir / "USERS").substr(225 + 4, 4), msbin(3));
    auto far = area(44);
    far->open();
    post(*far, "far\r");
    far->lastread_index = 1;
    far->close();
    // Behind the fixed part: two maps of 6 bytes and three of 1, then pointers 40 and up.
    EXPECT_EQ(read_file(dir / "USERS.INF").substr(inf_data + 15 + 4 * 4, 4), le32(1));
    PcbWideOpen();
    EXPECT_EQ(pcb_wide_data()->lastread[44], 1u);
    EXPECT_EQ(pcb_wide_data()->lastread[1], 3u);
    PcbWideClose();
}

TEST_F(PcboardTest, DamagedConferencesAreReportedAndNeverWritten) {
    make_install();
    init();
    const std::string good = golden_base() + golden_header() + blank("Hi\r", 128);
    struct Case {
        const char* name;
        std::string msg, idx;
        std::size_t listed;
    };
    // The listed count comes from the index alone, so a broken base file still lists its message,
    // and only the index record cut at 40 of its 64 bytes lists none. In the last case lowest
    // number 5 stands above highest number 1.
    const Case cases[] = {
        {"cut base header", good.substr(0, 60), golden_index(), 1},
        {"cut index record", good, golden_index().substr(0, 40), 0},
        {"header past the end", good.substr(0, 200), golden_index(), 1},
        {"low above high", msbin(1) + msbin(5) + good.substr(8), golden_index(), 1},
    };
    for (const Case& c : cases) {
        write_file(conf_path(0), c.msg);
        write_file(conf_path(0) + ".IDX", c.idx);
        auto a = area();
        a->open();
        EXPECT_EQ(nums.count(), c.listed) << c.name;
        MessageRecord m;
        m.msgno = 1;
        a->load_msg(m);  // never a crash, whatever it finds
        EXPECT_EQ(post(*a, "never\r"), 0u) << c.name;
        a->close();
        EXPECT_EQ(read_file(conf_path(0)), c.msg) << c.name;
        EXPECT_EQ(read_file(conf_path(0) + ".IDX"), c.idx) << c.name;
    }
    EXPECT_NE(log_text().find("is damaged"), std::string::npos);
}

TEST_F(PcboardTest, HeaderUpdatesChangeOnlyTheirOwnFields) {
    make_install();
    init();
    // Private and unread, with bytes only the package writes and a password.
    std::string h = golden_header();
    // The status is set in the header and, at offset 58, in the index record, since the two copies
    // have to agree before and after the update.
    h[0] = '*';
    h.replace(108, 12, blank("PW", 12));
    h.replace(122, 4, "ABCD");
    std::string idx = golden_index();
    idx[58] = '*';
    const std::string msgfile = golden_base() + h + blank("Hello\r", 128);
    write_file(conf_path(0), msgfile);
    write_file(conf_path(0) + ".IDX", idx);
    auto a = area();
    a->open();
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_hdr(m), 1);
    EXPECT_TRUE(m.attr.word[0] & w0::PVT);
    m.attr.word[0] |= w0::RCV;  // the addressee read it
    a->save_hdr(SAVE_EXISTING, m);
    a->close();
    std::string want = msgfile;
    // One byte may differ in each file. The password and the four bytes at 122 must come through
    // unchanged, although the update rewrites a header it loaded.
    want[128] = '+';
    std::string want_idx = idx;
    want_idx[58] = '+';
    EXPECT_EQ(read_file(conf_path(0)), want);
    EXPECT_EQ(read_file(conf_path(0) + ".IDX"), want_idx);
}

TEST_F(PcboardTest, ReadOnlyConferenceIsReadWithoutTheLockPrompt) {
    make_install();
    init();
    const std::string msgfile = golden_base() + golden_header() + blank("Hi\r", 128);
    write_file(conf_path(0), msgfile);
    write_file(conf_path(0) + ".IDX", golden_index());
    for (const std::string& f : {conf_path(0), conf_path(0) + ".IDX"})
        fs::permissions(f, fs::perms::owner_read);
    static int prompts;
    prompts = 0;
    // Giving up on a busy base ends the program, so a refusal for lack of write permission has to
    // be decided before any waiting. The counter proves that no retry was asked for.
    vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
        if (count) ++prompts;
        return 0;
    };
    auto a = area();
    a->open();
    ASSERT_EQ(nums.count(), 1u);
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_msg(m), 1);
    EXPECT_STREQ(m.text, "Hi");
    EXPECT_EQ(post(*a, "refused\r"), 0u);
    a->close();
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(read_file(conf_path(0)), msgfile);
    EXPECT_NE(log_text().find("read-only"), std::string::npos);
}

TEST_F(PcboardTest, DumpMasksThePassword) {
    make_install();
    init();
    auto a = area();
    a->open();
    MessageRecord m;
    CopyField(m.from, "SYSOP");
    CopyField(m.to, "ALL");
    CopyField(m.subject, "Secret");
    // Seven bytes without a terminator; the file compare below expects them padded with blanks to
    // the field's 12.
    std::memcpy(m.driver_bytes + pcb::field::password, "HUNTER2", 7);
    std::strcpy(SetMsgText(m, 16), "text\r");
    a->save_msg(SAVE_NEW, m);
    // The stored field stays.
    EXPECT_EQ(read_file(conf_path(0)).substr(128 + 108, 12), blank("HUNTER2", 12));
    MessageRecord d;
    d.msgno = m.msgno;
    LineRecord* head = nullptr;
    ASSERT_NE(a->make_dump_msg(&head, d), nullptr);
    std::string all;
    bool has_field = false;
    for (LineRecord* l = head; l; l = l->next) {
        all += std::string(l->text) + "\n";
        // Twelve stars appear for a password of 7 characters, so the dump does not give away its
        // length either.
        if (std::string(l->text).rfind("Password  : ************", 0) == 0) has_field = true;
    }
    // The list of lines belongs to the caller once make_dump_msg has returned, so it is freed here
    // after its text has been copied.
    FreeLineList(head);
    EXPECT_TRUE(has_field);
    EXPECT_EQ(all.find("HUNTER2"), std::string::npos);
    EXPECT_EQ(all.find("48 55 4E"), std::string::npos);  // nor its bytes in hex
    a->close();
}

}  // namespace
