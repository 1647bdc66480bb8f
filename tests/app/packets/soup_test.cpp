/*
 * Builds SOUP packets in binary, rnews and mailbox form, imports them, exports replies, and checks
 * the areas, the files and the status text. An AREAS line names a message file, its group and its
 * encoding; ImportSoup reads the file accordingly and sends each message to a news, mail, list or
 * catch-all area. For export, Write queues an unsent message, ExportSoup writes VIREMAIL.MSG or
 * VIRENEWS.MSG with a line in REPLIES, and Messages reads the result back with the importer's own
 * reader. The fixture sets a global search hook that has to be cleared again after each test.
 */
#include "app/packets/soup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/areas/mailer_files.h"
#include "app/config/globals.h"
#include "app/config/xlat_compiler.h"
#include "app/packets/packet_files.h"
#include "app/text/msgid.h"
#include "platform/pcp437.h"
#include "support/packet_env.h"
#include "tests/support/program_wiring.h"

namespace fs = std::filesystem;

namespace {

using w0 = ftn_attr::w0;

// Puts a four-byte length, high byte first, before each message. The length counts the message
// alone: 300 bytes give 00 00 01 2C.
std::string Binary(const std::vector<std::string>& msgs) {
    std::string out;
    for (const auto& m : msgs) {
        const auto n = static_cast<std::uint32_t>(m.size());
        out += static_cast<char>(n >> 24);
        out += static_cast<char>(n >> 16);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n);
        out += m;
    }
    return out;
}

// Puts a "#! rnews" line with the size in decimal before each message. The size counts the bytes
// after that line's end.
std::string Rnews(const std::vector<std::string>& msgs) {
    std::string out;
    for (const auto& m : msgs) out += "#! rnews " + std::to_string(m.size()) + "\n" + m;
    return out;
}

