/*
 * Builds QWK packets byte by byte, imports them, exports replies, and checks the stored messages,
 * the files left on disk and the status text. QwkSpec values pass through QwkMessage and
 * WritePacket into CONTROL.DAT and MESSAGES.DAT, ImportQwk reads these, and Stored shows what
 * reached the areas. The export tests run the other way: Write saves an unsent message, ExportQwk
 * puts it into MYBBS.MSG, and Replies cuts that file apart again. The conference list MYBBS.VIR
 * joins the two halves: an import writes it, and the export fixture writes it by hand instead of
 * running an import first.
 */
#include "app/packets/qwk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/areas/mailer_files.h"
#include "app/packets/packet_files.h"
#include "app/text/msgid.h"
#include "lib/date.h"
#include "platform/pcp437.h"
#include "support/packet_env.h"
#include "tests/support/program_wiring.h"

namespace fs = std::filesystem;

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

// One message of MESSAGES.DAT laid out as the format publishes it.
struct QwkSpec {
    // The first test expects '+' to come in as private and received, and '-' as received but not
    // private.
    char status = ' ';
    std::uint16_t conference = 0;
    std::string text;  // 0xE3 ends its lines
    std::string to = "ALL";
    std::string from = "Jane Doe";
    std::string subject = "Hello";
    std::string date = "05-17-25";
    std::string time = "10:30";
    std::string blocks;  // empty: the true count
    unsigned char active = 0xE1;
};

// Gives the 128-byte header followed by the text, which is filled with spaces to whole blocks of
// 128. A text of 300 bytes grows to (300 + 127) / 128 * 128 = 384; an empty text stays empty and
// leaves the header alone.
std::string QwkMessage(const QwkSpec& m) {
    std::string text = m.text;
    text.resize((text.size() + 127) / 128 * 128, ' ');
    std::string h(128, ' ');
    // Overwrites as many bytes as the value has and leaves the spaces after it as padding. A value
    // has to fit its field: To starts at 21 and From at 46, so a To name has 25 bytes.
    auto put = [&h](std::size_t at, const std::string& v) { h.replace(at, v.size(), v); };
    h[0] = m.status;
    put(1, "1");
    put(8, m.date);
    put(16, m.time);
    put(21, m.to);
    put(46, m.from);
    put(71, m.subject);
    // The block count includes the header: 384 bytes of text give 1 + 3 = "4". The damage tests
    // put their own string here to make the count disagree with the data.
    put(116, m.blocks.empty() ? std::to_string(1 + text.size() / 128) : m.blocks);
    h[122] = static_cast<char>(m.active);
    // The conference number is stored low byte first, so 7 becomes 07 00.
    h[123] = static_cast<char>(m.conference & 0xFF);
    h[124] = static_cast<char>(m.conference >> 8);
    h[125] = 1;
    h[126] = 0;
    return h + text;
}

std::string PacketHeader() {
    std::string b = "Produced by a test";
    b.resize(128, ' ');
    return b;
}

// Puts the given string on the fifth line, where the parser looks for the BBS id after a comma.
// The 2 ahead of the conference pairs is one less than the three conferences that follow: 0, 1 and
// 7.
std::string Control(const std::string& line5) {
    return "A Test BBS\r\nTown\r\n555-1234\r\nSysop Name\r\n" + line5 +
           "\r\n05-17-2025,10:30:00\r\nJOE USER\r\n\r\n0\r\n3\r\n2\r\n0\r\nMain\r\n1\r\n"
           "Fidonet\r\n7\r\nOther\r\n";
}

