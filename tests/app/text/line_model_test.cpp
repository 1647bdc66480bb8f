/*
 * Runs message texts through TextToLines and checks the linked list of lines it leaves in a
 * MessageRecord: where lines break or join, which flags they carry and which header values are
 * stored. Most tests go through the fixture's Build, which resets the record, stores the text,
 * splits it and returns copies, while the record stays available for further checks. The line
 * model also reads program-wide state, namely cfg, CurrentArea and several hook pointers. The
 * fixture swaps or clears part of that; tests that set the charset or header decoding hooks put
 * them back themselves. Later tests cover the display index, lines that borrow the raw text, and
 * the list functions.
 */
#include "app/text/line_model.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/config/globals.h"
#include "app/text/text_utils.h"
#include "lib/hooks.h"
#include "tests/support/program_wiring.h"

namespace {

// A copy of one line's text and flags. It owns its text, so it stays valid after the next Build
// has reset the record.
struct Line {
    std::string text;
    std::uint32_t flags;
};

// Gives each test its own configuration and no current area, then puts the program's pointers
// back. Tests change record_ directly, and the code under test sees it through cfg.
class LineModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_cfg_ = cfg;
        cfg = &record_;
        saved_area_ = CurrentArea;
        CurrentArea = nullptr;
    }
    // Runs before the members are destroyed, so neither global is left pointing at record_ or
    // area_. Clearing line_model_settings undoes a test that has set it.
    void TearDown() override {
        cfg = saved_cfg_;
        CurrentArea = saved_area_;
        line_model_settings = nullptr;
    }

    // An area of the type as the current area (no base behind it).
    void UseArea(std::uint32_t type, std::uint32_t hex = 0) {
        area_ = AreaList::NewArea(kFmtFts1);
        area_->cfg().type = type;
        area_->cfg().attr.word[1] = hex;
        CurrentArea = area_.get();
    }

    // A negative width asks for join mode at its absolute value. The size + 1 bytes include the
    // terminator, and copying by size also carries a zero byte inside the text. The record keeps
    // its lines until the next reset, so callers can look at msg_ afterwards.
    std::vector<Line> Build(const std::string& text, int width) {
        ResetMsg(msg_);
        std::memcpy(SetMsgText(msg_, text.size() + 1), text.c_str(), text.size() + 1);
        TextToLines(msg_, width, 0);
        std::vector<Line> out;
        for (LineRecord* l = msg_.lines; l; l = l->next) out.push_back({l->text, l->flags});
        return out;
    }
    static std::vector<std::string> Texts(const std::vector<Line>& lines) {
        std::vector<std::string> t;
        for (const auto& l : lines) t.push_back(l.text);
        return t;
    }

    ConfigRecord record_;
    ConfigRecord* saved_cfg_ = nullptr;
    Area* saved_area_ = nullptr;
    std::unique_ptr<Area> area_;
    MessageRecord msg_;
};

using V = std::vector<std::string>;

