/*
 * Runs the WildCat! message base driver on real files and compares both the decoded messages and
 * the raw bytes on disk. A test lays down .DAT, .IX and .LRD files by hand with the small
 * encoders, or lets post() make them through save_msg, then reads or patches the bytes and opens
 * the base again. In .DAT a fixed header precedes each text; .IX has a six-byte head followed by
 * six-byte entries of number and offset. Areas made by area() fill the same number list in the
 * fixture, so nums describes the one scanned or opened last.
 */
#include "msgbase/wildcat/wildcat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lib/date.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "support/driver_env.h"
#include "support/file_bytes.h"

namespace fs = std::filesystem;

namespace {

using testsupport::le16;
using testsupport::patch_file;
using testsupport::read_file;
using testsupport::write_file;
using w0 = ftn_attr::w0;

// Low half first, so the result is four little-endian bytes: 348 (0x015C) becomes 5C 01 00 00.
std::string wc_le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
// A length byte and the text in a field of width + 1 bytes.
std::string wc_pascal(std::string_view s, std::size_t width) {
    // s must not be longer than width, because the padding count below is unsigned and would wrap.
    // For "Sysop" and 10 the result is 11 bytes: a 5, the letters and five zeros.
    std::string out(1, static_cast<char>(s.size()));
    out += s;
    out.append(width - s.size(), '\0');
    return out;
}

// Month and day are given as in a written date, from 1, and shifted here to count from 0.
std::uint32_t wc_at_time(int y, int mo, int d, int h, int mi, int s) {
    return static_cast<std::uint32_t>(
        fields_to_time(static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(mo - 1),
                       static_cast<std::uint64_t>(d - 1), static_cast<std::uint64_t>(h),
                       static_cast<std::uint64_t>(mi), static_cast<std::uint64_t>(s)));
}

// The defaults describe the message that post() writes, with the names in the upper case used on
// disk. The byte-for-byte test relies on this match, so a default changed here needs the same
// change in post().
struct HeaderFields {
    std::uint32_t magic = wcat::kMagic;
    std::uint16_t msgno = 1;
    std::string orig = "JOHN DOE", orig_title, dest = "ALL", dest_title;
    std::int32_t orig_id = 0, dest_id = 0;
    std::string subject = "Hello", network = "FTSC";
    // 1 January 2001: 101 years of 365 days plus 25 leap days make 36890, with 1 January 1900 as
    // day 0.
    std::uint16_t date = 36890;
    // Seconds since midnight plus one, 45297 here, which keeps 0 free to mean no time.
    std::uint32_t time = 12 * 3600 + 34 * 60 + 56 + 1;
    // bytes is the length of the text behind the header. A test that appends text must set it;
    // with 0 the header alone is a complete record.
    std::uint16_t mflags = 2, reference = 0, bytes = 0, fido_flags = w0::LOC;
    // Must stay 20 bytes long, since it is appended without padding as the tail of the header.
    std::string reserved = std::string(20, '\0');
};

// The 348 header bytes laid down from the record table.
std::string wc_header_bytes(const HeaderFields& f) {
    // The offsets used in the tests follow from this order: sender title 77, addressee title 163,
    // network 249, mFlags 270, text length 290, attachment names 292 and 305, unread links 318,
    // reserved bytes 328. A field that grows or moves shifts all those after it.
    std::string b = wc_le32(f.magic) + le16(f.msgno);
    b += wc_pascal(f.orig, 70) + wc_pascal(f.orig_title, 10) +
         wc_le32(static_cast<std::uint32_t>(f.orig_id));
    b += wc_pascal(f.dest, 70) + wc_pascal(f.dest_title, 10) +
         wc_le32(static_cast<std::uint32_t>(f.dest_id));
    b += wc_pascal(f.subject, 70) + wc_pascal(f.network, 8);
    b += le16(f.date) + wc_le32(f.time) + le16(0) + wc_le32(0);
    b += le16(f.mflags) + le16(f.reference);
    b += le16(2) + le16(280) + le16(1) + le16(0);  // FidoFrom
    b += le16(0) + le16(0) + le16(0) + le16(0);    // FidoTo
    b += le16(f.bytes) + wc_pascal("", 12) + wc_pascal("", 12) + le16(0) + le16(0);
    b += le16(f.fido_flags) + wc_le32(0) + f.reserved;
    return b;
}

class WildcatTest : public DriverEnvTest {
  protected:
    void SetUp() override {
        start_env("wctest", "Sysop");
        // The 3 is the user number, which puts this user's last-read value at byte 12 of the .LRD
        // file.
        WCatInit(3);
    }
    void TearDown() override {
        WCatExit();
        // Access is restored before stop_env because a test may leave files read-only. The
        // directory comes first, since its entries can be changed only while it is searchable.
        fs::permissions(dir, fs::perms::owner_all);
        for (auto& e : fs::directory_iterator(dir))
            fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write);
        stop_env();
    }
    // Returns an area that is not yet open and only points at nums and pm, so it must not outlive
    // the fixture. Calling it again gives a fresh area over the same files, which is how the tests
    // reopen a base.
    std::unique_ptr<WCatArea> area(std::uint32_t type = area_type::echomail) {
        auto a = std::make_unique<WCatArea>();
        a->strings.set("WC.ECHO", "WildCat", (dir / "AREA").string().c_str());
        a->cfg.type = type;
        a->cfg.msgbase = msgbase_format::wildcat;
        a->msgno_list = &nums;
        a->pm_list = &pm;
        return a;
    }
    fs::path file(const char* ext) const { return dir / (std::string("AREA") + ext); }
    // Returns the number save_msg leaves in the record, which is 0 when the save is refused.
    std::uint32_t post(WCatArea& a, const std::string& text, const char* to = "All") {
        MessageRecord m;
        CopyField(m.from, "John Doe");
        CopyField(m.to, to);
        CopyField(m.subject, "Hello");
        m.written = wc_at_time(2001, 1, 1, 12, 34, 56);
        m.orig = ftn_addr(2, 280, 1, 0);
        m.attr.word[0] = w0::LOC;
        // The requested size includes room for a closing NUL; the copy covers the text alone.
        std::memcpy(SetMsgText(m, text.size() + 1), text.data(), text.size());
        a.save_msg(SAVE_NEW, m);
        return m.msgno;
    }
    // A failed load yields a marker that no test posts as text, so it shows up as an ordinary
    // mismatch.
    std::string text_of(WCatArea& a, std::uint32_t n) {
        MessageRecord m;
        m.msgno = n;
        if (a.load_msg(m) != 1) return "<none>";
        return m.text;
    }
};

