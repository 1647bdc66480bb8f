/*
 * Checks the Virebase message-base driver on real files in a temporary directory, with attention
 * to what its wider records allow: 500 boards and 32-bit message numbers. The tests start the wide
 * state with VireWideInit, save and read through areas made by the fixture, and compare the files
 * at offsets worked out from the record sizes. Some values are patched into the files directly to
 * reach cases that would otherwise need thousands of messages or another program. The areas share
 * the wide state, the global settings and the log, which the fixture releases in that order.
 */
#include "msgbase/hudson/virebase.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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
// Writes the low half first, so 70000 (0x11170) becomes the bytes 70 11 01 00.
std::string vb_le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// Builds the value from its lowest byte up. Each byte is made unsigned and widened to 32 bits
// before the shift, so a high byte can neither spread its sign nor overflow an int.
std::uint32_t vb_u32_at(const std::string& s, std::size_t off) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t{static_cast<unsigned char>(s[off + i])} << (8 * i);
    return v;
}
unsigned vb_u16_at(const std::string& s, std::size_t off) {
    return static_cast<unsigned char>(s[off]) | static_cast<unsigned char>(s[off + 1]) << 8;
}

// Holds one test's directory, log and areas. The areas point to number lists owned here, so the
// lists must live longer than they do.
class VirebaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vrn_vire_XXXXXX";
        root = mkdtemp(tmpl);
        base = root / "base";
        fs::create_directories(base);
        log_path = root / "vireon.log";
        log = std::make_unique<vlog>();
        log->open(log_path.c_str(), "Vireon", "VRN2", 0, 0, VSH_DENYNO);
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.log = log.get();
        msgbase_cfg.usernames = {"Joe Sysop"};
    }
    // The areas are dropped while their lists and the wide state still exist, and the log goes
    // only after VireExit because the settings still point to it.
    void TearDown() override {
        areas.clear();
        VireExit();
        log.reset();
        msgbase_cfg = msgbase_settings{};
        fs::remove_all(root);
    }

    // Returns a configured but unopened area. The board is not checked here, which lets a test ask
    // for one outside the valid range.
    VireArea& area(unsigned board, std::uint32_t type = area_type::echomail) {
        auto a = std::make_unique<VireArea>();
        a->cfg.board = board;
        a->cfg.type = type;
        a->cfg.msgbase = msgbase_format::virebase;
        std::string echo = "VIRE" + std::to_string(board);
        a->strings.set(echo.c_str(), "desc", base.c_str());
        lists.push_back(std::make_unique<VTag>());
        pms.push_back(std::make_unique<VTag>());
        a->msgno_list = lists.back().get();
        a->pm_list = pms.back().get();
        areas.push_back(std::move(a));
        return *areas.back();
    }

    // Returns the number the message got, or 0 when the driver refused it.
    std::uint32_t save_new(VireArea& a, const std::string& text, std::uint32_t attr0 = w0::LOC) {
        MessageRecord m;
        std::snprintf(m.from, sizeof m.from, "Joe Sysop");
        std::snprintf(m.to, sizeof m.to, "All");
        std::snprintf(m.subject, sizeof m.subject, "Test");
        m.written = 1700000000;
        m.attr.word[0] = attr0;
        SetMsgText(m, text.size() + 1);
        std::memcpy(m.text, text.data(), text.size());
        a.new_msgno(m);
        a.save_msg(SAVE_NEW, m);
        return m.msgno;
    }

    std::string log_text() {
        std::ifstream in(log_path);
        std::string line, out;
        // Keeps the mark and the text from position 12 and cuts out the time stamp; lines without
        // blanks at 1 and 10 are skipped.
        while (std::getline(in, line))
            if (line.size() > 12 && line[1] == ' ' && line[10] == ' ')
                out += line.substr(0, 2) + line.substr(12) + "\n";
        return out;
    }

    fs::path root, base, log_path;
    std::unique_ptr<vlog> log;
    std::vector<std::unique_ptr<VireArea>> areas;
    std::vector<std::unique_ptr<VTag>> lists, pms;
};

TEST_F(VirebaseTest, NewBaseInEmptyDirectoryGetsSevenFilesAndTheUser) {
    VireWideInit(base.string(), "", -1);
    for (const char* f : {"msghdr.dat", "msgtxt.dat", "msgidx.dat", "msgtoidx.dat", "msginfo.dat",
                          "lastread.dat", "users.dat"})
        EXPECT_TRUE(fs::exists(base / f)) << f;
    // Three 32-bit values and 500 counters of 16 bits: 12 + 1000 = 1012.
    EXPECT_EQ(read_file(base / "msginfo.dat"), std::string(1012, '\0'));
    // One user has a 32-bit last-read number for 500 boards, hence 2000 bytes.
    EXPECT_EQ(read_file(base / "lastread.dat"), std::string(2000, '\0'));
    EXPECT_EQ(fs::file_size(base / "users.dat"), 158u);
    EXPECT_EQ(VireWide()->user_number, 0);
    EXPECT_NE(log_text().find("* Now added with user number 0."), std::string::npos);
}