TEST_F(LineModelTest, WrapsAtTheWidth) {
    // "hello world" at width 8 breaks back at the blank, not after "hello wo". Tabs fill up to the
    // next multiple of 4: from column 2 that takes two blanks, from column 4 it takes four. Some
    // literals are split after an escape because the letters that follow are hex digits and would
    // be read as part of it.
    const struct {
        const char* name;
        std::string text;
        int width;
        V lines;
    } cases[] = {
        {"empty text", "", 10, {}},
        {"only line feeds", "\n\n", 10, {}},
        {"break after the first word", "hello world", 8, {"hello", "world"}},
        {"word longer than the width is split", "abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
        {"blanks at the break are not carried", "aaaa    bbbb", 4, {"aaaa", "bbbb"}},
        {"CR exactly at the width", "abcd\rnext", 4, {"abcd", "next"}},
        {"LF is ignored", "ab\r\ncd\r\n", 10, {"ab", "cd"}},
        {"blank line kept", "a\r\rb", 10, {"a", "", "b"}},
        {"tab at column 2", "ab\tc", 20, {"ab  c"}},
        {"tab at column 4", "abcd\tc", 20, {"abcd    c"}},
        {"soft CR is dropped",
         "ab\x8D"
         "cd",
         20,
         {"abcd"}},
        {"LF inside a word is dropped", "ab\ncd", 20, {"abcd"}},
        {"escapes without a table are dropped inside a word",
         "ab\x02"
         "cd\x1D"
         "ef",
         20,
         {"abcdef"}},
        {"a word filling the width exactly", "abcdefgh ij", 8, {"abcdefgh", "ij"}},
        {"width 0 still advances", "abc", 0, {"a", "b", "c"}},
        {"no line end at all",
         std::string(25, 'x'),
         10,
         {std::string(10, 'x'), std::string(10, 'x'), std::string(5, 'x')}},
    };
    for (const auto& c : cases) EXPECT_EQ(Texts(Build(c.text, c.width)), c.lines) << c.name;
}

TEST_F(LineModelTest, HardAndSoftReturns) {
    auto lines = Build("hello world\rend", 8);
    ASSERT_EQ(lines.size(), 3u);
    // Masks both bits and compares once: "hello" must be marked as continued and must not have a
    // hard return, since the break came from the width.
    EXPECT_EQ(lines[0].flags & (LINE_CONTINUED | LINE_HARDCR), LINE_CONTINUED);
    EXPECT_TRUE(lines[1].flags & LINE_HARDCR);
    EXPECT_FALSE(lines[1].flags & LINE_CONTINUED);
    // The CR stands right where the width is reached. It has to end that line as a hard return,
    // without a soft break or an extra empty line.
    lines = Build("abcd\rnext", 4);
    EXPECT_TRUE(lines[0].flags & LINE_HARDCR);
    EXPECT_FALSE(lines[0].flags & LINE_CONTINUED);
}

// The paragraph of 24 characters breaks at 12 into "aaaa bbbb", "cccc dddd" and "eeee". Because it
// was broken softly, the text after its CR may go on in the last piece, giving "eeee fghi". The
// first case has 27 characters and fits in 40, so its CR stands.
TEST_F(LineModelTest, JoinModeJoinsSoftBrokenParagraphsOnly) {
    const struct {
        const char* name;
        std::string text;
        V lines;
    } cases[] = {
        {"unbroken line never joins",
         "one two three four five six\rseven eight",
         {"one two three four five six", "seven eight"}},
        {"paragraph continues",
         "aaaa bbbb cccc dddd eeee\rfghi",
         {"aaaa bbbb", "cccc dddd", "eeee fghi"}},
        {"not before a tearline",
         "aaaa bbbb cccc dddd eeee\r--- x",
         {"aaaa bbbb", "cccc dddd", "eeee", "--- x"}},
        {"not before an origin",
         "aaaa bbbb cccc dddd eeee\r * Origin: x",
         {"aaaa bbbb", "cccc dddd", "eeee", " * Origin: x"}},
        {"not before SEEN-BY",
         "aaaa bbbb cccc dddd eeee\rSEEN-BY: 1/1",
         {"aaaa bbbb", "cccc dddd", "eeee", "SEEN-BY: 1/1"}},
        {"not before a quote",
         "aaaa bbbb cccc dddd eeee\r> quoted",
         {"aaaa bbbb", "cccc dddd", "eeee", "> quoted"}},
        {"not before a control line",
         "aaaa bbbb cccc dddd eeee\r\x01PID: x",
         {"aaaa bbbb", "cccc dddd", "eeee", "\x01PID: x"}},
        {"not before an empty line",
         "aaaa bbbb cccc dddd eeee\r\rfghi",
         {"aaaa bbbb", "cccc dddd", "eeee", "", "fghi"}},
    };
    // The first case checks that an unbroken line never joins.
    EXPECT_EQ(Texts(Build(cases[0].text, -40)), cases[0].lines) << cases[0].name;
    for (std::size_t i = 1; i < std::size(cases); ++i)
        EXPECT_EQ(Texts(Build(cases[i].text, -12)), cases[i].lines) << cases[i].name;
    // Without join mode the same paragraph keeps its line ends.
    EXPECT_EQ(Texts(Build(cases[1].text, 12)), (V{"aaaa bbbb", "cccc dddd", "eeee", "fghi"}));
}

TEST_F(LineModelTest, QuotedPrintableBody) {
    // The literal is split after \x01 because the "C" that follows is a hex digit and would become
    // part of the escape.
    const std::string head =
        "\x01"
        "Content-Transfer-Encoding: quoted-printable\r";
    const struct {
        const char* name;
        std::string body;
        V lines;
    } cases[] = {
        {"hex pair", "=41=62c", {"Abc"}},
        {"encoded CR ends the line, next byte kept", "ab=0Dcd", {"ab", "cd"}},
        {"trailing equals joins", "ab=\rcd", {"abcd"}},
        {"broken escape stays", "a=4 =ZZ=", {"a=4 =ZZ="}},
    };
    for (const auto& c : cases) {
        auto lines = Texts(Build(head + c.body, 79));
        ASSERT_FALSE(lines.empty()) << c.name;
        // Drops the header's own line so that the body alone is compared. It is 44 characters
        // long, so at width 79 it takes exactly one line.
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    // Without the header the text is taken literally.
    EXPECT_EQ(Texts(Build("=41", 40)), V{"=41"});
}

// However long a line and however wide the tab stops, wrapping keeps every
// byte but the blanks at a break: the pieces give the line back.
TEST_F(LineModelTest, LongLinesAreWrappedNeverCut) {
    const struct {
        const char* name;
        std::string text;
        int tab;
        std::string back;  // the pieces joined, without the blanks at the break
    } cases[] = {
        {"a word far beyond the buffer", std::string(3000, 'x'), 4, std::string(3000, 'x')},
        {"the widest tab stop at the edge", "abcdefgh\tend", 255, "abcdefghend"},
    };
    for (const auto& c : cases) {
        // Takes effect because cfg points at record_. A stop of 255 puts the tab's end far beyond
        // the width of 10, so the tab becomes the break and "end" starts a new line.
        record_.reader.tab_size = c.tab;
        std::string joined;
        for (const auto& l : Build(c.text, 10)) joined += l.text;
        EXPECT_EQ(joined, c.back) << c.name;
    }
}

TEST_F(LineModelTest, QuotesKeepTheirPrefixWhenWrapped) {
    // The prefix " MR> " takes 5 of the 14 columns. " MR> one two" has 12, and " three" would make
    // it 18. " MR> three" has 10, and " four" would make it 15, so each word gets a line with the
    // prefix repeated.
    auto lines = Build(" MR> one two three four\rplain", 14);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, " MR> one two");
    EXPECT_EQ(lines[1].text, " MR> three");
    EXPECT_EQ(lines[2].text, " MR> four");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(lines[i].flags & LINE_QUOTE) << i;
    EXPECT_FALSE(lines[3].flags & LINE_QUOTE);
    // The wrapped quote's next line with the same prefix goes on in it.
    EXPECT_EQ(Texts(Build(" MR> one two three four\r MR> five\r MR>> six", 14)),
              (V{" MR> one two", " MR> three", " MR> four five", " MR>> six"}));
    // A prefix as wide as the line cannot be repeated: wrapping still ends.
    lines = Build("XXXXXXXX> abcdefghijklmnop", 4);
    EXPECT_FALSE(lines.empty());
    // The text has 26 characters, about seven lines at width 4. The limit of 20 catches a wrap
    // that keeps producing lines from its own repeated prefix.
    EXPECT_LT(lines.size(), 20u);
}

// A writer's lines keep the text's line ends, and a quote broken at the width
// joins back into the one line it was: the prefix the wrap copied is dropped,
// a blank comes back where the break took one, none inside a split word.
TEST_F(LineModelTest, BrokenQuotesJoinBackIntoTheirLines) {
    const std::string text = " MR> one two three four\r MR> five\rXX> abcdefghijklmn\rplain";
    ResetMsg(msg_);
    std::memcpy(SetMsgText(msg_, text.size() + 1), text.c_str(), text.size() + 1);
    // The fifth argument selects the writer's way of splitting: " MR> five" stays a line of its
    // own here, while the reader's way joins it to the piece before.
    TextToLines(msg_, 14, 0, true);
    std::vector<std::pair<std::string, int>> got;
    // carried counts the characters at the start of a line that the wrap copied there: 5 for " MR>
    // ", 4 for "XX> ", and 0 where the prefix stands in the text itself.
    for (const LineRecord* l = msg_.lines; l; l = l->next) got.emplace_back(l->text, l->carried);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{" MR> one two", 0},
                                                             {" MR> three", 5},
                                                             {" MR> four", 5},
                                                             {" MR> five", 0},
                                                             {"XX> abcdefghij", 0},
                                                             {"XX> klmn", 4},
                                                             {"plain", 0}}));
    // Skips the 5 carried characters, so what remains is what this line adds to the message.
    EXPECT_EQ(LineOwnText(msg_.lines->next), "three");
    // Changes the list in place, so the lines have to be collected again afterwards. Pointers to
    // pieces that were merged should not be kept across the call.
    JoinCarriedQuotes(msg_.lines);
    std::vector<Line> joined;
    for (const LineRecord* l = msg_.lines; l; l = l->next) joined.push_back({l->text, l->flags});
    EXPECT_EQ(Texts(joined),
              (V{" MR> one two three four", " MR> five", "XX> abcdefghijklmn", "plain"}));
    // A joined line ends where the text's own line ended, so it takes on the hard return of its
    // last piece and loses the marks of the soft break and the split word.
    for (const Line& l : joined) {
        EXPECT_TRUE(l.flags & LINE_HARDCR) << l.text;
        EXPECT_FALSE(l.flags & (LINE_CONTINUED | LINE_WORDSPLIT)) << l.text;
    }
    // Read, the broken quote takes the next line of its prefix, as before.
    EXPECT_EQ(Texts(Build(text, 14))[2], " MR> four five");
}

