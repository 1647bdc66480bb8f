/*
 * Drives the Hudson message-base driver against real files in a temporary directory, then checks
 * the bytes on disk, the messages read back and the log lines. A test starts the base-wide state
 * with HudsWideInit, makes areas through the fixture, and opens, uses and closes them; file checks
 * use offsets worked out from the record layouts. The areas share that wide state, the global
 * msgbase_cfg and the log, so the fixture takes them down in a fixed order. Damaged bases are made
 * by writing or patching files directly, and fatal errors run in a child process whose log lines
 * the parent reads.
 */
#include "msgbase/hudson/hudson.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/date.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "support/file_bytes.h"

namespace fs = std::filesystem;

namespace {

using w0 = ftn_attr::w0;

using testsupport::le16;
using testsupport::patch_file;
using testsupport::read_file;
using testsupport::write_file;

// Reads a little-endian 16-bit value, so the bytes 02 01 give 0x0102 = 258. The casts keep bytes
// above 7F from turning negative before they are combined; off + 1 must lie inside the string.
unsigned hudson_u16_at(const std::string& s, std::size_t off) {
    return static_cast<unsigned char>(s[off]) | static_cast<unsigned char>(s[off + 1]) << 8;
}

// Builds a length byte followed by the text, zero-padded to 1 + width bytes: "Bob" with width 35
// gives 03, three letters and 32 zeros. The text must fit the width, because resize cuts the text
// but leaves the length byte as it was.
std::string pascal(const std::string& s, std::size_t width) {
    std::string r(1, static_cast<char>(s.size()));
    r += s;
    r.resize(1 + width, '\0');
    return r;
}

// A Hudson header record laid out by hand from the record table.
std::string hand_header(unsigned msgno, unsigned startrec, unsigned numrecs, unsigned board,
                        unsigned msgattr, unsigned netattr) {
    // The order of the pieces fixes the offsets used by the tests below: StartRec at 8, NumRecs at
    // 10, the attribute bytes at 24 and 25, board at 26, time at 27, date at 33 and the names from
    // 42.
    std::string h;
    h += le16(msgno) + le16(0) + le16(0) + le16(2);  // Msgno, Reply, See, TimesRead
    h += le16(startrec) + le16(numrecs);
    h += le16(100) + le16(200) + le16(300) + le16(400);  // dest net/node, orig net/node
    h += std::string(1, 2) + std::string(1, 1);          // dest zone, orig zone
    h += le16(7);                                        // Cost
    h += std::string(1, static_cast<char>(msgattr)) + std::string(1, static_cast<char>(netattr));
    h += std::string(1, static_cast<char>(board));
    h += pascal("12:34", 5) + pascal("03-15-24", 8);
    // The recipient comes before the sender. These three strings take 36 + 36 + 73 = 145 bytes
    // after offset 42, which brings the record to 187.
    h += pascal("Joe Sysop", 35) + pascal("Ann Sender", 35) + pascal("Golden subject", 72);
    return h;
}

// Gives a test its own directory tree, log and message-base settings, and owns the areas it makes.
// The areas hold plain pointers to lists kept by the fixture, so the lists have to outlive them.
class HudsonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vrn_huds_XXXXXX";
        root = mkdtemp(tmpl);
        base = root / "base";
        fs::create_directories(base);
        fs::create_directories(root / "ra");
        // Points RA at an empty directory of this test, replacing a value inherited from the
        // environment that could otherwise change the outcome.
        setenv("RA", (root / "ra").c_str(), 1);
        log_path = root / "vireon.log";
        log = std::make_unique<vlog>();
        log->open(log_path.c_str(), "Vireon", "VRN2", 0, 0, VSH_DENYNO);
        // The settings are global, so they start from defaults here; otherwise pm_options set by
        // one test would still hold in the next.
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.log = log.get();
        msgbase_cfg.usernames = {"Joe Sysop", "Second Name"};
    }
    // Areas go first, while the wide state, their lists and the log still exist. The log is
    // released only after HudsExit, since msgbase_cfg.log still points to it until the settings
    // are reset. Tests that called HudsExit themselves reach it a second time here.
    void TearDown() override {
        areas.clear();
        HudsExit();
        log.reset();
        msgbase_cfg = msgbase_settings{};
        fs::remove_all(root);
    }

    // Makes an area that is configured but not yet open, named after its board (4 gives "AREA4").
    // The reference stays good when more areas are added, because the vector moves only the owning
    // pointers; it ends with areas.clear().
    HudsArea& area(unsigned board, std::uint32_t type = area_type::echomail) {
        auto a = std::make_unique<HudsArea>();
        a->cfg.board = board;
        a->cfg.type = type;
        a->cfg.msgbase = msgbase_format::hudson;
        std::string echo = "AREA" + std::to_string(board);
        a->strings.set(echo.c_str(), "desc", base.c_str());
        lists.push_back(std::make_unique<VTag>());
        pms.push_back(std::make_unique<VTag>());
        a->msgno_list = lists.back().get();
        a->pm_list = pms.back().get();
        areas.push_back(std::move(a));
        return *areas.back();
    }

    // Saves one message through the driver and returns its number, or 0 when the driver refuses
    // it, so callers can test a refusal by the result alone.
    std::uint32_t save_new(HudsArea& a, const std::string& to, const std::string& text,
                           std::uint32_t attr0 = w0::LOC) {
        MessageRecord m;
        std::snprintf(m.from, sizeof m.from, "Joe Sysop");
        std::snprintf(m.to, sizeof m.to, "%s", to.c_str());
        std::snprintf(m.subject, sizeof m.subject, "About %s", to.c_str());
        m.written = 1700000000;
        m.attr.word[0] = attr0;
        // One byte more than the text leaves room for the terminating zero, which is stored as
        // well: 600 characters become 601 on disk. The memcpy below does not write that zero.
        SetMsgText(m, text.size() + 1);
        std::memcpy(m.text, text.data(), text.size());
        a.new_msgno(m);
        a.save_msg(SAVE_NEW, m);
        return m.msgno;
    }

    // The log's lines as "<mark> <text>", without their time stamps.
    std::string log_text() {
        std::ifstream in(log_path);
        std::string line, out;
        // A line counts only if it has a mark at 0, blanks at 1 and 10 and text from 12 on.
        // Positions 2 to 11 are cut out, so results do not depend on the time of the run; lines of
        // another shape are dropped.
        while (std::getline(in, line))
            if (line.size() > 12 && line[1] == ' ' && line[10] == ' ')
                out += line.substr(0, 2) + line.substr(12) + "\n";
        return out;
    }
    std::vector<std::uint32_t> numbers(const HudsArea& a) {
        // Kept in a local so that begin and end belong to the same result.
        auto s = a.msgno_list->numbers();
        return {s.begin(), s.end()};
    }

    // The log lies in root, outside base, so a test that compares the whole contents of base does
    // not see log writes as changes.
    fs::path root, base, log_path;
    std::unique_ptr<vlog> log;
    std::vector<std::unique_ptr<HudsArea>> areas;
    // Members are destroyed in reverse order, so these lists go before the areas vector. That is
    // harmless to the areas only because TearDown has already emptied it.
    std::vector<std::unique_ptr<VTag>> lists, pms;
};