// The search goes on one byte after each hit, so overlapping hits count separately: "aa" is found
// twice in "aaa".
std::size_t SoupCount(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

class SoupTest : public PacketEnvTest {
  protected:
    void SetUp() override {
        PacketEnvTest::SetUp();
        rec_.screen.soup_in_dir = in_.string() + "/";
        rec_.screen.soup_out_dir = out_.string() + "/";
        rec_.screen.soup_mail_area = "INETMAIL";
        rec_.screen.soup_unknown_area = "SOUPBAD";
        MailListEntry by_addr;
        by_addr.echo_id = "LISTAREA";
        by_addr.list = "list@example.org";
        MailListEntry by_search;
        by_search.echo_id = "SEARCHAREA";
        by_search.list = "urgent";
        // With kind 1 the list text is handed to the search hook below and not compared as an
        // address.
        by_search.kind = 1;
        rec_.screen.mail_lists = {by_addr, by_search};
        // A stand-in for the search manager: the text in the subject.
        soup_search_match = [](std::string_view search, MessageRecord& m) {
            return std::string_view(m.subject).find(search) != std::string_view::npos;
        };
        // The three mail areas share these bits, so only the routing rules decide which of them
        // gets a message.
        constexpr std::uint32_t kMail = kTypeNet | kTypeEmail | kTypeInternet;
        // *.MSG keeps the unsent state of echo-like areas.
        news_ = AddArea("COMP.LANG.C", kTypeEcho | kTypeNews);
        mail_ = AddArea("INETMAIL", kMail);
        bad_ = AddArea("SOUPBAD", kTypeLocal);
        list_ = AddArea("LISTAREA", kMail);
        search_ = AddArea("SEARCHAREA", kMail);
    }
    void TearDown() override {
        // The hook is a global that outlives the fixture, so it is cleared before the base class
        // takes down the rest.
        soup_search_match = nullptr;
        PacketEnvTest::TearDown();
    }
    Area* news_ = nullptr;
    Area* mail_ = nullptr;
    Area* bad_ = nullptr;
    Area* list_ = nullptr;
    Area* search_ = nullptr;
};

TEST_F(SoupTest, NewsAndMailGoWhereTheyBelong) {
    rec_.ident.gateway_addr.reset_parse("2:280/9");
    // The second line has two tabs between name and encoding, which must read like one. The group
    // names are in lower case while the areas are in capitals. The third group has no area at all.
    WriteFile(in_ / "AREAS",
              "0000001\tcomp.lang.c\tBn\n0000002\tmail\t\tbn\n0000003\talt.unknown\tun\n");
    // Gathers the awkward headers in one message: a folded subject, several references with a
    // made-up id among them, and the same header twice.
    const std::string news1 =
        "From: Ann <ann@example.org>\n"
        "Subject: a\n\tb\n"
        "Message-ID: <m1@example.org>\n"
        "References: <r1@x> <NOMSGID_2@y>, <r3@z>\n"
        "Cc: x@example.org\n"
        "Cc: y@example.org\n"
        "\n"
        "Body line one\n\tTabbed\n";
    // There is no empty line and so no body. The message is dropped without being treated as
    // damage: its file is still removed.
    const std::string headers_only = "From: nobody@example.org\nSubject: no body\n";
    WriteFile(in_ / "0000001.MSG", Binary({news1, headers_only}));
    // An index file beside the messages is not needed for the import, but it has to be removed
    // together with them.
    WriteFile(in_ / "0000001.IDX", "index");
    WriteFile(in_ / "0000002.MSG",
              Binary({"From: bob@example.org\nTo: Me <me@example.org>\nSubject: plain\n"
                      "References: <r1@x>\nIn-Reply-To: <irt@x>\n\nHi\n",
                      "From: Carl <carl@example.org>\nSender: List@Example.org\nSubject: list "
                      "post\n\nFor the list\n",
                      "From: dan@example.org\nSubject: urgent stuff\n\nRouted by search\n"}));
    WriteFile(in_ / "0000003.MSG", Rnews({"From: eve@example.org\nSubject: lost\n\nNo group\n"}));

    // The result counts the areas of the packet, not its messages: five messages are saved here
    // and the answer is 3.
    EXPECT_EQ(ImportSoup(), 3);
    for (const char* f : {"AREAS", "0000001.MSG", "0000001.IDX", "0000002.MSG", "0000003.MSG"})
        EXPECT_FALSE(Exists(in_ / f)) << f;

    const auto news = Stored(news_);
    ASSERT_EQ(news.size(), 1u);  // the message without a body is not saved
    // The line end and the tab that began the continuation line each become a space, which makes
    // two between a and b.
    EXPECT_EQ(news[0].subject, "a  b");
    // News has no To header, so the message is addressed to All.
    EXPECT_EQ(news[0].to, "All");
    EXPECT_EQ(news[0].from, "Ann");
    const std::string& t = news[0].text;
    // The ids follow the first line; the gateway's lines stand before the From line.
    const std::string head = "\x01REPLYTO 2:280/9 UUCP\r" +
                             ConvertMessageId("<m1@example.org>", "COMP.LANG.C", "MSGID") + "\r" +
                             ConvertMessageId("<r3@z>", "COMP.LANG.C", "REPLY") + "\r" +
                             "\x01REPLYADDR ann@example.org\r\x01"
                             "From: Ann <ann@example.org>\r" +
                             "\x01Subject: a  b\r";
    EXPECT_EQ(t.substr(0, head.size()), head);
    // The empty line between header and body is not stored, so the body follows the last control
    // line directly. The tab in the body becomes one space.
    EXPECT_NE(t.find("\x01"
                     "Cc: y@example.org\rBody line one\r Tabbed\r"),
              std::string::npos);

    const auto mail = Stored(mail_);
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].to, "Me");
    // An address without a display name serves as the name itself, unlike "Ann" above, where the
    // name was split off.
    EXPECT_EQ(mail[0].from, "bob@example.org");
    EXPECT_EQ(mail[0].text.substr(0, 22), "\x01REPLYTO 2:280/9 UUCP\r");
    EXPECT_NE(mail[0].text.find("\x01REPLYADDR bob@example.org\r\x01"
                                "From: bob@example.org\r"),
              std::string::npos);
    // In-Reply-To, coming later, replaces the REPLY of References.
    EXPECT_NE(mail[0].text.find(ConvertMessageId("<irt@x>", "INETMAIL", "REPLY")),
              std::string::npos);
    // Both References and In-Reply-To were given, and just one REPLY line may be left.
    EXPECT_EQ(SoupCount(mail[0].text, "\x01REPLY:"), 1u);

    ASSERT_EQ(Stored(list_).size(), 1u);
    // The From address belongs to Carl; it was the Sender header that brought this message to the
    // list's area.
    EXPECT_EQ(Stored(list_)[0].subject, "list post");
    ASSERT_EQ(Stored(search_).size(), 1u);
    EXPECT_EQ(Stored(search_)[0].subject, "urgent stuff");

    const auto bad = Stored(bad_);
    ASSERT_EQ(bad.size(), 1u);
    // The catch-all copy starts with the name of the group it came from, in capitals, since
    // nothing else would tell.
    EXPECT_EQ(bad[0].text.substr(0, 17), "AREA:ALT.UNKNOWN\r");
    EXPECT_TRUE(AreasScanned);
}