TEST_F(VirebaseTest, BoardFiveHundredIsValidZeroAndFiveHundredOneAreNot) {
    VireWideInit(base.string(), "", 0);
    VireArea& top = area(500);
    top.open();
    save_new(top, "a\r");
    save_new(top, "b\r");
    save_new(top, "c\r");
    top.close();
    // The counter of board 500 is the last one, at offset 12 + 998 = 1010, right at the end of the
    // file.
    EXPECT_EQ(vb_u16_at(read_file(base / "msginfo.dat"), 12 + 499 * 2), 3u);
    // Two index records moved to boards 0 and 501 by another program.
    patch_file(base / "msgidx.dat", 6 + 4, le16(0));
    // An index record is six bytes, a 32-bit number and a 16-bit board, so this changes the board
    // of the third record. Only the first message is still in board 500.
    patch_file(base / "msgidx.dat", 12 + 4, le16(501));

    virebase_wide_open();
    top.scan_area();
    virebase_wide_close();
    EXPECT_EQ(top.msgno_list->count(), 1u);
    const std::string l = log_text();
    EXPECT_NE(l.find("! Found 2 msgs with an invalid board number (0 or >500)."),
              std::string::npos);
    EXPECT_NE(l.find("! In the Virebase msgbase at " + base.string() + "/."), std::string::npos);

    VireArea& beyond = area(501);
    // Opening an area with a board out of range is accepted; it is the save that is refused.
    beyond.open();
    EXPECT_EQ(save_new(beyond, "x\r"), 0u);
    EXPECT_FALSE(beyond.last_save_ok());
    beyond.close();
}

TEST_F(VirebaseTest, NumbersAboveSixteenBitsSurviveEverywhere) {
    VireWideInit(base.string(), "", 0);
    // Sets the highest number to 70000, past the 16-bit limit, without having to save that many
    // messages.
    patch_file(base / "msginfo.dat", 4, vb_le32(70000));
    VireArea& a = area(321, area_type::netmail);
    a.open();
    const std::uint32_t n = save_new(a, "big\r", w0::LOC | w0::UNS);
    EXPECT_EQ(n, 70001u);
    // If the number were cut to 16 bits anywhere on the way, 70001 would show up as 4465.
    EXPECT_EQ(vb_u32_at(read_file(base / "msghdr.dat"), 0), 70001u);
    const std::string idx = read_file(base / "msgidx.dat");
    EXPECT_EQ(idx, vb_le32(70001) + le16(321));
    const std::string info = read_file(base / "msginfo.dat");
    // The base held no messages, so the new one becomes the lowest as well as the highest number.
    EXPECT_EQ(vb_u32_at(info, 0), 70001u);
    EXPECT_EQ(vb_u32_at(info, 4), 70001u);
    EXPECT_EQ(vb_u32_at(info, 8), 1u);
    // Unsent netmail: its record number as a 32-bit value.
    EXPECT_EQ(read_file(base / "netmail.dat"), vb_le32(0));
    EXPECT_EQ(a.msgno_list->at(1), 70001u);

    MessageRecord m;
    m.msgno = n;
    ASSERT_EQ(a.load_msg(m), 1);
    EXPECT_EQ(m.msgno, 70001u);
    EXPECT_EQ(m.board, 321u);
    EXPECT_STREQ(m.text, "big\r");
    EXPECT_TRUE(m.attr.word[0] & w0::UNS);
    // The area works with a position in its list, here 1, but the file stores the message number.
    // Board 321 has its place at 320 * 4 = 1280.
    a.lastread_index = 1;
    a.close();
    EXPECT_EQ(vb_u32_at(read_file(base / "lastread.dat"), 320 * 4), 70001u);

    a.open();
    // Opening turns the stored number 70001 back into its position in the list.
    EXPECT_EQ(a.lastread_index, 1u);
    EXPECT_EQ(a.lastread_msgno, 70001u);
    a.close();
}

TEST_F(VirebaseTest, UnequalRecordCountsEndStartUpWithTheReport) {
    // Two headers and two index records stand against three in msgtoidx.dat, all with sizes that
    // are whole multiples of their record length.
    write_file(base / "msghdr.dat", std::string(198 * 2, '\0'));
    write_file(base / "msgidx.dat", std::string(6 * 2, '\0'));
    write_file(base / "msgtoidx.dat", std::string(36 * 3, '\0'));
    EXPECT_EXIT(VireWideInit(base.string(), "", 0), ::testing::ExitedWithCode(34), "");
    const std::string l = log_text();
    EXPECT_NE(l.find("! The Virebase msgbase files do not have the same number of records."),
              std::string::npos);
    EXPECT_NE(l.find(": " + base.string() + "/msgtoidx.dat (3 records)."), std::string::npos);
}

TEST_F(VirebaseTest, DumpTitleAndItsLastLine) {
    VireWideInit(base.string(), "", 0);
    VireArea& a = area(499);
    a.open();
    MessageRecord m;
    m.msgno = save_new(a, "dump\r");
    LineRecord* head = nullptr;
    // The record needs only its number here. The lines returned through head are the caller's to
    // free.
    ASSERT_NE(a.make_dump_msg(&head, m), nullptr);
    std::vector<std::string> lines;
    for (LineRecord* l = head; l; l = l->next) lines.push_back(l->text);
    EXPECT_EQ(lines.front(), "Hexdump of Virebase message header and text");
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "Board 491-500 :     0     0     0     0     0     0     0     0     1     0"),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Dump of lastread.dat:"), lines.end());
    // 198 bytes: the last hex line holds 6 bytes at 00C0.
    EXPECT_EQ(lines.back().substr(0, 7), "00C0   ");
    EXPECT_EQ(lines.back().size(), 7u + 16 * 3 + 4 + 6);
    FreeLineList(head);
    a.close();
}

}  // namespace
