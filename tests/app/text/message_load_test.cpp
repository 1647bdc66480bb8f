/*
 * Loads messages from a temporary *.MSG area and checks the record that comes back, the state
 * written to the base and the filtering of unwanted mail. The fixture points the globals cfg and
 * CurrentArea at its own objects. Tests go through MakeArea, then in most cases Put, then
 * LoadMessage, which takes the message at the driver's lastread_index. The twit tests need no
 * area: they hand records straight to CheckTwit and TwitSkipper.
 */
#include "app/text/message_load.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/config/globals.h"
#include "app/text/line_model.h"
#include "msgbase/fido/fido.h"

namespace fs = std::filesystem;

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

ftn_addr Addr(const char* text) {
    ftn_addr a;
    a.reset_parse(text);
    return a;
}

// Owns the configuration, the area and the directory that the globals refer to during a test. The
// previous cfg and CurrentArea are kept and put back, so nothing points into a fixture that is
// gone.
class LoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_cfg_ = cfg;
        cfg = &record_;
        saved_area_ = CurrentArea;
        // mkdtemp replaces the X's in place, so the template has to be a writable array; root_
        // takes its own copy of the path.
        char tmpl[] = "/tmp/vrn_lmsg_XXXXXX";
        root_ = mkdtemp(tmpl);
        FidoInit("lastread", false, false, 0, "");
        // The single address of ours. Netmail to 2:280/1 can therefore count as mail to the user,
        // while 2:280/99 cannot.
        record_.ident.akas.push_back({Addr("2:280/1"), "", 0});
        ConfigUser user;  // any address of ours
        user.name = "Joe Sysop";
        record_.ident.users.push_back(user);
        // Both are globals that loading changes, so a value left by an earlier test would spoil
        // the checks on them.
        ToYouCount = 0;
        ReceiptPending = false;
    }
    void TearDown() override {
        // The area is closed and destroyed while the driver set-up, the directory and record_ are
        // still there. CurrentArea refers to the destroyed area until it is restored below.
        if (area_ && area_->is_open()) area_->Close();
        area_.reset();
        FidoExit();
        fs::remove_all(root_);
        cfg = saved_cfg_;
        CurrentArea = saved_area_;
    }

    // A *.MSG area of the type as the current area, opened.
    void MakeArea(std::uint32_t type, std::uint32_t word1 = 0) {
        // Assigning here destroys the area of an earlier call, so a test that calls this in a loop
        // closes the old one first.
        area_ = AreaList::NewArea(kFmtFts1);
        area_->cfg().type = type;
        area_->cfg().aka = Addr("2:280/1");
        area_->cfg().attr.word[1] = word1;
        // Joining with an empty name gives the path a trailing separator, so that a file name can
        // be appended directly.
        area_->set_texts("TEST", "test", (root_ / "").string());
        CurrentArea = area_.get();
        area_->Open();
    }

    // Writes a message through the driver and leaves the last-read position on it.
    std::uint32_t Put(const char* to, const char* dest, const std::string& text,
                      std::uint32_t attr0 = 0) {
        // Returns the message number, which is not the same thing as lastread_index: that one is a
        // position in msgno_list. The sender is fixed as "Some Body", so a test about the sender
        // has to build its own record.
        MessageRecord m;
        CopyField(m.from, "Some Body");
        CopyField(m.to, to);
        CopyField(m.subject, "test");
        m.orig = m.orig_stored = Addr("2:280/5");
        m.dest = m.dest_stored = Addr(dest);
        m.attr.word[0] = attr0;
        // The extra byte carries the terminating NUL along with the text.
        std::memcpy(SetMsgText(m, text.size() + 1), text.c_str(), text.size() + 1);
        area_->NewMsgno(m);
        area_->driver().save_msg(SAVE_NEW, m);
        // The area is closed and opened again so that position_of looks in the list of a freshly
        // opened area.
        area_->Close();
        area_->Open();
        area_->driver().lastread_index = area_->msgno_list.position_of(m.msgno);
        return m.msgno;
    }

    ConfigRecord record_;
    ConfigRecord* saved_cfg_ = nullptr;
    Area* saved_area_ = nullptr;
    fs::path root_;
    std::unique_ptr<Area> area_;
    MessageRecord msg_;
};

