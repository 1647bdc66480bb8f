// Control-line generation: the lines, their order and form, saving twice, the
// MSGID serials, encoded header words and the origin line.
#include "app/text/control_lines.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/config/globals.h"
#include "app/text/charsets.h"
#include "app/text/internet_headers.h"
#include "app/text/line_model.h"
#include "platform/pcp437.h"

namespace fs = std::filesystem;

namespace {

// Each test runs with the global cfg pointing at the fixture's own record and with no current
// area. Text turns a string into the lines of msg_, the functions under test rewrite those lines
// in place, and Lines or Masked reads them back for comparison. Settings go in through s_, which
// SetUp fills with one address, two program names and a serial file in a private directory.
class CtrlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_cfg_ = cfg;
        cfg = &record_;
        saved_area_ = CurrentArea;
        CurrentArea = nullptr;
        // The process id keeps test processes that run at the same time from sharing a directory,
        // and with it a serial file.
        dir_ = fs::temp_directory_path() / ("vectrl_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        s_.serial_file = (dir_ / "serial").string();
        s_.area_address = ftn_addr(2, 200, 100, 0);
        s_.short_id = "VRN2 3.0.1";
        s_.long_id = "Vireon/2 3.0.1";
    }
    void TearDown() override {
        // Both globals go back before the fixture dies; cfg would otherwise point into a destroyed
        // record_.
        cfg = saved_cfg_;
        CurrentArea = saved_area_;
        fs::remove_all(dir_);
    }
    // A message of the given text, its lines built.
    void Text(const std::string& text) {
        // The message is reset here, so a test fills in addresses, names and attributes after
        // calling Text, not before.
        ResetMsg(msg_);
        // The extra byte carries the terminating zero along with the text.
        std::memcpy(SetMsgText(msg_, text.size() + 1), text.c_str(), text.size() + 1);
        TextToLines(msg_, 79, 0);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (LineRecord* l = msg_.lines; l; l = l->next) {
            std::string t = l->text;
            // A leading 0x01 is shown as the two characters ^A, so that expected lines stay
            // printable: 0x01 followed by "PID: x" reads "^APID: x".
            if (!t.empty() && t[0] == 1) t.replace(0, 1, "^A");
            out.push_back(t);
        }
        return out;
    }
    // The lines with the serial of the MSGID line masked.
    std::vector<std::string> Masked() const {
        std::vector<std::string> out = Lines();
        // The serial is taken to be the last eight characters, so "^AMSGID: 2:200/100 0badf00d"
        // becomes "^AMSGID: 2:200/100 SERIAL". The prefix alone has nine characters, so the
        // subtraction cannot wrap below zero.
        for (auto& l : out)
            if (l.rfind("^AMSGID: ", 0) == 0) l = l.substr(0, l.size() - 8) + "SERIAL";
        return out;
    }

    ConfigRecord record_;
    ConfigRecord* saved_cfg_ = nullptr;
    Area* saved_area_ = nullptr;
    fs::path dir_;
    CtrlSettings s_;
    MessageRecord msg_;
};

TEST_F(CtrlTest, NetmailLinesInTheirOrder) {
    s_.area_type = kTypeNet;
    Text("Hello\r");
    // Both origin addresses are the real point address here, which gives the FMPT line; the
    // fakenet case in the next test makes them differ.
    msg_.orig = msg_.orig_stored = ftn_addr(2, 200, 100, 5);
    msg_.dest = ftn_addr(1, 300, 7, 9);
    std::strcpy(msg_.orig_domain, "fidonet");
    std::strcpy(msg_.reply, "1:300/7 0badf00d");
    std::strcpy(msg_.charset, "LATIN-1 2");
    // The order of the names in the FLAGS line is the writer's own, HLD before DIR before CFM, as
    // a bit mask keeps no order.
    msg_.attr.word[0] = ftn_attr::w0::DIR | ftn_attr::w0::HLD | ftn_attr::w0::CFM;
    std::strcpy(msg_.replyaddr, "joe@example.org");
    MakeCtrlLines(0, msg_, false, s_);
    // The serial changes from call to call, hence the masked copy. The "To:" line made from
    // replyaddr is the odd one: it has no 0x01 and keeps its carriage return.
    EXPECT_EQ(Masked(),
              (std::vector<std::string>{
                  "^AINTL 1:300/7 2:200/100", "^ATOPT 9", "^AFMPT 5", "^AFLAGS HLD DIR CFM",
                  "^AMSGID: 2:200/100.5@fidonet SERIAL", "^AREPLY: 1:300/7 0badf00d",
                  "^APID: VRN2 3.0.1", "^ACHRS: LATIN-1 2", "To: joe@example.org\r", "Hello"}));
    ASSERT_TRUE(msg_.display);
    EXPECT_EQ(msg_.line_count, 10u);  // everything shown
}