// The first letter sets the format and a default kind: B and u mean news, b and m mean mail. The
// second letter leaves the kind alone, so "um" is still news, while an m in third place turns
// "unm" into mail. A capital M is no format.
TEST_F(SoupTest, EncodingsDecideFormatAndKind) {
    const struct {
        const char* enc;
        SoupFormat format;
        bool news;
    } cases[] = {
        {"b", SoupFormat::Binary, false}, {"Bn", SoupFormat::Binary, true},
        {"um", SoupFormat::Rnews, true},  {"unm", SoupFormat::Rnews, false},
        {"un", SoupFormat::Rnews, true},  {"mn", SoupFormat::Mailbox, false},
        {"M", SoupFormat::None, false},   {"x", SoupFormat::None, false},
    };
    for (const auto& c : cases) {
        const SoupKind k = SoupEncoding(c.enc);
        EXPECT_EQ(k.format, c.format) << c.enc;
        // The kind has no meaning without a format, so it is not checked for the refused
        // encodings.
        if (k.format != SoupFormat::None) {
            EXPECT_EQ(k.news, c.news) << c.enc;
        }
    }
    SoupAreaLine l;
    // Tabs in a row count as one separator. Below, a line without an encoding is rejected, since
    // the format could not be known.
    EXPECT_TRUE(ParseSoupAreasLine("0000001\t\tcomp.lang.c\tBn", l));
    EXPECT_EQ(l.prefix, "0000001");
    EXPECT_EQ(l.name, "comp.lang.c");
    EXPECT_EQ(l.encoding, "Bn");
    EXPECT_FALSE(ParseSoupAreasLine("0000001\tcomp.lang.c", l));
}

TEST_F(SoupTest, MailboxWrittenByPythonImports) {
    const fs::path box = root_ / "py.mbox";
    // Lets another program write the mailbox, so the reader is not just tested against this file's
    // own idea of the format. Each body begins with "From ", which the Python writer has to escape
    // with ">".
    const std::string script =
        "import mailbox, email.message, sys\n"
        "box = mailbox.mbox(sys.argv[1])\n"
        "for i in range(3):\n"
        "    m = email.message.EmailMessage()\n"
        "    m['From'] = f'Sender {i} <s{i}@example.org>'\n"
        "    m['To'] = 'me@example.org'\n"
        "    m['Subject'] = f'Python message {i}'\n"
        "    m['Message-ID'] = f'<py{i}@example.org>'\n"
        "    m.set_content(f'From the body {i}\\nSecond line\\n')\n"
        "    box.add(m)\n"
        "box.flush()\n";
    WriteFile(root_ / "mk.py", script);
    const std::string cmd = "python3 " + (root_ / "mk.py").string() + " " + box.string();
    // Without a working python3 there is no mailbox to read, so the test is skipped and does not
    // fail.
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "python3 cannot run";
    fs::copy_file(box, in_ / "0000004.MSG");
    WriteFile(in_ / "AREAS", "0000004\tmail\tmn\n");
    // One area again, though it holds three messages.
    EXPECT_EQ(ImportSoup(), 1);
    const auto mail = Stored(mail_);
    ASSERT_EQ(mail.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(mail[i].subject, "Python message " + n);
        EXPECT_EQ(mail[i].from, "Sender " + n);
        // The escaped "From " line in the body stays in the body.
        EXPECT_NE(mail[i].text.find(">From the body " + n + "\rSecond line\r"), std::string::npos)
            << mail[i].text;
    }
    EXPECT_FALSE(Exists(in_ / "0000004.MSG"));
}