TEST_F(LoadTest, LoadsTheMessageIntoLines) {
    MakeArea(kTypeEcho);
    const std::uint32_t no =
        Put("All", "2:280/9",
            "\x01MSGID: 2:280/5 1234abcd\rHello there\r--- x\r * Origin: o (2:280/5)\r");
    ASSERT_NE(no, 0u);
    EXPECT_EQ(LoadMessage(msg_, 79), 1);
    EXPECT_EQ(msg_.msgno, no);
    EXPECT_STREQ(msg_.to, "All");
    // The value alone is kept: the control byte and the "MSGID: " label are cut off, as is the " *
    // Origin: " lead of the next field.
    EXPECT_STREQ(msg_.msgid, "2:280/5 1234abcd");
    EXPECT_STREQ(msg_.origin, "o (2:280/5)");
    // Echomail: the destination addresses are not shown.
    EXPECT_EQ(msg_.dest.net, 0);
    EXPECT_EQ(msg_.dest_stored.net, 0);
    ASSERT_NE(msg_.display, nullptr);
    EXPECT_STREQ(msg_.display[0]->text, "Hello there");
    EXPECT_EQ(msg_.timesread, msg_.timesread_before + 1);

    // Number 0 does not reach the driver; a missing message leaves only its number.
    EXPECT_EQ(LoadMsgText(*area_, msg_, 0, 79, 0), 0);
    EXPECT_EQ(LoadMsgText(*area_, msg_, 999, 79, 0), 0);
    EXPECT_EQ(msg_.msgno, 999u);
    EXPECT_EQ(msg_.lines, nullptr);
    // Raw loads build no lines.
    EXPECT_EQ(LoadMsgText(*area_, msg_, no, 79, kLoadRaw), 1);
    EXPECT_EQ(msg_.lines, nullptr);
    EXPECT_NE(msg_.text, nullptr);
}

// A message shown keeps its lines in its raw text; whatever stores it again
// (its header or the whole of it) stores the text as it was read, and the
// lines shown stay as they were.
TEST_F(LoadTest, AShownMessageIsStoredAsItWasRead) {
    MakeArea(kTypeEcho);
    const std::string text =
        "\x01MSGID: 2:280/5 1234abcd\rHello there\r\r> a quote\rwrapped at twenty "
        "columns, this line is\r--- x\r * Origin: o (2:280/5)\r";
    const std::uint32_t no = Put("All", "2:280/9", text);
    // The first pass stores through SaveHdr, the second through SaveMsg. The second also loads
    // what the first one left in the base.
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "the whole message" : "its header");
        // A width of 20 forces the long line to wrap, so the lines shown differ from the lines of
        // the stored text.
        ASSERT_EQ(LoadMessage(msg_, 20), 1);
        std::vector<std::string> shown;
        std::size_t borrowed = 0;
        for (const LineRecord* l = msg_.lines; l; l = l->next) {
            // Copied into strings of their own, since the line text may lie in the very buffer
            // that saving works on.
            shown.emplace_back(l->text);
            borrowed += l->borrowed;
        }
        // Makes sure the case is really met: if the lines held copies of their own, the
        // comparisons below would prove little.
        EXPECT_GT(borrowed, 2u);
        EXPECT_EQ(StoredText(msg_), text);
        if (whole)
            EXPECT_TRUE(area_->SaveMsg(SAVE_EXISTING, msg_));
        else
            area_->SaveHdr(SAVE_EXISTING, msg_);
        std::vector<std::string> after;
        for (const LineRecord* l = msg_.lines; l; l = l->next) after.emplace_back(l->text);
        EXPECT_EQ(after, shown);
        EXPECT_STREQ(msg_.text, text.c_str());
        // A separate record and a raw load show what the base holds, not what msg_ still has in
        // memory.
        MessageRecord stored;
        ASSERT_EQ(LoadMsgText(*area_, stored, no, 79, kLoadRaw), 1);
        EXPECT_STREQ(stored.text, text.c_str());
    }
}