TEST_F(HudsonTest, NewBaseInEmptyDirectoryGetsItsFilesAndTheUser) {
    // With user number -1 the start looks for the first configured name in users.bbs and adds it
    // when it is missing. The other tests pass a fixed number.
    HudsWideInit(base.string(), "", -1);
    for (const char* f : {"msghdr.bbs", "msgtxt.bbs", "msgidx.bbs", "msgtoidx.bbs", "msginfo.bbs",
                          "lastread.bbs", "users.bbs"})
        EXPECT_TRUE(fs::exists(base / f)) << f;
    // Three 16-bit values (lowest, highest, total) and 200 board counters: 6 + 200 * 2 = 406.
    EXPECT_EQ(read_file(base / "msginfo.bbs"), std::string(406, '\0'));
    // One user's record holds a 16-bit last-read number for 200 boards, hence 400 bytes.
    EXPECT_EQ(read_file(base / "lastread.bbs"), std::string(400, '\0'));
    // An empty users.bbs without messages.ra is taken as RemoteAccess 2.
    EXPECT_EQ(HudsWide()->user_format, 2);
    EXPECT_EQ(HudsWide()->user_number, 0);
    EXPECT_EQ(fs::file_size(base / "users.bbs"), 1016u);
    const std::string l = log_text();
    EXPECT_NE(l.find("* Creating new msgbase at " + base.string() + "/"), std::string::npos);
    EXPECT_NE(l.find("* User \"Joe Sysop\" not found in " + base.string() + "/users.bbs."),
              std::string::npos);
    EXPECT_NE(l.find("* Now added with user number 0."), std::string::npos);
}