TEST_F(CtrlTest, IntlModesAndFakenetPoints) {
    s_.area_type = kTypeNet;
    struct Case {
        int mode;
        std::uint16_t dest_zone;
        bool intl;
    };
    // The origin zone is 2 throughout. Mode 0 writes no INTL line even between zones, mode 1
    // writes it within a zone too, and mode 2 writes it only when the zones differ: 2 to 2 gives
    // none, 2 to 1 gives one.
    const Case cases[] = {{0, 1, false}, {1, 2, true}, {1, 1, true}, {2, 2, false}, {2, 1, true}};
    for (const Case& c : cases) {
        s_.intl_mode = c.mode;
        Text("x\r");
        msg_.orig = msg_.orig_stored = ftn_addr(2, 200, 100, 0);
        msg_.dest = ftn_addr(c.dest_zone, 300, 7, 0);
        MakeCtrlLines(0, msg_, false, s_);
        EXPECT_EQ(Lines()[0].rfind("^AINTL ", 0) == 0, c.intl) << c.mode << " " << c.dest_zone;
    }
    // A point behind a fakenet: the header holds the fakenet address.
    Text("x\r");
    msg_.orig = ftn_addr(2, 200, 100, 5);
    // The stored address 2:31000/5 differs from the real 2:200/100.5, so the point number is not
    // repeated in an FMPT line.
    msg_.orig_stored = ftn_addr(2, 31000, 5, 0);
    MakeCtrlLines(0, msg_, false, s_);
    for (const auto& l : Lines()) EXPECT_EQ(l.rfind("^AFMPT", 0), std::string::npos) << l;
}

TEST_F(CtrlTest, EchomailCharsetsAndSavingAgain) {
    s_.area_type = kTypeEcho;
    static const char kEcho[] = "TEST.ECHO";
    Text(
        "\x01REPLYTO 2:200/1 UUCP\r\x01REPLYADDR a@b.example\r\x01MSGID: old 1\r"
        "\x01PID: old\rBody\r--- \rSEEN-BY: 200/1\r\x01PATH: 200/1\r");
    msg_.echo_id = kEcho;
    msg_.orig = ftn_addr(2, 200, 100, 0);
    // These lines must survive a save in this order, while the old MSGID and PID lines of the text
    // are replaced.
    const std::vector<std::string> kept = {
        "^AREPLYTO 2:200/1 UUCP", "^AREPLYADDR a@b.example", "Body", "--- ", "SEEN-BY: 200/1",
        "^APATH: 200/1"};
    // The second round works on the output of the first, without a new Text call. AREA, MSGID and
    // PID must therefore be replaced and not added a second time.
    for (int round = 0; round < 2; ++round) {
        MakeCtrlLines(0, msg_, false, s_);
        std::vector<std::string> want = {"AREA:TEST.ECHO", "^AMSGID: 2:200/100 SERIAL",
                                         "^APID: VRN2 3.0.1"};
        want.insert(want.end(), kept.begin(), kept.end());
        EXPECT_EQ(Masked(), want) << round;
    }
    // Forwarding drops PATH and SEEN-BY; the charset line follows the value.
    const struct {
        const char* charset;
        const char* line;
    } sets[] = {{"COMPOSED", nullptr}, {"I51", "^AI51"}, {"CP866 2", "^ACHRS: CP866 2"}};
    for (const auto& c : sets) {
        std::strcpy(msg_.charset, c.charset);
        MakeCtrlLines(103, msg_, false, s_);
        const auto lines = Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "SEEN-BY: 200/1"), 0);
        // The null test has to come first, because comparing a std::string with a null pointer is
        // undefined. COMPOSED has no line to look for, so nothing matches.
        const bool found = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
                               return c.line && l == c.line;
                           }) != lines.end();
        EXPECT_EQ(found, c.line != nullptr) << c.charset;
    }
    s_.chrs_keyword = false;
    MakeCtrlLines(0, msg_, false, s_);
    // The charset is still "CP866 2" from the last pass of the loop. Index 3 follows AREA, MSGID
    // and PID.
    EXPECT_EQ(Lines()[3], "^ACHARSET: CP866 2");
    // The tearline that names the program makes the PID line unneeded.
    std::strcpy(msg_.tearline, "Vireon/2 3.0.1");
    MakeCtrlLines(0, msg_, false, s_);
    for (const auto& l : Lines()) EXPECT_EQ(l.rfind("^APID", 0), std::string::npos);
    // Only the line is left out; the pid field still holds the program's name after the call.
    EXPECT_STREQ(msg_.pid, "VRN2 3.0.1");
}