// Each case has two files for the same group: 0000008 is whole, and 0000009 holds one good message
// with damage behind it. The whole file must go, the damaged one must stay.
TEST_F(SoupTest, DamagedFilesAreKeptWithWhatCameBefore) {
    const std::string good = "From: a@example.org\nSubject: good\n\nfine\n";
    const struct {
        const char* name;
        const char* enc;
        std::string data;
    } cases[] = {
        {"length past the end", "B", Binary({good}) + std::string("\xFF\xFF\xFF\xFFxyz", 7)},
        {"length cut short", "B", Binary({good}) + std::string("\x00\x01", 2)},
        {"garbage", "B", Binary({good}) + std::string("\x7F\x45\x4C\x46garbage\x01\x02", 13)},
        {"rnews line missing", "un", Rnews({good}) + "not an rnews line\n"},
        {"rnews length not a number", "un", Rnews({good}) + "#! rnews 12ab\nxx"},
        {"rnews length past the end", "un", Rnews({good}) + "#! rnews 999999\nshort"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string areas = std::string("0000009\tcomp.lang.c\t") + c.enc + "\n";
        WriteFile(in_ / "AREAS", "0000008\tcomp.lang.c\tB\n" + areas);
        WriteFile(in_ / "0000008.MSG", Binary({good}));
        WriteFile(in_ / "0000009.MSG", c.data);
        const std::size_t before = Stored(news_).size();
        EXPECT_EQ(ImportSoup(), 2);
        // One message from the whole file and one from before the damage. The area keeps the
        // messages of the earlier cases, hence the comparison with the count before.
        EXPECT_EQ(Stored(news_).size(), before + 2);
        EXPECT_FALSE(Exists(in_ / "0000008.MSG"));
        EXPECT_TRUE(Exists(in_ / "0000009.MSG"));
        // AREAS is written again with the line of the damaged file alone, so another import does
        // not look for the file that is gone.
        EXPECT_EQ(ReadFile(in_ / "AREAS"), areas);
        EXPECT_NE(ScreenState.status_text.find("kept"), std::string::npos);
    }
}

// The reader over a file, a few bytes at a time, finds what it finds over
// the same bytes in memory: the same messages and the same end or damage.
TEST_F(SoupTest, ReadingAFileInPiecesFindsWhatMemoryFinds) {
    std::vector<std::string> msgs;
    std::string box;
    for (int i = 0; i < 40; ++i) {
        // The run of b changes its length from 0 to 22 as i grows, so that the message borders
        // fall at different places within the pieces. The "From here" line tries the mailbox
        // reader with a body line that looks like a separator.
        msgs.push_back("From: a" + std::to_string(i) + "@example.org\n\n" +
                       std::string(static_cast<std::size_t>(i * 7 % 23), 'b') + "\nFrom here\n");
        box += "From a@example.org Sat Jan  1 00:00:00 2000\n" + msgs.back();
    }
    // Apart from the whole files, the data ends in the middle of a length, of a message or of a
    // separator line, where a reader working in pieces has to tell "need more" from "no more". The
    // length 00 00 01 00 asks for 256 bytes and finds two.
    const struct {
        const char* name;
        SoupFormat format;
        std::string data;
    } cases[] = {
        {"binary", SoupFormat::Binary, Binary(msgs)},
        {"binary length cut short", SoupFormat::Binary, Binary(msgs) + std::string("\x00\x01", 2)},
        {"binary length past the end", SoupFormat::Binary,
         Binary(msgs) + std::string("\x00\x00\x01\x00xy", 6)},
        {"rnews", SoupFormat::Rnews, Rnews(msgs)},
        {"rnews line missing", SoupFormat::Rnews, Rnews(msgs) + "junk\n"},
        {"rnews length past the end", SoupFormat::Rnews, Rnews(msgs) + "#! rnews 99\nshort"},
        {"mailbox", SoupFormat::Mailbox, box},
        {"mailbox ending in a cut From line", SoupFormat::Mailbox, box + "\nFrom"},
        {"empty file", SoupFormat::Binary, ""},
    };
    using Found = std::pair<std::vector<std::string>, SoupMessageReader::Result>;
    // Collects the messages and keeps the result that ended the loop, so that a clean end and
    // damage compare as different. Each view is copied into a string at once, so nothing depends
    // on it staying valid after the next call.
    auto read_all = [](SoupMessageReader& r) {
        Found found;
        std::string_view t;
        while ((found.second = r.next(t)) == SoupMessageReader::Message)
            found.first.emplace_back(t);
        return found;
    };
    const fs::path file = root_ / "pieces.msg";
    for (const auto& c : cases) {
        SoupMessageReader memory(c.data, c.format);
        const Found want = read_all(memory);
        // The binary and rnews data start with 40 whole messages, and all must be found even when
        // damage follows. A mailbox has no lengths, and its bodies hold "From " lines of their
        // own, so there only the agreement of both readers is asked for.
        if (c.format != SoupFormat::Mailbox) {
            EXPECT_GE(want.first.size(), c.data.empty() ? 0u : 40u);
        }
        WriteFile(file, c.data);
        // Pieces of one byte put a border inside every length and every line; 65536 takes the
        // whole file at once.
        for (std::size_t chunk : {1, 2, 5, 64, 65536}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(chunk));
            // Opened anew for each size, so that reading starts at the first byte.
            vfile f(file.string(), VO_RDONLY | VO_BINARY, VSH_DENYNO);
            ASSERT_TRUE(f.okay());
            SoupMessageReader pieces(f, c.format, chunk);
            const Found got = read_all(pieces);
            EXPECT_EQ(got.first, want.first);
            EXPECT_EQ(got.second, want.second);
            // The wording of the problem has to match too, not just the fact that there is one.
            EXPECT_EQ(pieces.problem(), memory.problem());
        }
    }
}

