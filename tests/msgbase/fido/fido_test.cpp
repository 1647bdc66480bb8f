/*
 * Runs FidoArea against real directories of message files below a temporary root, and SepArea
 * without files. Most tests write the files byte by byte past the area, as another program would,
 * then scan or open it, load or save records, close it, and compare loaded fields or raw bytes at
 * fixed header offsets. The area works from the list of numbers its last scan built, so files must
 * be in place before scan_area() or open(), except where a test plays a tosser that writes in
 * between. FidoInit settings, msgbase_cfg, the vhooks pointers and the pfile fault counters are
 * shared by the whole process: the fixture resets the first two, and tests that touch the others
 * put them back.
 */
#include "msgbase/fido/fido.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "lib/date.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "platform/pfile.h"
#include "support/bounded_run.h"
#include "support/file_bytes.h"

namespace fs = std::filesystem;

namespace {

using w0 = ftn_attr::w0;

using testsupport::read_file;
using testsupport::write_file;

// Goes through FidoHeader::write, so test files get the layout of the code under test, while the
// checks on raw offsets elsewhere pin that layout independently. The result is the bare header of
// kFidoHeaderSize (190) bytes, without text or a closing NUL.
std::string header_bytes(const FidoHeader& h, bool opus) {
    std::uint8_t b[kFidoHeaderSize];
    h.write(b, opus);
    return std::string(reinterpret_cast<char*>(b), sizeof b);
}

// Reads a little-endian word: bytes 04 01 give 0x0104, or 260. The casts to an unsigned byte come
// before the shift and the OR because a plain char of 0x80 or more may be negative and would smear
// ones over the high byte.
std::uint16_t u16_at(const std::string& s, std::size_t off) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[off]) |
                                      (static_cast<std::uint8_t>(s[off + 1]) << 8));
}

// True when owner, group or others may write, so a false result means that the mode has no write
// bit left at all.
bool has_write_bit(const fs::path& p) {
    return (fs::status(p).permissions() & (fs::perms::owner_write | fs::perms::group_write |
                                           fs::perms::others_write)) != fs::perms::none;
}

// The areas and their lists live here behind unique_ptr, so a reference returned by area() stays
// valid when later calls make the vectors grow. An area holds plain pointers to its two lists and
// depends on the fixture for their lifetime.
class FidoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/vrn_fido_XXXXXX";
        root = mkdtemp(tmpl);
        // The baseline has both switches off and user 0. The first switch turns on the high-water
        // mark, the second changes how NULs inside a text are read, and the number picks the
        // user's entry in the last-read file. Tests that need other values call FidoInit again
        // before they open an area.
        FidoInit("lastread", false, false, 0, "");
        // Clears what an earlier test may have left in the global settings, such as a size limit,
        // a trace switch or a log pointer.
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.usernames = {"Joe Sysop", "Second Name"};
    }
    void TearDown() override {
        // Some tests take write permission from files or a directory, and entries of an unwritable
        // directory cannot be removed. The iterator enters a directory only when it advances,
        // after the body has run, so the owner's rights are restored before the descent.
        for (auto& e : fs::recursive_directory_iterator(root))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
        FidoExit();
    }

    // An area over a fresh directory, its lists pointed at the test's own.
    FidoArea& area(const std::string& name, std::uint32_t type,
                   std::uint32_t format = msgbase_format::fts1) {
        // Succeeds also when the directory exists already. A test that wants it missing has to
        // remove it after this call.
        fs::create_directories(root / name);
        auto a = std::make_unique<FidoArea>();
        a->cfg.type = type;
        a->cfg.msgbase = format;
        // The closing slash is part of the path as the area gets it; file names are joined to it
        // directly.
        std::string p = (root / name).string() + "/";
        a->strings.set(name.c_str(), "desc", p.c_str());
        lists.emplace_back(std::make_unique<VTag>());
        pms.emplace_back(std::make_unique<VTag>());
        a->msgno_list = lists.back().get();
        a->pm_list = pms.back().get();
        areas.push_back(std::move(a));
        return *areas.back();
    }

    // Writes the file without the area's knowledge: header, text and one closing NUL. With the
    // default text that makes 190 + 6 + 1 = 197 bytes. The file name is free, so padded numbers
    // and upper-case extensions can be tried.
    void put_msg(const std::string& dir, const std::string& file, const FidoHeader& h,
                 const std::string& text = "Hello\r", bool opus = false) {
        write_file(root / dir / file, header_bytes(h, opus) + text + std::string(1, '\0'));
    }
    // The receiver is the first of the configured user names, so these messages also count as
    // personal mail, which the personal scans rely on.
    void put_msgs(const std::string& dir, std::initializer_list<unsigned> numbers) {
        for (unsigned n : numbers) {
            FidoHeader h;
            h.from = "Sender " + std::to_string(n);
            h.to = "Joe Sysop";
            h.subject = "Subject " + std::to_string(n);
            h.date = "01 Jan 99  12:34:56";
            put_msg(dir, std::to_string(n) + ".msg", h);
        }
    }
    // Copies the list, so that the result can be compared with a plain vector and is not changed
    // by a later scan.
    std::vector<std::uint32_t> numbers(const FidoArea& a) const {
        auto s = a.msgno_list->numbers();
        return {s.begin(), s.end()};
    }

    fs::path root;
    std::vector<std::unique_ptr<FidoArea>> areas;
    std::vector<std::unique_ptr<VTag>> lists, pms;
};

TEST_F(FidoTest, ScanListsOnlyNumberedMsgFilesAndLoadsTheNameFound) {
    FidoArea& a = area("echo", area_type::echomail);
    put_msgs("echo", {2});
    FidoHeader h;
    h.from = "Padded";
    put_msg("echo", "0012.msg", h, "twelve\r");
    h.from = "Upper";
    put_msg("echo", "5.MSG", h, "five\r");
    // Names a scan must pass over: number zero, no digits, another extension, no extension, and an
    // extension with nothing before it. The subdirectory made below must not be taken for a
    // message either.
    for (const char* junk : {"0.msg", "abc.msg", "12.txt", "lastread", ".msg"})
        write_file(root / "echo" / junk, "junk");
    fs::create_directories(root / "echo" / "sub");

    a.scan_area();
    // The list is ordered by number whatever order the directory yields, and 0012.msg counts as
    // 12.
    EXPECT_EQ(numbers(a), (std::vector<std::uint32_t>{2, 5, 12}));

    MessageRecord m;
    // The load has to open 0012.msg. A name built afresh from the number would be 12.msg, which
    // does not exist; the same holds for 5.MSG further down.
    m.msgno = 12;
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_STREQ(m.from, "Padded");
    EXPECT_STREQ(m.text, "twelve\r");
    // The record is used again, so what the former load put into it is cleared first; otherwise an
    // old field could satisfy the next check.
    ResetMsg(m);
    m.msgno = 5;
    ASSERT_EQ(a.load_hdr(m), 1);
    EXPECT_STREQ(m.from, "Upper");
    ResetMsg(m);
    m.msgno = 7;
    EXPECT_EQ(a.load_msg(m), 0);
}