class QwkTest : public PacketEnvTest {
  protected:
    void SetUp() override {
        PacketEnvTest::SetUp();
        qwk_.import_path((in_.string() + "/").c_str());
        qwk_.export_path((out_.string() + "/").c_str());
        qwk_.badmsgs("QWK.BAD");
        // Ties a conference name to an area. A message carries just a number; CONTROL.DAT turns it
        // into a name, and the name leads to the area. Conference 7, "Other", has no such entry
        // here, so its messages fall to QWK.BAD.
        qwk_.add_conference("MYBBS", "QWK.MAIN", "Main", -1);
        qwk_.add_conference("MYBBS", "QWK.FIDO", "Fidonet", -1);
        main_ = AddArea("QWK.MAIN", kTypeEcho | kTypeQwk);
        fido_ = AddArea("QWK.FIDO", kTypeEcho | kTypeQwk);
        // Without kTypeQwk a message written here is not exported, which the first export test
        // relies on.
        bad_ = AddArea("QWK.BAD", kTypeEcho);
    }
    // Writes both files anew, so a test can call it again after an import has removed or kept the
    // packet.
    void WritePacket(const std::vector<QwkSpec>& msgs, const std::string& line5 = "1234,MYBBS") {
        WriteFile(in_ / "CONTROL.DAT", Control(line5));
        std::string data = PacketHeader();
        for (const auto& m : msgs) data += QwkMessage(m);
        WriteFile(in_ / "MESSAGES.DAT", data);
    }
    bool PacketKept() const { return Exists(in_ / "CONTROL.DAT") && Exists(in_ / "MESSAGES.DAT"); }
    Area* main_ = nullptr;
    Area* fido_ = nullptr;
    Area* bad_ = nullptr;
};

TEST_F(QwkTest, PacketGoesIntoConferenceAreasAndTheCatchAll) {
    // The gateway address is what the REPLYTO line expected below is made of.
    rec_.ident.gateway_addr.reset_parse("2:280/9");
    QwkSpec gated;
    gated.status = '+';
    // The \x01 stands in a literal of its own because the F of "From" is a hex digit and would
    // otherwise be read as part of the escape.
    gated.text =
        "\x01"
        "From: Jane Doe <jane@example.org>\xE3"
        "\x01Message-ID: <abc@example.org>\xE3"
        "\x01References: <root@example.org> <NOMSGID_1@x>\xE3"
        "\x01To: Joe Bloggs <joe@example.org>\xE3"
        "Hello there\xE3";
    QwkSpec fido;
    fido.status = '-';
    fido.conference = 1;
    // This flag byte differs from the default 0xE1, and the message is still expected to be
    // imported.
    fido.active = 0xE2;
    fido.date = "01-01-80";
    fido.time = "00:00";
    fido.to = "Joe";
    fido.text = "Plain text\xE3second line\xE3";
    QwkSpec other;
    other.conference = 7;
    other.text = "Lost conference\xE3";
    WritePacket({gated, fido, other});

    // The result counts messages, with the one that went to the catch-all area among them.
    EXPECT_EQ(ImportQwk(), 3);
    EXPECT_EQ(ReadFile(home_ / "MYBBS.VIR"), "0 \"Main\"\n1 \"Fidonet\"\n7 \"Other\"\n");
    EXPECT_FALSE(Exists(in_ / "CONTROL.DAT"));
    EXPECT_FALSE(Exists(in_ / "MESSAGES.DAT"));
    EXPECT_TRUE(AreasScanned);

    const auto mains = Stored(main_);
    ASSERT_EQ(mains.size(), 1u);
    // The order matters as well as the content: the converted ids come first, then the gateway's
    // two lines, all ahead of the text.
    const std::string head = ConvertMessageId("<abc@example.org>", "QWK.MAIN", "MSGID") + "\r" +
                             ConvertMessageId("<root@example.org>", "QWK.MAIN", "REPLY") + "\r" +
                             "\x01REPLYTO 2:280/9 UUCP\r\x01REPLYADDR jane@example.org\r";
    EXPECT_EQ(mains[0].text.substr(0, head.size()), head);
    EXPECT_NE(mains[0].text.find("Hello there\r"), std::string::npos);
    // The reference that begins with <NOMSGID_ gives no REPLY line.
    EXPECT_EQ(mains[0].text.find("\x01REPLY:", head.size()), std::string::npos);
    EXPECT_EQ(mains[0].to, "Joe Bloggs");  // the QWK "ALL" gives way to the Internet name
    EXPECT_EQ(mains[0].attr.word[0] & (w0::PVT | w0::RCV), w0::PVT | w0::RCV);

    const auto fidos = Stored(fido_);
    ASSERT_EQ(fidos.size(), 1u);
    // The 23 bytes of text were padded to 128 in the packet. Each 0xE3 comes back as a carriage
    // return and the padding is gone.
    EXPECT_EQ(fidos[0].text, "Plain text\rsecond line\r");
    EXPECT_EQ(fidos[0].attr.word[0] & (w0::PVT | w0::RCV), w0::RCV);
    // "01-01-80" must land in 1980 on day 0 of the year, the first of January.
    const std::tm t = time_to_tm(fidos[0].written);
    EXPECT_EQ(t.tm_year + 1900, 1980);
    EXPECT_EQ(t.tm_yday, 0);

    const auto bads = Stored(bad_);
    ASSERT_EQ(bads.size(), 1u);
    // A message in the catch-all area is given a first line naming its origin: the BBS id, an
    // underscore and the conference number.
    EXPECT_EQ(bads[0].text, "AREA:MYBBS_7\rLost conference\r");
}