// Works in both directions on one record: hand-made bytes must load as the expected fields, then a
// message posted into an empty base must produce exactly those bytes.
TEST_F(WildcatTest, HandBuiltMessageReadsBackFieldByFieldAndIsWrittenByteForByte) {
    HeaderFields f;
    // The explicit length is needed because the text begins with a NUL, the stored form of the
    // \x01 that opens the PID line in memory.
    const std::string stored_text = std::string("\0PID: X\rHi\r", 11);
    f.bytes = static_cast<std::uint16_t>(stored_text.size());
    const std::string dat = wc_header_bytes(f) + stored_text;
    ASSERT_EQ(wc_header_bytes(f).size(), wcat::kHeaderSize);
    // The head says one entry and next number 2; the entry places message 1 at offset 0.
    const std::string ix = le16(6) + le16(1) + le16(2) + le16(1) + wc_le32(0);
    write_file(file(".DAT"), dat);
    write_file(file(".IX"), ix);

    {
        auto a = area();
        a->open();
        ASSERT_EQ(nums.count(), 1u);
        MessageRecord m;
        m.msgno = 1;
        ASSERT_EQ(a->load_msg(m), 1);
        // The names are in upper case on disk and come back in mixed case.
        EXPECT_STREQ(m.from, "John Doe");
        EXPECT_STREQ(m.to, "All");
        EXPECT_STREQ(m.subject, "Hello");
        EXPECT_EQ(m.written, wc_at_time(2001, 1, 1, 12, 34, 56));
        EXPECT_EQ(m.received, 0u);
        EXPECT_EQ(m.orig, ftn_addr(2, 280, 1, 0));
        EXPECT_EQ(m.timesread, 1u);
        EXPECT_TRUE(m.attr.word[0] & w0::LOC);
        // The stored flags hold LOC alone, so UNS has to be added by the load.
        EXPECT_TRUE(m.attr.word[0] & w0::UNS);
        EXPECT_TRUE(m.attr.word[1] & (1u << 23));  // mFlags bit 1 is carried
        EXPECT_EQ(std::string(m.text), "\x01PID: X\rHi\r");
        a->close();
    }

    // With the files gone the open has to create the base and numbering restarts at 1, so dat and
    // ix can serve as the expected output.
    fs::remove(file(".DAT"));
    fs::remove(file(".IX"));
    auto a = area();
    a->open();
    EXPECT_EQ(read_file(file(".IX")), le16(6) + le16(0) + le16(1));  // a new index
    EXPECT_EQ(post(*a, "\x01PID: X\rHi\r"), 1u);
    a->close();
    EXPECT_EQ(read_file(file(".DAT")), dat);
    EXPECT_EQ(read_file(file(".IX")), ix);  // {6,0,1} became {6,1,2}
}