TEST_F(CtrlTest, FlagsOnlyRewritesTheFlagsLine) {
    s_.area_type = kTypeNet;
    Text(
        "\x01INTL 1:2/3 1:2/4\r\x01"
        "FLAGS DIR\rx\r");
    // The names come from both attribute words: FRQ and IMM from the first, FAX from the second.
    msg_.attr.word[0] = ftn_attr::w0::IMM | ftn_attr::w0::FRQ;
    msg_.attr.word[1] = ftn_attr::w1::FAX;
    // With the third argument true only the FLAGS line is rewritten, and it moves to the top. The
    // INTL line keeps its old addresses, and no MSGID or PID line appears, although this is
    // netmail.
    MakeCtrlLines(0, msg_, true, s_);
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"^AFLAGS FRQ IMM FAX", "^AINTL 1:2/3 1:2/4", "x"}));
    // With no attribute set, the old FLAGS line goes and no empty one takes its place.
    msg_.attr = ftn_attr{};
    MakeCtrlLines(0, msg_, true, s_);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"^AINTL 1:2/3 1:2/4", "x"}));
}

// Code page 437 to LATIN-1, as the shipped table has it.
CharsetTable LatinTable() {
    CharsetTable t;
    t.level = 2;
    t.name = "IBMPC";
    t.value = "LATIN-1 2";
    for (int b = 0; b < 256; ++b) {
        // Bytes below 128 stand for themselves, which keeps control codes from turning into the
        // page's graphic characters.
        const char32_t u = b < 128 ? static_cast<char32_t>(b)
                                   : platform::cp437_to_unicode(static_cast<std::uint8_t>(b));
        // LATIN-1 is the first 256 code points of Unicode, so a smaller code point is already the
        // wanted byte. 0x94 is U+00F6 and gives 0xF6; the box corner 0xC9 is U+2554 and gives '?'.
        // The leading 1 is the number of bytes in the entry.
        t.entries[static_cast<std::size_t>(b)] = {1, static_cast<std::uint8_t>(u < 256 ? u : '?')};
    }
    return t;
}

