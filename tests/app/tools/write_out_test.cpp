/*
 * Drives the write commands as a user would: the keys are queued first, the command takes its
 * answers from the queue, and the test reads what reached a file, a printer, a pipe, the clipboard
 * or the quote buffer. WriteTest posts three messages, and Enter() makes one of them current by
 * setting area, settings, position and loaded text together. A notice is caught by queueing kNote,
 * whose handler copies the text while the notice is up. A queue that is empty at the end shows
 * that the command asked for as many keys as expected. Menus, key handlers and the clipboard
 * terminal are global, so the fixture resets them.
 */
#include "app/tools/write_out.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/xlat_compiler.h"
#include "app/reader/reader.h"
#include "app/text/message_load.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "msgbase/message.h"
#include "platform/pclip.h"
#include "platform/pcp437.h"
#include "support/keys.h"
#include "support/reader_env.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"

namespace fs = std::filesystem;

namespace {

using w0 = ftn_attr::w0;

constexpr vkey kNote = 0x4400;  // F10 notes the notice

std::vector<std::string> notices;
// The key handler is a plain function without arguments, so the texts go into a global list, which
// SetUp empties.
void NoteNotice() {
    notices.push_back(ScreenState.info_text);
}

// Binary mode keeps CR and control bytes as they are. A file that cannot be opened gives an empty
// string.
std::string WriteOutSlurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The terminal as the clipboard's target: keeps what is sent.
class CapturedTerminal : public platform::terminal_out {
  public:
    bool is_terminal() override { return true; }
    // Appends, so a sequence sent in several pieces is whole in the end.
    bool write(std::string_view bytes) override {
        sent += bytes;
        return true;
    }
    std::string sent;
};

// Collects six bits a character and gives out a byte as soon as eight are there. "TG" is 19 and 6,
// together 1222; shifted right by 4 that is 76, "L", and four bits stay for the next byte. The
// first character outside the alphabet, such as the "=" padding, ends the loop.
std::string Base64Decode(std::string_view in) {
    static const std::string abc =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (char c : in) {
        const std::size_t i = abc.find(c);
        if (i == std::string::npos) break;
        v = (v << 6) | static_cast<unsigned>(i);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xFF);
        }
    }
    return out;
}

class WriteTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        rec_.paths.home_path = root_.string() + "/";
        rec_.paths.area_path = root_.string() + "/";
        ResetQuestionMenus();
        menu_free_all();
        kbd_free_onkey_list();
        // Registered after the handler list is emptied, or it would be dropped with the others.
        kbd_set_onkey(kNote, NoteNotice, 0);
        notices.clear();
        // The write command works on reader.msg; Enter() loads into msg_, so the two stay the same
        // message.
        reader.msg = &msg_;
        area_ = AddArea();
        for (int i = 0; i < 3; ++i)
            n_[i] = Post("s" + std::to_string(i), "Line of s" + std::to_string(i) + "\r");
        Enter(n_[0]);
        out_ = root_ / "out.txt";
        // This is the name the prompt offers, so a bare Enter key writes to out_.
        area_->settings->write_file = out_.string();
    }
    void TearDown() override {
        // A CapturedTerminal is a local of the test body and is gone by now; the global pointer
        // must not outlive it.
        platform::set_terminal_out(nullptr);
        kbd_free_onkey_list();
        menu_free_all();
        ReaderEnvTest::TearDown();
    }

    Area* AddArea() {
        auto a = AreaList::NewArea(kFmtFts1);
        fs::create_directories(root_ / "AREA");
        a->set_texts("AREA", "The area", (root_ / "AREA" / "").string());
        a->cfg().areano = next_id_++;
        a->cfg().type = kTypeEcho;
        Area* p = a.get();
        Areas.Append(std::move(a));
        p->Open();
        return p;
    }
    // Saves a message in area_ and returns its number. The text uses CR as its line end, and LOC
    // is added to whatever attributes the caller gives.
    std::uint32_t Post(const std::string& subject, const std::string& text,
                       std::uint32_t attr = w0::SNT, const std::string& from = "Joe Sysop") {
        auto m = std::make_unique<MessageRecord>();
        CopyField(m->from, from);
        CopyField(m->to, "All");
        CopyField(m->subject, subject);
        m->orig = m->orig_stored = ftn_addr(2, 280, 1, 0);
        m->written = 1700000000;
        m->attr.word[0] = attr | w0::LOC;
        std::memcpy(SetMsgText(*m, text.size() + 1), text.c_str(), text.size() + 1);
        area_->NewMsgno(*m);
        // EXPECT and not ASSERT, since ASSERT returns without a value and this method has to
        // return the number.
        EXPECT_TRUE(area_->SaveMsg(SAVE_NEW, *m));
        return m->msgno;
    }
    // An ASSERT that fails here ends Enter() alone; the calling test runs on.
    void Enter(std::uint32_t no) {
        Areas.SetCurrentById(area_->cfg().areano);
        CurrentArea = area_;
        ApplyGroupSettings(*area_, 0);
        // lastread_index is a position in the message list, not a message number, so the number is
        // looked up first.
        area_->driver().lastread_index = area_->msgno_list.position_of(no);
        ASSERT_TRUE(LoadMsgText(*area_, msg_, no, 79, 0));
    }
    // Drops keys left by an earlier command, which would otherwise answer the first questions of
    // the next one. It must run before the command, as nothing feeds the queue later.
    static void Keys(std::initializer_list<vkey> ks) {
        kbd_clear_stuffed();
        for (vkey k : ks) kbd_stuff_key(k);
    }

    MessageRecord msg_;
    Area* area_ = nullptr;
    std::uint32_t n_[3] = {};
    fs::path out_;
};