TEST_F(HudsonTest, LongTextIsStoredInBlocksOf255AndReadsBack) {
    HudsWideInit(base.string(), "", 0);
    HudsArea& a = area(4);
    a.open();
    std::string text;
    // The alphabet repeats every 26 characters and 255 is no multiple of that, so blocks joined in
    // the wrong order would not give the same text.
    for (int i = 0; i < 600; ++i) text += static_cast<char>('a' + i % 26);
    std::uint32_t n = save_new(a, "Bob", text);
    ASSERT_EQ(n, 1u);

    // With its zero the text is 601 characters, split as 255 + 255 + 91. A block takes 256 bytes
    // on disk: a length byte and room for 255 characters.
    const std::string txt = read_file(base / "msgtxt.bbs");
    ASSERT_EQ(txt.size(), 3u * 256);
    EXPECT_EQ(static_cast<unsigned char>(txt[0]), 255);
    EXPECT_EQ(static_cast<unsigned char>(txt[256]), 255);
    EXPECT_EQ(static_cast<unsigned char>(txt[512]), 91);
    EXPECT_EQ(txt[512 + 91], '\0');  // the terminating zero is the last stored character
    const std::string hdr = read_file(base / "msghdr.bbs");
    EXPECT_EQ(hudson_u16_at(hdr, 10), 3u);  // NumRecs

    MessageRecord m;
    m.msgno = n;
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_EQ(std::string(m.text), text);
    // After loading, txtlen counts text blocks, not characters.
    EXPECT_EQ(m.txtlen, 3u);
    a.close();
}

TEST_F(HudsonTest, HandBuiltBaseReadsBackAndOurWriteHoldsTheSameBytes) {
    // Base A: written by hand from the record tables.
    const std::string hdr =
        hand_header(1, 0, 1, 3, 0x4E /*unsent net, netmail, pvt, local*/, 0x08 /*crash*/);
    ASSERT_EQ(hdr.size(), 187u);
    std::string block(256, '\0');
    // Six visible characters and the terminating zero. The explicit length in the next line is
    // needed because a string built from the literal alone would stop at that zero.
    block[0] = 7;
    block.replace(1, 7, std::string("Hello\r\0", 7));
    // Lowest number, highest number and total are all 1, followed by 200 empty board counters. The
    // counter of board b sits at 6 + (b - 1) * 2, so board 3 is at offset 10.
    std::string info = le16(1) + le16(1) + le16(1) + std::string(400, '\0');
    info.replace(6 + 2 * 2, 2, le16(1));  // board 3 holds one message
    write_file(base / "msghdr.bbs", hdr);
    write_file(base / "msgtxt.bbs", block);
    // An index record is three bytes: the 16-bit message number and the board.
    write_file(base / "msgidx.bbs", le16(1) + std::string(1, 3));
    write_file(base / "msgtoidx.bbs", pascal("Joe Sysop", 35));
    write_file(base / "msginfo.bbs", info);
    write_file(base / "lastread.bbs", std::string(400, '\0'));
    write_file(base / "users.bbs", "");

    HudsWideInit(base.string(), "", 0);
    HudsArea& a = area(3, area_type::netmail);
    a.open();
    EXPECT_EQ(numbers(a), (std::vector<std::uint32_t>{1}));
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_STREQ(m.from, "Ann Sender");
    EXPECT_STREQ(m.to, "Joe Sysop");
    EXPECT_STREQ(m.subject, "Golden subject");
    // Zone, net and node come from the header; the point is 0 because the record has no field for
    // one.
    EXPECT_EQ(m.dest_stored, ftn_addr(2, 100, 200, 0));
    EXPECT_EQ(m.orig_stored, ftn_addr(1, 300, 400, 0));
    EXPECT_EQ(m.orig, m.orig_stored);
    EXPECT_EQ(m.cost, 7u);
    EXPECT_EQ(m.timesread, 2u);
    EXPECT_EQ(m.board, 3u);
    EXPECT_EQ(m.attr.word[0], w0::PVT | w0::LOC | w0::UNS | w0::CRA);
    std::tm t = time_to_tm(m.written);
    // The date "03-15-24" is month, day, year. std::tm counts years from 1900 and months from 0,
    // so March 2024 reads as 124 and 2.
    EXPECT_EQ(t.tm_year, 124);
    EXPECT_EQ(t.tm_mon, 2);
    EXPECT_EQ(t.tm_mday, 15);
    EXPECT_EQ(t.tm_hour, 12);
    EXPECT_EQ(t.tm_min, 34);
    EXPECT_STREQ(m.text, "Hello\r");

    // Base B: the same message saved by the driver into a new base.
    std::uint32_t written = m.written;
    ftn_attr attr = m.attr;
    a.close();
    // The wide state belongs to one base, so it is ended here before HudsWideInit starts it on the
    // other directory.
    HudsExit();
    fs::path other = root / "other";
    fs::create_directories(other);
    HudsWideInit(other.string(), "", 0);
    // Set up by hand because the fixture's area() ties an area to the first base's directory.
    auto b = std::make_unique<HudsArea>();
    b->cfg.board = 3;
    b->cfg.type = area_type::netmail;
    b->strings.set("NET", "", other.c_str());
    VTag list, pm;
    b->msgno_list = &list;
    b->pm_list = &pm;
    b->open();
    MessageRecord n;
    std::snprintf(n.from, sizeof n.from, "Ann Sender");
    std::snprintf(n.to, sizeof n.to, "Joe Sysop");
    std::snprintf(n.subject, sizeof n.subject, "Golden subject");
    n.dest_stored = ftn_addr(2, 100, 200, 0);
    n.orig_stored = ftn_addr(1, 300, 400, 0);
    n.cost = 7;
    n.timesread = 2;
    n.written = written;
    n.attr = attr;
    // The buffer is one byte larger than the text and its zero need. The comparison below expects
    // a block length of 7 as in base A, so the stored length has to follow the text and not the
    // buffer.
    SetMsgText(n, 8);
    std::memcpy(n.text, "Hello\r", 6);
    b->new_msgno(n);
    b->save_msg(SAVE_NEW, n);
    b->close();
    // Byte equality needs every stored field to survive the way through MessageRecord, including
    // the attributes and a time kept only to the minute.
    for (const char* f : {"msghdr.bbs", "msgtxt.bbs", "msgidx.bbs", "msgtoidx.bbs", "msginfo.bbs"})
        EXPECT_EQ(read_file(other / f), read_file(base / f)) << f;
    // Unsent netmail is listed for the tosser by record number.
    EXPECT_EQ(read_file(other / "netmail.bbs"), le16(0));
    // An export list appears only when it has an entry; this message went to the netmail list.
    EXPECT_FALSE(fs::exists(other / "echomail.bbs"));
}