TEST_F(FidoTest, LastReadPositionFollowsTheStoredNumber) {
    // The area holds 2, 5 and 9. The index is the position of the last message not above the
    // stored number, 0 if there is none. The number is the stored one if it exists, else the next
    // higher, else 0. So 6 gives position 2 (message 5) and number 9, and 20 gives position 3 and
    // number 0.
    struct Case {
        std::uint16_t stored;
        std::uint32_t index, msgno;
    } cases[] = {{5, 2, 5}, {6, 2, 9}, {20, 3, 0}, {0, 0, 2}, {1, 0, 2}};
    FidoInit("lastread", false, false, 3, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        FidoArea& a = area("lr" + std::to_string(c.stored), area_type::echomail);
        std::string dir = "lr" + std::to_string(c.stored);
        put_msgs(dir, {2, 5, 9});
        // Entries are 16-bit words, one per user. User 3 has bytes 6 and 7, so eight bytes are
        // just enough to hold the entry.
        std::string lr(8, '\0');
        lr[6] = static_cast<char>(c.stored & 0xFF);
        lr[7] = static_cast<char>(c.stored >> 8);
        // A last-read file in another case is found as well.
        write_file(root / dir / (c.stored == 6 ? "LastRead" : "lastread"), lr);
        a.scan_area();
        EXPECT_EQ(a.lastread_index, c.index);
        EXPECT_EQ(a.lastread_msgno, c.msgno);
    }
}

TEST_F(FidoTest, CloseWritesTheLastReadEntryOfTheUser) {
    FidoInit("", false, false, 2, "");
    FidoArea& a = area("net", area_type::netmail);
    put_msgs("net", {3, 4, 8});
    a.open();
    // A position, not a number: the second of 3, 4, 8 is message 4, and 4 is what close() must
    // store.
    a.lastread_index = 2;
    a.close();
    std::string lr = read_file(root / "net" / "lastread");
    // Entry 2 occupies bytes 4 and 5, so the new file ends at six bytes, with the entries of users
    // 0 and 1 filled with zero.
    ASSERT_EQ(lr.size(), 6u);
    EXPECT_EQ(u16_at(lr, 4), 4);
    EXPECT_EQ(u16_at(lr, 0), 0);
    EXPECT_TRUE(a.msgno_list->empty());
    EXPECT_EQ(a.open_count, 0);
}

TEST_F(FidoTest, NewMessageNumbers) {
    struct Case {
        std::uint32_t type;
        std::vector<unsigned> present;
        std::vector<unsigned> unscanned;  // written after the scan
        // The number new_msgno() proposes need not be the one the save uses. In an empty echomail
        // or local area it proposes 1, but the save takes 2 because it keeps 1 free; netmail has
        // no such gap and stores 1. With 3 and 7 scanned and 8 written afterwards, both steps
        // arrive at 9.
        std::uint32_t expect_new_msgno, expect_saved;
    } cases[] = {
        {area_type::echomail, {}, {}, 1, 2},
        {area_type::local, {}, {}, 1, 2},
        {area_type::netmail, {}, {}, 1, 1},
        {area_type::echomail, {3, 7}, {8}, 9, 9},
        // A tosser writes 8.msg between new_msgno and the save: the save skips it.
        {area_type::netmail, {7}, {}, 8, 8},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        std::string dir = "n" + std::to_string(i++);
        FidoArea& a = area(dir, c.type);
        for (unsigned n : c.present) put_msgs(dir, {n});
        a.open();
        for (unsigned n : c.unscanned) put_msgs(dir, {n});
        MessageRecord m;
        a.new_msgno(m);
        EXPECT_EQ(m.msgno, c.expect_new_msgno);
        CopyField(m.from, "Me");
        a.save_msg(SAVE_NEW, m);
        EXPECT_EQ(m.msgno, c.expect_saved);
        // Positions in the list start at 1, so at(count()) is the last entry. The save must have
        // appended the new number without another scan.
        EXPECT_EQ(a.msgno_list->at(a.msgno_list->count()), c.expect_saved);
        a.close();
    }
}

TEST_F(FidoTest, NewMessageNeverOverwritesAFileTakenMeanwhile) {
    // The tosser's file in any case of the name takes the number, also in the
    // middle of a batch of saves under the lock.
    struct Case {
        const char* ext;
        bool locked;
    } cases[] = {{"msg", false}, {"MSG", false}, {"msg", true}, {"MSG", true}};
    for (const Case& c : cases) {
        const std::string dir = std::string("race-") + c.ext + (c.locked ? "-locked" : "");
        SCOPED_TRACE(dir);
        FidoArea& a = area(dir, area_type::netmail);
        put_msgs(dir, {1, 2});
        a.open();
        // The buffer has 16 bytes, so a text may have at most 15 characters before its terminator.
        // The number is returned by value because the record ends with the call.
        auto save = [&](const char* text) {
            MessageRecord m;
            CopyField(m.from, "Reader");
            m.text = static_cast<char*>(DBG_CALLOC(16, 1));
            std::strcpy(m.text, text);
            a.save_msg(SAVE_NEW, m);
            return m.msgno;
        };
        std::vector<std::string> names{"1.msg", "2.msg"};
        // The next number expected. Without the lock the tosser gets 3 and the save 4. With it, a
        // first save takes 3, the tosser 4 and the second save 5, so the lock does not let the
        // area rely on numbers it worked out earlier.
        std::uint32_t n = 3;
        if (c.locked) {
            a.lock();
            EXPECT_EQ(save("first\r"), n);
            names.push_back(std::to_string(n++) + ".msg");
        }
        const std::string tossed = std::to_string(n++) + "." + c.ext;
        FidoHeader tosser;
        tosser.from = "Tosser";
        put_msg(dir, tossed, tosser, "tossed\r");
        // Taken before the save, so the later comparison shows an overwrite even if the file has
        // kept its name and length.
        std::string before = read_file(root / dir / tossed);
        EXPECT_EQ(save("mine\r"), n);
        if (c.locked) a.unlock();
        EXPECT_EQ(read_file(root / dir / tossed), before);
        const std::string mine = std::to_string(n) + ".msg";
        // The header takes the first 190 bytes. The length 6 is given explicitly so that the
        // expected string includes the NUL that ends the stored text.
        EXPECT_EQ(read_file(root / dir / mine).substr(190), std::string("mine\r\0", 6));
        a.close();
        // Nothing else was left in the directory: no twin, no temporary file.
        names.insert(names.end(), {tossed, mine, "lastread"});
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(root / dir))
            found.push_back(e.path().filename().string());
        // A directory yields its entries in no fixed order, so both lists are sorted before they
        // are compared.
        std::sort(found.begin(), found.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(found, names);
    }
}