TEST_F(WriteTest, OneMessageThenThreeMarkedOverwrittenAndAppended) {
    Keys({ch('d'), kEnter});  // disk file, the remembered name
    ReadWriteMsgs();
    std::string text = WriteOutSlurp(out_);
    EXPECT_EQ(Count(text, "Line of s0\n"), 1u);
    EXPECT_NE(text.find("\n From : Joe Sysop"), std::string::npos) << text;
    EXPECT_NE(text.find("\n Subj : s0\n"), std::string::npos) << text;
    // The twelve characters are the ten of "Line of s0", its newline and the blank line after the
    // message.
    EXPECT_EQ(text.substr(text.size() - 12), "Line of s0\n\n");

    for (std::uint32_t no : n_) area_->marks.insert(no);
    Keys({ch('m'), ch('d'), kEnter, ch('o')});  // marked, disk file, name, overwrite
    ReadWriteMsgs();
    // One copy each shows two things: the s0 of the first write is gone, and the overwrite answer
    // holds for the file as a whole, so s1 and s2 do not wipe out s0.
    text = WriteOutSlurp(out_);
    for (const char* line : {"Line of s0\n", "Line of s1\n", "Line of s2\n"})
        EXPECT_EQ(Count(text, line), 1u) << line;
    EXPECT_LT(text.find("Line of s0"), text.find("Line of s2"));

    Keys({ch('m'), ch('d'), kEnter, ch('a')});  // append
    ReadWriteMsgs();
    text = WriteOutSlurp(out_);
    for (const char* line : {"Line of s0\n", "Line of s1\n", "Line of s2\n"})
        EXPECT_EQ(Count(text, line), 2u) << line;
    EXPECT_FALSE(kbd_has_stuffed());

    // A directory is given the default file name; the name is remembered.
    area_->settings->write_file = root_.string();
    // Without marks the command does not ask which messages to write, so the first key is the
    // target again. vireon.txt does not exist yet, so no overwrite question follows either.
    area_->marks.reset();
    Keys({ch('d'), kEnter});
    ReadWriteMsgs();
    EXPECT_TRUE(fs::exists(root_ / "vireon.txt"));
    EXPECT_EQ(area_->settings->write_file, (root_ / "vireon.txt").string());
}