// A conference name with control bytes (a C0 escape, the C1 CSI) is listed
// with them escaped as the log shows them, and the list still finds its area.
TEST_F(QwkTest, ConferenceListEscapesControlBytesAndStillRoutes) {
    // The literal is split after \x9B because the 2 that follows is a hex digit and would be taken
    // into the escape.
    const std::string name =
        "Fido\x9B"
        "2Jnet\x1B";
    qwk_.add_conference("MYBBS", "QWK.ODD", name, -1);
    Area* odd = AddArea("QWK.ODD", kTypeEcho | kTypeQwk);
    QwkSpec m;
    m.conference = 1;
    m.text = "Odd conference\xE3";
    WritePacket({m});
    // WritePacket has already written the usual control file. It is replaced with one that calls
    // conference 1 by the odd name, so the message can reach QWK.ODD only if the raw name, not the
    // escaped one, is compared.
    std::string control = Control("1234,MYBBS");
    control.replace(control.find("Fidonet"), 7, name);
    WriteFile(in_ / "CONTROL.DAT", control);

    EXPECT_EQ(ImportQwk(), 1);
    EXPECT_EQ(ReadFile(home_ / "MYBBS.VIR"),
              "0 \"Main\"\n1 \"Fido\\x9B2Jnet\\x1B\"\n7 \"Other\"\n");
    EXPECT_EQ(Stored(odd).size(), 1u);
}

TEST_F(QwkTest, ParserReadsTheControlFileAndTheDates) {
    // The spaces after the comma are skipped and the id is cut to eight characters, so LONGBBSNAME
    // becomes LONGBBSN.
    const QwkControl c = ParseQwkControl(Control("1234,  LONGBBSNAME"));
    EXPECT_EQ(c.bbs_id, "LONGBBSN");
    ASSERT_EQ(c.conferences.size(), 3u);
    EXPECT_EQ(c.conferences[2].first, 7);
    EXPECT_EQ(c.conferences[2].second, "Other");
    // Bare line feeds are accepted as line ends too. A fifth line without a comma gives an empty
    // id, not an error.
    EXPECT_TRUE(ParseQwkControl("a\nb\nc\nd\nno comma here\n").bbs_id.empty());

    // Two-digit years turn at 80: 79 is read as 2079 and 80 as 1980. Month 13, hour 25 and letters
    // in place of digits give 0.
    const struct {
        const char* date;
        const char* time;
        int year;  // 0: no date
    } dates[] = {{"12-31-79", "23:59", 2079}, {"01-01-80", "00:00", 1980},
                 {"13-01-80", "00:00", 0},    {"ab-cd-ef", "10:00", 0},
                 {"02-03-99", "25:00", 0},    {"06-15-00", "12:00", 2000}};
    for (const auto& d : dates) {
        const std::uint32_t t = QwkWrittenTime(d.date, d.time);
        if (d.year == 0) {
            EXPECT_EQ(t, 0u) << d.date;
        } else {
            EXPECT_EQ(time_to_tm(t).tm_year + 1900, d.year) << d.date;
        }
    }
    // One block for the header plus the text rounded up: 300 bytes need 3 blocks, so 4 in all.
    // Exactly 128 bytes need one text block and no spare one.
    EXPECT_EQ(QwkBlockCount(300), 4u);
    EXPECT_EQ(QwkBlockCount(0), 1u);
    EXPECT_EQ(QwkBlockCount(128), 2u);
}

