/*
 * Tests the AdeptXBBS message base driver by writing its files byte by byte, running XbbsArea on
 * them and comparing the raw bytes afterwards. The fixture builds a temporary base with a Users
 * file, and its helpers create areas, golden messages and new posts. An area works on message
 * lists owned by the fixture, and a lock retry hook counts how often the driver had to wait. Fixed
 * offsets run through the tests: 295 bytes for a header in .Data, 22 for a record in .Index, and
 * zero-terminated texts in .Text. Beyond plain reading and writing, the tests cover two processes
 * posting at once, damaged or read-only areas and addressee names that cannot be file names.
 */
#include "msgbase/adept/adept.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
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

// The range is not checked: off + n must lie within b, which is why callers assert the file size
// first.
bytes part(const bytes& b, std::size_t off, std::size_t n) {
    return bytes(b.begin() + static_cast<std::ptrdiff_t>(off),
                 b.begin() + static_cast<std::ptrdiff_t>(off + n));
}

// The header of the golden message, built from the record table.
bytes golden_header(std::uint32_t msgnum, std::uint32_t start, std::uint32_t length,
                    std::uint16_t fflags = 0x0101, std::uint16_t xflags = 0) {
    // The fields add up to 295 bytes, and their order fixes the offsets used below: arrival date
    // at 229, message number 233, times read 237, text length 245, text start 249, FFlags 283,
    // XFlags 285. The arrival year counts from 1989, so 34 stands for 2023.
    Put p;
    p.u8(0).u8(0).u16(0);
    p.text("Sender", 60).text("Sysop Name", 60).text("Golden", 70);
    p.text("17 May 23  14:30:20", 35);
    p.u8(34).u8(5).u8(18).u8(0);  // arrived 2023-05-18
    p.u32(msgnum).u32(0).u32(0).u32(length).u32(start);
    p.u32(0).u32(0).u32(0);
    p.u16(2).u16(280).u16(2).u16(0);  // origin
    p.u16(2).u16(280).u16(1).u16(0);  // destination
    p.u16(7).u16(fflags).u16(xflags).u32(0).u32(0);
    return p.b;
}

// A user record of "Users": terminated name at 0, flags at 642.
bytes user_record(std::string_view name) {
    Put p;
    p.text(name, 36);
    p.b.resize(1266, 0);
    return p.b;
}

// Shared between the hook, which is a plain function and cannot capture anything, and the tests.
// SetUp resets it, so counts do not carry over from one test to the next.
struct HookState {
    int calls = 0;
    bool patient = false;  // waits a little and tries again, up to 2,000 times
};
HookState g_hook;
int hook(unsigned long count, int, const char*) {
    // A count of zero is answered without being recorded, so calls counts real retries only.
    // Returning 0 gives up and 1 asks for another attempt.
    if (count == 0) return 1;
    ++g_hook.calls;
    if (!g_hook.patient || count > 2000) return 0;
    ::usleep(2000);
    return 1;
}