TEST_F(HudsonTest, UnequalRecordCountsEndStartUpWithTheReport) {
    // Record counts are file size divided by record length. The index gets 9 records against 10 in
    // the other two files, while each size is a whole number of records.
    write_file(base / "msghdr.bbs", std::string(187 * 10, '\0'));
    write_file(base / "msgidx.bbs", std::string(3 * 9, '\0'));
    write_file(base / "msgtoidx.bbs", std::string(36 * 10, '\0'));
    write_file(base / "msginfo.bbs", std::string(406, '\0'));
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test. The child's
    // log lines are in the shared file, where the parent can read them afterwards.
    EXPECT_EXIT(HudsWideInit(base.string(), "", 0), ::testing::ExitedWithCode(34), "");
    const std::string l = log_text();
    const std::string d = base.string() + "/";
    for (const std::string& line :
         {std::string("! The Hudson msgbase files do not have the same number of records."),
          ": " + d + "msghdr.bbs   (10 records).", ": " + d + "msgidx.bbs   (9 records).",
          ": " + d + "msgtoidx.bbs (10 records).",
          std::string("+ Advice: You need to run a msgbase index rebuild utility.")})
        EXPECT_NE(l.find(line), std::string::npos) << line;
}

TEST_F(HudsonTest, UserFileSizeTellsItsFormat) {
    struct Case {
        std::size_t size;
        int format;  // 0: the size report and exit
    } cases[] = {{158 * 3, 1}, {1016 * 2, 2}, {500, 0}};
    // 474 bytes are three records of 158 and 2032 are two of 1016. 500 is a multiple of neither,
    // so no format fits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        write_file(base / "msghdr.bbs", "");
        write_file(base / "users.bbs", std::string(c.size, '\0'));
        if (c.format) {
            HudsWideInit(base.string(), "", 0);
            EXPECT_EQ(HudsWide()->user_format, c.format);
            // Ends the state so that the next round reads the new file. The exit case needs no
            // such call, since its start-up ran in the child only.
            HudsExit();
        } else {
            EXPECT_EXIT(HudsWideInit(base.string(), "", 0), ::testing::ExitedWithCode(34), "");
            const std::string l = log_text();
            EXPECT_NE(l.find("! The users.bbs file has an incorrect size."), std::string::npos);
            EXPECT_NE(l.find(": Should be 0 bytes if it's in RA2 format."), std::string::npos);
            // The advised sizes are 500 rounded down to whole records: 3 * 158 = 474 for Hudson,
            // and 0 for RA2 because one record of 1016 does not fit.
            EXPECT_NE(l.find(": Should be 474 bytes if it's in Hudson format."), std::string::npos);
        }
    }
}