TEST_F(QwkTest, DamagedPacketsAreKeptWithWhatCameBefore) {
    QwkSpec good;
    good.text = "Before the damage\xE3";
    const struct {
        const char* name;
        std::string tail;  // bytes after one good message
    } cases[] = {
        {"header cut short", std::string(60, 'x')},
        {"block count 0",
         [] {
             // A count of 0 would not even cover the header it stands in, so a reader that trusted
             // it could not move forward.
             QwkSpec m;
             m.blocks = "0";
             return QwkMessage(m);
         }()},
        {"block count 999999",
         [] {
             // 999999 blocks of 128 bytes reach far past the end of the data.
             QwkSpec m;
             m.blocks = "999999";
             return QwkMessage(m);
         }()},
        {"block count not a number",
         [] {
             // The digits at the front must not be taken as 12: the whole field has to be a
             // number.
             QwkSpec m;
             m.blocks = "12ab";
             return QwkMessage(m);
         }()},
        {"text cut short",
         [] {
             // The header announces 4 blocks, 512 bytes, for 300 bytes of text, but just 328 bytes
             // of the message are there.
             QwkSpec m;
             m.text = std::string(300, 'y');
             return QwkMessage(m).substr(0, 128 + 200);
         }()},
        {"binary garbage", std::string("\xFF\x00\x13\x37garbage", 11) + std::string(300, '\x80')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(in_ / "CONTROL.DAT", Control("1234,MYBBS"));
        WriteFile(in_ / "MESSAGES.DAT", PacketHeader() + QwkMessage(good) + c.tail);
        // The area is not emptied between the cases, so the check is on growth by one. The same
        // good message comes in again for each case and is saved again.
        const std::size_t before = Stored(main_).size();
        EXPECT_EQ(ImportQwk(), 1);
        EXPECT_EQ(Stored(main_).size(), before + 1);
        EXPECT_TRUE(PacketKept());
        EXPECT_NE(ScreenState.status_text.find("kept"), std::string::npos);
    }
}

TEST_F(QwkTest, LongLinesImportWhole) {
    QwkSpec m;
    // 100005 bytes of text fill 782 blocks, all of them one message, so neither the long line nor
    // the size may cause a cut.
    m.text = std::string(100000, 'z') + "\xE3" + "end\xE3";
    WritePacket({m});
    EXPECT_EQ(ImportQwk(), 1);
    const auto s = Stored(main_);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].text, std::string(100000, 'z') + "\rend\r");
    EXPECT_FALSE(Exists(in_ / "MESSAGES.DAT"));
}

TEST_F(QwkTest, PacketsThatCannotBeTakenWholeAreKept) {
    // A BBS id that would make a path elsewhere refuses the whole packet.
    for (const char* id : {"1,../../x", "1,a/b", "1,.hidden", "1,BBS ID"}) {
        SCOPED_TRACE(id);
        // The id becomes part of a file name, as in MYBBS.VIR and MYBBS.MSG, which is why slashes,
        // a leading dot and a space are refused.
        WritePacket({QwkSpec{}}, id);
        EXPECT_EQ(ImportQwk(), 0);
        EXPECT_TRUE(PacketKept());
        // An empty home directory shows that the refusal comes before the conference list is
        // written.
        EXPECT_TRUE(fs::is_empty(home_));
        EXPECT_NE(ScreenState.status_text.find("refused"), std::string::npos);
    }
    // A message without any area keeps the packet; the others are saved.
    qwk_.badmsgs("NO.SUCH.AREA");
    QwkSpec lost;
    lost.conference = 7;
    // Conference 0 finds its area, but conference 7 has none and the catch-all names an area that
    // does not exist. The packet must stay, since removing it would lose the second message.
    WritePacket({QwkSpec{}, lost});
    EXPECT_EQ(ImportQwk(), 1);
    EXPECT_TRUE(PacketKept());
    EXPECT_EQ(Stored(main_).size(), 1u);
}