TEST_F(CtrlTest, InternetHeadersOfMailAndNews) {
    s_.area_type = kTypeEmail;
    s_.inet_msgid = true;
    s_.inet_domain = "example.org";
    // The offset is written as hours and minutes in decimal digits: -130 is one hour thirty and
    // prints as -0130.
    s_.tz_offset = -130;
    s_.reply_addr = "replies@example.org";
    Text("Hi\r");
    std::strcpy(msg_.inet_from, "joerg@example.org");
    // The names as typed on the screen (code page 437); the save loaded the
    // table into the area's set.
    std::strcpy(msg_.from_display, "J\x94rg M\x81ller");
    std::strcpy(msg_.inet_to, "ann@example.org");
    std::strcpy(msg_.to_display, "Ann");
    std::strcpy(msg_.subject,
                "Gr\x81\xE1"
                "e");
    std::strcpy(msg_.charset, "LATIN-1 2");
    msg_.charset_level = 2;
    Xlat.current = std::make_unique<CharsetTable>(LatinTable());
    msg_.written = 1767608430;  // Mon, 05 Jan 2026 10:20:30
    MakeCtrlLines(0, msg_, false, s_);
    // The table is global and TearDown does not clear it, so it goes before the first ASSERT that
    // could leave the test. The news part below also relies on there being no table.
    Xlat.current.reset();
    const auto l = Lines();
    // The checks below index up to l[13], so a shorter list has to stop the test here.
    ASSERT_GE(l.size(), 14u);
    EXPECT_EQ(l[0].substr(0, 13), "^AMSGID: <VRN");
    EXPECT_EQ(l[1], "^APID: VRN2 3.0.1");
    EXPECT_EQ(l[2], "^ACHRS: LATIN-1 2");
    EXPECT_EQ(l[3], "^ATo: ann@example.org (Ann)");
    // The name is translated first and encoded afterwards: 0x94 becomes 0xF6 and then "=F6", and
    // the space becomes an underscore. The parentheses stay outside the encoded word.
    EXPECT_EQ(l[4], "^AFrom: joerg@example.org (=?iso-8859-1?Q?J=F6rg_M=FCller?=)");
    EXPECT_EQ(l[5], "^ASubject: =?iso-8859-1?Q?Gr=FC=DFe?=");
    // The stored time is printed as it stands, 10:20:30, and the offset is only appended, not
    // applied to it.
    EXPECT_EQ(l[6], "^ADate: Mon, 05 Jan 2026 10:20:30 -0130");
    EXPECT_EQ(l[7], std::string("^AMessage-ID: ") + msg_.message_id);
    EXPECT_EQ(l[8], "^AMIME-Version: 1.0");
    EXPECT_EQ(l[9], "^AContent-Type: text/plain; charset=iso-8859-1");
    EXPECT_EQ(l[10], "^AContent-Transfer-Encoding: 8bit");
    EXPECT_EQ(l[11], "^ASender: joerg@example.org (=?iso-8859-1?Q?J=F6rg_M=FCller?=)");
    EXPECT_EQ(l[12], "^AReply-To: replies@example.org");
    EXPECT_EQ(l[13], "^AX-Mailreader: Vireon/2 3.0.1");
    // Index 12 leaves room for '<', "VRN" and eight more characters before the domain.
    EXPECT_EQ(std::string(msg_.message_id).find("@example.org>"), 12u);

    // News with a header block: no 0x01, the group in lower case, an empty line after.
    s_.area_type = kTypeNews;
    s_.header_block = true;
    s_.echo_id = "Comp.Lang.CPP";
    // With no domain set, the Message-ID takes the sender's address instead, its '@' written as
    // '%': "@joerg%example.org>".
    s_.inet_domain.clear();
    msg_.inet_to[0] = 0;
    MakeCtrlLines(0, msg_, false, s_);
    const auto n = Lines();
    EXPECT_NE(std::find(n.begin(), n.end(), "Newsgroups: comp.lang.cpp"), n.end());
    EXPECT_NE(std::find(n.begin(), n.end(), "X-Newsreader: Vireon/2 3.0.1"), n.end());
    // Without a table the texts stay in the screen's code page, and say so.
    const std::string page = ScreenMimeCharset();
    EXPECT_NE(std::find(n.begin(), n.end(), "Subject: =?" + page + "?Q?Gr=81=E1e?="), n.end());
    EXPECT_NE(std::find(n.begin(), n.end(), "Content-Type: text/plain; charset=" + page), n.end());
    const auto hi = std::find(n.begin(), n.end(), "Hi");
    ASSERT_NE(hi, n.end());
    EXPECT_EQ(*(hi - 1), "");
    EXPECT_NE(std::string(msg_.message_id).find("@joerg%example.org>"), std::string::npos);
}

TEST_F(CtrlTest, SerialsNeverRepeat) {
    // Within one second, across a restart (the file) and across two copies.
    const std::uint32_t a = NextMsgSerial(s_.serial_file, 1000);
    const std::uint32_t b = NextMsgSerial(s_.serial_file, 1000);
    EXPECT_GT(b, a);
    EXPECT_GT(NextMsgSerial(s_.serial_file, 5), b);  // a clock set back
    std::vector<pid_t> kids;
    const fs::path out = dir_ / "out";
    for (int k = 0; k < 2; ++k) {
        // Both children draw 300 serials for the same second from the same file, so they collide
        // unless the file is shared correctly between processes.
        const pid_t p = ::fork();
        if (p == 0) {
            std::ofstream o(out.string() + std::to_string(k));
            for (int i = 0; i < 300; ++i) o << NextMsgSerial(s_.serial_file, 2000) << "\n";
            // _exit runs no destructors, so the stream has to be closed by hand or its buffered
            // numbers are lost. A normal return would let the child go on through TearDown and
            // delete the directory in use.
            o.close();
            ::_exit(0);
        }
        kids.push_back(p);
    }
    // The result files are complete only once both children have ended.
    for (pid_t p : kids) ::waitpid(p, nullptr, 0);
    std::set<std::uint32_t> seen;
    std::size_t total = 0;
    for (int k = 0; k < 2; ++k) {
        std::ifstream in(out.string() + std::to_string(k));
        for (std::uint32_t v; in >> v; ++total) seen.insert(v);
    }
    // The total shows that no number was lost on the way, the size of the set that no two were
    // equal.
    EXPECT_EQ(total, 600u);
    EXPECT_EQ(seen.size(), 600u);
    // Without a file the process still never repeats itself.
    EXPECT_NE(NextMsgSerial("", 7), NextMsgSerial("", 7));
}