// Gives each test a fresh base directory and an initialised driver, plus helpers that share the
// same area path. Areas from area() point at the fixture's lists, so they must not outlive it.
class XbbsTest : public DriverEnvTest {
  protected:
    void SetUp() override {
        start_env("xbbstest", "Sysop Name");
        fs::create_directories(dir / "base" / "Personal_Mail");
        fs::create_directories(dir / "area");
        bytes users;
        // The names with path or control characters have user records too. When they get no
        // personal mail file, the reason is therefore the name itself and not a missing user.
        for (const char* n : {"Sysop Name", "Joe User", "../evil", "a/b", "C:x", "tab\there"}) {
            const bytes r = user_record(n);
            users.insert(users.end(), r.begin(), r.end());
        }
        spit(dir / "base" / "Users", users);
        g_hook = HookState{};
        vhooks::wait_lock_retry = hook;
        XbbsInit((dir / "base").string() + "/", 1);
    }
    // Undoes SetUp in reverse: the driver is shut down before its environment goes away.
    void TearDown() override {
        XbbsExit();
        stop_env();
    }
    std::unique_ptr<XbbsArea> area(std::uint32_t type = area_type::local) {
        auto a = std::make_unique<XbbsArea>();
        a->strings.set("XB.ECHO", "Test", stem().c_str());
        // The board number reappears as the first field of each personal mail record.
        a->cfg.board = 12;
        a->cfg.type = type;
        a->cfg.msgbase = msgbase_format::xbbs;
        a->msgno_list = &nums;
        a->pm_list = &pm;
        return a;
    }
    std::string stem() const { return (dir / "area" / "ECHO").string(); }
    fs::path file(const char* ext) const { return stem() + ext; }
    // n golden messages with texts "text 1", "text 2", ...
    void messages(std::uint32_t n) {
        // Offsets follow from the text written so far: "text 1" takes 7 bytes with its zero, so
        // message 2 starts at 7 and message 3 at 14. The index records stay all zero, so a test
        // that needs real checksums has to save a message through the driver.
        bytes data, index, text;
        for (std::uint32_t i = 1; i <= n; ++i) {
            const std::string s = "text " + std::to_string(i);
            const bytes h = golden_header(i, static_cast<std::uint32_t>(text.size()),
                                          static_cast<std::uint32_t>(s.size() + 1));
            data.insert(data.end(), h.begin(), h.end());
            index.resize(index.size() + 22, 0);
            text.insert(text.end(), s.begin(), s.end());
            text.push_back(0);
        }
        spit(file(".Data"), data);
        spit(file(".Index"), index);
        spit(file(".Text"), text);
    }
    // Saves a new message through the driver and returns the number that save_msg left in the
    // record. The text buffer is requested one byte larger than the text, because strcpy also
    // writes the terminator.
    std::uint32_t post(XbbsArea& a, const std::string& text, const char* to = "All",
                       std::uint32_t w0 = 0) {
        MessageRecord m;
        CopyField(m.from, "Sender");
        CopyField(m.to, to);
        CopyField(m.subject, "subject");
        m.written = 1700000000;
        m.attr.word[0] = w0;
        std::strcpy(SetMsgText(m, text.size() + 1), text.c_str());
        a.save_msg(SAVE_NEW, m);
        return m.msgno;
    }
};

// The sums can be worked by hand. "A" is 0x41: shifted right it is 0x20, and the bit that falls
// out brings in 0xA000, giving 0xA020. Combining that with "B", 0x42, gives 0xA062, which is even
// and shifts to 0x5031.
TEST(XbbsChecksum, FoldsCaseAndShiftsOncePerCharacter) {
    struct Case {
        const char* text;
        std::uint16_t sum;
    } cases[] = {{"", 0}, {"A", 0xA020}, {"a", 0xA020}, {"AB", 0x5031}, {"ab", 0x5031}};
    for (const auto& c : cases) EXPECT_EQ(xbbs_checksum(c.text), c.sum) << c.text;
}

TEST(XbbsIndex, MsgidSplitsIntoAddressCrcAndSerial) {
    xbbs::msg_header h;
    // The address is folded to upper case before its CRC is taken, and the serial is read as hex
    // in either case. A reply id without a blank cannot be split, so both its fields stay 0.
    const auto r = xbbs::make_index(h, "2:280/2@fidonet 1a2B3c4D", "noblank");
    EXPECT_EQ(r.msgid_crc, crc32_string("2:280/2@FIDONET", false, 0xFFFFFFFFu));
    EXPECT_EQ(r.msgid_serial, 0x1A2B3C4Du);
    EXPECT_EQ(r.reply_crc, 0u);
    EXPECT_EQ(r.reply_serial, 0u);
}