class QwkExportTest : public QwkTest {
  protected:
    void SetUp() override {
        QwkTest::SetUp();
        // Gives the exporter the conference numbers: a reply written in QWK.FIDO goes out with 1
        // in its header.
        WriteFile(home_ / "MYBBS.VIR", "0 \"Main\"\n1 \"Fidonet\"\n");
    }
    // Saves a message the way the writer does, which queues it for export.
    std::uint32_t Write(Area* a, const std::string& from, const std::string& subject,
                        const std::string& text, std::uint32_t attr0 = 0) {
        MessageRecord m;
        CopyField(m.from, from);
        CopyField(m.to, "All");
        CopyField(m.subject, subject);
        // UNS marks the message as still to be sent; after a successful export the tests expect
        // SNT in its place.
        m.attr.word[0] = w0::UNS | w0::LOC | attr0;
        m.written = 1750000000;
        // The size includes the closing zero byte, which is copied along with the text.
        std::memcpy(SetMsgText(m, text.size() + 1), text.c_str(), text.size() + 1);
        a->Open();
        a->SaveMsg(SAVE_NEW, m);
        a->Close();
        // Read after SaveMsg, so it is the number the area gave the new message.
        return m.msgno;
    }
    struct Reply {
        std::string header;
        std::string text;
    };
    // The reply file's messages after its first block.
    static std::vector<Reply> Replies(const std::string& data) {
        std::vector<Reply> out;
        QwkPacketReader r(data);
        QwkPacketMsg m;
        // The reader skips the first block by itself, but the raw headers are cut from data here,
        // so pos must start behind that block and move on by the header and text blocks of each
        // message. The loop stops at the end and at damage alike; callers check the number of
        // replies.
        std::size_t pos = 128;
        while (r.next(m) == QwkPacketReader::Message) {
            out.push_back({data.substr(pos, 128), std::string(m.text)});
            pos += 128 * m.blocks;
        }
        return out;
    }
};