TEST_F(CtrlTest, EncodedHeaderWordsReadBackAsWritten) {
    const std::string cases[] = {
        "Plain subject",
        "Gr\xFC\xDF"
        "e aus K\xF6ln",
        "What? Under_score = equals \xE9t\xE9",
        "tab\there",
        std::string(40, 'a') + " \xFC" + std::string(120, 'b') + " end",
        "\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC",
        "=?iso-8859-1?q?x?= \xE9",
    };
    for (const std::string& c : cases) {
        const std::string e = EncodeHeaderWord(c, "iso-8859-1");
        EXPECT_EQ(DecodeEncodedWords(e), c) << e;
        for (std::size_t p = e.find("=?"); p != std::string::npos; p = e.find("=?", p + 2)) {
            // The 15 characters skipped are "=?iso-8859-1?Q?". Without the skip, a word that
            // begins with an encoded byte, as in "?Q?=FC", would show a false "?=" right there.
            const std::size_t end = e.find("?=", p + 15);
            ASSERT_NE(end, std::string::npos);
            // RFC 2047 allows 75 characters for an encoded word, delimiters included. With 17 of
            // them around the text and three for each encoded byte, at most 19 such bytes fit, so
            // the long run of 0xFC must be split and still decode as one.
            EXPECT_LE(end + 2 - p, 75u) << e;
        }
    }
    EXPECT_EQ(EncodeHeaderWord("Plain subject", "iso-8859-1"), "Plain subject");
    EXPECT_EQ(EncodeHeaderWord("a\tb", "iso-8859-1"), "=?iso-8859-1?Q?a=09b?=");
    // Leading words that need no encoding stay readable outside the encoded word.
    EXPECT_EQ(EncodeHeaderWord("Hello J\xF6rg!", "iso-8859-1"), "Hello =?iso-8859-1?Q?J=F6rg!?=");
    EXPECT_EQ(EncodeHeaderWord("\x8F\xE0\xA8", "ibm866"), "=?ibm866?Q?=8F=E0=A8?=");
    // A long UTF-8 text is cut between characters, never inside one.
    std::string dashes;
    for (int i = 0; i < 40; ++i) dashes += "\xE2\x80\x93";
    const std::string e = EncodeHeaderWord(dashes, "utf-8");
    EXPECT_EQ(DecodeEncodedWords(e), dashes);
    // Each piece must begin with =E2, the first byte of the dash; a cut inside a character would
    // make one begin with =80 or =93.
    for (std::size_t p = e.find("?Q?"); p != std::string::npos; p = e.find("?Q?", p + 3))
        EXPECT_EQ(e.compare(p + 3, 3, "=E2"), 0) << e;
}

// Each MIME name says the set the bytes are in; the set of a text no table
// translated is the screen's code page.
TEST_F(CtrlTest, MimeNamesOfTheCharacterSets) {
    // The level number after the name plays no part, and an unknown set gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"LATIN-1 2", "iso-8859-1"},  {"CP866 2", "ibm866"},
        {"CP850", "ibm850"},          {"KOI8-R 2", "koi8-r"},
        {"UTF-8 4", "utf-8"},         {"IBMPC 2", "ibm437"},
        {"CP1251 2", "windows-1251"}, {"ISO-8859-15 2", "iso-8859-15"},
        {"ASCII 1", "us-ascii"},      {"FANTASY 2", ""},
    };
    for (const auto& [set, mime] : cases) EXPECT_EQ(MimeCharsetName(set), mime) << set;
    EXPECT_EQ(ScreenMimeCharset(), "ibm" + std::to_string(platform::screen_codepage()));
}