TEST_F(LoadTest, NetmailKeepsDestinationAndMarksMailToTheUserOnce) {
    MakeArea(kTypeNet);
    // The name is in lower case while the configured user is "Joe Sysop", so the match has to
    // ignore case. RRQ is what makes the first reading raise ReceiptPending.
    const std::uint32_t no = Put("joe sysop", "2:280/1", "Hi Joe\r", w0::RRQ);
    LoadMessage(msg_, 79);
    EXPECT_EQ(msg_.dest.node, 1);
    EXPECT_TRUE(msg_.attr.word[1] & w1::TOU);
    EXPECT_TRUE(msg_.attr.word[0] & w0::RCV);
    EXPECT_NE(msg_.received, 0u);
    // Ends at 2 when this load is the one that marks the message received, and at 1 when it
    // already was, as the second load below shows.
    EXPECT_EQ(ToYouCount, 2);
    EXPECT_TRUE(ReceiptPending);
    EXPECT_FALSE(msg_.attr.word[1] & w1::UPD);
    // The received state went to the base, once.
    MessageRecord stored;
    ASSERT_TRUE(LoadMsgHeader(*area_, stored, no));
    EXPECT_TRUE(stored.attr.word[0] & w0::RCV);
    // Cleared by hand so that the second load would have to raise it again to be noticed.
    ReceiptPending = false;
    LoadMessage(msg_, 79);
    EXPECT_EQ(ToYouCount, 1);
    EXPECT_FALSE(ReceiptPending);
}