TEST_F(QwkExportTest, RepliesGoOutWithTheBbsOptions) {
    // Chooses the BBS that the option calls after it apply to.
    qwk_.find_bbs("MYBBS");
    qwk_.kludges(1);
    qwk_.receipt(1);
    qwk_.mixcase(0);
    qwk_.maxlines(50);
    // Five lines of 59 characters and their line ends: 300 text bytes.
    std::string body;
    for (int i = 0; i < 5; ++i) body += std::string(59, static_cast<char>('a' + i)) + "\r";
    const std::uint32_t n1 = Write(main_, "John Doe", "A reply", body);
    // Covers three options at once: the receipt request turns into RRR before the subject, the
    // private flag into the status '*', and the MSGID line survives because kludges are on.
    Write(fido_, "John Doe", "Please confirm", "\x01MSGID: 2:280/1 12345678\rbody\r",
          w0::RRQ | w0::PVT);
    Write(bad_, "John Doe", "not a QWK area", "x\r");

    EXPECT_EQ(ExportQwk(), 2);
    const std::string data = ReadFile(out_ / "MYBBS.MSG");
    ASSERT_GE(data.size(), 128u);
    EXPECT_EQ(data.substr(0, 128), "MYBBS" + std::string(123, ' '));
    const auto replies = Replies(data);
    ASSERT_EQ(replies.size(), 2u);

    const std::string& h = replies[0].header;
    // 300 bytes of text take 3 blocks, and the header makes 4. The field is six characters wide
    // and padded with spaces.
    EXPECT_EQ(h.substr(116, 6), "4     ");
    // With mixcase off the name is put in capitals, while the subject keeps its case.
    EXPECT_EQ(h.substr(46, 25), "JOHN DOE" + std::string(17, ' '));
    EXPECT_EQ(h.substr(71, 7), "A reply");
    EXPECT_EQ(h[0], ' ');
    EXPECT_EQ(static_cast<unsigned char>(h[122]), 0xE1);
    EXPECT_EQ(h[123], 0);
    EXPECT_EQ(h[125], 1);
    ASSERT_EQ(replies[0].text.size(), 384u);
    EXPECT_EQ(replies[0].text.substr(0, 60), std::string(59, 'a') + "\xE3");
    // The last block is filled up with spaces: 384 - 300 = 84.
    EXPECT_EQ(replies[0].text.substr(300), std::string(84, ' '));

    const std::string& h2 = replies[1].header;
    EXPECT_EQ(h2[0], '*');
    EXPECT_EQ(h2.substr(71, 25), "RRRPlease confirm        ");
    EXPECT_EQ(h2[123], 1);
    // The replies are numbered through the file, so the second one carries 2 although it belongs
    // to another conference.
    EXPECT_EQ(h2[125], 2);
    EXPECT_EQ(replies[1].text.substr(0, 25), "\x01MSGID: 2:280/1 12345678\xE3");

    // Sent, no longer unsent, and the queue is done.
    const auto sent = Stored(main_);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].msgno, n1);
    // Masking both bits and comparing with SNT proves that SNT is set and that UNS is cleared.
    EXPECT_EQ(sent[0].attr.word[0] & (w0::SNT | w0::UNS), w0::SNT);
    EXPECT_FALSE(Exists(home_ / "vireqwk.lst"));
    qwk_.find_bbs("MYBBS");
    EXPECT_EQ(qwk_.maxlines(), 50);
}

TEST_F(QwkExportTest, OptionsOffKeepCaseAndLeaveControlLinesOut) {
    qwk_.find_bbs("MYBBS");
    qwk_.mixcase(1);
    // The receipt option is not switched on here, so the request must leave no RRR before the
    // subject.
    Write(fido_, "John Doe", "Please confirm", "\x01MSGID: 2:280/1 12345678\rbody\r", w0::RRQ);
    EXPECT_EQ(ExportQwk(), 1);
    const auto replies = Replies(ReadFile(out_ / "MYBBS.MSG"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].header.substr(46, 8), "John Doe");
    EXPECT_EQ(replies[0].header.substr(71, 14), "Please confirm");
    EXPECT_EQ(replies[0].text.substr(0, 5), "body\xE3");
}

// Offline readers take a reply to be in code page 437: a reply typed on
// another page goes out in 437, its letters without a glyph there as their
// stand-ins; a text 437 cannot hold keeps its own set and says which.
TEST_F(QwkExportTest, RepliesGoOutInCodePage437OrSayTheirSet) {
    // With kludges off, the CHRS line disappears once a text has been turned into page 437. The
    // Cyrillic case has kludges off too and still gets a CHRS line, because its bytes stay in 866
    // and the reader has to be told.
    const struct {
        int page;
        bool kludges;
        std::string from, text;  // as typed on the page
        std::string want_from, want_text;
    } cases[] = {
        // "Øle", "À bientôt, Ærø, Øl" on page 850.
        {850, false, "\x9Dle",
         "\x01"
         "CHRS: CP850 2\r\xB7 bient\x93t, \x92r\x9B, \x9Dl\r",
         "Ole", "A bient\x93t, \x92ro, Ol\xE3"},
        {850, true, "\x9Dle",
         "\x01"
         "CHRS: CP850 2\r\xB7 bient\x93t.\r",
         "Ole",
         "\x01"
         "CHRS: CP437 2\xE3"
         "A bient\x93t.\xE3"},
        // "Да, нет." on page 866.
        {866, false, "\x84\xA0", "\x84\xA0, \xAD\xA5\xE2.\r", "\x84\xA0",
         "\x01"
         "CHRS: CP866 2\xE3\x84\xA0, \xAD\xA5\xE2.\xE3"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::set_screen_codepage(c.page));
        const ProgramWiring wired;  // with the tables of the page
        qwk_.find_bbs("MYBBS");
        qwk_.kludges(c.kludges ? 1 : 0);
        qwk_.mixcase(1);
        // An export adds to a reply file that is already there, so the one from the case before
        // must go or two replies would be found.
        fs::remove(out_ / "MYBBS.MSG");
        Write(main_, c.from, "Subject", c.text);
        EXPECT_EQ(ExportQwk(), 1);
        const auto replies = Replies(ReadFile(out_ / "MYBBS.MSG"));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].header.substr(46, c.want_from.size()), c.want_from) << c.page;
        EXPECT_EQ(replies[0].text.substr(0, c.want_text.size()), c.want_text) << c.page;
    }
    // The code page is program-wide and outlives the test, so the tests that follow need 437 back.
    platform::set_screen_codepage(437);
}