// The own-program mark is the parsed record's: every parse of a text sets or
// clears it, in the record parsed only.
TEST_F(LineModelTest, OwnProgramMarkFollowsTheTextOfItsRecord) {
    // The mark can come from a tearline or from a PID control line. The same tearline behind a
    // quote prefix belongs to someone else's message and does not count.
    const struct {
        const char* text;
        bool own;
    } cases[] = {
        {"Hi\r--- Vireon/2 3.0.1\r * Origin: Here (2:280/1)\r", true},
        {"Hi\r--- GoldED+/LNX 1.1.5\r", false},
        {"\x01PID: VRN 3.0.1\rHi\r", true},
        {"Hi\r JD> --- Vireon/2 3.0.1\r", false},
        {"\x01PID: OtherProg 1\rHi\r", false},
    };
    // Parsed once before the loop and looked at again after it. If the mark were shared between
    // records, the last case, which clears it, would clear it here too.
    MessageRecord other;
    const std::string mine = "--- Vireon/2 3.0.1\r";
    std::memcpy(SetMsgText(other, mine.size() + 1), mine.c_str(), mine.size() + 1);
    TextToLines(other, 79, 0);
    ASSERT_TRUE(other.own_program);
    for (const auto& c : cases) {
        // One record parsed again and again, as the reader does.
        const std::string text = c.text;
        // The record is deliberately not reset between the cases. A text that earns the mark comes
        // right before one that does not, so a parse that only set it would fail on the second
        // case.
        std::memcpy(SetMsgText(msg_, text.size() + 1), text.c_str(), text.size() + 1);
        TextToLines(msg_, 79, 1);
        EXPECT_EQ(msg_.own_program, c.own) << text;
    }
    EXPECT_TRUE(other.own_program);
}