TEST_F(HudsonTest, DeleteKeepsCountersAndExportListsRight) {
    HudsWideInit(base.string(), "", 0);
    HudsArea& net = area(1, area_type::netmail);
    HudsArea& echo = area(2, area_type::echomail);
    net.open();
    echo.open();
    // Already sent, so it enters neither export list. It takes record 0, which makes record
    // numbers differ from message numbers below: message 2 is record 1 and message 3 is record 2.
    save_new(echo, "Ann", "one\r");
    std::uint32_t n2 = save_new(net, "Bob", "two\r", w0::LOC | w0::UNS);
    std::uint32_t n3 = save_new(echo, "Cid", "three\r", w0::LOC | w0::UNS);
    EXPECT_EQ(read_file(base / "netmail.bbs"), le16(1));
    EXPECT_EQ(read_file(base / "echomail.bbs"), le16(2));

    MessageRecord m;
    // Only the number is filled in; del_msg finds the record by number within its area's board.
    m.msgno = n3;
    echo.del_msg(m);
    std::string info = read_file(base / "msginfo.bbs");
    EXPECT_EQ(hudson_u16_at(info, 2), n2);      // highest falls to the highest left
    EXPECT_EQ(hudson_u16_at(info, 4), 2u);      // total active
    EXPECT_EQ(hudson_u16_at(info, 6 + 2), 1u);  // board 2
    // Removing the last entry of an export list removes its file.
    EXPECT_FALSE(fs::exists(base / "echomail.bbs"));
    // Record 2 of the index starts at 2 * 3 = 6. A deleted record keeps its place and gets the
    // number FFFF, so the records of the parallel files still line up.
    EXPECT_EQ(read_file(base / "msgidx.bbs").substr(6, 2), le16(0xFFFF));
    EXPECT_EQ(read_file(base / "msgtoidx.bbs").substr(2 * 36, 12), pascal("* Deleted *", 11));

    m.msgno = n2;
    net.del_msg(m);
    EXPECT_FALSE(fs::exists(base / "netmail.bbs"));
    // The stored header keeps its fields; only the deleted bit is added.
    const std::string hdr = read_file(base / "msghdr.bbs").substr(187, 187);
    // Byte 24 is the first attribute byte, where bit 0 marks a deleted message.
    EXPECT_EQ(hdr[24] & 0x01, 0x01);
    EXPECT_EQ(hdr.substr(42, 4), pascal("Bob", 35).substr(0, 4));
    net.close();
    echo.close();
}

TEST_F(HudsonTest, ScanStopsAtTheInfoCountAndListsNumbersWithLastRead) {
    HudsWideInit(base.string(), "", 0);
    {
        HudsArea& a = area(5);
        a.open();
        for (int i = 0; i < 5; ++i) save_new(a, "X", "t\r");
        a.close();
    }
    // The index still has five records for board 5, but its counter at offset 14 now says 3, so
    // the scan stops after the third match.
    patch_file(base / "msginfo.bbs", 6 + 4 * 2, le16(3));  // board 5 says 3
    patch_file(base / "lastread.bbs", 4 * 2, le16(2));
    HudsArea& a = area(5);
    a.open();
    EXPECT_EQ(numbers(a), (std::vector<std::uint32_t>{1, 2, 3}));
    // The index is a position in the number list counted from 1, while lastread_msgno is the
    // message number itself. They agree here only because the numbers run 1, 2, 3.
    EXPECT_EQ(a.lastread_index, 2u);
    EXPECT_EQ(a.lastread_msgno, 2u);
    EXPECT_EQ(log_text().find("Counted"), std::string::npos);
    a.close();
}