// The prefix becomes a file name in the packet directory, so path signs, dots and spaces are
// refused. AREAS must stay unchanged and nothing may be saved.
TEST_F(SoupTest, PrefixesThatAreNoPlainNameRefuseThePacket) {
    for (const char* prefix : {"../evil", "a/b", "/etc/passwd", "x.y", "a b"}) {
        SCOPED_TRACE(prefix);
        const std::string areas = std::string(prefix) + "\tcomp.lang.c\tB\n";
        WriteFile(in_ / "AREAS", areas);
        WriteFile(in_ / "0000001.MSG", Binary({"Subject: x\n\nbody\n"}));
        WriteFile(in_ / "AREAS2", "");
        EXPECT_EQ(ImportSoup(), 0);
        EXPECT_EQ(ReadFile(in_ / "AREAS"), areas);
        EXPECT_TRUE(Stored(news_).empty());
        EXPECT_NE(ScreenState.status_text.find("refused"), std::string::npos);
    }
}

TEST_F(SoupTest, HugeHeadersAreBounded) {
    std::string many = "Subject: start\n";
    // The 5000 continuation lines come to about 78,900 bytes, more than the 65600 allowed for the
    // stored text below.
    for (int i = 0; i < 5000; ++i) many += "\tcontinued " + std::to_string(i) + "\n";
    const std::string long_line =
        "From: a@example.org\nX-Long: " + std::string(100000, 'h') + "\n\nbody\n";
    WriteFile(in_ / "AREAS", "0000001\tcomp.lang.c\tB\n");
    WriteFile(in_ / "0000001.MSG", Binary({many + "\nbody\n", long_line}));
    EXPECT_EQ(ImportSoup(), 1);
    const auto news = Stored(news_);
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(news[0].subject.substr(0, 30), "start  continued 0  continued ");
    EXPECT_LE(news[0].text.size(), 65600u);
    // The header line of 100000 characters must not swallow what follows it: the body still
    // arrives.
    EXPECT_NE(news[1].text.find("\rbody\r"), std::string::npos);
}

TEST_F(SoupTest, QuotedPrintableLinesSplitWithoutBreakingEscapes) {
    const std::string plain(100, 'x');
    // A line may have 76 characters, counting the "=" that marks a soft break. So 75 characters of
    // text and the "=" go first, and the other 25 follow.
    EXPECT_EQ(SoupQpSplit(plain), plain.substr(0, 75) + "=\n" + plain.substr(75) + "\n");
    // A break after 75 characters would leave "=3" on one line and "D" on the next. The cut moves
    // back to before the escape, after 73 characters.
    std::string at74 = std::string(73, 'a') + "=3D" + std::string(30, 'b');  // "=" 74th
    EXPECT_EQ(SoupQpSplit(at74).substr(0, 75), std::string(73, 'a') + "=\n");
    // Here the escape starts at the last place for text, so 74 characters and the "=" remain on
    // the first line.
    std::string at75 = std::string(74, 'a') + "=3D" + std::string(30, 'b');  // "=" 75th
    EXPECT_EQ(SoupQpSplit(at75).substr(0, 76), std::string(74, 'a') + "=\n");
    // Exactly 76 characters still fit and must not be split.
    EXPECT_EQ(SoupQpSplit(std::string(76, 'c')), std::string(76, 'c') + "\n");
}

class SoupExportTest : public SoupTest {
  protected:
    std::uint32_t Write(Area* a, const std::string& subject, const std::string& text,
                        std::uint32_t attr0 = 0) {
        MessageRecord m;
        CopyField(m.from, "Me");
        CopyField(m.to, "You");
        CopyField(m.subject, subject);
        // UNS makes the message one that waits for export. Callers add further bits, such as KS,
        // through attr0.
        m.attr.word[0] = w0::UNS | w0::LOC | attr0;
        std::memcpy(SetMsgText(m, text.size() + 1), text.c_str(), text.size() + 1);
        a->Open();
        a->SaveMsg(SAVE_NEW, m);
        a->Close();
        return m.msgno;
    }
    // The messages of a reply file, each checked against its length field.
    static std::vector<std::string> Messages(const std::string& data) {
        std::vector<std::string> out;
        // Reading stops at the end and at damage alike, so the check on problem() afterwards is
        // what makes a wrong length field fail the test.
        SoupMessageReader r(data, SoupFormat::Binary);
        std::string_view t;
        while (r.next(t) == SoupMessageReader::Message) out.emplace_back(t);
        EXPECT_TRUE(r.problem().empty());
        return out;
    }
};