TEST_F(LineModelTest, ClassifiesEachLineKind) {
    const std::string text =
        "AREA:NOWHERE\r"
        "\x01MSGID: 2:280/1 12345678\r"
        "\x01"
        "FOOBAR something\r"
        "Hello\r"
        " JD> quoted\r"
        "... a tagline\r"
        "--- Vireon 1.0\r"
        " * Origin: Somewhere (2:280/5)\r"
        "SEEN-BY: 280/1 5\r"
        "\x01PATH: 280/5\r";
    auto lines = Build(text, 79);
    ASSERT_EQ(lines.size(), 10u);
    // One entry for each line in order. AREA: and SEEN-BY: count as control lines without a
    // leading \x01, while the unknown FOOBAR is hidden instead.
    const std::uint32_t expected[] = {LINE_KLUDGE, LINE_KLUDGE,  LINE_HIDDEN, 0,
                                      LINE_QUOTE,  LINE_TAGLINE, LINE_TEAR,   LINE_ORIGIN,
                                      LINE_KLUDGE, LINE_KLUDGE};
    // Limits the comparison to the kind of line, so that other bits such as the hard return do not
    // disturb it.
    const std::uint32_t kinds = LINE_KLUDGE | LINE_HIDDEN | LINE_QUOTE | LINE_TAGLINE | LINE_TEAR |
                                LINE_ORIGIN | LINE_SIGNATURE;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].flags & kinds, expected[i]) << i << ": " << lines[i].text;
    EXPECT_STREQ(msg_.msgid, "2:280/1 12345678");
    EXPECT_STREQ(msg_.tagline, "a tagline");
    EXPECT_STREQ(msg_.tearline, "Vireon 1.0");
    EXPECT_STREQ(msg_.origin, "Somewhere (2:280/5)");
    EXPECT_EQ(msg_.orig.net, 280);
    // Node 5 comes from the origin line; the MSGID names node 1, so this shows which of the two
    // sets the sender's address.
    EXPECT_EQ(msg_.orig.node, 5);
    EXPECT_TRUE(msg_.own_program);

    // The display index follows the view switches: by default neither
    // control nor hidden lines are shown.
    ASSERT_NE(msg_.display, nullptr);
    // Of the ten lines, four are control lines and one is hidden, which leaves the greeting, the
    // quote, the tagline, the tearline and the origin.
    EXPECT_EQ(msg_.line_count, 5u);
    MakeLineIndex(msg_, 1, 1, 1);
    EXPECT_EQ(msg_.line_count, 10u);
    // The index ends with a null pointer after the last line; the loops in the later tests rely on
    // it to stop.
    EXPECT_EQ(msg_.display[10], nullptr);
}