TEST_F(XbbsTest, GoldenMessagesReadBackAndANewOneIsWrittenTheSame) {
    messages(3);
    auto a = area();
    a->open();
    ASSERT_EQ(nums.count(), 3u);
    EXPECT_EQ(nums.at(3), 3u);
    MessageRecord m;
    m.msgno = 2;
    ASSERT_EQ(a->load_msg(m), 1);
    EXPECT_STREQ(m.from, "Sender");
    EXPECT_STREQ(m.to, "Sysop Name");
    EXPECT_STREQ(m.subject, "Golden");
    EXPECT_STREQ(m.text, "text 2");
    EXPECT_EQ(format_time_iso(m.written), "2023-05-17 14:30:20");
    // The header stores only a date for the arrival, so the time of day reads as midnight.
    EXPECT_EQ(format_time_iso(m.arrived), "2023-05-18 00:00:00");
    EXPECT_EQ(m.orig.make_string(), "2:280/2");
    EXPECT_EQ(m.dest_stored.make_string(), "2:280/1");
    EXPECT_EQ(m.cost, 7u);
    EXPECT_EQ(m.attr.word[0], ftn_attr::w0::PVT | ftn_attr::w0::LOC);
    // Message 2 starts behind the seven bytes of "text 1", and the stored length counts the
    // terminating zero.
    EXPECT_EQ(m.txtpos, 7u);
    EXPECT_EQ(m.txtlen, 7u);

    MessageRecord probe;
    a->new_msgno(probe);
    EXPECT_EQ(probe.msgno, 4u);
    // Taken before the save, because the new text is expected to start at the old end of the file.
    const auto text_end = static_cast<std::uint32_t>(fs::file_size(file(".Text")));
    CopyField(m.msgid, "2:280/2 0000abcd");
    a->save_msg(SAVE_NEW, m);
    EXPECT_EQ(m.msgno, 4u);
    EXPECT_EQ(nums.count(), 4u);
    a->close();

    const bytes data = slurp(file(".Data"));
    ASSERT_EQ(data.size(), 4u * 295);
    // The record loaded from message 2 and saved as new must match the golden header in every byte
    // except number and text start, so the dates, addresses and flags have to survive the round
    // trip. Offset 885 is 3 * 295.
    EXPECT_EQ(part(data, 885, 295), golden_header(4, text_end, 7));
    const bytes index = slurp(file(".Index"));
    ASSERT_EQ(index.size(), 4u * 22);
    // The fourth index record starts at 3 * 22 = 66 and holds the checksums of To, From and
    // Subject, then CRC and serial of the message id, then the reply fields, which stay 0 without
    // a reply id.
    EXPECT_EQ(u16_at(index, 66), xbbs_checksum("SYSOP NAME"));
    EXPECT_EQ(u16_at(index, 68), xbbs_checksum("sender"));
    EXPECT_EQ(u16_at(index, 70), xbbs_checksum("Golden"));
    EXPECT_EQ(u32_at(index, 72), crc32_string("2:280/2", true, 0xFFFFFFFFu));
    EXPECT_EQ(u32_at(index, 76), 0xABCDu);
    EXPECT_EQ(u32_at(index, 80), 0u);
    const bytes text = slurp(file(".Text"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&text[text_end])), "text 2");
}

// XFlags carries 0x08 for netmail or 0x04 for echomail, and 0x40 is added once the message counts
// as sent, so sent netmail is 0x48. A message posted without UNS in these areas is stored as sent.
// Local areas get none of these marks.
TEST_F(XbbsTest, SentAndUnsentFlagsFollowTheAreaType) {
    struct Case {
        std::uint32_t type;
        bool uns;
        bool snt;
        std::uint16_t xflags;
    } cases[] = {
        {area_type::netmail, false, true, 0x48},  {area_type::netmail, true, false, 0x08},
        {area_type::echomail, false, true, 0x44}, {area_type::echomail, true, false, 0x04},
        {area_type::local, false, false, 0x00},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty area, so its message is number 1 and the header file
        // holds exactly one record.
        fs::remove_all(dir / "area");
        fs::create_directories(dir / "area");
        auto a = area(c.type);
        a->open();
        post(*a, "x", "All", c.uns ? ftn_attr::w0::UNS : 0);
        a->close();
        const bytes data = slurp(file(".Data"));
        ASSERT_EQ(data.size(), 295u);
        EXPECT_EQ((u16_at(data, 283) & ftn_attr::w0::SNT) != 0, c.snt) << c.type << c.uns;
        EXPECT_EQ(u16_at(data, 285), c.xflags) << c.type << c.uns;
        // And back: an unsent message loads with UNS.
        a->open();
        MessageRecord m;
        m.msgno = 1;
        ASSERT_EQ(a->load_hdr(m), 1);
        // A missing SNT bit alone does not mean unsent: the local row has neither SNT nor UNS
        // after loading.
        EXPECT_EQ((m.attr.word[0] & ftn_attr::w0::UNS) != 0, c.uns);
        a->close();
    }
}