// An index that grew to a sparse gigabyte after start-up: no more records are
// read than the header file holds, and nothing is written into the base.
TEST_F(HudsonTest, IndexLongerThanTheHeaderFileIsReadOnlyAsFarAsHeadersGo) {
    HudsWideInit(base.string(), "", 0);
    {
        HudsArea& a = area(5);
        a.open();
        for (int i = 0; i < 5; ++i) save_new(a, "X", "t\r");
        a.close();
    }
    // Done after HudsWideInit, which compares the record counts. At three bytes a record this size
    // would mean 357913941 entries, while msghdr.bbs has 5 * 187 = 935 bytes, so five is the
    // limit.
    fs::resize_file(base / "msgidx.bbs", 1ull << 30);
    HudsArea& a = area(5);
    a.open();
    EXPECT_EQ(numbers(a), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    a.close();
    EXPECT_EQ(fs::file_size(base / "msgidx.bbs"), 1ull << 30);
}

TEST_F(HudsonTest, PersonalMailOnlyInsideABaseWideOpen) {
    HudsWideInit(base.string(), "", 0);
    HudsArea& a = area(6);
    a.open();
    save_new(a, "JOE SYSOP", "1\r");
    save_new(a, "Someone", "2\r");
    save_new(a, "Joe Sysop", "3\r", w0::LOC | w0::RCV);
    save_new(a, "Second Name", "4\r");
    save_new(a, "joe sysop", "5\r");
    // Closing the area stores this position, and the scans below start from it.
    a.lastread_index = 1;  // read up to message 1
    a.close();

    HudsArea& b = area(6);
    // Without hudson_wide_open the personal scan finds nothing, although messages for the user
    // exist.
    b.scan_area_pm();
    EXPECT_TRUE(b.pm_list->empty());

    // Message 1 is already read, 2 is for someone else and 3 is marked received. Message 5 matches
    // whatever its letter case; message 4 is for the second configured name and counts only with
    // option value 4.
    for (std::uint32_t opts : {0u, 4u}) {
        SCOPED_TRACE(opts);
        msgbase_cfg.pm_options = opts;
        hudson_wide_open();
        b.scan_area_pm();
        std::vector<std::uint32_t> want =
            opts ? std::vector<std::uint32_t>{4, 5} : std::vector<std::uint32_t>{5};
        auto got = b.pm_list->numbers();
        EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), want);
        // The personal scan also fills the ordinary number list and the last-read position.
        EXPECT_EQ(b.msgno_list->count(), 5u);
        EXPECT_EQ(b.lastread_index, 1u);
        hudson_wide_close();
    }
}

TEST_F(HudsonTest, FullNumberSpaceRefusesNewMessagesWithoutWriting) {
    HudsWideInit(base.string(), "", 0);
    HudsArea& a = area(1);
    a.open();
    save_new(a, "X", "t\r");
    a.close();
    // Sets the highest number to 65534. The next one would be FFFF, the mark of a deleted index
    // record, so it cannot be given out.
    patch_file(base / "msginfo.bbs", 2, le16(0xFFFE));
    std::vector<std::string> before;
    const char* files[] = {"msghdr.bbs", "msgtxt.bbs", "msgidx.bbs", "msgtoidx.bbs", "msginfo.bbs"};
    // Taken after the patch, so a difference found later can come only from the area's own writes.
    for (const char* f : files) before.push_back(read_file(base / f));

    a.open();
    MessageRecord m;
    a.new_msgno(m);
    EXPECT_EQ(m.msgno, 0u);
    EXPECT_EQ(save_new(a, "Y", "u\r"), 0u);
    EXPECT_FALSE(a.last_save_ok());
    for (std::size_t i = 0; i < std::size(files); ++i)
        EXPECT_EQ(read_file(base / files[i]), before[i]) << files[i];
    EXPECT_NE(log_text().find("has no message number left after 65534"), std::string::npos);
    a.close();
}

TEST_F(HudsonTest, LastReadSaveKeepsOtherProgramsBoards) {
    // User 1 owns the second record of lastread.bbs, which starts at 400; board 3 is then at 404
    // and board 7 at 412.
    HudsWideInit(base.string(), "", 1);
    HudsArea& a = area(3);
    a.open();
    save_new(a, "X", "1\r");
    save_new(a, "X", "2\r");
    // Another program sets board 7 of the same user while our area is open.
    patch_file(base / "lastread.bbs", 400 + 6 * 2, le16(77));
    a.lastread_index = 2;
    // Closing must store only this area's board. Writing back the whole record as read at open
    // would replace the 77 with 0.
    a.close();
    const std::string lr = read_file(base / "lastread.bbs");
    ASSERT_EQ(lr.size(), 800u);
    EXPECT_EQ(hudson_u16_at(lr, 400 + 2 * 2), 2u);
    EXPECT_EQ(hudson_u16_at(lr, 400 + 6 * 2), 77u);
}