// Midnight is the edge case here: without the added second it would be stored as 0 and read back
// as no time.
TEST_F(WildcatTest, DatesCountDaysFrom1900) {
    std::uint16_t date = 0;
    std::uint32_t time = 0;
    const std::uint32_t t = wc_at_time(2001, 1, 1, 0, 0, 0);
    wcat::time_to_stamp(t, date, time);
    EXPECT_EQ(date, 36890);
    EXPECT_EQ(time, 1u);
    EXPECT_EQ(wcat::stamp_to_time(date, time), t);
    // A zero date or time is no time, and no time is stored as zeros.
    EXPECT_EQ(wcat::stamp_to_time(0, 5), 0u);
    EXPECT_EQ(wcat::stamp_to_time(36890, 0), 0u);
    wcat::time_to_stamp(0, date, time);
    EXPECT_EQ(date, 0);
    EXPECT_EQ(time, 0u);
}

TEST_F(WildcatTest, LastReadPositionFollowsTheIndex) {
    std::string dat, ix = le16(6) + le16(3) + le16(10);
    for (std::uint16_t n : {2, 5, 9}) {
        HeaderFields f;
        f.msgno = n;
        // The offset is taken before the record is appended, giving 0, 348 and 696, as these
        // records carry no text.
        ix += le16(n) + wc_le32(static_cast<std::uint32_t>(dat.size()));
        dat += wc_header_bytes(f);
    }
    write_file(file(".DAT"), dat);
    write_file(file(".IX"), ix);
    struct Case {
        std::uint32_t stored, index, msgno;
    };
    // The index is the 1-based position of the last number not above the stored one; msgno is the
    // first number not below it, or 0 if there is none. With 2, 5 and 9 listed, a stored 6 gives
    // position 2 and number 9, and a stored 20 gives position 3 and 0.
    for (const Case& c : {Case{5, 2, 5}, Case{6, 2, 9}, Case{20, 3, 0}, Case{0, 0, 2}}) {
        // The last-read file holds u32 values at user number x 4 (user 3 here).
        write_file(file(".LRD"), std::string(12, '\0') + wc_le32(c.stored));
        auto a = area();
        a->scan_area();
        EXPECT_EQ(nums.count(), 3u) << c.stored;
        EXPECT_EQ(a->lastread_index, c.index) << c.stored;
        EXPECT_EQ(a->lastread_msgno, c.msgno) << c.stored;
    }
    // The close writes the number at the last-read position back in the same layout.
    auto a = area();
    a->open();
    // Position 3 is message 9, so the close must replace the 0 left by the last case above.
    a->lastread_index = 3;
    a->close();
    EXPECT_EQ(read_file(file(".LRD")), std::string(12, '\0') + wc_le32(9));
}

TEST_F(WildcatTest, EditsStayInPlaceUnlessLongerAndKeepTheFieldsTheRecordLacks) {
    auto a = area();
    a->open();
    ASSERT_EQ(post(*a, "first text\r"), 1u);
    // Closed before the patches and loaded again after them, so the later saves have to preserve
    // bytes the driver did not write itself.
    a->close();
    // What only the package writes: titles, user ids, reserved bytes, flag bit 7.
    patch_file(file(".DAT"), 77, wc_pascal("Sysop", 10) + wc_le32(42));
    patch_file(file(".DAT"), 270, le16(2 | 0x80));
    patch_file(file(".DAT"), 328, "RESERVED");
    const std::string before = read_file(file(".DAT"));

    a = area();
    a->open();
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_msg(m), 1);
    m.attr.word[0] |= w0::RCV;
    // Six characters fit both the loaded buffer and the 11 bytes the text has on disk, so the
    // record can be overwritten where it is.
    std::strcpy(m.text, "short\r");
    a->save_msg(SAVE_EXISTING, m);
    std::string after = read_file(file(".DAT"));
    ASSERT_EQ(after.size(), before.size());  // in place
    EXPECT_EQ(after.substr(77, 15), before.substr(77, 15));
    EXPECT_EQ(after.substr(328, 20), before.substr(328, 20));
    EXPECT_EQ(static_cast<unsigned char>(after[270]), 2 | 4 | 0x80);  // RCV added, bit 7 kept
    // The length field drops to 6 while the file keeps its size; the rest of the old text lies
    // beyond what a load returns.
    EXPECT_EQ(after.substr(290, 2), le16(6));
    EXPECT_EQ(text_of(*a, 1), "short\r");

    // 200 bytes do not fit in the room of 11. The save appends a new record at 359 (348 + 11),
    // marks the old one as moved and points the index entry of message 1 at the new offset.
    const std::string longer(200, 'x');
    MessageRecord l;
    l.msgno = 1;
    ASSERT_EQ(a->load_msg(l), 1);
    std::memcpy(SetMsgText(l, longer.size() + 1), longer.data(), longer.size());
    a->save_msg(SAVE_EXISTING, l);
    a->close();
    after = read_file(file(".DAT"));
    EXPECT_EQ(after.substr(0, 4), wc_le32(wcat::kMagicMoved));
    ASSERT_EQ(after.size(), before.size() + wcat::kHeaderSize + longer.size());
    EXPECT_EQ(read_file(file(".IX")).substr(6),
              le16(1) + wc_le32(static_cast<std::uint32_t>(before.size())));
    EXPECT_EQ(after.substr(before.size() + 77, 15), before.substr(77, 15));
    a = area();
    a->open();
    EXPECT_EQ(text_of(*a, 1), longer);
    a->close();
}