TEST_F(FidoTest, SavesUnderTheLockAreFlushedTogetherWhenItIsReleased) {
    // Flushes: a save alone flushes its file and the directory; saves under the
    // lock flush nothing until the lock is released (or the area closed), then
    // the files written, each one, and the directory: never more than that.
    // `dir_flushes` counts the flushes of the directory that ran; each message
    // file's own flush ran once.
    struct Case {
        const char* name;
        bool locked;
        int saves;
        bool close_instead_of_unlock;
        // A save alone costs two flushes, file and directory: 3 saves give 6, of which 3 are the
        // directory's. Under the lock, 3 saves give nothing, then 3 + 1 = 4. In the long case the
        // batch is full at 4096 files, so 4096 + 1 = 4097 flushes run early; the release adds the
        // last file and the directory, 4099 in all.
        long during, after, dir_flushes;
    } cases[] = {
        {"alone", false, 3, false, 6, 6, 3},
        {"few", true, 3, false, 0, 4, 1},
        {"many", true, 40, false, 0, 41, 1},
        {"closed", true, 3, true, 0, 4, 1},
        // A batch that reaches the bound is flushed while the next is written.
        {"bound", true, 4097, false, 4097, 4099, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FidoArea& a = area(c.name, area_type::echomail);
        a.open();
        // Armed with no fault, just to count. It comes after open() and before the lock, so the
        // numbers below belong to the saves and the release of this case.
        pfile::fault_arm({});
        if (c.locked) a.lock();
        for (int i = 0; i < c.saves; ++i) {
            MessageRecord m;
            // No text is set, so the stored file is the header and one NUL, which is the size
            // checked at the end.
            CopyField(m.from, "Importer");
            a.save_msg(SAVE_NEW, m);
            // Numbers start at 2 because the empty echomail area leaves 1 free. This stops the
            // test at once, since the checks below build their file names from i + 2.
            ASSERT_EQ(m.msgno, static_cast<std::uint32_t>(i + 2));
        }
        EXPECT_EQ(pfile::fault_syncs(), c.during);
        if (c.close_instead_of_unlock)
            a.close();
        else if (c.locked)
            a.unlock();
        EXPECT_EQ(pfile::fault_syncs(), c.after);
        EXPECT_EQ(pfile::fault_flushes_of((root / c.name).string()), c.dir_flushes);
        // Counts the files whose flushes are not exactly one and checks the sum once, so a fault
        // in the long case gives one failure and not thousands.
        long unflushed = 0;
        for (int i = 0; i < c.saves; ++i)
            unflushed += pfile::fault_flushes_of(
                             (root / c.name / (std::to_string(i + 2) + ".msg")).string()) != 1;
        EXPECT_EQ(unflushed, 0);
        pfile::fault_disarm();
        // The case that closed instead of unlocking has used up its one open() already, and a
        // second close() would end the program.
        if (!c.close_instead_of_unlock) a.close();
        // Every message is whole under its number.
        for (int i = 0; i < c.saves; ++i)
            EXPECT_EQ(fs::file_size(root / c.name / (std::to_string(i + 2) + ".msg")),
                      kFidoHeaderSize + 1);
    }
}

TEST_F(FidoTest, AnEditReplacesTheFileWholeWithItsModeAndLok) {
    // Each edit replaces the text of 2.msg, whose mode is `mode` before.
    struct Case {
        const char* name;
        fs::perms mode;
        bool lok;
        // The first flush of an edit is that of the replacement file, so 1 makes the save fail
        // before the new file can take over the name.
        long fail_flush;  // the edit's flush that fails, 0: none
        bool stored;
        fs::perms mode_after;
    } cases[] = {
        {"keeps the mode", fs::perms(0640), false, 0, true, fs::perms(0640)},
        {"LOK makes it read-only", fs::perms(0640), true, 0, true, fs::perms(0440)},
        {"no LOK makes it writable", fs::perms(0440), false, 0, true, fs::perms(0640)},
        // The replacement is on the disk before it takes the name: a failed
        // flush of it leaves the old message, and nothing else.
        {"failed flush of the replacement", fs::perms(0640), false, 1, false, fs::perms(0640)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory, so it is emptied here; a leftover from the case before
        // would spoil the listing at the end.
        fs::remove_all(root / "ed");
        FidoArea& a = area("ed", area_type::local);
        put_msgs("ed", {2});
        const fs::path p = root / "ed" / "2.msg";
        fs::permissions(p, c.mode);
        a.open();
        MessageRecord m;
        m.msgno = 2;
        ASSERT_EQ(a.load_msg(m), 1);
        // Kept for the failing case, where the file must still hold this text after the save.
        const std::string old_text = read_file(p).substr(190);
        // Set or cleared explicitly, because loading a file of mode 0440 sets LOK by itself. To
        // get from 0440 to 0640 the bit has to be taken out of the record before the save.
        m.attr.word[0] = c.lok ? (m.attr.word[0] | w0::LOK) : (m.attr.word[0] & ~w0::LOK);
        // Nine bytes are the eight characters and their terminator, and the stored text is
        // compared over the same nine.
        std::memcpy(SetMsgText(m, 9), "New text", 9);
        pfile::fault_arm({c.fail_flush, EIO, false, pfile::FaultOn::flush});
        a.save_msg(SAVE_EXISTING, m);
        // Disarmed before the checks and before close(), so that the fault can strike nothing but
        // the edit.
        pfile::fault_disarm();
        // save_failure is how the caller learns the outcome: empty after a stored edit, filled
        // after a failed one.
        EXPECT_EQ(a.save_failure.empty(), c.stored);
        EXPECT_EQ(read_file(p).substr(190), c.stored ? std::string("New text", 9) : old_text);
        EXPECT_EQ(fs::status(p).permissions(), c.mode_after);
        a.close();
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(root / "ed"))
            left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        // After a failed edit too, the replacement file must be gone. The last-read file comes
        // from close().
        EXPECT_EQ(left, (std::vector<std::string>{"2.msg", "lastread"}));
    }
}

TEST_F(FidoTest, TemporaryFilesOfAStoppedSaveGoAfterAnHour) {
    FidoArea& a = area("tmp", area_type::local);
    put_msgs("tmp", {2});
    const fs::path old_one = root / "tmp" / ".vrnmsg.old", fresh = root / "tmp" / ".vrnmsg.new";
    write_file(old_one, "half a message");
    write_file(fresh, "a save under way");
    // Moved back 61 minutes, just past the hour. The other file keeps its present time and must
    // stay, since a file that young may belong to a save still running in another program.
    fs::last_write_time(old_one, fs::last_write_time(old_one) - std::chrono::minutes(61));
    a.open();
    EXPECT_EQ(numbers(a), (std::vector<std::uint32_t>{2}));
    a.close();
    EXPECT_FALSE(fs::exists(old_one));
    EXPECT_TRUE(fs::exists(fresh));
}

TEST_F(FidoTest, HeaderRoundTripInBothLayouts) {
    for (std::uint32_t format : {msgbase_format::fts1, msgbase_format::opus}) {
        SCOPED_TRACE(format);
        bool opus = format == msgbase_format::opus;
        std::string dir = opus ? "opus" : "fts";
        FidoArea& a = area(dir, area_type::netmail, format);
        a.open();
        MessageRecord m;
        // The field has 36 bytes including its terminator, so the name is cut to 35 characters and
        // reads back as "A name longer than thirty-five char".
        CopyField(m.from, "A name longer than thirty-five characters here");
        CopyField(m.to, "Joe Sysop");
        CopyField(m.subject, "Subject");
        // Zone and point are given so that the layouts differ: FTS-1 has room for them, while Opus
        // keeps its two time stamps in those bytes and reads both back as 0.
        m.orig_stored = ftn_addr(2, 280, 5555, 7);
        m.dest_stored = ftn_addr(1, 123, 456, 0);
        m.replyto = 3;
        m.replies[0] = 9;
        m.cost = 12;
        m.timesread = 4;
        m.attr.word[0] = w0::PVT | w0::LOC | w0::KS;
        std::tm tm{};
        // Years count from 1900 and months from 0, so this is 7 March 2005, 14:05:09. The odd
        // second matters for the check of the written time below.
        tm.tm_year = 105, tm.tm_mon = 2, tm.tm_mday = 7, tm.tm_hour = 14, tm.tm_min = 5,
        tm.tm_sec = 9;
        m.written = static_cast<std::uint32_t>(tm_to_time(tm));
        m.arrived = m.written + 61;  // FAT stamps keep even seconds
        // The buffer is larger than the text. What counts for the file is the length up to the
        // NUL: 18 characters and the terminator, the 19 bytes checked below.
        SetMsgText(m, 32);
        std::strcpy(m.text, "Line one\rLine two\r");
        a.save_msg(SAVE_NEW, m);
        ASSERT_EQ(m.msgno, 1u);

        std::string raw = read_file(root / dir / "1.msg");
        ASSERT_EQ(raw.size(), 190u + 19u);
        // The date field starts at 144, after 36 + 36 + 72 bytes of from, to and subject. It is 20
        // bytes long, 19 characters and a NUL.
        EXPECT_EQ(raw.substr(144, 20), std::string("07 Mar 05  14:05:09\0", 20));
        EXPECT_EQ(raw.substr(0, 36), std::string("A name longer than thirty-five char") + '\0');
        if (opus) {
            // In the Opus layout, bytes 176 to 183 hold two 32-bit stamps, written and arrived,
            // low word first.
            EXPECT_EQ(u16_at(raw, 176), time_to_fat_stamp(m.written) & 0xFFFF);
            EXPECT_NE(u16_at(raw, 182), 0);  // high word of the arrived stamp
        } else {
            // The same eight bytes in FTS-1 are four words: zone of the receiver, zone of the
            // sender, point of the receiver, point of the sender.
            EXPECT_EQ(u16_at(raw, 176), 1);
            EXPECT_EQ(u16_at(raw, 178), 2);
            EXPECT_EQ(u16_at(raw, 180), 0);
            EXPECT_EQ(u16_at(raw, 182), 7);
        }

        MessageRecord r;
        r.msgno = 1;
        ASSERT_EQ(a.load_msg(r), 1);
        EXPECT_STREQ(r.from, "A name longer than thirty-five char");
        EXPECT_STREQ(r.to, "Joe Sysop");
        EXPECT_STREQ(r.subject, "Subject");
        EXPECT_EQ(r.orig, opus ? ftn_addr(0, 280, 5555, 0) : ftn_addr(2, 280, 5555, 7));
        EXPECT_EQ(r.dest, opus ? ftn_addr(0, 123, 456, 0) : ftn_addr(1, 123, 456, 0));
        EXPECT_EQ(r.orig_stored, r.orig);
        EXPECT_EQ(r.replyto, 3u);
        EXPECT_EQ(r.replies[0], 9u);
        EXPECT_EQ(r.cost, 12u);
        EXPECT_EQ(r.timesread, 4u);
        // Holds for Opus as well, though a FAT stamp counts in steps of two seconds and cannot
        // keep the 9: the time has to come from the date text in the header.
        EXPECT_EQ(r.written, m.written);
        // FTS-1 has no field for the arrival time, so it loads as 0.
        EXPECT_EQ(r.arrived, opus ? m.arrived : 0u);
        // UNS was not set in the record that was saved; it shows up in the loaded one, whose SNT
        // bit is clear.
        EXPECT_EQ(r.attr.word[0], w0::PVT | w0::LOC | w0::KS | w0::UNS);
        EXPECT_STREQ(r.text, "Line one\rLine two\r");
        a.close();
    }
}

TEST_F(FidoTest, DamagedFilesLoadWithoutHarm) {
    FidoArea& a = area("bad", area_type::local);
    FidoHeader h;
    h.from = "Short";
    // Fifty bytes hold the sender's field of 36 and a part of the receiver's. The file still
    // loads: what is there is used, and the text is empty.
    write_file(root / "bad" / "2.msg", header_bytes(h, false).substr(0, 50));
    std::string noterm = header_bytes(h, false);
    // Fills three fields completely. Loading must put a terminator into the last byte of each,
    // which gives the lengths 35, 35 and 71 checked below.
    std::fill(noterm.begin(), noterm.begin() + 144, 'X');  // no zero in from, to, subject
    // No date can be read from this, and the load then reports a written time of 0 instead of
    // failing.
    std::memcpy(&noterm[144], "garbage date", 12);
    // The file ends without a NUL, so the end of the file has to end the text.
    write_file(root / "bad" / "3.msg", noterm + "text without end");
    write_file(root / "bad" / "4.msg", header_bytes(h, false) + std::string("\0second\0third", 13));
    a.scan_area();
    // Compared again after the loads: reading a damaged message must not repair or rewrite it.
    auto before = read_file(root / "bad" / "3.msg");

    MessageRecord m;
    m.msgno = 2;
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_STREQ(m.from, "Short");
    EXPECT_STREQ(m.text, "");
    ResetMsg(m);
    m.msgno = 3;
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_EQ(std::strlen(m.from), 35u);
    EXPECT_EQ(std::strlen(m.to), 35u);
    EXPECT_EQ(std::strlen(m.subject), 71u);
    EXPECT_EQ(m.written, 0u);
    EXPECT_STREQ(m.text, "text without end");
    ResetMsg(m);
    m.msgno = 4;
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_EQ(std::string(m.text, 8), std::string("\nsecond\0", 8));  // a leading NUL becomes LF
    EXPECT_EQ(read_file(root / "bad" / "3.msg"), before);

    // With this switch on, a NUL inside the text reads as a line feed and the text runs on to
    // "third"; with it off, the text above ended after "second".
    FidoInit("lastread", false, true, 0, "");
    ResetMsg(m);
    m.msgno = 4;
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_STREQ(m.text, "\nsecond\nthird");
}

// A pipe named like a message (no program writes to it) is no message: the
// count, the personal scan, the walk and the load pass it over at once.
TEST_F(FidoTest, APipeNamedLikeAMessageNeverHoldsTheArea) {
    FidoArea& a = area("pipe", area_type::echomail);
    put_msgs("pipe", {1, 3});
    // Opening a pipe for reading waits until a program opens it for writing, and none does here. A
    // plain open would therefore block for good.
    ASSERT_EQ(::mkfifo((root / "pipe" / "2.msg").c_str(), 0600), 0);
    // Gathered in one callable so that EndsWithin can bound them together; a step that blocks
    // becomes a failed expectation and not a hanging test.
    const auto steps = [&] {
        a.scan_area();
        // The list counts the pipe, since its name fits. What sets it apart comes later: the
        // personal scan leaves 2 out, the walk marks it as not readable, and the load returns 0
        // with a reason.
        EXPECT_EQ(a.msgno_list->count(), 3u);
        a.scan_area_pm();
        EXPECT_EQ(
            std::vector<std::uint32_t>(a.pm_list->numbers().begin(), a.pm_list->numbers().end()),
            (std::vector<std::uint32_t>{1, 3}));
        a.open();
        const std::uint32_t all[] = {1, 2, 3};
        std::vector<std::uint32_t> read;
        // The walk goes on while the callback returns true, so 3 is reached although 2 could not
        // be read.
        a.walk_stored(all, [&](const stored_message& m) {
            if (m.readable) read.push_back(m.msgno);
            return true;
        });
        EXPECT_EQ(read, (std::vector<std::uint32_t>{1, 3}));
        MessageRecord m;
        m.msgno = 2;
        EXPECT_EQ(a.load_msg(m), 0);
        EXPECT_NE(a.load_failure.str().find("Not a regular file"), std::string::npos)
            << a.load_failure.str();
        a.close();
    };
    EXPECT_TRUE(EndsWithin(20, steps));
}

TEST_F(FidoTest, LongTextIsCutToTheMaximum) {
    // The limit counts characters without the terminator: of the 1000 written below, 300 remain.
    msgbase_cfg.max_msg_size = 300;
    FidoArea& a = area("big", area_type::local);
    put_msg("big", "2.msg", FidoHeader{}, std::string(1000, 'a'));
    a.scan_area();
    MessageRecord m;
    m.msgno = 2;
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_EQ(std::strlen(m.text), 300u);
}

TEST_F(FidoTest, ReadOnlyFileCarriesLokAndKeepsItsStampOnHeaderRewrite) {
    FidoArea& a = area("ro", area_type::local);
    put_msgs("ro", {2});
    fs::path p = root / "ro" / "2.msg";
    // No write bit for anyone; loading turns that into LOK in the record.
    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Five hours back, so that a header write that left a fresh stamp on the file could not go
    // unnoticed.
    auto old_time = fs::last_write_time(p) - std::chrono::hours(5);
    fs::last_write_time(p, old_time);
    a.open();
    MessageRecord m;
    m.msgno = 2;
    ASSERT_EQ(a.load_hdr(m), 1);
    EXPECT_TRUE(m.attr.word[0] & w0::LOK);
    m.attr.word[0] |= w0::RCV;
    // The header must change in a file without write permission and leave no trace but the new
    // bits: mode, stamp and text stay as they were. The attribute word is at offset 186, the count
    // of times read at 164.
    a.save_hdr(SAVE_EXISTING, m);
    EXPECT_FALSE(has_write_bit(p));
    EXPECT_EQ(fs::last_write_time(p), old_time);
    EXPECT_EQ(u16_at(read_file(p), 186) & w0::RCV, w0::RCV);
    EXPECT_EQ(read_file(p).substr(190), std::string("Hello\r\0", 7));  // text kept

    m.timesread = 7;
    a.update_timesread(m);
    EXPECT_EQ(u16_at(read_file(p), 164), 7);
    EXPECT_FALSE(has_write_bit(p));

    // With UPD set, the same call must give the file a new stamp, where the save before it kept
    // the old one.
    m.attr.word[1] |= ftn_attr::w1::UPD;
    a.save_hdr(SAVE_EXISTING, m);
    EXPECT_NE(fs::last_write_time(p), old_time);

    m.attr.word[1] |= ftn_attr::w1::DEL;
    // The file's own mode does not protect it: removing a name takes write permission on the
    // directory, which the owner has here.
    a.del_msg(m);
    EXPECT_FALSE(fs::exists(p));
    a.close();
}

TEST_F(FidoTest, UnsentStateAndHighWaterMark) {
    // Turns the high-water mark on. 1.msg then stands for the mark, kept in its reply-to field at
    // offset 184, and drops out of the list of messages.
    FidoInit("lastread", true, false, 0, "");
    FidoArea& a = area("hw", area_type::echomail);
    put_msgs("hw", {3, 5, 7});
    FidoHeader one;
    one.replyto = 5;
    put_msg("hw", "1.msg", one, "");
    a.open();
    EXPECT_EQ(a.highwater_mark(), 5u);
    // The mark is no message of the area.
    EXPECT_EQ(numbers(a), (std::vector<std::uint32_t>{3, 5, 7}));
    MessageRecord m;
    m.msgno = 5;
    ASSERT_EQ(a.load_hdr(m), 1);
    // Masking both bits shows that exactly one is set. Messages up to the mark of 5 load as sent,
    // those above it as unsent, although the stored attribute is the same in both.
    EXPECT_EQ(m.attr.word[0] & (w0::UNS | w0::SNT), w0::SNT);
    ResetMsg(m);
    m.msgno = 7;
    ASSERT_EQ(a.load_hdr(m), 1);
    EXPECT_EQ(m.attr.word[0] & (w0::UNS | w0::SNT), w0::UNS);
    a.close();

    // Both calls work on a closed area and leave it closed. With 3, 5 and 7 present, the update
    // moves the mark to 7 and the reset to 3.
    a.update_highwater();
    EXPECT_EQ(u16_at(read_file(root / "hw" / "1.msg"), 184), 7);
    a.reset_highwater();
    EXPECT_EQ(u16_at(read_file(root / "hw" / "1.msg"), 184), 3);
    EXPECT_EQ(a.open_count, 0);
}

TEST_F(FidoTest, SavingAboveOrBelowTheHighWaterMarkKeepsTheStoredSentBit) {
    // Loading derives Sent from the mark; a save writes the stored bit back
    // unless the record's bit was changed from what loading derived.
    enum Edit { kNone, kSet, kClear };
    const struct {
        // The mark is 5, so 7 loads as unsent and 3 as sent, whatever the file says. The first and
        // the fourth row would fail if a save wrote the derived bit: 7 would lose its stored bit
        // and 3 would gain one. In the rows with kSet and kClear the user's change wins.
        unsigned msgno;
        bool stored_sent;
        Edit edit;
        bool saved_sent;
    } cases[] = {
        {7, true, kNone, true},   {7, false, kNone, false}, {7, false, kSet, true},
        {3, false, kNone, false}, {3, true, kNone, true},   {3, true, kClear, false},
    };
    FidoInit("lastread", true, false, 0, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msgno << " " << c.stored_sent << " " << c.edit);
        // The row's position names its directory, so no case sees files of another.
        const std::string dir = "hw" + std::to_string(&c - cases);
        FidoArea& a = area(dir, area_type::echomail);
        FidoHeader one;
        one.replyto = 5;
        put_msg(dir, "1.msg", one, "");
        FidoHeader h;
        h.to = "All";
        h.date = "01 Jan 99  12:34:56";
        // This is the bit as it stands on the disk, and reading the raw word at the end avoids the
        // derivation that a load would apply.
        h.attr = c.stored_sent ? w0::SNT : 0;
        put_msg(dir, std::to_string(c.msgno) + ".msg", h);
        a.open();
        MessageRecord m;
        m.msgno = c.msgno;
        ASSERT_EQ(a.load_msg(m), 1);
        if (c.edit == kSet) m.attr.word[0] |= w0::SNT;
        if (c.edit == kClear) m.attr.word[0] &= ~w0::SNT;
        a.save_msg(SAVE_EXISTING, m);
        a.close();
        const std::string bytes = read_file(root / dir / (std::to_string(c.msgno) + ".msg"));
        EXPECT_EQ((u16_at(bytes, 186) & w0::SNT) != 0, c.saved_sent);
    }
}