TEST_F(CtrlTest, OriginLinesStayBelowEightyColumns) {
    const std::string longtext(70, 'o');
    const std::string random = (dir_ / "origins.txt").string();
    // The file holds a single line, so the choice from it is certain.
    std::ofstream(random) << std::string(95, 'r') << "\n";
    struct Case {
        std::string text;
        const char* network;
        bool network_kept;
    };
    // A leading '@' names a file to take the text from. For the 70-character text, " * Origin: "
    // adds 11 and " (2:200/100.5)" adds 14, which makes 95 even without the network name. The text
    // itself is therefore cut, while the address stays whole.
    const Case cases[] = {{"Short origin", "FidoNet", true},
                          {longtext, "FidoNet", false},
                          {"@" + random, "FidoNet", false}};
    for (const Case& c : cases) {
        MessageRecord m;
        m.orig = ftn_addr(2, 200, 100, 5);
        MakeOrigin(m, c.text, c.network, s_);
        const std::string line = std::string(" * Origin: ") + m.origin;
        EXPECT_LT(line.size(), 80u) << line;
        EXPECT_EQ(line.find("(FidoNet 2:200/100.5)") != std::string::npos, c.network_kept) << line;
        EXPECT_NE(line.find("2:200/100.5)"), std::string::npos) << line;
    }
    MessageRecord m;
    MakeOrigin(m, "Text", "", s_);
    // This message has no origin address of its own, so the area's address from the settings is
    // used. An empty network name leaves no stray space in the parentheses.
    EXPECT_STREQ(m.origin, "Text (2:200/100)");
    std::strcpy(m.tearline, "  My tear  ");
    // Blanks around the tearline are trimmed before "--- " is put in front.
    EXPECT_EQ(MakeTearline(m), "--- My tear");
}

TEST_F(CtrlTest, TaglineTearlineAndOriginAtTheEnd) {
    TearlineSettings t;
    t.origin = "My point";
    t.network = "FidoNet";
    t.tagline_char = '.';
    const struct {
        std::string text;
        std::vector<std::string> want;
    } cases[] = {
        {"Body\r",
         {"Body", "", "... Tag for Ann", "--- Tear 3.0.1",
          " * Origin: My point (FidoNet 2:200/100)"}},
        // Old lines are replaced; only the lowest tearline is one.
        {"--- old\rBody text\r\r... old tag\r--- old\r * Origin: Old (FidoNet 2:200/100)\r",
         {"--- old", "Body text", "", "... Tag for Ann", "--- Tear 3.0.1",
          " * Origin: My point (FidoNet 2:200/100)"}},
        // A tearline as the first line goes; the text after it stays.
        {"--- only\rrest of text\r",
         {"rest of text", "", "... Tag for Ann", "--- Tear 3.0.1",
          " * Origin: My point (FidoNet 2:200/100)"}},
        {"", {"", "... Tag for Ann", "--- Tear 3.0.1", " * Origin: My point (FidoNet 2:200/100)"}},
        {"=====\r",
         {"=====", "... Tag for Ann", "--- Tear 3.0.1", " * Origin: My point (FidoNet 2:200/100)"}},
    };
    for (const auto& c : cases) {
        // The second round runs on the finished lines and must reproduce them exactly, with no
        // second tagline, tearline, origin or empty line.
        for (int round = 0; round < 2; ++round) {
            if (round == 0) {
                Text(c.text);
                std::strcpy(msg_.to, "Ann");
            }
            // Tagline and tearline are given as templates in both rounds: @tname becomes the
            // addressee "Ann" and @ver becomes "3.0.1".
            std::strcpy(msg_.tagline, "Tag for @tname");
            std::strcpy(msg_.tearline, "Tear @ver");
            // An empty origin makes the call build one from t.origin and t.network; the second
            // round starts with what the first left in the field.
            if (round == 0) msg_.origin[0] = 0;
            AddTearlineOrigin(0, msg_, t, s_);
            EXPECT_EQ(Lines(), c.want) << c.text << " round " << round;
        }
    }
    // Without the origin bit no origin line; the tagline switch off keeps old taglines.
    t.control_info = 1;
    t.tagline = false;
    Text("Body\r... kept\r");
    std::strcpy(msg_.tearline, "T");
    // The new tearline follows the kept tagline directly, with no empty line between them.
    AddTearlineOrigin(0, msg_, t, s_);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Body", "... kept", "--- T"}));
}

}  // namespace