// A message copied into another WildCat! area keeps the fields only the
// package writes (titles, user ids, network, attachment names, reserved
// bytes); its unread links belong to the source area. A record that came from
// no WildCat! message brings none.
TEST_F(WildcatTest, ANewMessageTakesTheWildcatFieldsOfTheMessageItCopies) {
    auto a = area();
    a->open();
    ASSERT_EQ(post(*a, "copied text\r"), 1u);
    a->close();
    // Each entry holds a header offset and the complete field bytes, so one table serves both to
    // patch the source and to check the copy.
    const struct {
        std::size_t at;
        std::string bytes;
    } extras[] = {{77, wc_pascal("Sysop", 10) + wc_le32(42)},
                  {163, wc_pascal("Guest", 10) + wc_le32(7)},
                  {249, wc_pascal("WCNET", 8)},
                  {292, wc_pascal("IN.ZIP", 12)},
                  {305, wc_pascal("EXT.ARJ", 12)},
                  {328, "RESERVED-BYTES-KEPT!"}};
    for (const auto& e : extras) patch_file(file(".DAT"), e.at, e.bytes);
    patch_file(file(".DAT"), 318, le16(5) + le16(9));  // unread links

    a = area();
    a->open();
    // Both areas are open at once and nums already belongs to the source, so the target needs
    // lists of its own.
    VTag other_nums, other_pm;
    WCatArea other;
    other.strings.set("WC.OTHER", "WildCat", (dir / "OTHER").string().c_str());
    other.cfg.type = area_type::echomail;
    other.cfg.msgbase = msgbase_format::wildcat;
    other.msgno_list = &other_nums;
    other.pm_list = &other_pm;
    other.open();
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_msg(m), 1);
    // The record still carries what load_msg took from the source; the save gives it a number in
    // the target area.
    other.save_msg(SAVE_NEW | SAVE_COPY, m);
    ASSERT_EQ(m.msgno, 1u);
    // Posted after the copy to show that the copied fields do not stick to the target area.
    ASSERT_EQ(post(other, "fresh\r"), 2u);
    other.close();
    a->close();

    const std::string dat = read_file(dir / "OTHER.DAT");
    ASSERT_GE(dat.size(), 2 * wcat::kHeaderSize);
    for (const auto& e : extras) EXPECT_EQ(dat.substr(e.at, e.bytes.size()), e.bytes) << e.at;
    EXPECT_EQ(dat.substr(318, 4), le16(0) + le16(0));
    // The second record starts at 360, behind one header and 12 bytes of text.
    const std::size_t fresh = wcat::kHeaderSize + std::strlen("copied text\r");
    EXPECT_EQ(dat.substr(fresh + 77, 11), wc_pascal("", 10));
    EXPECT_EQ(dat.substr(fresh + 249, 9), wc_pascal("FTSC", 8));
    EXPECT_EQ(dat.substr(fresh + 328, 20), std::string(20, '\0'));
}