TEST_F(XbbsTest, TextIsRewrittenInPlaceWhenItFitsElseAppended) {
    auto a = area();
    a->open();
    ASSERT_EQ(post(*a, "0123456789"), 1u);
    EXPECT_EQ(u32_at(slurp(file(".Data")), 245), 11u);
    // Replaces the text of message 1 and returns its start and length as stored on disk, read
    // while the area is still open.
    auto rewrite = [&](const std::string& text) {
        MessageRecord m;
        m.msgno = 1;
        EXPECT_EQ(a->load_msg(m), 1);
        std::strcpy(SetMsgText(m, text.size() + 1), text.c_str());
        a->save_msg(SAVE_EXISTING, m);
        const bytes d = slurp(file(".Data"));
        return std::make_pair(u32_at(d, 249), u32_at(d, 245));
    };
    EXPECT_EQ(rewrite("abcdefghij"), std::make_pair(0u, 11u));
    EXPECT_EQ(rewrite("short"), std::make_pair(0u, 6u));
    // The new text needs 16 bytes and no longer fits at offset 0, so it goes to the end of the
    // file at 11. The old bytes stay behind, which makes the file 11 + 16 = 27 bytes long.
    EXPECT_EQ(rewrite("longer than ten"), std::make_pair(11u, 16u));
    EXPECT_EQ(fs::file_size(file(".Text")), 27u);
    a->close();
}

TEST_F(XbbsTest, LastreadPositionsAndTheStoredNumber) {
    struct Case {
        // A stored position past the end, 7 of 5, is pulled back to 5 but yields message number 0,
        // while a stored 5 yields 5. A stored 0 keeps index 0 and yields number 1.
        std::uint32_t stored, index, msgno;
    } cases[] = {{3, 3, 3}, {0, 0, 1}, {7, 5, 0}, {5, 5, 5}};
    messages(5);
    for (const auto& c : cases) {
        Put lmr;
        lmr.u32(99).u32(99).u32(c.stored);  // user 1's entry at 8
        spit(file(".LMR"), lmr.b);
        auto a = area();
        a->scan_area();
        EXPECT_EQ(nums.count(), 5u);
        EXPECT_EQ(a->lastread_index, c.index) << c.stored;
        EXPECT_EQ(a->lastread_msgno, c.msgno) << c.stored;
        a->open();
        EXPECT_EQ(a->lastread_index, c.index);
        a->close();
        const bytes after = slurp(file(".LMR"));
        // Closing writes the corrected position back, so the 7 becomes 5 on disk, and the
        // neighbouring value must stay untouched.
        EXPECT_EQ(u32_at(after, 8), c.index) << c.stored;
        EXPECT_EQ(u32_at(after, 4), 99u);
    }
}

TEST_F(XbbsTest, ArrivalDateBytes) {
    // Years count from 1989, so 11 is 2000 and 0 is 1989 itself. Day 0 is no valid date and loads
    // as an arrival time of 0.
    struct Case {
        std::uint8_t year, month, day;
        const char* arrived;
    } cases[] = {
        {11, 3, 4, "2000-03-04 00:00:00"}, {34, 5, 0, nullptr}, {0, 1, 1, "1989-01-01 00:00:00"}};
    for (const auto& c : cases) {
        messages(1);
        bytes d = slurp(file(".Data"));
        d[229] = c.year, d[230] = c.month, d[231] = c.day;
        spit(file(".Data"), d);
        auto a = area();
        a->open();
        MessageRecord m;
        m.msgno = 1;
        ASSERT_EQ(a->load_hdr(m), 1);
        if (c.arrived)
            EXPECT_EQ(format_time_iso(m.arrived), c.arrived);
        else
            EXPECT_EQ(m.arrived, 0u) << int(c.year) << " " << int(c.day);
        a->close();
    }
}

