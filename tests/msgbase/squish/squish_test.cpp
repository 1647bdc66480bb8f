/*
 * Exercises a driver for Squish message bases, both through its own interface and by checking the
 * raw bytes it leaves in the .sqd data file, the .sqi index and the .sql last-read file. The
 * fixture gives a test an empty directory, fresh settings and a log; its helpers save, change,
 * delete and load messages by number, while small byte helpers read, patch or rebuild the files
 * behind the driver's back. A typical test opens an area, posts, closes it, then inspects the
 * files or damages them and opens again. Reuse mode, scan mode and user number go in through
 * SquishInit, so a test that needs other values calls SquishExit and SquishInit first. Settings
 * and hooks are process-wide state that the fixture resets.
 */
#include "msgbase/squish/squish.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/crc.h"
#include "lib/date.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "support/bounded_run.h"
#include "support/lock_holder.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<std::uint8_t>;

// A file that cannot be opened yields an empty vector and no error, so a size or content check is
// what exposes a missing file.
bytes sq_slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void sq_spit(const fs::path& p, const bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
// Little-endian read without a bounds check: off + 3 must lie inside b. The top byte is widened to
// an unsigned type first, because a byte promotes to int and a value of 0x80 or more shifted by 24
// would run into the sign bit.
std::uint32_t sq_u32_at(const bytes& b, std::size_t off) {
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | std::uint32_t{b[off + 3]} << 24;
}
std::uint16_t sq_u16_at(const bytes& b, std::size_t off) {
    return static_cast<std::uint16_t>(b[off] | b[off + 1] << 8);
}
// Overwrites four bytes in place, lowest first, and does not grow the vector, so one field can be
// damaged while the offsets of the others stay true.
void sq_put_u32(bytes& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Little-endian bytes laid down field by field from the record tables.
struct Put {
    bytes b;
    Put& u16(std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    Put& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Writes exactly width bytes: a shorter string is padded with zeros, a longer one is cut, and
    // one that fills the width gets no NUL. Callers keep room for the terminator themselves, as
    // stored_name does by cutting to 79 for the 80-byte field.
    Put& text(std::string_view s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? s[i] : 0);
        return *this;
    }
    Put& raw(std::string_view s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Put& zeros(std::size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

// The base record keeps 79 bytes of the base's name and its terminating NUL.
std::string stored_name(std::string_view name) {
    return std::string(name.substr(0, 79));
}

// Owns the directory, the log and the two number lists that areas made by area() point at. Those
// areas hold plain pointers into the fixture, so they must be gone before it is.
class SquishTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep test programs that run at the same time out of
        // each other's directory. It is emptied first in case a stopped run with the same id left
        // files behind.
        dir = fs::temp_directory_path() /
              ("sqtest." + std::to_string(::getpid()) + "." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The settings are global, so a test's change to pm_options or trace_scans would otherwise
        // carry over into the next test.
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.usernames = {"Sysop Name", "Second Alias"};
        logname = (dir / "test.log").string();
        log.open(logname.c_str(), "vrn", "VRN", 0, 0, VSH_DENYNO);
        msgbase_cfg.log = &log;
        // The second argument picks the user's slot in the last-read file, the third turns on the
        // direct switch for netmail, the fourth is the frame reuse mode and the fifth the scan
        // mode.
        SquishInit("", 0, false, squish::REUSE_SPLIT, 2);
    }
    void TearDown() override {
        SquishExit();
        // The global pointer is cleared before the log closes, so that a closed log cannot be
        // reached through it.
        msgbase_cfg.log = nullptr;
        log.close();
        // Some tests install hooks that touch namespace-scope counters or a LockHolder on the
        // stack. Putting the defaults back keeps a later test from calling them.
        vhooks::wait_lock_retry = vhooks::default_wait_lock_retry;
        vhooks::offer_save_as_new = nullptr;
        fs::remove_all(dir);
    }
    // Builds a closed area on the test's base. Without a list of its own the area fills nums, so
    // two areas open at the same time need separate lists, or one would disturb the numbers the
    // other works with.
    std::unique_ptr<SquishArea> area(std::uint32_t type = area_type::echomail,
                                     VTag* list = nullptr) {
        auto a = std::make_unique<SquishArea>();
        a->strings.set("TEST.ECHO", "Test", base().c_str());
        a->cfg.type = type;
        a->cfg.msgbase = msgbase_format::squish;
        a->msgno_list = list ? list : &nums;
        a->pm_list = &pm;
        return a;
    }
    std::string base() const { return (dir / "base").string(); }
    fs::path file(const char* ext) const { return dir / (std::string("base") + ext); }
    std::string log_text() const {
        std::ifstream in(logname);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Saves a new message and returns its number.
    std::uint32_t post(SquishArea& a, const std::string& text, const char* to = "All",
                       std::uint32_t w0 = ftn_attr::w0::LOC) {
        MessageRecord m;
        CopyField(m.from, "Sender");
        CopyField(m.to, to);
        CopyField(m.subject, "subject");
        m.written = 1700000000;
        m.attr.word[0] = w0;
        // The buffer is sized for the text and its NUL. strcpy stops at the first NUL, so a text
        // with one inside cannot be posted this way.
        std::strcpy(SetMsgText(m, text.size() + 1), text.c_str());
        a.save_msg(SAVE_NEW, m);
        // The save fills in the number it gave the message. Tests of read-only areas rely on it
        // staying 0 when the save is refused.
        return m.msgno;
    }
    // Rewrites a message with a new text.
    void change(SquishArea& a, std::uint32_t msgno, const std::string& text) {
        MessageRecord m;
        m.msgno = msgno;
        // Loading first carries the stored header over, so that the save differs in the text
        // alone. A failed assertion leaves this helper but not the calling test, which goes on.
        ASSERT_EQ(a.load_msg(m), 1);
        std::strcpy(SetMsgText(m, text.size() + 1), text.c_str());
        a.save_msg(SAVE_EXISTING, m);
    }
    void remove(SquishArea& a, std::uint32_t msgno) {
        MessageRecord m;
        m.msgno = msgno;
        a.del_msg(m);
    }
    std::string text_of(SquishArea& a, std::uint32_t msgno) {
        MessageRecord m;
        m.msgno = msgno;
        // A marker that no test posts, so a message that fails to load cannot be mistaken for one
        // with an empty text.
        if (a.load_msg(m) != 1) return "<none>";
        return m.text;
    }
    std::uint32_t offset_of(SquishArea& a, std::uint32_t msgno) {
        // find_index counts positions from 1 and gives 0 for a number it does not find, while the
        // index vector counts from 0. The 0 returned for a missing message cannot be a frame
        // offset, since the base record fills the first 256 bytes.
        const auto p = a.find_index(msgno);
        return p ? a.area_data()->index[p - 1].offset : 0;
    }
    // Sets fields of the base record in the data file (offset, value).
    void patch_base(std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields) {
        // Works on the file and not on an open area, so callers close the area first and the next
        // open reads the patched values. Each value takes four bytes: offset 124 changes bytes 124
        // to 127.
        auto sqd = sq_slurp(file(".sqd"));
        for (auto [off, v] : fields) sq_put_u32(sqd, off, v);
        sq_spit(file(".sqd"), sqd);
    }

    fs::path dir;
    std::string logname;
    vlog log;
    VTag nums, pm;
};

// A body of the given length whose needed frame length is 238 + 1 + n + 1.
std::string body(std::size_t n, char c = 'x') {
    std::string s(n, c);
    // The carriage return replaces the last character, so the length stays n: body(3) is two
    // letters and a return. An empty body has no last character to replace.
    if (n) s.back() = '\r';
    return s;
}
// Counts the 238-byte message header, the lone NUL of an empty control info, the text and its NUL.
// The 28-byte frame header is not included: body(50) needs 290, and its frame takes 318 bytes of
// the file.
constexpr std::uint32_t needed_for(std::size_t body_len) {
    return static_cast<std::uint32_t>(238 + 1 + body_len + 1);
}

// Opening a missing base creates just the 256-byte base record. Asking new_msgno for a number does
// not use it up, which is why the first post still gets 2.
TEST_F(SquishTest, NewAreaNumbersFromTwoAtOffset256) {
    auto a = area();
    a->open();
    auto sqd = sq_slurp(file(".sqd"));
    ASSERT_EQ(sqd.size(), 256u);
    EXPECT_EQ(sq_u16_at(sqd, 0), 256u);
    EXPECT_EQ(sq_u32_at(sqd, 20), 2u);  // next number
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sqd[24])), stored_name(base()));
    EXPECT_EQ(sq_u32_at(sqd, 120), 256u);  // end of the used file
    EXPECT_EQ(sq_u16_at(sqd, 130), 28u);

    MessageRecord probe;
    a->new_msgno(probe);
    EXPECT_EQ(probe.msgno, 2u);
    EXPECT_EQ(post(*a, body(50)), 2u);
    EXPECT_EQ(offset_of(*a, 2), 256u);
    // The used end moves past the frame header and its content, here to 256 + 28 + 290 = 574,
    // where the next appended frame starts.
    EXPECT_EQ(a->area_data()->base.end_frame, 256u + 28 + needed_for(50));
    EXPECT_EQ(post(*a, body(10)), 3u);
    EXPECT_EQ(nums.count(), 2u);
    a->close();
    EXPECT_EQ(a->open_count, 0);
    sqd = sq_slurp(file(".sqd"));
    EXPECT_EQ(sq_u32_at(sqd, 4), 2u);   // messages
    // This field follows the count and not the message numbers: it holds 2 although the newest
    // message is number 3.
    EXPECT_EQ(sq_u32_at(sqd, 8), 2u);   // highest
    EXPECT_EQ(sq_u32_at(sqd, 20), 4u);  // next number
    // Two index entries of 12 bytes: frame offset, message number and recipient hash, four bytes
    // each.
    EXPECT_EQ(sq_slurp(file(".sqi")).size(), 24u);
    EXPECT_TRUE(squish::check_files(base(), true).ok);
}

// One message laid down by hand from the record tables.
struct HandBase {
    bytes sqd, sqi;
    std::uint32_t written, arrived;
    // The date is in the low 16 bits and the time in the high 16, with years counted from 1980 and
    // seconds halved to fit five bits. 7 March 2005 gives 25 << 9 | 3 << 5 | 7 = 12903, and
    // 14:05:10 stores 5 for its seconds.
    static constexpr std::uint32_t kWrittenStamp =
        ((2005 - 1980) << 9 | 3 << 5 | 7) | std::uint32_t{14 << 11 | 5 << 5 | 10 / 2} << 16;
    static constexpr std::uint32_t kArrivedStamp =
        ((2005 - 1980) << 9 | 3 << 5 | 8) | std::uint32_t{9 << 11 | 0 << 5 | 0} << 16;
    explicit HandBase(const std::string& name) {
        // Month and day count from 0 here, so 2 and 6 mean 7 March, the day held by the stamp
        // above.
        written = static_cast<std::uint32_t>(fields_to_time(2005, 2, 6, 14, 5, 10));
        arrived = static_cast<std::uint32_t>(fields_to_time(2005, 2, 7, 9, 0, 0));
        // The literal is split after the control byte because a hex escape swallows the hex digits
        // that follow it, and the A of AREA is one. The NUL added last belongs to the control info
        // and counts in its length: 34 + 1 = 35.
        const std::string ctrl = std::string(
                                     "\x01MSGID: 2:280/1 12345678\x01"
                                     "AREA:TEST",
                                     34) +
                                 '\0';
        const std::string text = std::string("Hello Bob\r") + '\0';
        const std::uint32_t needed = static_cast<std::uint32_t>(238 + ctrl.size() + text.size());
        Put base;
        // The fields before the name take 24 bytes and the name 80, so the frame offsets that
        // follow begin at 104. The next number is 3 because the single message has number 2.
        base.u16(256).u16(0).u32(1).u32(1).u32(0).u32(0).u32(3).text(stored_name(name), 80);
        // First and last frame are both 256, the free chain is empty, and the used end is 256 + 28
        // + 284 = 568. The 28 is the frame header size, and the zeros fill the record up to 256
        // bytes.
        base.u32(256)
            .u32(256)
            .u32(0)
            .u32(0)
            .u32(256 + 28 + needed)
            .u32(0)
            .u16(0)
            .u16(28)
            .zeros(124);
        Put frame;
        // Next and previous are 0 because the frame is alone in its chain. Frame length and
        // message length are equal here; they differ once a message sits in a frame larger than it
        // needs.
        frame.u32(0xAFAE4453u)
            .u32(0)
            .u32(0)
            .u32(needed)
            .u32(needed)
            .u32(static_cast<std::uint32_t>(ctrl.size()))
            .u16(0)
            .u16(0);
        Put hdr;
        // The 0x20000 bit is stored beside the PVT and LOC bits. The dump test shows it as well,
        // on a message posted with LOC alone.
        hdr.u32(0x0101u | 0x20000u).text("Alice", 36).text("Bob", 36).text("Greetings", 72);
        hdr.u16(2).u16(280).u16(1).u16(0).u16(2).u16(280).u16(2).u16(3);
        hdr.u32(kWrittenStamp).u32(kArrivedStamp).u16(0).u32(1);
        // Nine reply slots make 36 bytes: five values and 16 zero bytes. The repeated 6 and the 0
        // before the 7 are there to show how loading closes up the list. The 2 at the end is the
        // message's own number.
        hdr.u32(5).u32(6).u32(6).u32(0).u32(7).zeros(16).u32(2);
        hdr.text("07 Mar 05  14:05:10", 20);
        sqd = base.b;
        sqd.insert(sqd.end(), frame.b.begin(), frame.b.end());
        sqd.insert(sqd.end(), hdr.b.begin(), hdr.b.end());
        sqd.insert(sqd.end(), ctrl.begin(), ctrl.end());
        sqd.insert(sqd.end(), text.begin(), text.end());
        Put idx;
        // The hash is taken from the recipient's name in lower case, so Bob has to be entered as
        // bob for the bytes to match the driver's.
        idx.u32(256).u32(2).u32(string_hash("bob", false));
        sqi = idx.b;
    }
};

TEST_F(SquishTest, HandBuiltBaseReadsBackAndWritingGivesTheSameBytes) {
    HandBase hand(base());
    // Adds up to 568, the used end written in the base record. A slip in the hand-made tables
    // stops the test here, before the driver gets to read them.
    ASSERT_EQ(hand.sqd.size(), 256u + 28 + 238 + 35 + 11);
    sq_spit(file(".sqd"), hand.sqd);
    sq_spit(file(".sqi"), hand.sqi);
    {
        auto a = area(area_type::netmail);
        a->open();
        EXPECT_FALSE(a->read_only());
        ASSERT_EQ(nums.count(), 1u);
        MessageRecord m;
        m.msgno = 2;
        ASSERT_EQ(a->load_msg(m), 1);
        EXPECT_STREQ(m.from, "Alice");
        EXPECT_STREQ(m.to, "Bob");
        EXPECT_STREQ(m.subject, "Greetings");
        EXPECT_EQ(m.orig, (ftn_addr{2, 280, 1, 0}));
        EXPECT_EQ(m.dest_stored, (ftn_addr{2, 280, 2, 3}));
        EXPECT_EQ(m.written, hand.written);
        EXPECT_EQ(m.arrived, hand.arrived);
        EXPECT_EQ(m.replyto, 1u);
        EXPECT_EQ(m.replies[0], 5u);
        // Repeats of the number before and zeros are left out.
        EXPECT_EQ(m.replies[1], 6u);
        EXPECT_EQ(m.replies[2], 7u);
        EXPECT_EQ(m.replies[3], 0u);
        EXPECT_EQ(m.attr.word[0], ftn_attr::w0::PVT | ftn_attr::w0::LOC | ftn_attr::w0::UNS);
        EXPECT_EQ(m.timesread, 0u);
        // Loading turns the control info back into lines: MSGID keeps its control byte, while AREA
        // loses the one that marked its start in the file.
        EXPECT_STREQ(m.text, "\x01MSGID: 2:280/1 12345678\rAREA:TEST\rHello Bob\r");
        a->close();
    }
    // The same message written by the driver into a new base.
    fs::remove(file(".sqd"));
    // With the old index or data file in place the message would get number 3 and a second frame,
    // and the comparison below could not hold.
    fs::remove(file(".sqi"));
    fs::remove(file(".sql"));
    auto a = area(area_type::netmail);
    a->open();
    MessageRecord m;
    CopyField(m.from, "Alice");
    CopyField(m.to, "Bob");
    CopyField(m.subject, "Greetings");
    m.orig_stored = {2, 280, 1, 0};
    m.dest_stored = {2, 280, 2, 3};
    m.written = hand.written;
    m.arrived = hand.arrived;
    m.replyto = 1;
    // Saving stores the slots as given, so the file again gets 5, 6, 6, 0, 7. Repeats and zeros
    // are left out on loading only.
    m.replies[0] = 5;
    m.replies[1] = 6;
    m.replies[2] = 6;
    m.replies[4] = 7;
    m.attr.word[0] = ftn_attr::w0::PVT | ftn_attr::w0::LOC | ftn_attr::w0::UNS;
    const char* text = "\x01MSGID: 2:280/1 12345678\rAREA:TEST\rHello Bob\r";
    std::strcpy(SetMsgText(m, std::strlen(text) + 1), text);
    a->save_msg(SAVE_NEW, m);
    a->close();
    EXPECT_EQ(sq_slurp(file(".sqd")), hand.sqd);
    EXPECT_EQ(sq_slurp(file(".sqi")), hand.sqi);
}

TEST_F(SquishTest, ControlInfoSplitAndRebuilt) {
    // The expected strings include their NUL, so they are built with an explicit length; without
    // one, std::string would stop in front of it. Line ends before the first control line and a
    // blank line after the last are dropped. A text without control lines keeps its leading
    // return, and an empty text still gives one NUL on either side.
    struct Case {
        const char* text;
        std::string ctrl, body;
    } cases[] = {
        {"\x01MSGID: 1:2/3 abcd\rAREA:ECHO\rBody line\r",
         std::string("\x01MSGID: 1:2/3 abcd\x01"
                     "AREA:ECHO\0",
                     29),
         std::string("Body line\r\0", 11)},
        {"\r\n\x01PID: X\n\x01TID: Y\r\rtext", std::string("\x01PID: X\x01TID: Y\0", 15),
         std::string("text\0", 5)},
        {"\rNo control\r", std::string("\0", 1), std::string("\rNo control\r\0", 13)},
        // CP866's capital En (0x8D) begins the text: it stays.
        {"\001CHRS: CP866 2\r\x8D\xA5\xE2\r", std::string("\001CHRS: CP866 2\0", 15),
         std::string("\x8D\xA5\xE2\r\0", 5)},
        {"", std::string("\0", 1), std::string("\0", 1)},
    };
    for (const auto& c : cases) {
        std::string ctrl, b;
        squish::build_ctrl_info(c.text, ctrl, b);
        EXPECT_EQ(ctrl, c.ctrl) << c.text;
        EXPECT_EQ(b, c.body) << c.text;
    }
    auto a = area();
    a->open();
    const std::uint32_t n = post(*a, cases[0].text);
    EXPECT_EQ(a->area_data()->index.size(), 1u);
    auto sqd = sq_slurp(file(".sqd"));
    // The field lies 20 bytes into the first frame's header and counts the NUL: 28 characters + 1.
    EXPECT_EQ(sq_u32_at(sqd, 256 + 20), 29u);  // control-info length
    EXPECT_EQ(text_of(*a, n), cases[0].text);
    a->close();
}

// Byte 0x8D is a letter in a control line's value (CP866's "Н", CP850's "ì",
// CP852's "Ź"): the field keeps it through a save and a load, and the text
// after the control lines stays the text.
TEST_F(SquishTest, ControlLineHolding0x8DIsSavedAndLoadedWhole) {
    // 0x8D is a carriage return with the high bit set, so code that took it for a line end would
    // cut these fields short. Some literals are split where the next letter, such as C or d, would
    // be read as part of the hex escape.
    const std::string texts[] = {
        "\x01REALNAME: \x8D\xA0\xE2\xA0\xAB\xEC\xEF\r\x01"
        "CHRS: CP866 2\r\x8D\xA5\xE2.\r",
        "\x01REALNAME: Luned\x8D\r\x01PID: X\rCos\x8D.\r",
        "\x01REALNAME: \x8Dr\xA2"
        "d\x88o\r",
    };
    auto a = area();
    a->open();
    for (const std::string& text : texts) {
        const std::uint32_t n = post(*a, text);
        EXPECT_EQ(text_of(*a, n), text);
    }
    a->close();
}

TEST_F(SquishTest, SplitLeavesTheRemainderAsAFreeFrame) {
    // A free frame of length F taken for F - 40 leaves a free frame of 12 at
    // +28 + needed; taken for F - 20 there is no split (20 bytes stay).
    struct Case {
        std::size_t smaller_by;
        bool split;
    } cases[] = {{40, true}, {20, false}};
    for (const auto& c : cases) {
        fs::remove(file(".sqd"));
        fs::remove(file(".sqi"));
        auto a = area();
        a->open();
        const auto first = post(*a, body(300));
        // Keeps a message behind the frame about to be freed, so that the free frame lies inside
        // the used part of the file.
        post(*a, body(10));
        const std::uint32_t ofs = offset_of(*a, first);
        remove(*a, first);
        const std::uint32_t frame = needed_for(300);
        const auto n = post(*a, body(300 - c.smaller_by));
        EXPECT_EQ(offset_of(*a, n), ofs);
        const auto& b = a->area_data()->base;
        auto sqd = sq_slurp(file(".sqd"));
        if (c.split) {
            // The freed frame holds 540 bytes. Taking 500 leaves 40, which is a 28-byte header and
            // 12 bytes of content, at 256 + 28 + 500 = 784. Taking 520 leaves 20, too little for a
            // header, so that frame keeps its length of 540 and the surplus stays with the
            // message.
            const std::uint32_t rest = ofs + 28 + frame - 40;
            EXPECT_EQ(b.first_free, rest);
            EXPECT_EQ(b.last_free, rest);
            EXPECT_EQ(sq_u32_at(sqd, rest + 12), 12u);
            // 1 in the type field marks a free frame; a message frame carries 0, as in the
            // hand-built base.
            EXPECT_EQ(sq_u16_at(sqd, rest + 24), 1u);
            EXPECT_EQ(sq_u32_at(sqd, ofs + 12), frame - 40);
        } else {
            EXPECT_EQ(b.first_free, 0u);
            EXPECT_EQ(sq_u32_at(sqd, ofs + 12), frame);
        }
        a->close();
        EXPECT_TRUE(squish::check_files(base(), true).ok)
            << squish::check_files(base(), true).problem;
    }
}

TEST_F(SquishTest, AdjacentFreeFramesMergeOnlyInTheMergingModes) {
    // Two adjacent free frames of lengths f and f serve a needed length of
    // f + 28 + f - 8 when merged.
    struct Case {
        int mode;
        bool reused;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        fs::remove(file(".sqd"));
        fs::remove(file(".sqi"));
        // The reuse mode is handed over at initialisation, so the driver is shut down and started
        // again for each mode.
        SquishExit();
        SquishInit("", 0, false, c.mode, 2);
        auto a = area();
        a->open();
        const auto m1 = post(*a, body(100));
        const auto m2 = post(*a, body(100));
        post(*a, body(5));
        const std::uint32_t ofs = offset_of(*a, m1);
        remove(*a, m1);
        remove(*a, m2);
        const std::uint32_t f = needed_for(100);
        const std::uint32_t end = a->area_data()->base.end_frame;
        // f is 340, so the merged frame offers 340 + 28 + 340 = 708, the second header being
        // gained as content. The message needs 700, which is a body of 460: neither frame could
        // hold it alone. The 8 bytes left over are too few to split off, so the free chain ends up
        // empty.
        const auto n = post(*a, body(f + 28 + f - 8 - 240));
        EXPECT_EQ(offset_of(*a, n), c.reused ? ofs : end) << "mode " << c.mode;
        EXPECT_EQ(a->area_data()->base.first_free == 0, c.reused) << "mode " << c.mode;
        a->close();
        EXPECT_TRUE(squish::check_files(base(), true).ok) << "mode " << c.mode;
    }
}

TEST_F(SquishTest, ChangedMessagesGrowIntoNewFramesAndShrinkInPlace) {
    auto a = area();
    a->open();
    const auto m1 = post(*a, body(100));
    const auto m2 = post(*a, body(50));
    const auto m3 = post(*a, body(50));
    const std::uint32_t ofs1 = offset_of(*a, m1);
    // The frame has room for 340 and the new text needs 300, so the message stays at its offset.
    change(*a, m1, body(60, 'y'));
    EXPECT_EQ(offset_of(*a, m1), ofs1);
    EXPECT_EQ(text_of(*a, m1), body(60, 'y'));
    const std::uint32_t end = a->area_data()->base.end_frame;
    // The new text needs 640 and the old frame holds 290, so the message moves to the used end and
    // its old frame joins the free chain.
    change(*a, m2, body(400, 'z'));
    EXPECT_EQ(offset_of(*a, m2), end);
    EXPECT_NE(a->area_data()->base.first_free, 0u);
    EXPECT_EQ(text_of(*a, m2), body(400, 'z'));
    EXPECT_EQ(text_of(*a, m3), body(50));
    a->close();
    // The chain keeps index order although the frame moved to the end.
    EXPECT_TRUE(squish::check_files(base(), true).ok) << squish::check_files(base(), true).problem;
}

TEST_F(SquishTest, PurgeByMaxAndSkip) {
    auto a = area();
    a->open();
    for (int i = 0; i < 3; ++i) post(*a, body(20));
    a->close();
    patch_base({{124, 3}, {12, 1}});  // Max 3, Skip 1
    a->open();
    // This save brings the count to 4, one more than Max. Skip protects the first message, so 2
    // stays and 3 is the one deleted.
    EXPECT_EQ(post(*a, body(20)), 5u);
    EXPECT_EQ(std::vector<std::uint32_t>(nums.numbers().begin(), nums.numbers().end()),
              (std::vector<std::uint32_t>{2, 4, 5}));
    a->close();
    EXPECT_TRUE(squish::check_files(base(), true).ok);
}

TEST_F(SquishTest, ClosedAreaScanCountsFromTheIndex) {
    auto index = [](std::initializer_list<std::uint32_t> numbers) {
        Put p;
        std::uint32_t ofs = 256;
        // The offset is raised before it is written, so the entries point to 556, 856 and 1156.
        // The hashes stay 0; the counts below come out without them.
        for (auto n : numbers) p.u32(ofs += 300).u32(n).u32(0);
        return p.b;
    };
    auto base_rec = [&](std::uint32_t count) {
        Put p;
        p.u16(256).u16(0).u32(count).u32(count).u32(0).u32(0).u32(9).text(stored_name(base()), 80);
        p.u32(0).u32(0).u32(0).u32(0).u32(256).u32(0).u16(0).u16(28).zeros(124);
        return p.b;
    };
    // Scan mode 2 counts from the index and does not accept numbers that fail to rise: 5, 7, 6
    // counts as 2 and 5, 5 as 0. 0xFFFFFFFF ends the count too, so 3, 0xFFFFFFFF, 5 gives 1. In
    // the last case 17 bytes hold one whole entry and five bytes of another.
    struct Case {
        bytes sqi;
        std::uint32_t base_count;
        int scan_mode;
        std::uint32_t expect;
    } cases[] = {
        {index({5, 7, 6}), 3, 2, 2},
        {index({5, 5}), 2, 2, 0},
        {index({5, 7, 9}), 3, 2, 3},
        {index({3}), 0, 2, 0},  // one entry: the base record's count rules
        {index({3}), 1, 2, 1},
        {index({3, 4, 5}), 2, 1, 2},  // scan mode 1 reads the base record
        {index({3, 0xFFFFFFFFu, 5}), 3, 2, 1},
        {bytes(17, 0x11), 1, 2, 1},  // a cut record is not read
    };
    for (const auto& c : cases) {
        SquishExit();
        SquishInit("", 0, false, 1, c.scan_mode);
        sq_spit(file(".sqi"), c.sqi);
        // The data file is long enough for the frames the index points to.
        bytes sqd = base_rec(c.base_count);
        // The file ends at 1456, beyond the highest offset that the index lambda produces for
        // three entries, so its size does not lower their count.
        sqd.resize(256 + 300 * 4, 0);
        sq_spit(file(".sqd"), sqd);
        auto a = area();
        a->scan_area();
        EXPECT_EQ(nums.count(), c.expect) << c.sqi.size() << " mode " << c.scan_mode;
        EXPECT_EQ(a->open_count, 0);
    }
}

// A sparse gigabyte of index: scans read no more entries than the data file
// has frames for, open or closed, and a base record that agrees with the
// index's length changes nothing of that.
TEST_F(SquishTest, IndexScanReadsNoMoreThanTheDataFileHolds) {
    std::uint32_t last = 0;
    {
        auto a = area();
        a->open();
        for (int i = 0; i < 3; ++i) last = post(*a, "text\r");
        a->close();
    }
    constexpr std::uint64_t kGig = 1ull << 30;
    struct Case {
        const char* what;
        std::uint32_t num_msg;  // 0: as written
        int scan_mode;
    } cases[] = {
        {"zeros after three entries", 0, 2},
        {"zeros after three entries, base record read", 0, 1},
        {"base record counting the whole index", static_cast<std::uint32_t>(kGig / 12), 2},
        {"base record counting the whole index, read", static_cast<std::uint32_t>(kGig / 12), 1},
    };
    // Each frame here takes 28 + 238 + 1 + 5 + 1 = 273 bytes, so the data file ends at 1075 and
    // has room for three frames, against the 89478485 entries that a gigabyte of index can hold.
    const auto sqd = sq_slurp(file(".sqd"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SquishExit();
        SquishInit("", 0, false, squish::REUSE_SPLIT, c.scan_mode);
        // Puts the data file back, which undoes the count patched in by an earlier case. The index
        // needs no such step, since its first three entries are not changed.
        sq_spit(file(".sqd"), sqd);
        if (c.num_msg) patch_base({{4, c.num_msg}});
        // The added bytes read as zeros, so the entries from the fourth on have offset 0 and
        // number 0.
        fs::resize_file(file(".sqi"), kGig);
        auto a = area();
        a->scan_area();
        EXPECT_EQ(nums.count(), 3u);
        a->open();
        EXPECT_EQ(nums.count(), 3u);
        EXPECT_EQ(nums.at(3), last);
        a->close();
        EXPECT_EQ(fs::file_size(file(".sqi")), kGig);  // a damaged base is not written
    }
    EXPECT_FALSE(squish::check_files(base(), false).ok);
}

// A base file that is a pipe (no program writes to it) holds neither the
// count nor the open: the area is reported and stays empty.
TEST_F(SquishTest, ABaseFileThatIsAPipeIsReportedAtOnce) {
    for (const char* ext : {".sqd", ".sqi"}) {
        SCOPED_TRACE(ext);
        {
            auto a = area();
            a->open();
            post(*a, "one\r");
            a->close();
        }
        fs::remove(file(ext));
        ASSERT_EQ(::mkfifo(file(ext).c_str(), 0600), 0);
        // Opening a pipe for reading normally waits until someone opens it for writing, so a
        // driver that treated it like a file would hang. The steps run under EndsWithin to turn
        // such a hang into a failed check.
        const auto steps = [&] {
            auto a = area();
            a->scan_area();
            EXPECT_EQ(nums.count(), 0u);
            a->scan_area_pm();
            a->open();
            EXPECT_EQ(nums.count(), 0u);
            a->close();
            EXPECT_NE(log_text().find("Not a regular file"), std::string::npos) << log_text();
        };
        EXPECT_TRUE(EndsWithin(20, steps));
        // The pipe has to go before the next round, which starts by creating a normal base under
        // the same names.
        fs::remove(file(".sqd"));
        fs::remove(file(".sqi"));
        fs::remove(file(".sql"));
    }
}

TEST_F(SquishTest, LastReadFilePersonalMailAndScanTrace) {
    SquishExit();
    SquishInit("", 3, false, 1, 2);
    msgbase_cfg.trace_scans = true;
    auto a = area();
    a->open();
    post(*a, body(10), "sysop name");
    post(*a, body(10), "Someone");
    post(*a, body(10), "Sysop Name");
    post(*a, body(10), "SYSOP NAME", ftn_attr::w0::LOC | ftn_attr::w0::RCV);
    post(*a, body(10), "Second Alias");
    a->lastread_index = 2;
    a->close();
    auto sql = sq_slurp(file(".sql"));
    // Slots are four bytes and start with user 0, so user 3 is at offset 12 and the file has 16
    // bytes. The slot stores a message number and not a position: the messages are 2 to 6, so
    // position 2 is number 3.
    ASSERT_EQ(sql.size(), 16u);
    EXPECT_EQ(sq_u32_at(sql, 12), 3u);  // user 3, the number at position 2
    EXPECT_EQ(sq_u32_at(sql, 0), 0u);

    a->scan_area_pm();
    // Message 2 lies before the last-read number 3, 5 carries RCV, and 6 is addressed to the
    // second entry of usernames. With the options at their default just 4 is listed; pm_options 4
    // brings in one more below.
    EXPECT_EQ(std::vector<std::uint32_t>(pm.numbers().begin(), pm.numbers().end()),
              (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(a->lastread_index, 2u);
    EXPECT_EQ(a->lastread_msgno, 3u);
    EXPECT_EQ(nums.count(), 5u);
    msgbase_cfg.pm_options = 4;
    a->scan_area_pm();
    EXPECT_EQ(pm.count(), 2u);
    EXPECT_NE(log_text().find("TEST.ECHO: t:5, l:2, fm:2, hm:6, lr:3, u:3, pm:2"),
              std::string::npos)
        << log_text();
}

TEST_F(SquishTest, AttributesUnsentHighWaterAndTimesRead) {
    auto a = area(area_type::echomail);
    a->open();
    for (int i = 0; i < 9; ++i) post(*a, body(5), "All", ftn_attr::w0::LOC | ftn_attr::w0::SNT);
    a->close();
    // The nine messages are numbered 2 to 10, so the mark is set above the highest one to give the
    // save below something to pull back.
    patch_base({{16, 12}});  // high-water mark
    a->open();
    // An unsent echomail message numbered 10 with the mark at 12 sets it to 9.
    MessageRecord m;
    m.msgno = 10;
    ASSERT_EQ(a->load_hdr(m), 1);
    // The messages were posted with SNT. Replacing the whole word drops that bit along with
    // setting UNS, so the message turns from sent to unsent.
    m.attr.word[0] = ftn_attr::w0::LOC | ftn_attr::w0::UNS;
    m.attr.word[1] = ftn_attr::w1::PRN | ftn_attr::w1::SCN;
    a->save_hdr(SAVE_EXISTING, m);
    EXPECT_EQ(a->area_data()->base.high_water, 9u);
    ResetMsg(m);
    m.msgno = 10;
    ASSERT_EQ(a->load_hdr(m), 1);
    // SCN is not stored while UNS is set; PRN is.
    EXPECT_EQ(m.attr.word[1], ftn_attr::w1::PRN);
    EXPECT_TRUE(m.attr.word[0] & ftn_attr::w0::UNS);
    EXPECT_EQ(m.timesread, 0u);
    m.timesread = 1;
    a->update_timesread(m);
    ResetMsg(m);
    m.msgno = 10;
    ASSERT_EQ(a->load_hdr(m), 1);
    EXPECT_EQ(m.timesread, 1u);
    a->close();

    // Netmail with the direct switch: crash and hold load as direct and save back.
    SquishExit();
    SquishInit("", 0, true, 1, 2);
    auto n = area(area_type::netmail);
    n->open();
    ResetMsg(m);
    m.msgno = 2;
    ASSERT_EQ(n->load_hdr(m), 1);
    m.attr.word[0] = ftn_attr::w0::DIR | ftn_attr::w0::LOC;
    n->save_hdr(SAVE_EXISTING, m);
    // The first message's header begins at 256 + 28 with its attribute word. The mask leaves out
    // the upper half, where the 0x20000 bit is stored.
    EXPECT_EQ(sq_u32_at(sq_slurp(file(".sqd")), 256 + 28) & 0xFFFF,
              ftn_attr::w0::LOC | ftn_attr::w0::HLD | ftn_attr::w0::CRA);
    ResetMsg(m);
    m.msgno = 2;
    ASSERT_EQ(n->load_hdr(m), 1);
    // UNS was not among the bits saved, yet it comes back. The hand-built base shows the same: PVT
    // and LOC load with UNS added.
    EXPECT_EQ(m.attr.word[0], ftn_attr::w0::DIR | ftn_attr::w0::LOC | ftn_attr::w0::UNS);
    n->close();
}

TEST_F(SquishTest, RandomSavesChangesAndDeletesKeepTheBaseConsistent) {
    for (int mode = 0; mode <= 3; ++mode) {
        fs::remove(file(".sqd"));
        fs::remove(file(".sqi"));
        SquishExit();
        SquishInit("", 0, false, mode, 2);
        // A fixed seed for each mode repeats the same steps on every run, so the step named in a
        // failure can be reached again.
        std::mt19937 rng(20240611u + static_cast<unsigned>(mode));
        // What the base should contain, number to text. Posts, text changes and deletes are
        // mirrored here, and the whole map is compared with the base at the end of each mode.
        std::map<std::uint32_t, std::string> model;
        auto a = area();
        a->open();
        for (int step = 0; step < 400; ++step) {
            const int op = static_cast<int>(rng() % 10);
            const std::size_t len = 1 + rng() % 700;
            const char c = static_cast<char>('a' + rng() % 26);
            // Of the ten draws, 0 to 3 post, 4 to 6 change, 7 and 8 delete, and 9 rewrites a
            // header. An empty model turns whatever was drawn into a post, since there is no
            // message to pick.
            if (op < 4 || model.empty()) {
                const auto n = post(*a, body(len, c));
                ASSERT_EQ(model.count(n), 0u);
                model[n] = body(len, c);
            } else {
                auto it = model.begin();
                std::advance(it, static_cast<long>(rng() % model.size()));
                if (op < 7) {
                    change(*a, it->first, body(len, c));
                    it->second = body(len, c);
                } else if (op < 9) {
                    remove(*a, it->first);
                    model.erase(it);
                } else {
                    // A header save must leave the text alone, so the model stays as it is and the
                    // final comparison would show a damaged text.
                    MessageRecord m;
                    m.msgno = it->first;
                    ASSERT_EQ(a->load_hdr(m), 1);
                    m.attr.word[0] |= ftn_attr::w0::RCV;
                    a->save_hdr(SAVE_EXISTING, m);
                }
            }
            // Runs after steps 49, 99 and so on up to 399, so the last check covers the finished
            // sequence. The files are checked with the area closed; a reopen that came up
            // read-only would mean the driver takes its own files for damaged.
            if (step % 50 == 49) {
                a->close();
                const auto r = squish::check_files(base(), true);
                ASSERT_TRUE(r.ok) << "mode " << mode << " step " << step << ": " << r.problem;
                EXPECT_EQ(r.message_frames, model.size());
                a->open();
                ASSERT_FALSE(a->read_only());
            }
        }
        ASSERT_EQ(nums.count(), model.size());
        for (const auto& [n, text] : model) ASSERT_EQ(text_of(*a, n), text) << n;
        a->close();
    }
}

using testsupport::LockHolder;

// The hooks below capture nothing, so what they use has to live at namespace scope. The pointer is
// good only while the LockHolder it points to is in scope.
LockHolder* g_sq_holder = nullptr;
std::vector<std::pair<unsigned long, int>> g_sq_prompts;

TEST_F(SquishTest, LockOfByteZeroMeetsOtherProgramsFcntlLocks) {
    auto a = area();
    a->open();
    {
        // POSIX record locks do not conflict within one process, so the clash has to come from a
        // lock that another process owns.
        LockHolder holder(file(".sqd"));
        ASSERT_TRUE(holder.got());
        g_sq_holder = &holder;
        g_sq_prompts.clear();
        vhooks::wait_lock_retry = [](unsigned long count, int flag, const char*) {
            g_sq_prompts.emplace_back(count, flag);
            // Letting go during the second prompt allows the next try to succeed. The hook is then
            // called once more with 0 and 0 to close the wait, hence three entries for two
            // prompts.
            if (count == 2) g_sq_holder->release();
            return 1;
        };
        post(*a, body(10));
        EXPECT_EQ(g_sq_prompts,
                  (std::vector<std::pair<unsigned long, int>>{{1, 1}, {2, 1}, {0, 0}}));
        EXPECT_EQ(nums.count(), 1u);
    }
    // While the driver holds the lock, the other program is refused.
    a->lock();
    {
        LockHolder other(file(".sqd"));
        EXPECT_FALSE(other.got());
    }
    a->unlock();
    {
        LockHolder other(file(".sqd"));
        EXPECT_TRUE(other.got());
        // Agrees to one retry and refuses at the second prompt, which ends the program with code
        // 34. EXPECT_EXIT runs the call in a child process, so the test itself goes on and can
        // close the area.
        vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
            return count < 2 ? 1 : 0;
        };
        EXPECT_EXIT(a->lock(), ::testing::ExitedWithCode(34), "");
    }
    a->close();
}

TEST_F(SquishTest, DamagedFramesAreReportedAndOtherMessagesStillLoad) {
    // The messages get numbers 2, 3 and 4, and one header field of 3 is overwritten in each case.
    // The value 10 is too small because a message length includes the 238-byte message header. The
    // neighbours on both sides must still load, so one bad frame may not cost the messages behind
    // it.
    struct Case {
        const char* name;
        std::size_t field;  // offset inside the second frame's header
        std::uint32_t value;
    } cases[] = {
        {"frame id", 0, 0x12345678u},
        {"message length past the frame", 16, 0x7FFFFFF0u},
        {"control length past the message", 20, 0xFFFFFF00u},
        {"frame length past the file", 12, 0x40000000u},
        {"message length below a header", 16, 10u},
    };
    for (const auto& c : cases) {
        fs::remove(file(".sqd"));
        fs::remove(file(".sqi"));
        auto a = area();
        a->open();
        post(*a, body(30));
        const auto bad = post(*a, body(30));
        post(*a, body(30));
        const std::uint32_t ofs = offset_of(*a, bad);
        a->close();
        auto sqd = sq_slurp(file(".sqd"));
        sq_put_u32(sqd, ofs + c.field, c.value);
        sq_spit(file(".sqd"), sqd);
        a->open();
        EXPECT_EQ(text_of(*a, bad), "<none>") << c.name;
        EXPECT_EQ(text_of(*a, 2), body(30)) << c.name;
        EXPECT_EQ(text_of(*a, 4), body(30)) << c.name;
        a->close();
        EXPECT_NE(log_text().find("Message 3 of the Squish msgbase"), std::string::npos) << c.name;
    }
}

TEST_F(SquishTest, BadBasesOpenReadOnlyAndAreNeverWritten) {
    // Each case damages a good base of three messages.
    struct Case {
        const char* name;
        void (*damage)(bytes& sqd, bytes& sqi, std::uint32_t second);
    } cases[] = {
        {"truncated data file", [](bytes& sqd, bytes&, std::uint32_t) { sqd.resize(100); }},
        {"data file cut inside the frames",
         [](bytes& sqd, bytes&, std::uint32_t) { sqd.resize(sqd.size() - 50); }},
        {"truncated index", [](bytes&, bytes& sqi, std::uint32_t) { sqi.resize(30); }},
        {"first frame past the end",
         [](bytes& sqd, bytes&, std::uint32_t) { sq_put_u32(sqd, 104, 0x7FFFFFF0u); }},
        {"index points past the end",
         [](bytes&, bytes& sqi, std::uint32_t) { sq_put_u32(sqi, 12, 0x00FFFFFFu); }},
    };
    for (const auto& c : cases) {
        fs::remove(file(".sqd"));
        fs::remove(file(".sqi"));
        std::uint32_t second;
        {
            auto a = area();
            a->open();
            post(*a, body(30));
            const auto n = post(*a, body(30));
            post(*a, body(30));
            second = offset_of(*a, n);
            a->close();
        }
        auto sqd = sq_slurp(file(".sqd"));
        auto sqi = sq_slurp(file(".sqi"));
        c.damage(sqd, sqi, second);
        sq_spit(file(".sqd"), sqd);
        sq_spit(file(".sqi"), sqi);

        auto a = area();
        a->scan_area();  // closed: counted without a crash
        a->open();
        EXPECT_TRUE(a->read_only()) << c.name;
        post(*a, body(10));
        // Loops over a copy of the numbers, because remove may take entries out of nums on the
        // way.
        for (auto n : std::vector<std::uint32_t>(nums.numbers().begin(), nums.numbers().end())) {
            MessageRecord m;
            m.msgno = n;
            if (a->load_msg(m) == 1) {
                std::strcpy(SetMsgText(m, 16), "longer text\r");
                a->save_msg(SAVE_EXISTING, m);
                a->save_hdr(SAVE_EXISTING, m);
                m.timesread = 1;
                a->update_timesread(m);
            }
            remove(*a, n);
        }
        // A lock bracket without a change in between is tried too, as unlocking is a point where
        // the driver can write.
        a->lock();
        a->unlock();
        a->close();
        // The comparison is with the damaged bytes, so even a correction by the driver would fail
        // it.
        EXPECT_EQ(sq_slurp(file(".sqd")), sqd) << c.name;
        EXPECT_EQ(sq_slurp(file(".sqi")), sqi) << c.name;
        EXPECT_NE(log_text().find("is damaged"), std::string::npos) << c.name;
    }
}

// Chains and counts that disagree with a sound index, as an interrupted write
// (or a program that stopped in the middle) leaves them: the next open with
// write access rebuilds chains and base record from the index, every message
// stays, and the next save is stored.
TEST_F(SquishTest, BasesLeftHalfWrittenAreRepairedFromTheIndex) {
    // A frame's next pointer lies 4 bytes into its header, so second + 4 either points the middle
    // frame at itself or sends the chain back to the first frame at 256. Offsets 112 and 116 are
    // the ends of the free chain, here naming a frame that still holds a message. Offset 4 is the
    // message count: 2 against three index entries is what an interrupted append leaves.
    struct Case {
        const char* name;
        void (*damage)(bytes& sqd, bytes& sqi, std::uint32_t second);
    } cases[] = {
        {"frame chain into a loop",
         [](bytes& sqd, bytes&, std::uint32_t second) { sq_put_u32(sqd, second + 4, second); }},
        {"frame chain back to the start",
         [](bytes& sqd, bytes&, std::uint32_t second) { sq_put_u32(sqd, second + 4, 256); }},
        {"free chain into a loop",
         [](bytes& sqd, bytes&, std::uint32_t second) {
             sq_put_u32(sqd, 112, second);
             sq_put_u32(sqd, 116, second);
         }},
        {"an append stopped before the base record",
         [](bytes& sqd, bytes&, std::uint32_t) { sq_put_u32(sqd, 4, 2); }},
        {"a delete stopped before the index was cut",
         [](bytes&, bytes& sqi, std::uint32_t) {
             sqi.insert(sqi.end(), sqi.end() - 12, sqi.end());
         }},
    };
    for (const auto& c : cases) {
        fs::remove(file(".sqd"));
        fs::remove(file(".sqi"));
        std::uint32_t second;
        {
            auto a = area();
            a->open();
            post(*a, body(30, 'a'));
            const auto n = post(*a, body(30, 'b'));
            post(*a, body(30, 'c'));
            second = offset_of(*a, n);
            a->close();
        }
        auto sqd = sq_slurp(file(".sqd"));
        auto sqi = sq_slurp(file(".sqi"));
        c.damage(sqd, sqi, second);
        sq_spit(file(".sqd"), sqd);
        sq_spit(file(".sqi"), sqi);

        auto a = area();
        a->open();
        EXPECT_FALSE(a->read_only()) << c.name;
        EXPECT_EQ(text_of(*a, 2), body(30, 'a')) << c.name;
        EXPECT_EQ(text_of(*a, 3), body(30, 'b')) << c.name;
        EXPECT_EQ(text_of(*a, 4), body(30, 'c')) << c.name;
        // The messages were 2 to 4, so 5 shows that the repair kept the numbering going and that
        // the area takes new messages again.
        EXPECT_EQ(post(*a, body(10, 'd')), 5u) << c.name;
        a->close();
        const auto r = squish::check_files(base(), true);
        EXPECT_TRUE(r.ok) << c.name << ": " << r.problem;
        EXPECT_NE(log_text().find("repaired"), std::string::npos) << c.name;
    }
}

// A base we may only read is read as far as it is sound, never repaired.
TEST_F(SquishTest, HalfWrittenReadOnlyBaseIsReadNotRepaired) {
    {
        auto a = area();
        a->open();
        for (char ch : {'a', 'b', 'c'}) post(*a, body(30, ch));
        a->close();
    }
    auto sqi = sq_slurp(file(".sqi"));
    sqi.insert(sqi.end(), sqi.end() - 12, sqi.end());
    sq_spit(file(".sqi"), sqi);
    const auto sqd = sq_slurp(file(".sqd"));
    // Without the write bits the driver can open the files for reading only. This needs an
    // ordinary user, as permission bits do not hold root back.
    fs::permissions(file(".sqd"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::permissions(file(".sqi"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto a = area();
    a->open();
    EXPECT_EQ(nums.count(), 3u);
    EXPECT_EQ(text_of(*a, 4), body(30, 'c'));
    a->close();
    EXPECT_EQ(sq_slurp(file(".sqd")), sqd);
    EXPECT_EQ(sq_slurp(file(".sqi")), sqi);
}

TEST_F(SquishTest, DeleteMovesTheLastReadPositionOnlyFromBeforeIt) {
    // A delete at or before the last-read position lowers it by one, and a delete after it changes
    // nothing: from position 2, removing 3 leaves 2, while removing 2 or 1 gives 1. Position 0
    // stays 0 and must not wrap around, the value being unsigned.
    struct Case {
        std::uint32_t lastread, deleted_pos, expect;
    } cases[] = {{2, 3, 2}, {2, 2, 1}, {2, 1, 1}, {0, 1, 0}, {4, 4, 3}};
    for (const auto& c : cases) {
        fs::remove(file(".sqd"));
        fs::remove(file(".sqi"));
        auto a = area();
        a->open();
        for (int i = 0; i < 4; ++i) post(*a, body(10));
        a->lastread_index = c.lastread;
        // nums.at takes positions counted from 1, as lastread_index does, and gives the message
        // number that remove needs.
        remove(*a, nums.at(c.deleted_pos));
        EXPECT_EQ(a->lastread_index, c.expect) << c.lastread << " " << c.deleted_pos;
        a->close();
    }
}

TEST_F(SquishTest, UnlockWritesOnlyWhatChanged) {
    auto a = area();
    a->open();
    post(*a, body(10));
    post(*a, body(10));
    // Another program appends while this one holds the area open.
    auto b = area(area_type::echomail, &pm);
    b->open();
    post(*b, body(10));
    b->close();
    const auto sqd = sq_slurp(file(".sqd"));
    const auto sqi = sq_slurp(file(".sqi"));
    ASSERT_EQ(sqi.size(), 36u);
    // A bracket without changes writes nothing; the other program's message stays.
    a->lock();
    a->unlock();
    EXPECT_EQ(sq_slurp(file(".sqd")), sqd);
    EXPECT_EQ(sq_slurp(file(".sqi")), sqi);
    // A change rewrites the index from the changed entry on, with all three kept.
    remove(*a, 3);
    // The entries for 2 and 4 must remain, 24 bytes in all, with 4 in the number field of the
    // second entry at 12 + 4 = 16. Writing back the first area's old list would have lost message
    // 4.
    EXPECT_EQ(sq_slurp(file(".sqi")).size(), 24u);
    EXPECT_EQ(sq_u32_at(sq_slurp(file(".sqi")), 16), 4u);
    a->close();
    EXPECT_TRUE(squish::check_files(base(), true).ok);
}

int g_offers = 0;

TEST_F(SquishTest, SavingAVanishedMessageOffersToKeepTheText) {
    // With no hook installed the text is kept, as if the offer had been accepted. An answer of 0
    // is the one case here where it is dropped.
    struct Case {
        int answer;  // -1: no hook
        bool saved;
    } cases[] = {{-1, true}, {1, true}, {0, false}};
    for (const auto& c : cases) {
        fs::remove(file(".sqd"));
        fs::remove(file(".sqi"));
        g_offers = 0;
        vhooks::offer_save_as_new = nullptr;
        if (c.answer == 1)
            vhooks::offer_save_as_new = [](const char*, std::uint32_t) { return ++g_offers, 1; };
        if (c.answer == 0)
            vhooks::offer_save_as_new = [](const char*, std::uint32_t) { return ++g_offers, 0; };
        auto a = area();
        a->open();
        post(*a, body(10));
        const auto n = post(*a, body(10));
        MessageRecord m;
        m.msgno = n;
        ASSERT_EQ(a->load_msg(m), 1);
        {
            // Declared before the area that fills it, so it outlives that area. The separate list
            // leaves nums naming a message that is already gone from the files.
            VTag other;
            auto b = area(area_type::echomail, &other);
            b->open();
            remove(*b, n);
            b->close();
        }
        std::strcpy(SetMsgText(m, 32), "The user's edited text\r");
        a->save_msg(SAVE_EXISTING, m);
        EXPECT_EQ(g_offers, c.answer >= 0 ? 1 : 0);
        EXPECT_NE(log_text().find("is no longer in the Squish msgbase"), std::string::npos);
        if (c.saved) {
            // Numbers 2 and 3 were given out before, so the kept text is stored as 4; the deleted
            // message's number is not used again.
            EXPECT_EQ(m.msgno, 4u);
            EXPECT_EQ(text_of(*a, 4), "The user's edited text\r");
        }
        EXPECT_EQ(nums.count(), c.saved ? 2u : 1u);
        a->close();
        EXPECT_TRUE(squish::check_files(base(), true).ok);
    }
}

TEST_F(SquishTest, DumpShowsRecordsAndHeaderBytes) {
    auto a = area();
    a->open();
    const auto n = post(*a, body(10));
    MessageRecord m;
    m.msgno = n;
    LineRecord* head = nullptr;
    ASSERT_NE(a->make_dump_msg(&head, m), nullptr);
    std::vector<std::string> lines;
    for (LineRecord* l = head; l; l = l->next) lines.emplace_back(l->text);
    // Compares whole lines, so the padding and number formats of the dump are checked along with
    // its values.
    auto has = [&](const std::string& s) {
        return std::find(lines.begin(), lines.end(), s) != lines.end();
    };
    EXPECT_EQ(lines[0], "Hexdump of Squish-style message header and text");
    EXPECT_TRUE(has("Msgbase        : " + base()));
    EXPECT_TRUE(has("Umsgid         : 2"));
    EXPECT_TRUE(has("FirstFrame     : 00000100h (256)"));
    EXPECT_TRUE(has("Frame-ID       : AFAE4453h"));
    EXPECT_TRUE(has("Attr           : 00020100h (00000000000000100000000100000000b)"));
    const auto hex = std::find(lines.begin(), lines.end(), "Hexdump of message header:");
    ASSERT_NE(hex, lines.end());
    // The 238 header bytes make 15 rows of 16, the last one short. The first row is two lines
    // below the heading and the last is 14 rows further on, starting at 14 * 16 = 224, or E0 in
    // hex.
    ASSERT_GE(lines.end() - hex, 18);
    EXPECT_EQ(hex[2].substr(0, 7), "0000   ");
    EXPECT_EQ(hex[16].substr(0, 7), "00E0   ");
    EXPECT_STREQ(m.text, body(10).c_str());
    a->close();
}

}  // namespace

namespace {
int sq_prompts = 0;
}  // namespace

// A base we may only read: read as usual, no lock-retry prompt, the user told
// once, no byte of the base or its last-read file written by anything.
TEST_F(SquishTest, ReadOnlyBaseIsReadAndNeverWritten) {
    std::uint32_t first = 0, second = 0;
    {
        auto a = area();
        a->open();
        first = post(*a, "first\r", "Sysop Name");
        second = post(*a, "second\r");
        a->lastread_index = 1;
        a->close();
    }
    const char* exts[] = {".sqd", ".sqi", ".sql"};
    std::vector<std::vector<std::uint8_t>> before;
    for (const char* ext : exts) {
        before.push_back(sq_slurp(file(ext)));
        // Replaces the whole permission set instead of removing bits, so no write permission is
        // left on the file for anyone.
        fs::permissions(file(ext), fs::perms::owner_read | fs::perms::group_read);
    }
    sq_prompts = 0;
    vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
        // A call with count 0 closes a wait and is no prompt, so it is not counted.
        if (count) ++sq_prompts;
        return 0;
    };
    auto a = area();
    a->open();
    ASSERT_EQ(nums.count(), 2u);
    EXPECT_EQ(text_of(*a, first), "first\r");
    MessageRecord m;
    m.msgno = first;
    ASSERT_EQ(a->load_msg(m), 1);
    m.attr.word[0] |= ftn_attr::w0::RCV;
    // From here on the test tries to store a header, a read count, a new message, a delete and a
    // last-read position, then suspends and resumes. The byte comparison after the close covers
    // them together.
    a->save_hdr(SAVE_EXISTING, m);
    m.timesread = 3;
    a->update_timesread(m);
    EXPECT_EQ(post(*a, "refused\r"), 0u);
    remove(*a, second);
    a->lastread_index = 2;
    a->suspend();
    a->resume();
    a->close();
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(sq_slurp(file(exts[i])), before[i]) << exts[i];
    EXPECT_EQ(sq_prompts, 0);
    const std::string text = log_text();
    const auto told = text.find("read-only: nothing is stored");
    ASSERT_NE(told, std::string::npos);
    // Searching again from told + 1 shows that the notice appears once, although several attempts
    // to store something were refused.
    EXPECT_EQ(text.find("read-only: nothing is stored", told + 1), std::string::npos);
}

TEST_F(SquishTest, MissingDirectoryIsReportedAndReadsEmpty) {
    // Built by hand because area() points at the test's own directory, which exists.
    auto a = std::make_unique<SquishArea>();
    const std::string gone = (dir / "gone" / "base").string();
    a->strings.set("GONE", "Gone", gone.c_str());
    a->cfg.type = area_type::echomail;
    a->msgno_list = &nums;
    a->pm_list = &pm;
    a->scan_area();
    a->open();
    EXPECT_EQ(nums.count(), 0u);
    EXPECT_EQ(post(*a, "t\r"), 0u);
    a->close();
    EXPECT_NE(log_text().find(gone + ".sqd"), std::string::npos);
    // The driver creates missing base files on open, but it must not create the directory for
    // them.
    EXPECT_FALSE(fs::exists(dir / "gone"));
}