TEST_F(QwkExportTest, NothingQueuedLeavesNoReplyFile) {
    EXPECT_EQ(ExportQwk(), 0);
    EXPECT_FALSE(Exists(out_ / "MYBBS.MSG"));
}

TEST_F(QwkExportTest, ARefusedReplyFileKeepsTheQueue) {
    Write(main_, "John Doe", "A reply", "text\r");
    // This directory is never created, so the reply file cannot be opened there.
    qwk_.export_path((root_ / "missing" / "").string().c_str());
    EXPECT_EQ(ExportQwk(), 0);
    EXPECT_EQ(ReadFile(home_ / "vireqwk.lst"), "QWK.MAIN 2\n");
    EXPECT_NE(ScreenState.status_text.find("queued"), std::string::npos);
    // The message has to stay unsent, or the second export would have nothing left to send.
    EXPECT_TRUE(Stored(main_)[0].attr.word[0] & w0::UNS);
    // Once the directory is there, the queued reply goes out.
    qwk_.export_path((out_.string() + "/").c_str());
    EXPECT_EQ(ExportQwk(), 1);
    EXPECT_FALSE(Exists(home_ / "vireqwk.lst"));
}

TEST_F(QwkExportTest, RepliesNotYetSentOffStay) {
    Write(main_, "John Doe", "First", "one\r");
    EXPECT_EQ(ExportQwk(), 1);
    // The first reply still lies in MYBBS.MSG, as if not yet picked up. The second export returns
    // 1, its own message, and must put it behind the first.
    Write(main_, "John Doe", "Second", "two\r");
    EXPECT_EQ(ExportQwk(), 1);
    const auto replies = Replies(ReadFile(out_ / "MYBBS.MSG"));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].header.substr(71, 5), "First");
    EXPECT_EQ(replies[1].header.substr(71, 6), "Second");
}

TEST_F(QwkExportTest, SemaphoresStartImportAndExport) {
    const ProgramWiring wired;
    rec_.paths.semaphores[Sem::QwkInbound] = (root_ / "qwkin.sem").string();
    rec_.paths.semaphores[Sem::QwkOutbound] = (root_ / "qwkout.sem").string();
    WriteFile(root_ / "qwkin.sem", "");
    WriteFile(root_ / "qwkout.sem", "");
    Write(fido_, "John Doe", "Out", "reply\r");
    QwkSpec in;
    in.text = "incoming\xE3";
    WritePacket({in});
    // One call has to serve both semaphores. The packet goes to QWK.MAIN and the reply comes from
    // QWK.FIDO, so each count below shows one direction alone.
    CheckSemaphores();
    EXPECT_FALSE(Exists(root_ / "qwkin.sem"));
    EXPECT_FALSE(Exists(root_ / "qwkout.sem"));
    EXPECT_EQ(Stored(main_).size(), 1u);
    EXPECT_EQ(Replies(ReadFile(out_ / "MYBBS.MSG")).size(), 1u);
}

}  // namespace