// Names that were devices elsewhere are ordinary files: an existing one is
// asked about like any other.
TEST_F(WriteTest, PrnAndLptAreOrdinaryFileNames) {
    for (const char* name : {"PRN", "lpt2"}) {
        const fs::path p = root_ / name;
        { std::ofstream(p) << "keep\n"; }
        area_->settings->write_file = p.string();
        // The "a" answers the question about the existing file; "keep" must then still stand at
        // the start.
        Keys({ch('d'), kEnter, ch('a')});
        ReadWriteMsgs();
        const std::string text = WriteOutSlurp(p);
        EXPECT_EQ(text.rfind("keep\n", 0), 0u) << name;
        EXPECT_NE(text.find("Line of s0"), std::string::npos) << name;
        EXPECT_FALSE(kbd_has_stuffed()) << name;
    }
}

TEST_F(WriteTest, PrinterFilePagesAndScrubsControlCharacters) {
    std::string body;
    for (int i = 1; i <= 60; ++i) body += "L" + std::to_string(i) + "\r";
    body += "x\x01y\x1bz\r";
    const std::uint32_t n = Post("long", body);
    Enter(n);
    const fs::path printer = root_ / "printer.out";
    { std::ofstream(printer) << "old|"; }
    rec_.paths.printer_device = printer.string();
    // Written in two pieces because A and B are hex digits and would be taken into the escape. The
    // first byte is the count of the bytes after it and is not printed: just "AB" reaches the
    // printer.
    rec_.paths.printer_start = std::string("\x02") + "AB";
    rec_.paths.printer_end = std::string("\x01") + "Z";
    rec_.paths.printer_page_lines = 60;
    Keys({ch('h'), ch('p')});  // header off, print device
    ReadWriteMsgs();
    const std::string text = WriteOutSlurp(printer);
    ASSERT_EQ(text.rfind("old|AB", 0), 0u) << text;  // appended, never overwritten
    // The page counter starts at 6: the first form feed follows 54 lines.
    EXPECT_NE(text.find("L54\n\fL55\n"), std::string::npos) << text;
    // The second page holds seven lines, L55 to L60 and the scrubbed one, too few to fill it; its
    // form feed comes from the end of the message.
    EXPECT_EQ(Count(text, "\f"), 2u);  // after 54 lines and after the message
    EXPECT_NE(text.find("x@y.z\n"), std::string::npos);
    // The order at the end is last line, form feed, then the printer's end string.
    EXPECT_EQ(text.substr(text.size() - 3), "\n\fZ");

    // To a file ESC is a visible escape, which no terminal showing the file
    // acts on; the marker byte is shown as "@".
    Keys({ch('h'), ch('d'), kEnter});
    ReadWriteMsgs();
    EXPECT_NE(WriteOutSlurp(out_).find("x@y\\x1Bz\n"), std::string::npos);
}

// The program ignores SIGPIPE from its start: a printer command that ends
// before it has read the text makes the write fail, not the program die.
class IgnoredBrokenPipe {
  public:
    // The earlier action is kept in old_ and the destructor puts it back, also when an assertion
    // leaves the test early.
    IgnoredBrokenPipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &old_);
    }
    ~IgnoredBrokenPipe() { sigaction(SIGPIPE, &old_, nullptr); }
    // A copy would put the old action back a second time, at the end of its own life.
    IgnoredBrokenPipe(const IgnoredBrokenPipe&) = delete;
    IgnoredBrokenPipe& operator=(const IgnoredBrokenPipe&) = delete;

  private:
    struct sigaction old_ {};
};

TEST_F(WriteTest, PrinterCommandGetsTheTextAndAFailureIsTold) {
    const IgnoredBrokenPipe as_the_program_runs;
    const fs::path piped = root_ / "piped.out";
    // A leading "|" makes the rest a command that gets the text on its standard input. The single
    // quotes keep the path one word.
    rec_.paths.printer_device = "|cat > '" + piped.string() + "'";
    Keys({ch('p')});
    ReadWriteMsgs();
    EXPECT_NE(WriteOutSlurp(piped).find("Line of s0\n"), std::string::npos);
    EXPECT_TRUE(notices.empty());

    rec_.paths.printer_device = "|cat > /nonexistent-dir/x";
    // kNote must come between the choice of the printer and the blank: it copies the notice while
    // it is shown, and the blank closes it.
    Keys({ch('p'), kNote, ch(' ')});
    ReadWriteMsgs();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("printer command failed"), std::string::npos) << notices[0];
}