TEST_F(SoupExportTest, RepliesGoOutInBinaryFormWithReplies) {
    // The To control line has to come out as a mail header, while the MSGID line belongs to the
    // network and has to disappear.
    Write(mail_, "mail reply",
          "\x01To: You <you@example.org>\r\x01MSGID: 2:280/1 1234abcd\rHello mail\r");
    Write(news_, "news reply", "\x01Newsgroups: comp.lang.c\rHello news\r--- tear\r");
    const std::uint32_t ks = Write(mail_, "kill me", "Gone after sending\r", w0::KS);
    // REPLIES exists already and names the mail file in lower case, so the exporter must not add a
    // second line for it.
    WriteFile(out_ / "REPLIES", "viremail\tmail\tbn\n");

    // Unlike the import, this counts messages: two from the mail area and one from the news area.
    EXPECT_EQ(ExportSoup(), 3);
    const auto mails = Messages(ReadFile(out_ / "VIREMAIL.MSG"));
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0], "To: You <you@example.org>\n\nHello mail\n");
    // There was no header line to send, so the message begins with the empty line that ends a
    // header.
    EXPECT_EQ(mails[1], "\nGone after sending\n");
    const auto news = Messages(ReadFile(out_ / "VIRENEWS.MSG"));
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].substr(0, 24), "Newsgroups: comp.lang.c\n");
    // The tear line at the end of the stored text is not sent.
    EXPECT_EQ(news[0].find("---"), std::string::npos);
    // A mail line in any case is there already; the news line is added.
    EXPECT_EQ(ReadFile(out_ / "REPLIES"), "viremail\tmail\tbn\nVIRENEWS\tnews\tBn\n");
    EXPECT_FALSE(Exists(home_ / "viresoup.lst"));

    const auto left = Stored(mail_);
    ASSERT_EQ(left.size(), 1u);  // the K/S message is deleted once sent
    EXPECT_NE(left[0].msgno, ks);
    EXPECT_EQ(left[0].attr.word[0] & (w0::SNT | w0::UNS), w0::SNT);
    // Sent messages are not sent again.
    EXPECT_EQ(ExportSoup(), 0);
}

// A message goes out in the set its character-set line names, and its MIME
// lines say so, whatever lines it was stored with; one that went through no
// table goes out in the screen's code page, named so too.
TEST_F(SoupExportTest, TheBytesGoOutInTheSetTheHeaderNames) {
    // The tables come from the program's own xlat directory, so the test covers the files in use
    // and not copies made for it.
    const std::string shipped = std::string(VRN_FIXTURES) + "/../../xlat/cp437/";
    rec_.paths.xlat_compiled = (root_ / "virexlat.veo").string();
    std::vector<std::string> files;
    for (const char* set : {"LATIN-1", "UTF-8", "KOI8-R"}) {
        std::string f = set == std::string("LATIN-1") ? "latin1"
                        : set == std::string("UTF-8") ? "utf8"
                                                      : "koi8r";
        // Each set needs a table in both directions: one into the screen's set for storing, one
        // back out for the export.
        rec_.editor_kw.xlat_tables.push_back({set, "IBMPC", shipped + f + "_in.chs"});
        rec_.editor_kw.xlat_tables.push_back({"IBMPC", set, shipped + f + "_out.chs"});
        files.push_back(shipped + f + "_in.chs");
        files.push_back(shipped + f + "_out.chs");
    }
    // The tables have to be compiled before the first message is written, since the export
    // translates with the compiled file.
    ASSERT_TRUE(CompileTranslationFiles(CompiledXlatPath(), files, {}));
    const struct {
        const char* chrs;  // the set line, none when empty
        std::string text;  // as stored
        std::string out;   // as exported: what the screen's code page kept of it
        const char* mime;
    } cases[] = {
        {"LATIN-1 2",
         "Gr\xFC\xDF"
         "e",
         "Gr\xFC\xDF"
         "e",
         "iso-8859-1"},
        {"UTF-8 4",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         "utf-8"},
        {"KOI8-R 2", "Da \xE4\xC1", "Da ??", "koi8-r"},  // no Cyrillic in code page 437
        {"",
         "Gr\x81\xE1"
         "e",
         "Gr\x81\xE1"
         "e",
         nullptr},
    };
    for (const auto& c : cases) {
        // The stored lines claim us-ascii on purpose. The export has to drop them and name the set
        // itself.
        std::string stored =
            "\x01Newsgroups: comp.lang.c\r\x01MIME-Version: 1.0\r"
            "\x01"
            "Content-Type: text/plain; charset=us-ascii\r";
        if (*c.chrs)
            stored =
                "\x01"
                "CHRS: " +
                std::string(c.chrs) + "\r" + stored;
        Write(news_, "sets", stored + c.text + "\r");
        ASSERT_EQ(ExportSoup(), 1) << c.chrs;
        const auto news = Messages(ReadFile(out_ / "VIRENEWS.MSG"));
        ASSERT_EQ(news.size(), 1u) << c.chrs;
        // Without a CHRS line the expected name is built from the screen's page, for example
        // "ibm437".
        const std::string mime =
            c.mime ? c.mime : "ibm" + std::to_string(platform::screen_codepage());
        // Plain ASCII needs no name: the stored lines are dropped.
        const bool ascii =
            std::none_of(c.out.begin(), c.out.end(), [](char b) { return b & 0x80; });
        // In the KOI8-R case both letters became question marks, so plain ASCII is left and no
        // MIME lines are expected at all.
        const std::string named =
            ascii ? std::string()
                  : "MIME-Version: 1.0\nContent-Type: text/plain; charset=" + mime +
                        "\nContent-Transfer-Encoding: 8bit\n";
        EXPECT_EQ(news[0], "Newsgroups: comp.lang.c\n" + named + "\n" + c.out + "\n") << c.chrs;
        // Both files go, so the next case finds exactly one message and no old REPLIES line.
        fs::remove(out_ / "VIRENEWS.MSG");
        fs::remove(out_ / "REPLIES");
    }
}