TEST_F(FidoTest, PersonalMailScanSkipsReadAndReceivedMail) {
    FidoArea& a = area("pm", area_type::echomail);
    struct {
        unsigned n;
        // Of the seven, 2 is not above the last-read number, 4 is already received and 5 is for
        // somebody else. The comparison of names ignores case, so 3 counts, as do 7 and 8 with
        // their unusual file names. 6 is for the second user name and depends on pm_options.
        const char* to;
        std::uint16_t attr;
    } msgs[] = {{2, "joe sysop", 0}, {3, "JOE SYSOP", 0},   {4, "Joe Sysop", w0::RCV},
                {5, "Someone", 0},   {6, "Second Name", 0}, {7, "Joe Sysop", 0},
                {8, "Joe Sysop", 0}};
    for (auto& x : msgs) {
        FidoHeader h;
        h.to = x.to;
        h.attr = x.attr;
        // Files named otherwise than "%u.msg" are found too.
        const std::string name = x.n == 7   ? "0007.msg"
                                 : x.n == 8 ? "8.MSG"
                                            : std::to_string(x.n) + ".msg";
        put_msg("pm", name, h);
    }
    // One 16-bit entry holding 2, for user 0. The length is given because the string contains a
    // NUL.
    write_file(root / "pm" / "lastread", std::string("\2\0", 2));
    a.scan_area_pm();
    EXPECT_EQ(std::vector<std::uint32_t>(a.pm_list->numbers().begin(), a.pm_list->numbers().end()),
              (std::vector<std::uint32_t>{3, 7, 8}));
    EXPECT_EQ(a.msgno_list->count(), 7u);
    // With this value, mail to the second user name counts too, and 6 joins the result. The second
    // scan must replace the list and not add to it.
    msgbase_cfg.pm_options = 4;
    a.scan_area_pm();
    EXPECT_EQ(std::vector<std::uint32_t>(a.pm_list->numbers().begin(), a.pm_list->numbers().end()),
              (std::vector<std::uint32_t>{3, 6, 7, 8}));
}