// These kinds depend on the neighbours as well as on the text. A tagline must be the last line or
// stand directly above the tearline, and an origin line does not count when a tearline follows it.
TEST_F(LineModelTest, TaglineTearlineAndOriginPositions) {
    const struct {
        const char* name;
        std::string text;
        std::uint32_t flag;
        int line;
        bool has;
    } cases[] = {
        {"tagline as last line", "text\r... tag", LINE_TAGLINE, 1, true},
        {"tagline two lines above the tearline", "... tag\rtext\r--- x", LINE_TAGLINE, 0, false},
        {"tagline above the tearline", "text\r... tag\r--- x", LINE_TAGLINE, 1, true},
        {"origin above a tearline is none", " * Origin: x (1:2/3)\r--- y", LINE_ORIGIN, 0, false},
        {"tearline needs a blank or the end", "---x", LINE_TEAR, 0, false},
        {"bare tearline", "text\r---", LINE_TEAR, 1, true},
    };
    for (const auto& c : cases) {
        auto lines = Build(c.text, 79);
        // Stops the test before an index beyond the list if the text was split into fewer lines
        // than expected.
        ASSERT_GT(lines.size(), static_cast<std::size_t>(c.line)) << c.name;
        EXPECT_EQ((lines[c.line].flags & c.flag) != 0, c.has) << c.name;
    }
}

// The separator is two dashes and a blank; without the blank it does not start a signature. Once
// started, the signature includes the separator and the line after it, but not the body above.
TEST_F(LineModelTest, SignatureOnlyInMailAndNewsAreas) {
    const struct {
        std::uint32_t type;
        const char* text;
        bool signature;
    } cases[] = {
        {kTypeEmail, "body\r-- \rJoe", true},
        {kTypeNews, "body\r-- \rJoe", true},
        {kTypeEcho, "body\r-- \rJoe", false},
        {kTypeEmail, "body\r--\rJoe", false},
    };
    for (const auto& c : cases) {
        UseArea(c.type);
        auto lines = Build(c.text, 79);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_FALSE(lines[0].flags & LINE_SIGNATURE);
        EXPECT_EQ((lines[1].flags & LINE_SIGNATURE) != 0, c.signature) << c.type << c.text;
        EXPECT_EQ((lines[2].flags & LINE_SIGNATURE) != 0, c.signature) << c.type << c.text;
    }
}

TEST_F(LineModelTest, InternetHeaderBlockWhenTheAreaAsks) {
    // X- headers are known; an unknown "Word:" header is hidden.
    const std::string text =
        "From: a@b.example\rX-Foo: bar\r folded\rWeird: x\r\rBody: not a header";
    const std::uint32_t kinds = LINE_KLUDGE | LINE_HIDDEN;
    // First without the setting: the same text must show no control or hidden lines, so the flags
    // found later come from the switch alone.
    auto lines = Build(text, 79);
    for (const auto& l : lines) EXPECT_EQ(l.flags & kinds, 0u) << l.text;
    line_model_settings = [] {
        LineModelSettings s;
        s.header_block = true;
        return s;
    };
    lines = Build(text, 79);
    ASSERT_EQ(lines.size(), 6u);
    // The folded line takes the kind of the header it continues. The empty line still belongs to
    // the block and closes it, which is why "Body:" after it is plain text.
    const std::uint32_t expected[] = {LINE_KLUDGE, LINE_KLUDGE, LINE_KLUDGE,
                                      LINE_HIDDEN, LINE_KLUDGE, 0};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].flags & kinds, expected[i]) << i << ": " << lines[i].text;
}

TEST_F(LineModelTest, ControlLinesStoreTheirValuesOnce) {
    // A MSGID wrapped at the width is stored whole, also where a word was split;
    // INTL after FMPT keeps the point.
    const std::string text =
        "\x01"
        "FMPT 5\r\x01INTL 2:5020/1 1:234/56\r\x01MSGID: 1:234/56.5 "
        "aaaaaaaaaabbbbbbbbbbcccccccccc\r\x01pid: lower\rBody\r";
    // At width 20 the MSGID covers several lines and its run of letters is split inside the word,
    // yet the stored value must have no added blanks. INTL names the destination first and then
    // the sender, whose point 5 comes from the FMPT line before it.
    const auto lines = Build(text, 20);
    EXPECT_STREQ(msg_.msgid, "1:234/56.5 aaaaaaaaaabbbbbbbbbbcccccccccc");
    EXPECT_EQ(msg_.orig, ftn_addr(1, 234, 56, 5));
    EXPECT_EQ(msg_.dest, ftn_addr(2, 5020, 1, 0));
    for (const auto& l : lines) {
        const std::uint32_t kind = l.flags & (LINE_HIDDEN | LINE_KLUDGE);
        // Names of control lines are matched by case here: the lowercase "pid:" is unknown and
        // therefore hidden. The other lines, including each wrapped piece of the MSGID, must carry
        // the control flag.
        if (l.text.find("pid:") != std::string::npos) {
            EXPECT_EQ(kind, LINE_HIDDEN);
        } else if (l.text != "Body") {
            EXPECT_EQ(kind, LINE_KLUDGE) << l.text;
        }
    }
}