TEST_F(HudsonTest, DamagedBasesAreReportedNeverCrashNorWritten) {
    HudsWideInit(base.string(), "", 0);
    HudsArea& a = area(2);
    a.open();
    save_new(a, "X", "one\r");
    save_new(a, "X", "two\r");
    a.close();

    // A text block pointer past the end of msgtxt.bbs.
    patch_file(base / "msghdr.bbs", 187 + 8, le16(5000));
    // A header board out of range and an index board out of range.
    patch_file(base / "msghdr.bbs", 26, std::string(1, static_cast<char>(250)));
    // Adds an index record with board 0, and a blank record to the two parallel files, so all
    // three have three records and the board value is the only thing wrong with the new entry.
    std::string idx = read_file(base / "msgidx.bbs");
    write_file(base / "msgidx.bbs", idx + le16(9) + std::string(1, 0));
    write_file(base / "msghdr.bbs", read_file(base / "msghdr.bbs") + std::string(187, '\0'));
    write_file(base / "msgtoidx.bbs", read_file(base / "msgtoidx.bbs") + std::string(36, '\0'));

    a.open();
    MessageRecord m;
    m.msgno = 2;
    // Loading succeeds with an empty text, since block 5000 does not exist in a file of two
    // blocks.
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_STREQ(m.text, "");
    ResetMsg(m);
    m.msgno = 1;
    // Message 1 is found through its index record, which still names board 2, even though its
    // header now says 250.
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_STREQ(m.text, "one\r");
    a.close();
    hudson_wide_open();
    a.scan_area();
    hudson_wide_close();
    // Only the index entry with board 0 is counted; the 250 in a header is not.
    EXPECT_NE(log_text().find("! Found 1 msgs with an invalid board number (0 or >200)."),
              std::string::npos);

    // An index with a partial record did not read right: nothing is written.
    write_file(base / "msgidx.bbs", read_file(base / "msgidx.bbs") + "x");
    std::vector<std::string> before;
    const char* files[] = {"msghdr.bbs", "msgtxt.bbs", "msgidx.bbs", "msgtoidx.bbs", "msginfo.bbs"};
    for (const char* f : files) before.push_back(read_file(base / f));
    a.open();
    // The index is now 10 bytes, three records and one odd byte. New messages are refused, and the
    // delete below must change nothing either.
    EXPECT_EQ(save_new(a, "Y", "three\r"), 0u);
    ResetMsg(m);
    m.msgno = 1;
    a.del_msg(m);
    a.close();
    for (std::size_t i = 0; i < std::size(files); ++i)
        EXPECT_EQ(read_file(base / files[i]), before[i]) << files[i];
}

TEST_F(HudsonTest, MisusedOpenCountsAndUnknownNumbersAreFatal) {
    HudsWideInit(base.string(), "", 0);
    HudsArea& a = area(1);
    // The area has not been opened yet, so this close is one too many.
    EXPECT_EXIT(a.close(), ::testing::ExitedWithCode(34), "");
    a.open();
    a.open();
    // Two nested opens are allowed and the third is fatal. It happens in the child, so the
    // parent's count stays at two and needs the two closes at the end.
    EXPECT_EXIT(a.open(), ::testing::ExitedWithCode(34), "");
    MessageRecord m;
    m.msgno = 42;
    EXPECT_EXIT(a.load_hdr(m), ::testing::ExitedWithCode(34), "");
    const std::string l = log_text();
    EXPECT_NE(l.find("! Trying to open a Hudson msgbase more than twice."), std::string::npos);
    EXPECT_NE(l.find("! Trying to close an already closed Hudson msgbase."), std::string::npos);
    EXPECT_NE(l.find("! Failed to locate a msgno in an internal Hudson index."), std::string::npos);
    EXPECT_NE(l.find(": Msgno 42 (2Ah) in board 1 (AREA1,0,0)."), std::string::npos);
    a.close();
    a.close();
}