TEST_F(SoupExportTest, LengthFieldCountsTheBytesAfterIt) {
    std::string body;
    for (int i = 0; i < 4; ++i) body += std::string(73, 'x') + "\r";
    // The empty line that ends the header, then four lines of 74 bytes.
    Write(mail_, "sized", body);
    EXPECT_EQ(ExportSoup(), 1);
    const std::string data = ReadFile(out_ / "VIREMAIL.MSG");
    ASSERT_GE(data.size(), 4u);
    // The casts to unsigned char keep a byte of 0x80 or more from being widened as a negative
    // number. For this file the bytes are 00 00 01 29, which is 256 + 41 = 297.
    const std::uint32_t n =
        (static_cast<unsigned char>(data[0]) << 24) | (static_cast<unsigned char>(data[1]) << 16) |
        (static_cast<unsigned char>(data[2]) << 8) | static_cast<unsigned char>(data[3]);
    EXPECT_EQ(n, data.size() - 4);
    EXPECT_EQ(n, 1u + 4u * 74u);
}

TEST_F(SoupExportTest, ARefusedReplyFileKeepsTheQueue) {
    Write(mail_, "waiting", "text\r");
    // The directory does not exist, so the export fails. The message has to stay both in the queue
    // file and marked unsent, or the second attempt would find nothing.
    rec_.screen.soup_out_dir = (root_ / "missing" / "").string();
    EXPECT_EQ(ExportSoup(), 0);
    EXPECT_NE(ReadFile(home_ / "viresoup.lst").find("INETMAIL "), std::string::npos);
    EXPECT_TRUE(Stored(mail_)[0].attr.word[0] & w0::UNS);
    rec_.screen.soup_out_dir = out_.string() + "/";
    EXPECT_EQ(ExportSoup(), 1);
    EXPECT_FALSE(Exists(home_ / "viresoup.lst"));
    // One line only: the attempt that failed leaves no entry of its own behind.
    EXPECT_EQ(ReadFile(out_ / "REPLIES"), "VIREMAIL\tmail\tbn\n");
}

TEST_F(SoupExportTest, SemaphoresStartImportAndExport) {
    const ProgramWiring wired;
    rec_.paths.semaphores[Sem::SoupInbound] = (root_ / "soupin.sem").string();
    rec_.paths.semaphores[Sem::SoupOutbound] = (root_ / "soupout.sem").string();
    WriteFile(root_ / "soupin.sem", "");
    WriteFile(root_ / "soupout.sem", "");
    Write(mail_, "out", "reply\r");
    WriteFile(in_ / "AREAS", "0000001\tcomp.lang.c\tB\n");
    WriteFile(in_ / "0000001.MSG", Binary({"Subject: in\n\nbody\n"}));
    // One call has to handle both semaphores. News comes in and mail goes out, so the two checks
    // at the end cannot be met by the same message.
    CheckSemaphores();
    EXPECT_FALSE(Exists(root_ / "soupin.sem"));
    EXPECT_FALSE(Exists(root_ / "soupout.sem"));
    EXPECT_EQ(Stored(news_).size(), 1u);
    EXPECT_EQ(Messages(ReadFile(out_ / "VIREMAIL.MSG")).size(), 1u);
}

}  // namespace