TEST_F(LineModelTest, SubjectsListingFilesAreNotDecoded) {
    // Puts upper-casing in place of real decoding, so that any field passed through the hook can
    // be recognised at once.
    decode_header_text = [](char* text, std::size_t, std::uint32_t) {
        for (char* c = text; *c; ++c)
            *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    };
    const struct {
        std::uint32_t attr;
        const char* subject;
    } cases[] = {{0, "=?X?Q?A?="},
                 {ftn_attr::w0::FRQ, "=?x?q?a?="},
                 {ftn_attr::w0::ATT, "=?x?q?a?="},
                 {ftn_attr::w0::URQ, "=?x?q?a?="}};
    // The sender is decoded whatever the attributes are. The subject is decoded only when none of
    // the three file attributes is set, since its text must otherwise stay byte for byte as it
    // was.
    for (const auto& c : cases) {
        ResetMsg(msg_);
        CopyField(msg_.from, "joe");
        CopyField(msg_.subject, "=?x?q?a?=");
        msg_.attr.word[0] = c.attr;
        DecodeHeaderTexts(msg_);
        EXPECT_STREQ(msg_.from, "JOE");
        EXPECT_STREQ(msg_.subject, c.subject) << c.attr;
    }
    // The fixture's TearDown does not clear this hook, so it is done here.
    decode_header_text = nullptr;
}

TEST_F(LineModelTest, HiddenQuotesShowOneLinePerBlock) {
    Build("> first\r> second\rplain\r>> other\r>> more", 79);
    // With the switches off a block of quoted lines is represented by its first line. ">> other"
    // starts a second block because "plain" stands between them.
    MakeLineIndex(msg_, 0, 0, 0);
    V shown;
    for (std::size_t i = 0; msg_.display[i]; ++i) shown.push_back(msg_.display[i]->text);
    EXPECT_EQ(shown, (V{"> first", "plain", ">> other"}));
}

TEST_F(LineModelTest, IndexAddsBlanksAroundQuotesAndTakesThePositionMarker) {
    // The blanks around the quotes exist in the index alone. The one after the marker line is the
    // text's own empty line, so it must not be confused with an added one.
    record_.switches[Sw::QuoteBlockBlank] = 1;
    Build("text\r> q1\r> q2\rmore @Position here\r\rend", 79);
    V shown;
    for (std::size_t i = 0; msg_.display[i]; ++i) shown.push_back(msg_.display[i]->text);
    EXPECT_EQ(shown, (V{"text", "", "> q1", "> q2", "", "more @Position here", "", "end"}));
    // The marker is taken out only in messages that carry the POS state.
    ResetMsg(msg_);
    const char raw[] = "a @position b\rc";
    std::memcpy(SetMsgText(msg_, sizeof raw), raw, sizeof raw);
    // Has to be set after the reset and before the split, because the marker is handled while the
    // lines are built. Removing it leaves the blanks on both sides, hence "a  b".
    msg_.attr.word[1] = ftn_attr::w1::POS;
    TextToLines(msg_, 79, 0);
    EXPECT_STREQ(msg_.lines->text, "a  b");
    EXPECT_TRUE(msg_.lines->flags & LINE_POSITION);
}