TEST_F(FidoTest, PersonalMailScanTellsHowFarItCameAndStopsWhenTold) {
    FidoArea& a = area("pmstop", area_type::echomail);
    FidoHeader h;
    h.to = "Joe Sysop";
    // Enough messages for the callback to be due twice, at 1024 and 2048.
    for (unsigned n = 1; n <= 2100; ++n) put_msg("pmstop", std::to_string(n) + ".msg", h);
    using Told = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    // The scan looks at the messages after the last-read one (here 0 or 100)
    // and counts from there.
    const struct {
        std::uint16_t lastread;
        bool stop;
        // The callback comes before the message it counts has been added: stopping at 1024 leaves
        // 1023 found, and they stay in the list. From last-read 100 there are 2000 messages to
        // look at, so 2048 is not reached and the callback runs once.
        std::uint32_t found;
        Told told;
    } cases[] = {
        {0, false, 2100, {{1024, 2100}, {2048, 2100}}},
        {0, true, 1023, {{1024, 2100}}},
        {100, false, 2000, {{1024, 2000}}},
        {100, true, 1023, {{1024, 2000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lastread) + (c.stop ? " stop" : ""));
        write_file(root / "pmstop" / "lastread", std::string{static_cast<char>(c.lastread & 0xFF),
                                                             static_cast<char>(c.lastread >> 8)});
        Told told;
        // Replaced in each round, because it refers to this round's record of calls and to its
        // case.
        a.scan_progress = [&](std::uint32_t looked, std::uint32_t of) {
            told.emplace_back(looked, of);
            return !c.stop;
        };
        a.scan_area_pm();
        EXPECT_EQ(a.pm_list->count(), c.found);
        EXPECT_EQ(told, c.told);
    }
}

TEST_F(FidoTest, RenumberingClosesGapsAndFollowsReplyLinks) {
    struct Case {
        std::uint32_t type;
        // Numbering starts at 1 in netmail. In echomail 5 and 9 become 2 and 3 because 1 is left
        // free, but a message that has number 1 already keeps it. An empty area is no error:
        // renumber() returns 1 there too.
        std::vector<unsigned> before, after;
    } cases[] = {
        {area_type::echomail, {1, 5, 9}, {1, 2, 3}},
        {area_type::echomail, {5, 9}, {2, 3}},
        {area_type::netmail, {5, 9}, {1, 2}},
        {area_type::echomail, {}, {}},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        std::string dir = "rn" + std::to_string(i++);
        FidoArea& a = area(dir, c.type);
        for (unsigned n : c.before) put_msgs(dir, {n});
        a.open();
        EXPECT_EQ(a.renumber(), 1);
        EXPECT_EQ(numbers(a), std::vector<std::uint32_t>(c.after.begin(), c.after.end()));
        for (unsigned n : c.after)
            EXPECT_TRUE(fs::exists(root / dir / (std::to_string(n) + ".msg")));
        a.close();
    }

    // Links: 5 answers 9 and 9 answers 5; 2 (not moved) names 9 as its reply.
    FidoArea& a = area("links", area_type::echomail);
    FidoHeader h;
    h.nextreply = 9;
    put_msg("links", "2.msg", h);
    // The header is used again for the next file, so the link set for 2.msg has to be cleared.
    h.nextreply = 0;
    h.replyto = 9;
    h.from = "five";
    put_msg("links", "5.msg", h);
    h.replyto = 5;
    h.from = "nine";
    put_msg("links", "9.msg", h);
    // Read-only, to show that a link can be corrected in such a file and that its mode survives
    // both this and the new name.
    fs::permissions(root / "links" / "9.msg", fs::perms::owner_read);
    a.open();
    // Put in by hand, since no personal scan has run. It must follow the message from 9 to 4.
    a.pm_list->append(9);
    a.renumber();
    // 2 stays, 5 becomes 3 and 9 becomes 4. The links follow: the next-reply word at 188 of 2.msg
    // goes from 9 to 4, and the reply-to words at 184 of the moved pair become 4 and 3. A link may
    // name a message that is renumbered later than its own file.
    EXPECT_EQ(numbers(a), (std::vector<std::uint32_t>{2, 3, 4}));
    EXPECT_EQ(u16_at(read_file(root / "links" / "2.msg"), 188), 4);
    EXPECT_EQ(read_file(root / "links" / "3.msg").substr(0, 4), std::string("five"));
    EXPECT_EQ(u16_at(read_file(root / "links" / "3.msg"), 184), 4);
    EXPECT_EQ(u16_at(read_file(root / "links" / "4.msg"), 184), 3);
    EXPECT_FALSE(has_write_bit(root / "links" / "4.msg"));
    EXPECT_EQ(a.pm_list->at(1), 4u);
    a.close();
}

// The status hook is a plain function pointer and cannot capture anything, so the directory
// reaches it through this variable.
std::string g_race_dir;
void tosser_takes_target(const char* status) {
    // "Renumbering: 9.msg -> 3.msg": a tosser writes 3.msg at this moment.
    std::string s(status);
    auto arrow = s.find("-> ");
    // The search for ".msg" starts at the arrow and so skips the source name. In the example the
    // arrow is at 19 and the second ".msg" at 23: from 22, 23 + 4 - 19 - 3 = 5 characters are
    // taken, "3.msg".
    std::string target = s.substr(arrow + 3, s.find(".msg", arrow) + 4 - arrow - 3);
    write_file(fs::path(g_race_dir) / target, "tosser's file");
}

TEST_F(FidoTest, RenumberingNeverRenamesOntoATakenName) {
    FidoArea& a = area("rrace", area_type::echomail);
    put_msgs("rrace", {2, 9});
    g_race_dir = (root / "rrace").string();
    // The status is sent before the rename, so the hook can occupy the name after it was chosen.
    // It is reset right after renumber(), since it would outlive this test.
    vhooks::driver_status = tosser_takes_target;
    a.open();
    a.renumber();
    vhooks::driver_status = nullptr;
    EXPECT_EQ(read_file(root / "rrace" / "3.msg"), "tosser's file");
    EXPECT_TRUE(fs::exists(root / "rrace" / "9.msg"));
    // The message that could not move keeps its old number in the list as well, so list and
    // directory still agree.
    EXPECT_EQ(numbers(a), (std::vector<std::uint32_t>{2, 9}));
    a.close();
}

TEST_F(FidoTest, AreasOwnTheirDataAndCloseInAnyOrder) {
    FidoInit("lastread", true, false, 0, "");
    std::vector<FidoArea*> open;
    for (int i = 0; i < 3; ++i) {
        std::string dir = "many" + std::to_string(i);
        FidoArea& a = area(dir, area_type::echomail);
        put_msgs(dir, {2, 3, 4});
        FidoHeader one;
        // Marks 2, 3 and 4. With different values, an area that read another's mark would be
        // noticed.
        one.replyto = static_cast<std::uint16_t>(2 + i);
        put_msg(dir, "1.msg", one, "");
        a.open();
        a.lastread_index = static_cast<std::uint32_t>(i + 1);
        open.push_back(&a);
    }
    // The first opened is closed first, then the last, then the middle one. The marks are read
    // while one area is closed already, so data shared between areas would show here.
    open[0]->close();
    EXPECT_EQ(open[1]->highwater_mark(), 3u);
    EXPECT_EQ(open[2]->highwater_mark(), 4u);
    open[2]->close();
    open[1]->close();
    // Position i + 1 of 2, 3, 4 (1.msg is the high-water mark, no message).
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(u16_at(read_file(root / ("many" + std::to_string(i)) / "lastread"), 0), i + 2);
}

TEST_F(FidoTest, OpenCountMisuseEndsTheProgram) {
    FidoArea& a = area("cnt", area_type::local);
    // EXPECT_EXIT runs its statement in a child process, so the count in this process stays 0 and
    // the area can be opened afterwards.
    EXPECT_EXIT(a.close(), ::testing::ExitedWithCode(34), "");
    a.open();
    a.open();
    EXPECT_EQ(a.open_count, 2);
    // Two opens may be nested; the third ends the program with the same exit code as a close
    // without an open.
    EXPECT_EXIT(a.open(), ::testing::ExitedWithCode(34), "");
    a.close();
    a.close();
    EXPECT_EQ(a.open_count, 0);
}

TEST_F(FidoTest, DumpShowsTheStoredHeader) {
    FidoArea& a = area("dump", area_type::netmail, msgbase_format::opus);
    FidoHeader h;
    h.from = "Dumper";
    h.attr = 0x0101;
    h.written_stamp = 0x6C2A3A67;
    put_msg("dump", "2.msg", h, "text\r", true);
    a.open();
    MessageRecord m;
    m.msgno = 2;
    // Must become the first line of the list, since nothing precedes it.
    LineRecord* head = nullptr;
    LineRecord* first = a.make_dump_msg(&head, m);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(head, first);
    std::vector<std::string> lines;
    for (LineRecord* l = first; l; l = l->next) lines.push_back(l->text);
    m.lines = first;  // the record frees them
    EXPECT_EQ(lines[0], "Hexdump of Fido/Opus-style message header and text");
    EXPECT_EQ(lines[1], std::string(78, '-'));
    EXPECT_EQ(lines[4], "From     : Dumper                             ");
    EXPECT_EQ(lines[8], "OrigAddr : 0/0");
    // The attribute is shown in decimal and hexadecimal: 0x0101 is 256 + 1 = 257.
    EXPECT_EQ(lines[12], "Attr     : 257 (0101)");
    EXPECT_EQ(lines[13].substr(0, 32), "Written  : " + fat_stamp_text(0x6C2A3A67) + " (");
    EXPECT_EQ(lines.back().substr(0, 7), "00B0   ");
    // After 19 lines of heading and fields comes the hexdump of the header in rows of 16 bytes.
    // 190 bytes make 12 rows, and the last starts at 176, or 00B0. The text is not part of these
    // rows; it is delivered in the record.
    EXPECT_EQ(lines.size(), 19u + 12u);
    EXPECT_STREQ(m.text, "text\r");
    a.close();
}

// An area type with no messages behind it: loads and renumbering return 0, lookups and dumps
// return null, yet opening and closing still have to balance.
TEST(SepAreaTest, AnswersEverythingWithoutFiles) {
    SepArea s;
    MessageRecord m;
    m.msgno = 1;
    s.open();
    s.scan_area();
    EXPECT_EQ(s.load_hdr(m), 0);
    EXPECT_EQ(s.load_msg(m), 0);
    EXPECT_EQ(s.renumber(), 0);
    char name[10] = "x";
    EXPECT_EQ(s.user_lookup(name, sizeof name), nullptr);
    EXPECT_EQ(s.make_dump_msg(nullptr, m), nullptr);
    s.close();
    EXPECT_EQ(s.open_count, 0);
}

}  // namespace