TEST_F(WriteTest, FullDiskIsToldAndStopsTheMarkedWrite) {
    // /dev/full opens like any file but refuses each write for lack of space. It is not there on
    // every system, hence the skip.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (std::uint32_t no : n_) area_->marks.insert(no);
    area_->settings->write_file = "/dev/full";
    // The device exists, so the overwrite question comes up and needs its "o".
    Keys({ch('m'), ch('d'), kEnter, ch('o'), kNote, ch(' ')});
    ReadWriteMsgs();
    ASSERT_EQ(notices.size(), 1u);  // one notice, then the command stops
    EXPECT_NE(notices[0].find("Couldn't write /dev/full"), std::string::npos) << notices[0];
    EXPECT_FALSE(kbd_has_stuffed());

    // A file that cannot be opened is named; the next message is still tried.
    area_->settings->write_file = (root_ / "no-dir" / "x.txt").string();
    // One pair of keys for each of the three messages. There is no overwrite question, since the
    // file does not exist.
    Keys({ch('m'), ch('d'), kEnter, kNote, ch(' '), kNote, ch(' '), kNote, ch(' ')});
    ReadWriteMsgs();
    // One notice from the full disk and three from the file that cannot be opened.
    EXPECT_EQ(notices.size(), 4u);
    EXPECT_NE(notices[1].find("Couldn't open"), std::string::npos) << notices[1];
}