namespace {

TEST_F(SoupTest, ConfiguredPacketAreasGetTheirTypes) {
    Area* conf = AddArea("QWK.CONF", kTypeEcho);
    Area* plain = AddArea("PLAIN", kTypeEcho);
    qwk_.add_conference("MYBBS", "QWK.CONF", "Main", -1);
    // The fixture created these areas with their mail bits, so they are first set to bare types to
    // show what MarkPacketAreas adds.
    mail_->cfg().type = kTypeLocal;
    list_->cfg().type = kTypeEcho;
    MarkPacketAreas();
    // The bits are added to the type already there and do not replace it: an echo area stays one.
    // PLAIN is named in no packet setting and keeps its type.
    EXPECT_EQ(conf->cfg().type, kTypeEcho | kTypeQwk);
    EXPECT_EQ(plain->cfg().type, kTypeEcho);
    EXPECT_EQ(mail_->cfg().type, kTypeLocal | kTypeNet | kTypeEmail | kTypeInternet);
    EXPECT_EQ(list_->cfg().type, kTypeEcho | kTypeNet | kTypeEmail | kTypeInternet);
}

}  // namespace

namespace {

// A stranger's From header with a line end and a control line: the stored
// header field (the *.MSG file's bytes) keeps neither.
TEST_F(SoupTest, HeaderFieldsAreStoredWithoutControlBytes) {
    WriteFile(in_ / "AREAS", "0000001\tmail\tbn\n");
    // The carriage returns and \x01 bytes sit inside the header lines. If stored as they are, each
    // pair would end the line and begin a new control line, such as a false INTL or MSGID.
    WriteFile(in_ / "0000001.MSG",
              Binary({"From: Bob\r\x01INTL 2:999/9 2:200/100\rX <bob@example.org>\n"
                      "Subject: Hi\r\x01MSGID: 2:999/9 1\n"
                      "Reply-To: bob@example.org\r\x01INTL 2:999/9 2:200/100\x7F\x1B\n\nbody\n"}));
    EXPECT_EQ(ImportSoup(), 1);
    const auto mail = Stored(mail_);
    ASSERT_EQ(mail.size(), 1u);
    // Every header line stays one control line: none splits off a line of its own.
    const std::string& text = mail[0].text;
    EXPECT_EQ(text.find("\r\x01INTL"), std::string::npos) << text;
    EXPECT_EQ(text.find("\r\x01MSGID: 2:999/9"), std::string::npos) << text;
    // The carriage return and the \x01 each became a space, so the rest of the header is kept as
    // harmless text on the same line.
    EXPECT_NE(text.find("\x01Reply-To: bob@example.org  INTL 2:999/9 2:200/100"), std::string::npos)
        << text;
    bool found = false;
    for (const auto& e : fs::directory_iterator(std::string(mail_->path()))) {
        const std::string bytes = ReadFile(e.path());
        // Takes only message files with enough bytes to hold the start of a header; the directory
        // may hold others.
        if (e.path().extension() != ".msg" || bytes.size() < 72) continue;
        found = true;
        // These 144 bytes are the From and To fields of 36 bytes each and the Subject of 72 at the
        // start of a *.MSG header.
        for (const char c : bytes.substr(0, 72 + 72))
            EXPECT_FALSE(c == '\r' || c == '\n' || c == '\x01') << e.path();
    }
    // Without this the test would also pass if the loop had met no message file at all.
    EXPECT_TRUE(found);
}

// The reply files holding the user's outgoing mail are the user's alone,
// whatever the umask.
TEST_F(SoupExportTest, ReplyFilesAreTheUsersAlone) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        // The umask belongs to the whole process, so the old value is kept and set again at the
        // end of the round.
        const mode_t old = ::umask(mask);
        // A file left from the first round would keep the permissions it has, and the second umask
        // would go untested.
        fs::remove(out_ / "VIREMAIL.MSG");
        Write(mail_, "mail reply", "\x01To: You <you@example.org>\rHello mail\r");
        EXPECT_EQ(ExportSoup(), 1);
        // With a umask of 022 an ordinary new file would be readable by others, so the first round
        // is the telling one: just the owner's read and write bits may be set.
        EXPECT_EQ(fs::status(out_ / "VIREMAIL.MSG").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << mask;
        ::umask(old);
    }
}

}  // namespace