TEST_F(LineModelTest, TranslatesThroughTheLoadedTable) {
    // Keeps the whole set of charset hooks so that it can be put back at the end; the fixture does
    // not save it.
    LineModelCharset saved = line_model_charset;
    // Returns -1 for a control line that is not about the charset; otherwise it records the set's
    // name in the message, which the split then uses to decide about 0x8D.
    line_model_charset.charset_line = [](MessageRecord& m, const char* line, bool&) {
        if (std::strncmp(line, "CHRS: ", 6) != 0) return -1;
        CopyField(m.charset, line + 6);
        return 2;
    };
    // Reports the bytes consumed through used and returns the number written to out. 0xE9 gives
    // two bytes for one, so the text grows, and an "N" in a result shows that 0x8D was taken as a
    // letter and not as a soft break.
    line_model_charset.translate = [](const unsigned char* p, std::size_t, char* out,
                                      std::size_t& used) {
        used = 1;
        const unsigned char c = *p;
        if (c == 0xE9) return out[0] = 'e', out[1] = '\'', 2;  // two bytes for one
        if (c == 0x8D) return out[0] = 'N', 1;                 // a letter of CP866
        return out[0] = static_cast<char>(c), 1;
    };
    const struct {
        const char* name;
        std::string text;
        std::uint32_t tou;
        const char* body;
        int show_soft_cr = 0;
    } cases[] = {
        {"with a charset line",
         "\x01"
         "CHRS: LATIN-1 2\rcaf\xE9",
         0, "cafe'"},
        {"no charset line", "caf\xE9", 0, "caf\xE9"},
        // 0x8D is a soft line break, except in a set that has a letter there.
        {"a soft break",
         "\x01"
         "CHRS: LATIN-1 2\rca\x8D"
         "fe",
         0, "cafe"},
        {"capital En of CP866",
         "\x01"
         "CHRS: CP866 2\r\x8Dina, \x8D"
         "ew",
         0, "Nina, New"},
        {"i grave of CP850",
         "\x01"
         "CHRS: CP850 2\rLuned\x8D.",
         0, "LunedN."},
        {"i grave of CP437",
         "\x01"
         "CHRS: CP437 2\rs\x8D.",
         0, "sN."},
        {"capital Z acute of CP852",
         "\x01"
         "CHRS: CP852 2\r\x8Dle.",
         0, "Nle."},
        // SHOWSOFTCR decides for the PC's set and a text without a set only.
        {"the PC's set",
         "\x01"
         "CHRS: IBMPC 2\rs\x8Di.",
         0, "si."},
        {"the PC's set, SHOWSOFTCR",
         "\x01"
         "CHRS: IBMPC 2\rs\x8Di.",
         0, "sNi.", 1},
        {"no set, SHOWSOFTCR", "s\x8Di.", 0, "s\x8Di.", 1},
        {"a soft break, SHOWSOFTCR",
         "\x01"
         "CHRS: LATIN-1 2\rca\x8D"
         "fe",
         0, "cafe", 1},
        {"a soft break in ASCII, SHOWSOFTCR",
         "\x01"
         "CHRS: ASCII 1\rca\x8D"
         "fe",
         0, "cafe", 1},
        {"already local",
         "\x01"
         "CHRS: LATIN-1 2\rcaf\xE9",
         ftn_attr::w1::TOU, "caf\xE9"},
    };
    for (const auto& c : cases) {
        ResetMsg(msg_);
        std::memcpy(SetMsgText(msg_, c.text.size() + 1), c.text.c_str(), c.text.size() + 1);
        msg_.attr.word[1] = c.tou;
        // Set for each case, also to 0, because record_ keeps the value from the case before.
        record_.switches[Sw::ShowSoftCr] = c.show_soft_cr;
        TextToLines(msg_, 79, 0);
        // The body is the last line; the charset line, where there is one, comes before it.
        EXPECT_STREQ(LastLine(msg_.lines)->text, c.body) << c.name;
    }
    line_model_charset = saved;
}