TEST_F(LoadTest, ReceivedMarkAboveTheHighWaterMarkKeepsSentBitAndDestination) {
    // The tosser exported message 2 (Sent) but its high-water mark still says 1;
    // the echomail header holds the destination the tosser wrote.
    FidoInit("lastread", true, false, 0, "");
    // Writes the file directly instead of through the driver, which keeps the attributes and
    // destination exactly as given. The lambda returns nothing because ASSERT_NE needs a void
    // function; a failure leaves only the lambda.
    auto put = [&](const char* name, const FidoHeader& h) {
        std::uint8_t b[kFidoHeaderSize];
        h.write(b, false);
        std::FILE* f = std::fopen((root_ / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b, 1, sizeof b, f);
        std::fputs("Hi Joe\r", f);
        std::fclose(f);
    };
    FidoHeader one;
    // In message 1 this field holds the high-water mark, so message 2 lies above it.
    one.replyto = 1;
    put("1.msg", one);
    FidoHeader h;
    h.from = "Some Body";
    h.to = "Joe Sysop";
    h.subject = "test";
    h.date = "01 Jan 24  12:00:00";
    h.dest_zone = 2, h.dest_net = 280, h.dest_node = 9;
    h.orig_zone = 2, h.orig_net = 280, h.orig_node = 5;
    h.attr = w0::SNT;
    put("2.msg", h);
    // Opened only after both files exist, so that message 2 is in the list when its position is
    // looked up.
    MakeArea(kTypeEcho);
    area_->driver().lastread_index = area_->msgno_list.position_of(2);
    ASSERT_EQ(LoadMessage(msg_, 79), 1);
    EXPECT_EQ(ToYouCount, 2);

    // Read from the file itself: a load clears the destination of echomail in the record, which
    // would hide whether the header kept it.
    std::FILE* f = std::fopen((root_ / "2.msg").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::uint8_t b[kFidoHeaderSize] = {};
    EXPECT_EQ(std::fread(b, 1, sizeof b, f), sizeof b);
    std::fclose(f);
    FidoHeader stored;
    stored.read(b, sizeof b, false);
    EXPECT_EQ(stored.attr, w0::SNT | w0::RCV);
    EXPECT_EQ(stored.dest_zone, 2);
    EXPECT_EQ(stored.dest_net, 280);
    EXPECT_EQ(stored.dest_node, 9);
    EXPECT_EQ(stored.timesread, 1);
}

TEST_F(LoadTest, ToUserNeedsAnOwnAddressInNetmailOnly) {
    const struct {
        std::uint32_t type;
        const char* dest;
        bool to_user;
    } cases[] = {
        {kTypeNet, "2:280/1", true},
        {kTypeNet, "2:280/99", false},  // the name alone is not enough in netmail
        {kTypeEcho, "2:280/99", true},
    };
    for (const auto& c : cases) {
        MakeArea(c.type);
        Put("Joe Sysop", c.dest, "x\r");
        LoadMessage(msg_, 79);
        EXPECT_EQ((msg_.attr.word[1] & w1::TOU) != 0, c.to_user) << c.type << " " << c.dest;
        // Closed before its directory goes. The next pass starts with an empty directory, so no
        // message of an earlier row can be loaded.
        area_->Close();
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
}

TEST_F(LoadTest, FromUserComparesTheFromNameOnly) {
    MakeArea(kTypeEcho);
    MessageRecord m;
    CopyField(m.from, "Joe Sysop");
    CopyField(m.to, "All");
    m.orig = m.orig_stored = Addr("2:280/1");
    // Three bytes: 'x', the carriage return and the NUL.
    std::memcpy(SetMsgText(m, 3), "x\r", 3);
    area_->NewMsgno(m);
    area_->driver().save_msg(SAVE_NEW, m);
    area_->Close();
    area_->Open();
    // Positions count from 1, and this is the only message.
    area_->driver().lastread_index = 1;
    LoadMessage(msg_, 79);
    EXPECT_TRUE(msg_.attr.word[1] & w1::FMU);
    EXPECT_FALSE(msg_.attr.word[1] & w1::TOU);
}

TEST_F(LoadTest, HexDumpAreaMakesNoDecision) {
    // Name and address would make this mail to the user in an ordinary netmail area, so the HEX
    // bit alone accounts for the missing mark.
    MakeArea(kTypeNet, w1::HEX);
    Put("Joe Sysop", "2:280/1", "x\r");
    LoadMessage(msg_, 79);
    EXPECT_FALSE(msg_.attr.word[1] & w1::TOU);
    EXPECT_EQ(msg_.timesread, 0u);
    EXPECT_EQ(ToYouCount, 0);
    // The text is shown as a dump, its offsets counted after the 190-byte header.
    LineRecord* last = LastLine(msg_.lines);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::string(last->text).substr(0, 7), "00BE   ");
    // These are 'x', the carriage return and the terminating NUL, so the dump takes in the
    // terminator too.
    EXPECT_NE(std::string(last->text).find("78 0D 00"), std::string::npos);
}

TEST_F(LoadTest, TwitFilter) {
    auto twit = [&](const char* name, const char* addr) {
        TwitEntry t;
        t.name = name;
        if (addr) t.addr = Addr(addr);
        record_.reader.twits.push_back(t);
    };
    // An entry without an address goes by name only; the next one, without a name, goes by address
    // only.
    twit("Bad*", nullptr);
    twit("", "3:1/1");
    record_.reader.twit_subjects.push_back("buy now");
    const struct {
        const char* name;
        const char* from;
        const char* orig;
        const char* to;
        const char* subject;
        int mode;
        bool to_user;
        bool addressee_switch;
        // 0 when no rule matches, otherwise the mode itself. The exception is mode 3, which gives
        // 1 for mail marked as being to the user.
        int result;
        bool addressee, subject_flag;
    } cases[] = {
        {"clean", "Good Guy", "2:280/5", "All", "hi", 3, false, false, 0, false, false},
        {"name wildcard, display", "bad boy", "2:280/5", "All", "hi", 1, false, false, 1, false,
         false},
        {"blank", "Bad Boy", "2:280/5", "All", "hi", 2, false, false, 2, false, false},
        {"skip", "Bad Boy", "2:280/5", "All", "hi", 3, false, false, 3, false, false},
        {"skip shows mail to the user", "Bad Boy", "2:280/5", "Joe", "hi", 3, true, false, 1, false,
         false},
        {"ignore skips even mail to the user", "Bad Boy", "2:280/5", "Joe", "hi", 4, true, false, 3,
         false, false},
        {"kill", "Bad Boy", "2:280/5", "All", "hi", 5, false, false, 5, false, false},
        {"empty name takes every sender of the address", "Anyone", "3:1/1", "All", "hi", 5, false,
         false, 5, false, false},
        {"subject", "Good Guy", "2:280/5", "All", "BUY NOW cheap", 2, false, false, 2, false, true},
        {"addressee without the switch", "Good Guy", "2:280/5", "Badman", "hi", 2, false, false, 0,
         false, false},
        {"addressee with the switch", "Good Guy", "2:280/5", "Badman", "hi", 2, false, true, 2,
         true, false},
    };
    for (const auto& c : cases) {
        MessageRecord m;
        CopyField(m.from, c.from);
        CopyField(m.to, c.to);
        CopyField(m.subject, c.subject);
        m.orig = Addr(c.orig);
        m.dest = Addr("2:280/1");
        // Set by hand, as these records never pass through a load that would work it out.
        if (c.to_user) m.attr.word[1] |= w1::TOU;
        record_.reader.twit_action = c.mode;
        record_.switches[Sw::TwitToAddressee] = c.addressee_switch;
        // Both start as true so that a row expecting false proves CheckTwit clears them, even when
        // nothing matches.
        bool a = true, s = true;
        EXPECT_EQ(CheckTwit(m, a, s), c.result) << c.name;
        EXPECT_EQ(a, c.addressee) << c.name;
        EXPECT_EQ(s, c.subject_flag) << c.name;
    }
}

TEST_F(LoadTest, TwitSkipFollowsTheMoveAndNeverBounces) {
    MessageRecord a, b;
    a.msgno = 1;
    b.msgno = 2;
    a.replies[3] = 7;
    TwitSkipper skip;
    EXPECT_EQ(skip.NextCommand(a, +1, 0xFF5B, false, false), 0xFF5B);
    // The direction decides, not the key handed in: 0xFF5B with -1 comes back as 0xFF5E.
    EXPECT_EQ(skip.NextCommand(b, -1, 0xFF5B, false, false), 0xFF5E);
    // Back at the first skipped message: no further key is queued.
    EXPECT_EQ(skip.NextCommand(a, +1, 0xFF5E, false, false), 0);
    // Forgets the first skipped message; without this the next call with message 1 would count as
    // being back at it.
    skip.Reset();
    // Message 1 has a reply, number 7 in slot 3, so the move goes on as 0xFF60. Message 2 has
    // none, and the same direction then turns back with 0xFF63 and a beep.
    EXPECT_EQ(skip.NextCommand(a, +1, 0xFF61, false, false), 0xFF60);
    EXPECT_EQ(FindFirstReply(a), 7u);
    EXPECT_EQ(skip.NextCommand(b, +1, 0xFF60, false, false), 0xFF63);
    EXPECT_TRUE(skip.beep);
    skip.Reset();
    // With the last argument true the backward move goes on; the same call with false turns round
    // to 0xFF60 and beeps.
    EXPECT_EQ(skip.NextCommand(b, -1, 0xFF63, false, true), 0xFF63);
    skip.Reset();
    EXPECT_EQ(skip.NextCommand(b, -1, 0xFF63, false, false), 0xFF60);
    EXPECT_TRUE(skip.beep);
    skip.Reset();
    EXPECT_EQ(skip.NextCommand(b, -1, 0xFF5E, true, false), 0);  // at the end of the area
}

}  // namespace

// A message that cannot be read (gone, or a file we may not read) is shown with
// a line saying why and which file; the next one reads as usual.
TEST_F(LoadTest, UnreadableMessageSaysWhyAndTheNextOneReads) {
    MakeArea(kTypeEcho);
    const std::uint32_t bad = Put("All", "2:280/9", "lost\r");
    const std::uint32_t good = Put("All", "2:280/9", "kept\r");
    // Removed behind the back of the open area, which is not reopened, so its list still has a
    // position for the number.
    fs::remove(root_ / (std::to_string(bad) + ".msg"));
    area_->driver().lastread_index = area_->msgno_list.position_of(bad);
    // Still 1, unlike LoadMsgText, which gives 0 for a missing message: here there is a line to
    // display.
    EXPECT_EQ(LoadMessage(msg_, 79), 1);
    EXPECT_EQ(msg_.msgno, bad);
    ASSERT_NE(msg_.display, nullptr);
    const std::string line = msg_.display[0]->text;
    EXPECT_NE(line.find("cannot be read"), std::string::npos) << line;
    EXPECT_NE(line.find(std::to_string(bad) + ".msg"), std::string::npos) << line;
    area_->driver().lastread_index = area_->msgno_list.position_of(good);
    EXPECT_EQ(LoadMessage(msg_, 79), 1);
    ASSERT_NE(msg_.display, nullptr);
    EXPECT_STREQ(msg_.display[0]->text, "kept");
}