namespace {

TEST_F(FidoTest, ScanTraceLineNamesCountsAndNumbers) {
    std::string logname = (root / "trace.log").string();
    vlog log;
    ASSERT_EQ(log.open(logname.c_str(), "vrn", "VRN", 0, 0, VSH_DENYNO), 0);
    msgbase_cfg.log = &log;
    msgbase_cfg.trace_scans = true;
    FidoArea& a = area("traced", area_type::echomail);
    put_msgs("traced", {2, 5, 9});
    // User 0 has read up to 5, so the position is 2 of 3 and message 9 alone is left for the
    // personal scan.
    write_file(root / "traced" / "lastread", std::string("\5\0", 2));
    a.scan_area();
    a.scan_area_pm();
    // The log is closed before its file is read, so that its lines are on the disk. The global
    // pointer is cleared next, because the log object ends with this test.
    log.close();
    msgbase_cfg.log = nullptr;
    std::string text = read_file(logname);
    // The plain scan does not look for personal mail and writes -1 in that place; the personal
    // scan writes its count, here 1.
    EXPECT_NE(text.find("traced: t:3, l:2, fm:2, hm:9, lr:5, u:0, pm: -1"), std::string::npos)
        << text;
    EXPECT_NE(text.find("traced: t:3, l:2, fm:2, hm:9, lr:5, u:0, pm: 1"), std::string::npos)
        << text;
    EXPECT_NE(text.find("9.msg\n"), std::string::npos) << text;
}

}  // namespace