TEST_F(XbbsTest, PersonalMailFilesOfUsers) {
    auto a = area();
    a->open();
    const fs::path pm_file = dir / "base" / "Personal_Mail" / "Joe User";
    ASSERT_EQ(post(*a, "hi", "Joe User"), 1u);
    ASSERT_EQ(post(*a, "again", "Joe User"), 2u);
    bytes recs = slurp(pm_file);
    // Each post adds one record of 158 bytes: board number at 0, message number at 4, sender at 8,
    // subject at 68.
    ASSERT_EQ(recs.size(), 2u * 158);
    EXPECT_EQ(u32_at(recs, 0), 12u);
    EXPECT_EQ(u32_at(recs, 4), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&recs[8])), "Sender");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&recs[68])), "subject");
    EXPECT_EQ(u32_at(recs, 158 + 4), 2u);

    // Marks a message as received the way a reader would: load the header, set RCV, save it again.
    // That save is what takes the message out of the personal mail file.
    auto receive = [&](std::uint32_t msgno) {
        MessageRecord m;
        m.msgno = msgno;
        ASSERT_EQ(a->load_hdr(m), 1);
        m.attr.word[0] |= ftn_attr::w0::RCV;
        a->save_hdr(SAVE_EXISTING, m);
    };
    receive(1);
    recs = slurp(pm_file);
    ASSERT_EQ(recs.size(), 158u);
    // The record of message 1 is gone and that of message 2 has moved to the front. Removing the
    // last record deletes the file instead of leaving an empty one.
    EXPECT_EQ(u32_at(recs, 4), 2u);
    receive(2);
    EXPECT_FALSE(fs::exists(pm_file));

    // Someone without a user record has no personal-mail file.
    post(*a, "x", "Nobody");
    EXPECT_TRUE(fs::is_empty(dir / "base" / "Personal_Mail"));
    a->close();
}

TEST_F(XbbsTest, ToNamesThatAreNoFileNamesGetNoPersonalMail) {
    auto a = area();
    a->open();
    for (const char* to : {"../evil", "a/b", "C:x", "tab\there"}) post(*a, "x", to);
    a->close();
    EXPECT_TRUE(fs::is_empty(dir / "base" / "Personal_Mail"));
    // This is where "../evil" would land if the name were joined to the Personal_Mail path
    // unchecked.
    EXPECT_FALSE(fs::exists(dir / "base" / "evil"));
    EXPECT_FALSE(fs::exists(dir / "base" / "Personal_Mail" / "a"));
    const std::string l = log_text();
    EXPECT_NE(l.find("\"../evil\": the name cannot name a file"), std::string::npos);
    EXPECT_NE(l.find("\"C:x\""), std::string::npos);
    for (const char* ok : {"Joe User", "O'Neil", "A.B. Smith"})
        EXPECT_TRUE(xbbs::safe_file_name(ok));
    for (const char* bad : {"", ".", "..", "x\\y", "x\x7f"})
        EXPECT_FALSE(xbbs::safe_file_name(bad)) << bad;
}