TEST_F(WriteTest, ClipboardGetsOnlyTheLinesWithoutHeader) {
    CapturedTerminal term;
    platform::set_terminal_out(&term);
    Keys({ch('h'), ch('c')});
    ReadWriteMsgs();
    // The OSC 52 sequence, by which a terminal takes base64 text into its clipboard; a BEL byte
    // ends it.
    const std::string start = "\x1b]52;c;";
    ASSERT_EQ(term.sent.rfind(start, 0), 0u) << term.sent;
    ASSERT_EQ(term.sent.back(), '\x07');
    // Cuts off the start sequence and the BEL, leaving the base64 text.
    const std::string b64 = term.sent.substr(start.size(), term.sent.size() - start.size() - 1);
    EXPECT_EQ(Base64Decode(b64), "Line of s0\n\n");
    EXPECT_FALSE(fs::exists(root_ / "vireclip.tmp"));

    // With the header: the block comes first, marks or not.
    area_->marks.insert(n_[2]);
    term.sent.clear();
    // The header was switched off by the "h" of the first call and that choice lasts, so this "h"
    // switches it on again. The marked message is s2, yet the current one, s0, must be sent.
    Keys({ch('m'), ch('h'), ch('c')});
    ReadWriteMsgs();
    const std::string text =
        Base64Decode(term.sent.substr(start.size(), term.sent.size() - start.size() - 1));
    EXPECT_NE(text.find(" Subj : s0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("s2"), std::string::npos);
}

TEST_F(WriteTest, HeaderBlockFollowsTheHeaderLayout) {
    auto m = std::make_unique<MessageRecord>();
    ASSERT_TRUE(LoadMsgText(*area_, *m, n_[1], 79, 0));
    m->replyto = n_[0];
    m->attr.word[0] |= w0::ATT;
    CopyField(m->subject, std::string("file\x01name"));
    const std::vector<std::string> lines = FormatMsgHeader(area_, *m, 79);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(lines[0].find(" The area ("), std::string::npos) << lines[0];
    // Seven characters: blank, the four of AREA, blank and one byte of the rule.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 7), " AREA \xC4") << lines[0];
    // The "-1" is the message replied to, the first of the three.
    EXPECT_EQ(lines[1].rfind(" Msg  : 2 of 3 -1", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind(" From : Joe Sysop", 0), 0u) << lines[2];
    // Columns count from zero, so the address starts at 44. A point of 0 is left out.
    EXPECT_EQ(lines[2].substr(44, 7), "2:280/1") << lines[2];
    EXPECT_EQ(lines[2].size(), 59u + 19u);  // the date column, "dd Mon yy  hh:mm:ss"
    EXPECT_EQ(lines[3], " To   : All");
    EXPECT_EQ(lines[4], " File : file.name");  // scrubbed
    EXPECT_EQ(lines[5], std::string(79, '\xC4'));
    for (const std::string& l : lines) EXPECT_LE(l.size(), 79u);
}

// The characters of a UTF-8 text; false in `valid` at a byte that is no UTF-8.
std::u32string Utf8Chars(std::string_view text, bool& valid) {
    std::u32string out;
    valid = true;
    for (std::size_t at = 0; at < text.size();) {
        const long c = platform::utf8_decode(text, at);
        valid = valid && c >= 0;
        out += c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
    }
    return out;
}

// In a UTF-8 locale the file holds the message's characters, decoded by its
// set, laid out as the screen lays them out: a column a character, whatever
// bytes they take. Control characters of a stranger's text are visible
// escapes; the file is UTF-8 whatever the text.
TEST_F(WriteTest, FileInUtf8LocaleIsLaidOutByCharacters) {
    const char* const saved = std::getenv("LC_ALL");
    // setenv may make the pointer invalid, so the value is copied. Afterwards `saved` serves just
    // to tell a variable that was set from one that was not.
    const std::string was = saved ? saved : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    rec_.paths.xlat_compiled = (root_ / "virexlat.veo").string();
    rec_.editor_kw.xlat_tables = InstalledCharsetMaps(437);
    std::vector<std::string> tables;
    for (const CharsetMap& m : rec_.editor_kw.xlat_tables) tables.push_back(m.path);
    // The cases below need the compiled tables to decode their sets, so a failure ends the test
    // here.
    ASSERT_TRUE(CompileTranslationFiles(CompiledXlatPath(), tables, {}));

    auto times = [](const std::string& s, int n) {
        std::string out;
        while (n-- > 0) out += s;
        return out;
    };
    // "Иван Петров"; a paragraph of Russian words ("слово"); a word of 100 letters.
    const std::string ivan = "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2";
    // Two literals, because the C of CHRS is a hex digit and would become part of the escape.
    const std::string chrs866 =
        "\x01"
        "CHRS: CP866 2\r";
    const struct {
        std::string from, text;
        std::string want;     // in the file
        // Counted in characters. The five-letter words take 6 columns each with their blank, so 13
        // of them fit: 13 * 6 - 1 = 77. The word of 100 letters is cut at 79. In the LATIN-1 case
        // an escaped byte takes four columns: 3 * 4 + 9 plain characters = 21.
        std::size_t longest;  // characters in the longest line of the text
    } cases[] = {
        // A rule of CP437 box lines, in a text without a set.
        {"Joe Sysop", std::string(70, '\xC4') + "\r", "\n" + times("\u2500", 70) + "\n", 70},
        {ivan, chrs866 + times("\xE1\xAB\xAE\xA2\xAE ", 40) + "\r", "\n From : Иван Петров  ", 77},
        {ivan, chrs866 + std::string(100, '\xA4') + "\r", "\n" + times("\u0434", 79) + "\n", 79},
        {"Joe Sysop",
         "\x01"
         "CHRS: LATIN-1 2\ra\x1b[2Jb\x9b"
         "31mc\r",
         "\na\\x1B[2Jb\\xC2\\x9B31mc\n", 21},
        {"Joe Sysop",
         "\x01"
         "CHRS: UTF-8 4\rx\xffy \xc3\r",
         "\nx\\xFFy \\xC3\n", 11},
    };
    for (const auto& c : cases) {
        Enter(Post("charset", c.text, w0::SNT, c.from));
        // With the file gone there is no overwrite question, and two keys are enough.
        fs::remove(out_);
        Keys({ch('d'), kEnter});
        ReadWriteMsgs();
        const std::string file = WriteOutSlurp(out_);
        bool valid = false;
        const std::u32string chars = Utf8Chars(file, valid);
        EXPECT_TRUE(valid) << file;
        EXPECT_EQ(file.find('\x1b'), std::string::npos) << file;
        EXPECT_NE(file.find(c.want), std::string::npos) << c.want << "\n" << file;
        // Six lines of header, then the text.
        std::vector<std::u32string> lines(1);
        // Splits by character and not by byte: the rule of 70 box characters takes 210 bytes but
        // must count as 70.
        for (const char32_t ch : chars) {
            if (ch == U'\n')
                lines.emplace_back();
            else
                lines.back() += ch;
        }
        std::size_t longest = 0;
        // Starts after the header, whose rule of 79 characters would hide the width of the text.
        for (std::size_t i = 6; i < lines.size(); ++i) longest = std::max(longest, lines[i].size());
        EXPECT_EQ(longest, c.longest) << file;
    }
    if (saved)
        setenv("LC_ALL", was.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(WriteTest, QuoteBufferNames) {
    // Used in the Hudson case, where the name has no area path to build on.
    rec_.paths.hudson_path = "/hudson/";
    const struct {
        std::uint32_t format;
        const char* path;
        std::uint32_t board;
        const char* configured;
        std::string want;
    } cases[] = {
        {kFmtSquish, "/bases/ECHO", 0, "", "/bases/ECHO.qbf"},
        {kFmtJam, "/bases/JAM", 0, "", "/bases/JAM.qbf"},
        {kFmtHudson, "", 7, "", "/hudson/vireh007.qbf"},
        {kFmtFts1, "/msgs/net/", 0, "", "/msgs/net/vireon.qbf"},
        {kFmtSquish, "/bases/ECHO", 0, "mine.qbf", root_.string() + "/mine.qbf"},
        {kFmtSquish, "/bases/ECHO", 0, "/q/mine.qbf", "/q/mine.qbf"},
    };
    // A configured name wins: a relative one goes under the home path, an absolute one is taken as
    // it is. Otherwise the format decides: Squish and JAM add .qbf to the base path, Hudson puts
    // the board in three digits, 7 giving vireh007, and a *.MSG area uses vireon.qbf in its
    // directory.
    for (const auto& c : cases) {
        auto a = AreaList::NewArea(c.format);
        a->set_texts("Q", "Q", c.path);
        a->cfg().board = c.board;
        rec_.editor_kw.quote_buffer_name = c.configured;
        CurrentArea = a.get();
        EXPECT_EQ(MakeQuotebufName(), c.want) << c.path << " " << c.configured;
    }
    // The areas above died with their loop rounds, so the global pointer must not keep the last
    // one.
    CurrentArea = nullptr;
}

TEST_F(WriteTest, QuoteBufferIsWrittenOverwrittenAndAppended) {
    const fs::path qbf = root_ / "AREA" / "vireon.qbf";
    const struct {
        int mode;  // 1 ask, 2 append, 3 overwrite
        std::initializer_list<vkey> keys;
        // A running count, as the rows work on the same file in turn: 1, 1, 2, 2, 3, and 1 again
        // after the overwrite.
        std::size_t copies;
    } cases[] = {
        {3, {ch(' ')}, 1},          {3, {ch(' ')}, 1},
        {2, {ch(' ')}, 2},          {1, {kEsc}, 2},  // exists: Esc writes nothing
        {1, {ch('a'), ch(' ')}, 3}, {1, {ch('o'), ch(' ')}, 1},
    };
    for (const auto& c : cases) {
        rec_.editor_kw.quote_buffer_mode = c.mode;
        Enter(n_[0]);
        kbd_clear_stuffed();
        for (vkey k : c.keys) kbd_stuff_key(k);
        ReadWriteQuotebuf();
        const std::string text = WriteOutSlurp(qbf);
        EXPECT_EQ(Count(text, "Line of s0"), c.copies) << c.mode << "\n" << text;
        EXPECT_EQ(text.find('\r'), std::string::npos);
        // A blank comes last in the rows that write and must be used up; the row with Esc has
        // none.
        EXPECT_FALSE(kbd_has_stuffed()) << c.mode;
    }
    // The lines are quoted.
    const std::string text = WriteOutSlurp(qbf);
    const std::size_t at = text.find("Line of s0");
    ASSERT_NE(at, std::string::npos);
    const std::size_t bol = text.rfind('\n', at);
    // Looks at what stands between the line start and the text. If the match is on the first line,
    // bol is npos and bol + 1 wraps to 0, so the sum still holds.
    EXPECT_NE(text.substr(bol + 1, at - bol - 1).find('>'), std::string::npos) << text;
}

}  // namespace