namespace {

// A snapshot of every file in a directory: names and contents.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // A map compares names and contents at once, so files that were added, removed or altered all
    // make two snapshots differ.
    std::map<std::string, std::string> out;
    for (auto& e : fs::directory_iterator(dir))
        out[e.path().filename().string()] = read_file(e.path());
    return out;
}

// Global because the lambda installed as the lock hook is converted to a plain function pointer
// and cannot capture a local counter.
int fido_prompts = 0;

}  // namespace

// A message directory the tosser owns, which we may only read: its messages
// read as usual, nothing is written (last-read, received mark, times read, a
// new message), no lock-retry prompt, and the user is told once.
TEST_F(FidoTest, ReadOnlyDirectoryIsReadAndNeverWritten) {
    vlog log;
    const std::string logname = (root / "test.log").string();
    log.open(logname.c_str(), "vrn", "VRN", 0, 0, VSH_DENYNO);
    msgbase_cfg.log = &log;
    fido_prompts = 0;
    vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
        // Calls with a count of 0 are not taken as prompts.
        if (count) ++fido_prompts;
        return 0;
    };
    FidoArea& a = area("ro", area_type::echomail);
    put_msgs("ro", {1, 2, 3});
    write_file(root / "ro" / "lastread", std::string(2, '\0'));
    for (auto& e : fs::directory_iterator(root / "ro"))
        fs::permissions(e.path(), fs::perms::owner_read | fs::perms::group_read);
    // Without the write bit no file can be created, renamed or removed in the directory. Read and
    // search permission stay, so that listing and loading work.
    fs::permissions(root / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    // Taken before open(), so that writes made by opening or closing would show up too.
    const auto before = snapshot(root / "ro");

    a.open();
    EXPECT_EQ(numbers(a), (std::vector<std::uint32_t>{1, 2, 3}));
    MessageRecord m;
    m.msgno = 2;
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_STREQ(m.from, "Sender 2");
    m.attr.word[0] |= w0::RCV;
    a.save_hdr(SAVE_EXISTING, m);
    m.timesread = 9;
    a.update_timesread(m);
    MessageRecord n;
    CopyField(n.from, "Joe Sysop");
    std::strcpy(SetMsgText(n, 8), "new\r");
    a.save_msg(SAVE_NEW, n);
    // The record's number stays 0, which tells the caller that the message was not stored.
    EXPECT_EQ(n.msgno, 0u);
    a.lastread_index = 3;
    a.close();
    // One more scan of the same directory, which must not repeat the notice; the log is searched
    // below for a second copy.
    a.scan_area();

    // Rights come back before the second snapshot. The hook and the log pointer are restored as
    // well, since both are shared by the tests that follow.
    fs::permissions(root / "ro", fs::perms::owner_all);
    EXPECT_EQ(snapshot(root / "ro"), before);
    EXPECT_EQ(fido_prompts, 0);
    msgbase_cfg.log = nullptr;
    log.close();
    vhooks::wait_lock_retry = vhooks::default_wait_lock_retry;
    const std::string text = read_file(logname);
    const auto told = text.find("read-only: nothing is stored");
    ASSERT_NE(told, std::string::npos);
    EXPECT_EQ(text.find("read-only: nothing is stored", told + 1), std::string::npos);
    EXPECT_NE(text.find("not stored in ro"), std::string::npos);
}