// Lines that borrow the raw text's bytes are the lines a copy makes, in every
// kind of text; the raw text comes back whole as stored, also after a line was
// changed in place, after the lines were built again and after its lines took
// copies.
TEST_F(LineModelTest, BorrowedLinesAreTheCopiedLinesAndTheTextComesBackWhole) {
    const std::string long_line(150, 'w');
    const struct {
        const char* what;
        std::string text;
    } texts[] = {
        {"plain lines", "Hello there\rsecond line\r\rafter a blank\r"},
        {"no line end at the end", "one\rtwo"},
        {"CR LF and LF alone", "one\r\ntwo\nthree\r\n\r\nfour"},
        {"a soft break",
         "ab\x8D"
         "cd\rnext\r"},
        {"blanks and tabs", "a\tb  \r  indented\r\t\r"},
        {"long lines", long_line + "\r" + "words " + long_line + " more\rshort\r"},
        {"quotes broken at the width",
         " JS> a quote that is long enough to be broken at the width for sure\r"
         " JS> and its next line\rplain\r"},
        {"control lines and a tail",
         "\x01MSGID: 2:280/5 1\r\x01"
         "CHRS: LATIN-1 2\rtext @position\r--- tear\r"
         " * Origin: o (2:280/5)\rSEEN-BY: 280/1\r\x01PATH: 280/1\r"},
    };
    for (const auto& c : texts)
        for (const int width : {79, 20, -79}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(width));
            struct Shown {
                std::string text;
                std::uint32_t flags, carried;
                bool operator==(const Shown&) const = default;
            };
            auto lines = [&] {
                std::vector<Shown> out;
                for (const LineRecord* l = msg_.lines; l; l = l->next)
                    out.push_back({l->text, l->flags, l->carried});
                return out;
            };
            // Sets the POS state as well, so the marker in the last text is taken out of its line
            // while the stored text must still contain it.
            auto load = [&](LineTexts how) {
                ResetMsg(msg_);
                std::memcpy(SetMsgText(msg_, c.text.size() + 1), c.text.c_str(), c.text.size() + 1);
                msg_.attr.word[1] = ftn_attr::w1::POS;
                TextToLines(msg_, width, 0, false, how);
            };
            // The copying split supplies the reference; each later step must give the same texts,
            // flags and carried counts.
            load(LineTexts::copy);
            const std::vector<Shown> copied = lines();
            load(LineTexts::borrow);
            EXPECT_EQ(lines(), copied);
            EXPECT_EQ(StoredText(msg_), c.text);
            EXPECT_EQ(StoredTextSize(msg_), c.text.size());
            // Picks the first text at its full width. Its four lines, the empty one included, need
            // no change, so each must really borrow; otherwise the comparison above could pass
            // with copies alone.
            if (width == 79 && c.text.find("Hello") == 0) {
                std::size_t borrowed = 0;
                for (const LineRecord* l = msg_.lines; l; l = l->next) borrowed += l->borrowed;
                EXPECT_EQ(borrowed, 4u);
            }
            // A change in place takes a copy: the raw text stays as stored.
            Rot13Msg(msg_);
            EXPECT_EQ(StoredText(msg_), c.text);
            Rot13Msg(msg_);
            EXPECT_EQ(lines(), copied);
            // Built again from the split text.
            TextToLines(msg_, width, 0, false, LineTexts::borrow);
            EXPECT_EQ(lines(), copied);
            EXPECT_EQ(StoredText(msg_), c.text);
            // Made whole: the text as stored, the lines with copies of their own.
            RestoreStoredText(msg_);
            EXPECT_EQ(std::string(msg_.text), c.text);
            EXPECT_EQ(lines(), copied);
            for (const LineRecord* l = msg_.lines; l; l = l->next) EXPECT_FALSE(l->borrowed);
        }
}

TEST_F(LineModelTest, BadInputNeverCrashes) {
    // An overlong word, bare control characters, a zero byte inside the text, a very deep quote
    // prefix and escapes alone. The explicit length of 3 is needed, as the string would otherwise
    // end at the zero byte.
    const std::string cases[] = {
        std::string(10000, 'x'),
        "\x01\r\x01\r\x01:\r",
        std::string("a\0b", 3),
        " > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > x",
        "\x02\x1D\x02",
    };
    for (const auto& t : cases)
        for (int w : {-1, 0, 1, 3, 79, -79}) {
            Build(t, w);
            // A loose limit on line length: the absolute width plus 512, so at width 3 the 10000
            // letters must come out in pieces of at most 515.
            for (LineRecord* l = msg_.lines; l; l = l->next)
                EXPECT_LE(std::strlen(l->text), static_cast<std::size_t>(std::abs(w) + 512));
        }
}

TEST_F(LineModelTest, ListPrimitivesAndTheDriverHook) {
    const ProgramWiring wired;
    // The hook is called right below, so the test has to stop here if the wiring did not set it.
    ASSERT_NE(vhooks::add_line, nullptr);
    LineRecord* first = vhooks::add_line(nullptr, "one");
    LineRecord* cur = first;
    // Takes the address of cur because the call moves it on to the line it adds; the next call
    // then appends after that one.
    AddLineF(&cur, "%s-%d", "two", 2);
    // 18 bytes make two rows, 16 in the first and 2 in the second, whose offset is 0010 in hex.
    AddHexDumpLines(&cur, "0123456789abcdefXY", 18);
    EXPECT_EQ(LastLine(first), cur);
    EXPECT_STREQ(first->next->text, "two-2");
    EXPECT_STREQ(first->next->next->text,
                 "0000   30 31 32 33  34 35 36 37  38 39 61 62  63 64 65 66  0123456789abcdef");
    EXPECT_EQ(std::string(cur->text).substr(0, 7), "0010   ");
    // The new control line goes in front of the list's first line, so first is no longer the head
    // until the line is deleted. DeleteLine returns the line that followed it.
    LineRecord* k = AddKludgeLine(first, "\x01X", 0);
    EXPECT_EQ(FirstLine(cur), k);
    EXPECT_EQ(k->flags, static_cast<std::uint32_t>(LINE_HARDCR | LINE_KLUDGE));
    EXPECT_EQ(DeleteLine(k), first);
    EXPECT_EQ(FirstLine(cur), first);
    msg_.lines = first;  // the record frees them
}

}  // namespace