TEST_F(HudsonTest, DumpShowsHeaderInfoLastReadAndEndsWithTheShortHexLine) {
    HudsWideInit(base.string(), "", 0);
    HudsArea& a = area(12);
    a.open();
    std::uint32_t n = save_new(a, "Bob", "dump me\r");
    MessageRecord m;
    m.msgno = n;
    LineRecord* head = nullptr;
    // Returns the first line and also stores it in head. The lines belong to the caller, who
    // releases them with FreeLineList.
    LineRecord* first = a.make_dump_msg(&head, m);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, head);
    std::vector<std::string> lines;
    for (LineRecord* l = first; l; l = l->next) lines.push_back(l->text);
    EXPECT_EQ(lines[0], "Hexdump of Hudson message header and text");
    EXPECT_EQ(lines[1], std::string(78, '-'));
    EXPECT_EQ(lines[4], "BoardNo   : 12");
    auto has = [&](const std::string& s) {
        return std::find(lines.begin(), lines.end(), s) != lines.end();
    };
    // Ten counters to a row, so board 12 is the second column of the row for boards 11 to 20.
    EXPECT_TRUE(has("Board 011-020 :     0     1     0     0     0     0     0     0     0     0"));
    EXPECT_TRUE(has("Board 196-200 :          0          0          0          0          0"));
    EXPECT_TRUE(has("Low/High Msgno: 1 (1h)  1 (1h)"));
    // The header's 187 bytes fill eleven lines of 16, which puts the last line at offset 176, or
    // B0 in hex.
    EXPECT_EQ(lines.back().substr(0, 7), "00B0   ");
    // Eleven bytes on the last line: the text column holds 11 characters.
    EXPECT_EQ(lines.back().size(), 7u + 16 * 3 + 4 + 11);
    // The record went in with only its number set; making the dump has loaded the message into it.
    EXPECT_STREQ(m.text, "dump me\r");
    FreeLineList(head);
    a.close();
}

}  // namespace

namespace {
// At file scope because the hook's lambda captures nothing and can reach only names like this one.
int huds_prompts = 0;
}  // namespace

// A base another program owns, whose files we may only read: messages read as
// usual, no prompt, the user told, and no byte of any file written.
TEST_F(HudsonTest, ReadOnlyBaseIsReadAndNeverWritten) {
    HudsWideInit(base.string(), "", 0);
    {
        HudsArea& a = area(1);
        a.open();
        save_new(a, "Joe Sysop", "first\r");
        save_new(a, "All", "second\r");
        a.close();
    }
    // Areas and wide state are closed before the files are recorded and made read-only, so nothing
    // is still held open from the writing phase.
    areas.clear();
    HudsExit();
    std::map<std::string, std::string> before;
    for (auto& e : fs::directory_iterator(base)) {
        before[e.path().filename().string()] = read_file(e.path());
        fs::permissions(e.path(), fs::perms::owner_read | fs::perms::group_read);
    }
    huds_prompts = 0;
    // Only calls with a nonzero count are taken as prompts; the test expects none of them.
    vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
        if (count) ++huds_prompts;
        return 0;
    };
    HudsWideInit(base.string(), "", 0);
    HudsArea& a = area(1);
    a.open();
    ASSERT_EQ(numbers(a).size(), 2u);
    MessageRecord m;
    m.msgno = numbers(a)[0];
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_EQ(std::string(m.text).substr(0, 5), "first");
    m.attr.word[0] |= w0::RCV;
    // From here on the test tries several kinds of write: a changed header, the read counter, a
    // new message and, through close, the last-read position.
    a.save_hdr(SAVE_EXISTING, m);
    m.timesread = 4;
    a.update_timesread(m);
    EXPECT_EQ(save_new(a, "All", "refused\r"), 0u);
    a.lastread_index = 2;
    a.close();
    areas.clear();
    HudsExit();
    // The hook is global, so the default is put back for tests that run later in the same process.
    vhooks::wait_lock_retry = vhooks::default_wait_lock_retry;
    std::map<std::string, std::string> after;
    for (auto& e : fs::directory_iterator(base))
        after[e.path().filename().string()] = read_file(e.path());
    // Comparing the maps of names and contents also catches a file that was created or removed. It
    // is done after HudsExit, so writes held back until closing would show.
    EXPECT_EQ(after, before);
    EXPECT_EQ(huds_prompts, 0);
    EXPECT_NE(log_text().find("read-only: nothing is stored"), std::string::npos);
}