// A directory that is missing or is a file is reported with its name once and
// reads as an empty, unavailable area; saving into it stores nothing.
TEST_F(FidoTest, MissingOrBlockedDirectoryIsReportedAsUnavailable) {
    vlog log;
    const std::string logname = (root / "test.log").string();
    log.open(logname.c_str(), "vrn", "VRN", 0, 0, VSH_DENYNO);
    msgbase_cfg.log = &log;
    for (const char* name : {"gone", "afile"}) {
        SCOPED_TRACE(name);
        FidoArea& a = area(name, area_type::echomail);
        // area() has just made the directory, so it is removed again here; in the second case a
        // plain file takes its place.
        fs::remove_all(root / name);
        if (std::string(name) == "afile") write_file(root / name, "x");
        // Both calls meet the same trouble, but the name may be reported once only.
        a.scan_area();
        a.open();
        EXPECT_TRUE(a.unavailable);
        EXPECT_TRUE(numbers(a).empty());
        MessageRecord n;
        std::strcpy(SetMsgText(n, 8), "new\r");
        a.save_msg(SAVE_NEW, n);
        EXPECT_EQ(n.msgno, 0u);
        a.close();
    }
    msgbase_cfg.log = nullptr;
    log.close();
    const std::string text = read_file(logname);
    for (const char* name : {"gone", "afile"}) {
        const std::string shown = (root / name).string();
        // The full stop and line end belong to the search, so that other lines naming the path do
        // not count as the report.
        const auto first = text.find(shown + ".\n");
        ASSERT_NE(first, std::string::npos) << name;
        EXPECT_EQ(text.find(shown + ".\n", first + 1), std::string::npos) << name;
    }
    // The failed save must not have created the directory on its way.
    EXPECT_FALSE(fs::exists(root / "gone"));
}

namespace {

bool write_proc(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A short write counts as failure, because the kernel takes an id map in one single write.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Makes this (forked, single-threaded) process one that cannot name an unnamed
// file: an ordinary user on a kernel that refuses the descriptor's own link
// (a filter answers as such a kernel does), with nothing mounted on /proc.
// 0, or a step number when the system does not allow the set-up.
int lose_unnamed_links() {
    // Read before unshare(): in the new user namespace the ids have no mapping yet and would come
    // back as the overflow id.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 1;
    // The kernel accepts a group map from an ordinary user only after setgroups has been denied,
    // so the order of these writes matters. They map the caller to id 0 inside the namespace,
    // which gives the rights for the mounts below.
    if (!write_proc("/proc/self/setgroups", "deny") ||
        !write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return 2;
    // Makes mount changes private to this namespace, so that covering /proc does not spread to the
    // rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 3;
    // Has to come after the id maps, which are written through /proc.
    if (::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return 4;
    // Reads the number of the system call. Anything but linkat jumps three steps ahead to the last
    // line and is allowed. For linkat the fifth argument, the flags, is loaded: with AT_EMPTY_PATH
    // set the call fails with ENOENT, otherwise one step is skipped and it is allowed too.
    struct sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[4])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog prog = {static_cast<unsigned short>(std::size(code)), code};
    // An ordinary process may install a filter only after giving up the gain of privileges. The
    // filter cannot be taken off again, which is one reason for doing all this in a child.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
        return 5;
    return 0;
}

}  // namespace

// Where an unnamed file cannot be named, new messages take a temporary name
// and a rename: stored under their numbers, nothing else left behind.
TEST_F(FidoTest, NewMessageIsStoredWhereUnnamedFilesCannotBeNamed) {
    FidoArea& a = area("noproc", area_type::echomail);
    put_msgs("noproc", {1, 2});
    // The child's own expectations would not reach this process, so it sends back three numbers:
    // the step that failed, or 0, and the numbers of its two saves.
    int pipe_fd[2];
    ASSERT_EQ(::pipe(pipe_fd), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so that it does not run the rest of the test program or the
    // fixture's TearDown, which would delete the files under test.
    if (pid == 0) {
        ::close(pipe_fd[0]);
        std::uint32_t got[3] = {0, 0, 0};
        got[0] = static_cast<std::uint32_t>(lose_unnamed_links());
        if (got[0] == 0) {
            a.open();
            for (int i = 1; i <= 2; ++i) {
                MessageRecord m;
                CopyField(m.from, "Joe Sysop");
                std::strcpy(SetMsgText(m, 8), "new\r");
                a.save_msg(SAVE_NEW, m);
                got[i] = m.msgno;
            }
            a.close();
        }
        ::_exit(::write(pipe_fd[1], got, sizeof got) == sizeof got ? 0 : 1);
    }
    ::close(pipe_fd[1]);
    std::uint32_t got[3] = {99, 0, 0};
    // The parent has closed its own writing end by now, so if the child dies early this read sees
    // the end of the pipe and does not wait. The twelve bytes are written in one piece and arrive
    // together.
    const bool read_all = ::read(pipe_fd[0], got, sizeof got) == sizeof got;
    ::close(pipe_fd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Checked after waitpid, so that the child is collected even when the test stops here.
    ASSERT_TRUE(read_all);
    // A system that forbids such namespaces gives no verdict on the code, so the test is skipped
    // and not failed.
    if (got[0] != 0) GTEST_SKIP() << "no user and mount namespace here (step " << got[0] << ")";
    EXPECT_EQ(got[1], 3u);
    EXPECT_EQ(got[2], 4u);
    // The file of the second save, following 3.msg: header, then the text with its NUL.
    EXPECT_EQ(read_file(root / "noproc" / "4.msg").substr(kFidoHeaderSize),
              std::string("new\r\0", 5));
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(root / "noproc"))
        found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"1.msg", "2.msg", "3.msg", "4.msg", "lastread"}));
}