TEST_F(WildcatTest, DeleteOnlyMarksAndNetworkFollowsTheAreaType) {
    auto a = area(area_type::local);
    a->open();
    post(*a, "a\r");
    post(*a, "b\r");
    MessageRecord d;
    d.msgno = 1;
    a->del_msg(d);
    a->close();
    const std::string dat = read_file(file(".DAT"));
    EXPECT_EQ(dat[249], '\0');                               // no network in a local area
    // Byte 271 is the high byte of mFlags, where bit 9 has the value 2.
    EXPECT_EQ(static_cast<unsigned char>(dat[271]) & 2, 2);  // mFlags bit 9

    a = area(area_type::local);
    a->open();
    // The index entry stays, so a deleted message is still counted and is recognised only by its
    // DEL flag.
    EXPECT_EQ(nums.count(), 2u);
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_hdr(m), 1);
    EXPECT_TRUE(m.attr.word[1] & ftn_attr::w1::DEL);
    a->close();
}

TEST_F(WildcatTest, TextsBeyondSixteenBitsAreRefused) {
    auto a = area();
    a->open();
    // 65535 is the largest length the 16-bit field can state; 65536 would wrap to 0. The refusal
    // must leave the file size and the number list as they were.
    EXPECT_EQ(post(*a, std::string(65535, 'a')), 1u);
    EXPECT_TRUE(a->last_save_ok());
    const auto size = fs::file_size(file(".DAT"));
    EXPECT_EQ(post(*a, std::string(65536, 'b')), 0u);
    EXPECT_FALSE(a->last_save_ok());
    EXPECT_EQ(fs::file_size(file(".DAT")), size);
    EXPECT_EQ(nums.count(), 1u);
    a->close();
    EXPECT_NE(log_text().find("longer than 65,535"), std::string::npos);
}

TEST_F(WildcatTest, DamagedFilesAreReportedAndNeverWritten) {
    HeaderFields f;
    const std::string good_dat = wc_header_bytes(f);
    struct Case {
        const char* name;
        std::string ix, dat;
        // How many messages are still listed: those ahead of the first damaged index entry.
        std::size_t listed;
    };
    // An entry is listed only if its whole header lies inside .DAT and its number is above the one
    // before. Offset 100 in a 348-byte file fails the first rule, as 448 bytes would be needed; 3
    // after 5 fails the second.
    const Case cases[] = {
        {"cut header", std::string("\x06\x00\x01", 3), good_dat, 0},
        {"count above entries", le16(6) + le16(5) + le16(2) + le16(1) + wc_le32(0), good_dat, 1},
        {"outside the message file", le16(6) + le16(1) + le16(2) + le16(1) + wc_le32(100), good_dat,
         0},
        {"descending", le16(6) + le16(2) + le16(9) + le16(5) + wc_le32(0) + le16(3) + wc_le32(0),
         good_dat, 1},
        {"cut message file", le16(6) + le16(1) + le16(2) + le16(1) + wc_le32(0),
         good_dat.substr(0, 100), 0},
    };
    for (const Case& c : cases) {
        write_file(file(".IX"), c.ix);
        write_file(file(".DAT"), c.dat);
        auto a = area();
        a->scan_area();
        EXPECT_EQ(nums.count(), c.listed) << c.name;
        // The open must reach the same result as the scan and replace the list, not add to it.
        a->open();
        EXPECT_EQ(nums.count(), c.listed) << c.name;
        // Refused even where the first message is still readable, since one damaged spot bars the
        // whole base from writing.
        EXPECT_EQ(post(*a, "never\r"), 0u) << c.name;
        a->close();
        EXPECT_EQ(read_file(file(".IX")), c.ix) << c.name;
        EXPECT_EQ(read_file(file(".DAT")), c.dat) << c.name;
    }
    EXPECT_NE(log_text().find("is damaged"), std::string::npos);
}

TEST_F(WildcatTest, ReadOnlyBaseIsReadWithoutTheLockPrompt) {
    {
        auto a = area();
        a->open();
        post(*a, "kept\r");
        a->close();
    }
    const std::string ix = read_file(file(".IX")), dat = read_file(file(".DAT"));
    for (const char* ext : {".IX", ".DAT"}) fs::permissions(file(ext), fs::perms::owner_read);
    // Static storage lets the hook count without a capture. The separate assignment resets it if
    // the test runs more than once in a process.
    static int prompts;
    prompts = 0;
    vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
        // Calls with a count of 0 are not taken as prompts.
        if (count) ++prompts;
        return 0;
    };
    auto a = area();
    a->open();
    ASSERT_EQ(nums.count(), 1u);
    EXPECT_EQ(text_of(*a, 1), "kept\r");
    EXPECT_EQ(post(*a, "refused\r"), 0u);
    a->close();
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(read_file(file(".IX")), ix);
    EXPECT_EQ(read_file(file(".DAT")), dat);
}

}  // namespace