TEST_F(XbbsTest, TwoProcessesNeverTakeTheSameNumber) {
    constexpr int kEach = 25;
    // Both open the empty area before either writes, so the counts they read
    // at open are stale for both.
    auto a = area();
    a->open();
    // Set before the fork, so the child's copy of the hook state waits for the lock as well. With
    // the default both sides would give up at the first conflict and messages would be lost.
    g_hook.patient = true;
    int opened[2];
    ASSERT_EQ(::pipe(opened), 0);
    const pid_t pid = ::fork();
    // The child uses its own area and lists, and leaves through _exit so that it does not go on to
    // run TearDown or the rest of the test program.
    if (pid == 0) {
        VTag n2, p2;
        XbbsArea b;
        b.strings.set("XB.ECHO", "Test", stem().c_str());
        b.msgno_list = &n2;
        b.pm_list = &p2;
        b.open();
        char c = 'o';
        (void)!::write(opened[1], &c, 1);
        for (int i = 0; i < kEach; ++i) post(b, "child " + std::to_string(i));
        b.close();
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child reports that its area is open. Only then does the parent post, so
    // neither side can have seen the other's messages when it opened.
    ASSERT_EQ(::read(opened[0], &c, 1), 1);
    for (int i = 0; i < kEach; ++i) post(*a, "parent " + std::to_string(i));
    a->close();
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const bytes data = slurp(file(".Data"));
    ASSERT_EQ(data.size(), 2u * kEach * 295);
    EXPECT_EQ(fs::file_size(file(".Index")), 2u * kEach * 22);
    a->open();
    std::set<std::string> texts;
    for (std::uint32_t n = 1; n <= 2 * kEach; ++n) {
        // The number stored in each header must equal its position, which shows that the 50
        // records have neither gaps nor duplicates.
        EXPECT_EQ(u32_at(data, (n - 1) * 295 + 233), n);
        MessageRecord m;
        m.msgno = n;
        ASSERT_EQ(a->load_msg(m), 1);
        texts.insert(m.text);
    }
    EXPECT_EQ(texts.size(), 2u * kEach);  // no text overwrote another
    a->close();
}

TEST_F(XbbsTest, UpdatesChangeOnlyWhatTheRecordChanged) {
    messages(2);
    bytes d = slurp(file(".Data"));
    // The second record starts at 295. Its length field gets 0x0127, which is 295, and the bytes
    // below go into fields the golden header leaves at 0, so a rewrite from defaults would show
    // up.
    d[295 + 0] = 1, d[295 + 1] = 2, d[295 + 2] = 0x27, d[295 + 3] = 1;  // version, length
    d[295 + 232] = 9;
    d[295 + 253] = 5, d[295 + 257] = 6, d[295 + 261] = 7;  // Extra1-3
    d[295 + 285] = 0x30, d[295 + 286] = 0x30;              // XFlags bits 4, 5, 12, 13
    d[295 + 287] = 0xAA;                                   // IFlags
    // The To field starts at 64 and "Sysop Name" ends well before byte 20, so this sits behind the
    // terminator. Writing the whole field again would wipe it out.
    d[295 + 64 + 20] = 'Q';                                // behind the To text
    spit(file(".Data"), d);
    bytes idx = slurp(file(".Index"));
    idx[22 + 6] = 0x55;  // a MSGID CRC of the package
    spit(file(".Index"), idx);
    auto a = area();
    a->open();
    MessageRecord m;
    m.msgno = 2;
    ASSERT_EQ(a->load_hdr(m), 1);
    m.attr.word[0] |= ftn_attr::w0::RCV;
    a->save_hdr(SAVE_EXISTING, m);
    bytes after = slurp(file(".Data"));
    EXPECT_EQ(u16_at(after, 295 + 283), 0x0101 | ftn_attr::w0::RCV);
    // RCV lies in the low byte of FFlags. With that one byte put back, the whole file must equal
    // the original, which proves that nothing else was written.
    after[295 + 283] = d[295 + 283];
    EXPECT_EQ(after, d);
    EXPECT_EQ(slurp(file(".Index")), idx);

    m.timesread = 3;
    a->update_timesread(m);
    bytes read = slurp(file(".Data"));
    EXPECT_EQ(u32_at(read, 295 + 237), 3u);
    read[295 + 237] = 0;
    read[295 + 283] = d[295 + 283];
    EXPECT_EQ(read, d);

    // A delete sets its mark and nothing else.
    const bytes before_delete = slurp(file(".Data"));
    a->del_msg(m);
    bytes del = slurp(file(".Data"));
    // Deleting sets bit 0 of XFlags, so 0x3030 becomes 0x3031, and the message stays in the file.
    EXPECT_EQ(u16_at(del, 295 + 285), 0x3031u);
    del[295 + 285] = 0x30;
    EXPECT_EQ(del, before_delete);
    a->close();
}

TEST_F(XbbsTest, DamagedAreasReadWhatIsThereAndAreNotWritten) {
    struct Case {
        const char* what;
        // Cutting 295 bytes removes the third header whole, while cutting 100 leaves it
        // incomplete; either way message 3 cannot be loaded. Five extra index bytes leave all
        // three headers readable.
        std::size_t data_cut, index_extra;
    } cases[] = {
        {"the index counts 3 messages, the header file 2", 295, 0},
        {"the index file is cut inside a record", 0, 5},
        {"the header file is cut inside a record", 100, 0},
    };
    for (const auto& c : cases) {
        messages(3);
        bytes d = slurp(file(".Data"));
        d.resize(d.size() - c.data_cut);
        spit(file(".Data"), d);
        bytes i = slurp(file(".Index"));
        i.resize(i.size() + c.index_extra, 0);
        spit(file(".Index"), i);
        const bytes t = slurp(file(".Text"));
        auto a = area();
        a->open();
        MessageRecord m;
        m.msgno = 1;
        EXPECT_EQ(a->load_msg(m), 1) << c.what;
        EXPECT_STREQ(m.text, "text 1");
        ResetMsg(m);
        m.msgno = 3;
        EXPECT_EQ(a->load_hdr(m), c.data_cut ? 0 : 1) << c.what;
        // Both a new message and a header update must be refused, so the three files are compared
        // byte for byte afterwards.
        post(*a, "refused");
        ResetMsg(m);
        m.msgno = 1;
        ASSERT_EQ(a->load_hdr(m), 1);
        m.attr.word[0] |= ftn_attr::w0::RCV;
        a->save_hdr(SAVE_EXISTING, m);
        a->close();
        EXPECT_EQ(slurp(file(".Data")), d) << c.what;
        EXPECT_EQ(slurp(file(".Index")), i) << c.what;
        EXPECT_EQ(slurp(file(".Text")), t) << c.what;
        EXPECT_NE(log_text().find(c.what), std::string::npos) << c.what;
    }
    // Refused writes must not even wait for a lock, so the retry hook is never reached.
    EXPECT_EQ(g_hook.calls, 0);
}

TEST_F(XbbsTest, AnAreaInAMissingDirectoryIsReportedAndReadEmpty) {
    auto a = std::make_unique<XbbsArea>();
    const std::string missing = (dir / "gone" / "AREA").string();
    a->strings.set("XB.GONE", "", missing.c_str());
    a->msgno_list = &nums;
    a->pm_list = &pm;
    a->scan_area();
    EXPECT_EQ(nums.count(), 0u);
    a->open();
    EXPECT_EQ(nums.count(), 0u);
    post(*a, "nowhere");
    a->close();
    // Opening, posting and closing must not create the missing directory.
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_EQ(g_hook.calls, 0);
    EXPECT_NE(log_text().find("gone/AREA cannot be written"), std::string::npos);
}

TEST_F(XbbsTest, AnAreaTheUserMayNotWriteIsReadAndNeverRetried) {
    messages(3);
    const bytes before = slurp(file(".Data"));
    // Root may write whatever the file mode says, so taking the write permission away only helps
    // for other users. When run as root, the process started below changes its user id instead.
    if (::geteuid() != 0)
        for (const char* ext : {".Data", ".Index", ".Text"})
            fs::permissions(file(ext), fs::perms::owner_read);
    // Runs in a process of its own, since giving up root cannot be undone. Each exit code names
    // the step that failed: 3 for changing ids, 4 for the message count, 5 for loading, 6 for a
    // lock retry or a changed header file.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
            auto a = area();
            a->open();
            if (nums.count() != 3) ::_exit(4);
            MessageRecord m;
            m.msgno = 2;
            if (a->load_msg(m) != 1 || std::strcmp(m.text, "text 2") != 0) ::_exit(5);
            m.attr.word[0] |= ftn_attr::w0::RCV;
            a->save_hdr(SAVE_EXISTING, m);
            m.timesread = 4;
            a->update_timesread(m);
            post(*a, "refused");
            a->close();
            ::_exit(g_hook.calls == 0 && slurp(file(".Data")) == before ? 0 : 6);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(XbbsTest, DumpListsHeaderAndIndex) {
    messages(1);
    auto a = area();
    a->open();
    MessageRecord m;
    // Only the number is set; the dump has to fetch the header itself.
    m.msgno = 1;
    LineRecord* head = nullptr;
    ASSERT_NE(a->make_dump_msg(&head, m), nullptr);
    std::vector<std::string> lines;
    for (LineRecord* l = head; l; l = l->next) lines.push_back(l->text);
    // The list belongs to the caller. Its texts have already been copied into strings, so it can
    // be freed before the checks.
    FreeLineList(head);
    // The last 19 lines are the hex rows of the header: 295 bytes at 16 per row need 19 rows, and
    // the last one starts at 288, which is 0120 in hex.
    ASSERT_EQ(lines.size(), 42u + 19u);
    EXPECT_EQ(lines[0], "Hexdump of AdeptXBBS message header and text");
    EXPECT_EQ(lines[14], "InDate     : 2023-5-18");
    EXPECT_EQ(lines[24], "FFlags     : 257 (0101h)");
    EXPECT_EQ(lines.back().substr(0, 7), "0120   ");
    a->close();
}

}  // namespace
