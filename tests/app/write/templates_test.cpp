/*
 * Runs the template filler on a made-up answered message and compares the finished text, mode by
 * mode, with what a reader would see. A fixture holds the answered message, the new message, the
 * settings and the last result. Most tests change the settings, pass a template string to Fill and
 * check both the returned text and the fields the template set in the new message. The new message
 * is not reset between two fills in one test, so header fields set by the first are still there
 * for the second. The fixture swaps the global configuration pointer for its own record and puts
 * it back afterwards.
 */
#include "app/write/templates.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/areas/area.h"
#include "app/config/globals.h"
#include "app/text/line_model.h"

namespace {

using namespace WriterMode;

// Shows CRs as "|" so that a whole text reads on one line.
std::string Shown(const char* text) {
    // A null text counts as empty, so a message that never got a text compares equal to "".
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\r') c = '|';
    return s;
}

// Room is asked for one byte more than the length, because the copy takes the terminating NUL
// along with the text.
void SetText(MessageRecord& m, const std::string& text) {
    std::memcpy(SetMsgText(m, text.size() + 1), text.c_str(), text.size() + 1);
}

class TemplateTest : public ::testing::Test {
  protected:
    // The global configuration pointer has to be swapped before anything reads it, and the two
    // directories must exist before a test writes templates or paragraph files into them.
    void SetUp() override {
        saved_cfg_ = cfg;
        cfg = &rec_;
        // This must be a writable array and not a pointer to a literal, as mkdtemp replaces the
        // six X in place with the name it made.
        char tmpl[] = "/tmp/vrn_tpl_XXXXXX";
        dir_ = mkdtemp(tmpl);
        CopyField(src_.from, "John Q Public");
        CopyField(src_.to, "Joe User");
        CopyField(src_.subject, "Old subject");
        src_.written = 1700000000;  // 14 Nov 23 22:13 UTC
        CopyField(new_.from, "Joe User");
        CopyField(new_.to, "John Q Public");
        CopyField(new_.subject, "Re: Old subject");
        s_.user_name = "Joe User";
        s_.tokens.cur_user = "Joe User";
        s_.tokens.cur_addr = "2:280/5";
        s_.tokens.src_echo = "OTHER.ECHO";
        s_.tokens.src_desc = "Other";
        s_.tokens.version = "3.0.1";
        // Templates and random paragraphs get separate directories under the temporary one, so a
        // file written directly into dir_ lies outside both.
        s_.template_dir = (dir_ / "tpl").string();
        s_.random_dir = (dir_ / "rnd").string();
        std::filesystem::create_directories(s_.template_dir);
        std::filesystem::create_directories(s_.random_dir);
    }
    // The pointer goes back to the saved value because rec_ dies with the fixture and cfg would
    // otherwise point to a destroyed record.
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        cfg = saved_cfg_;
    }
    // Quoting and forwarding work on the source's lines, so after the text is set it is split at
    // 79 columns and indexed again. Call this after changing the source text, or the lines of the
    // old text stay in use.
    void Source(const std::string& text) {
        SetText(src_, text);
        TextToLines(src_, 79, 0);
        MakeLineIndex(src_, 1, 1, 1);
    }
    // The result is kept in result_ so that a test can look at notices, commands and the robot
    // flag after comparing the text.
    std::string Fill(int mode, std::string_view tpl) {
        result_ = FillTemplate(mode, new_, src_, tpl, s_);
        return Shown(new_.text);
    }
    void Write(const std::filesystem::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }

    ConfigRecord rec_;
    ConfigRecord* saved_cfg_ = nullptr;
    std::filesystem::path dir_;
    MessageRecord src_, new_;
    TemplateSettings s_;
    TemplateResult result_;
};

// The source holds a line already quoted, an empty line, a tearline and an origin, so one text
// shows how each mode treats them. Quoting turns " JP> earlier words" into " JP>> earlier words",
// and Forward rewrites "---" to "-+-" without a prefix, while Change keeps the text as it was.
TEST_F(TemplateTest, BuiltinTemplateGivesEachModeItsLines) {
    // The address 1:2/3 stands nowhere but in this origin line, and the Forward case expects it
    // beside the original sender's name.
    Source("Hello Joe,\r JP> earlier words\r\rBye\r--- Tosser 1.0\r * Origin: Far away (1:2/3)\r");
    CopyField(new_.tagline, "A tag");
    CopyField(new_.origin, "Home (2:280/5)");
    s_.tagline = true;
    s_.control_info = 2;
    const std::string tail = "|... A tag| * Origin: Home (2:280/5)|";
    const std::string quoted =
        "| JP> Hello Joe,| JP>> earlier words|| JP> Bye| JP> -+- Tosser 1.0|"
        " JP>  + Origin: Far away (1:2/3)|";
    struct Case {
        int mode;
        std::string expected;
    };
    const Case cases[] = {
        {QuoteReply, "14 Nov 23 22:13, you wrote to me:|@position" + quoted + "|Joe|" + tail},
        {Comment, "14 Nov 23 22:13, you wrote to me:|@position" + quoted + "|Joe|" + tail},
        {Reply, "Replying to a msg dated 14 Nov 23 22:13, from you to me.|@position||Joe|" + tail},
        {New, "Hello John.||@position||Joe|" + tail},
        {QuoteBuffer, "|14 Nov 23 22:13, you wrote to me:|" + quoted},
        {Forward,
         "* Forwarded from OTHER.ECHO by Joe User (2:280/5).|* Originally by: John Q Public "
         "(1:2/3), 14 Nov 23 22:13.|* Originally to: Joe User.||Hello Joe,| JP> earlier "
         "words||Bye|-+- Tosser 1.0| + Origin: Far away (1:2/3)|||Joe|" +
             tail},
        {Change,
         "* Changed by Joe User (2:280/5), 01 Jan 70 00:00.||Hello Joe,| JP> earlier words||"
         "Bye|--- Tosser 1.0| * Origin: Far away (1:2/3)|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh record for each mode keeps text and fields of one case out of the next. Its date
        // is not set, and the Change case accordingly expects 01 Jan 70 00:00 and not the source's
        // 14 Nov 23.
        MessageRecord n;
        CopyField(n.from, "Joe User");
        CopyField(n.to, "John Q Public");
        CopyField(n.tagline, "A tag");
        CopyField(n.origin, "Home (2:280/5)");
        FillTemplate(c.mode, n, src_, BuiltinTemplate(), s_);
        EXPECT_EQ(Shown(n.text), c.expected);
    }
}

// Conditions on one line must all hold: "@net@reply word" gives " word" for a reply in netmail,
// but nothing for a reply in echomail or a quoted reply in netmail. The blank before the word is
// what remains once the keywords are taken out. Several lines can match at once, as a moved new
// message takes both the @moved and the @new line.
TEST_F(TemplateTest, ConditionsPickLinesByModeAndArea) {
    struct Case {
        const char* tpl;
        int mode;
        bool net, echo, local, moved;
        const char* expected;
    };
    const Case cases[] = {
        {"@net@reply word", Reply, true, false, false, false, " word|"},
        {"@net@reply word", Reply, false, true, false, false, ""},
        {"@net@reply word", QuoteReply, true, false, false, false, ""},
        {"@echo e\n@local l\n@net n", New, false, false, true, false, " l|"},
        {"@echo e\n@local l\n@net n", New, false, true, false, false, " e|"},
        {"@moved m\n@new n\n@forward f", New, false, true, false, true, " m| n|"},
        {"@quoted q\n@comment c\n@reply r", Comment, false, true, false, false, " c|"},
        {"@quoted q\n@comment c\n@reply r", QuoteReply, false, true, false, false, " q|"},
        // Change mode takes only the lines marked for it, quote buffer likewise.
        {"plain\n@changed c", Change, false, true, false, false, " c|"},
        {"plain\n@quotebuf b", QuoteBuffer, false, true, false, false, " b|"},
        // Comments, "@@" and keywords in capitals.
        {"  ; a comment\nmail me @@ home\n@NET@Reply x", Reply, true, false, false, false,
         "mail me @ home| x|"},
        // A keyword may stand anywhere in the line.
        {"to all @new here", New, false, true, false, false, "to all  here|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tpl);
        // All four area flags are set in each round, since s_ lives through the whole loop and a
        // flag left on would select lines in the next case.
        s_.net = c.net;
        s_.echo = c.echo;
        s_.local = c.local;
        s_.moved = c.moved;
        EXPECT_EQ(Fill(c.mode, c.tpl), c.expected);
    }
}

TEST_F(TemplateTest, CommandsSetHeaderFieldsAndSettings) {
    // The subject is emptied so that @setsubj has something to fill. The addressee stays "John Q
    // Public", which makes @setto do nothing, while @forcefrom replaces a sender that is already
    // there.
    new_.subject[0] = 0;
    const std::string tpl =
        "@setsubj \"About @oname\"\n"
        "@setto  Nobody \n"
        "@forcefrom Sysop\n"
        "@attrib pvt crash\n"
        "@spellchecker  aspell -c\n"
        "@xlatexport LATIN-1\n"
        "@loadlanguage deutsch.cfg\n"
        "text\n";
    // The seven command lines leave no empty lines behind; the plain line is all that reaches the
    // text.
    EXPECT_EQ(Fill(New, tpl), "text|");
    EXPECT_STREQ(new_.subject, "About John Q Public");
    EXPECT_STREQ(new_.to, "John Q Public");  // set only when empty
    EXPECT_STREQ(new_.from, "Sysop");
    EXPECT_EQ(new_.attr.word[0] & (ftn_attr::w0::PVT | ftn_attr::w0::CRA),
              ftn_attr::w0::PVT | ftn_attr::w0::CRA);
    EXPECT_TRUE(result_.header_changed);
    EXPECT_EQ(result_.spell_checker, "aspell -c");
    EXPECT_EQ(result_.xlat_export, "LATIN-1");
    EXPECT_EQ(result_.load_language, "deutsch.cfg");

    // In the quote buffer the header and setting commands do nothing.
    MessageRecord n;
    const TemplateResult r =
        FillTemplate(QuoteBuffer, n, src_, "@forceto X\n@attrib pvt\n@spellchecker a\n", s_);
    EXPECT_STREQ(n.to, "");
    EXPECT_EQ(n.attr.word[0], 0u);
    EXPECT_FALSE(r.header_changed);
    EXPECT_TRUE(r.spell_checker.empty());
}

// Both @include and @random are given a token that expands to the sender's name. Within the text
// of an included file the same token is expanded as usual.
TEST_F(TemplateTest, AnsweredMessageValuesNeverReachAFileOrCommand) {
    // A sender who names himself after a file, or writes a subject that is a command.
    CopyField(src_.from, "../secret");
    CopyField(src_.subject, "; rm -rf ~");
    // The name "../secret" taken from the template directory leads to exactly this file, so its
    // text would show up if the token were expanded in @include.
    Write(dir_ / "secret", "do not read\n");
    Write(std::filesystem::path(s_.template_dir) / "sig.txt", "Regards, @oname  \n");
    const std::string tpl =
        "@include @oname\n"
        "@include sig.txt\n"
        "@spellchecker aspell @subject\n"
        "@random @oname\n";
    EXPECT_EQ(Fill(Reply, tpl), "Regards, ../secret|");
    // The token yields nothing in a command, and the blank before it is trimmed as well, which
    // leaves the bare program name.
    EXPECT_EQ(result_.spell_checker, "aspell");
    // Nor do attributes that act on files (kill-file-sent).
    CopyField(src_.subject, "kfs att");
    Fill(Reply, "@attrib loc @subject");
    EXPECT_EQ(new_.attr.word[0], ftn_attr::w0::LOC);
}

TEST_F(TemplateTest, MissingTemplateFileFallsBackToTheBuiltinOne) {
    // TemplateToText is not handed s_, so the directory has to be set in the configuration record
    // that cfg points to.
    rec_.paths.template_dir = s_.template_dir;
    Area* const saved_area = CurrentArea;
    CurrentArea = nullptr;
    // The return value tells the two sources apart: 0 when the built-in template stood in, 1 when
    // the named file was used.
    EXPECT_EQ(TemplateToText(New, new_, src_, "missing.tpl", -1), 0);
    EXPECT_EQ(Shown(new_.text).substr(0, 12), "Hello John.|");
    // A template file named without a directory is taken from the template directory.
    Write(std::filesystem::path(s_.template_dir) / "mine.tpl", "@new Hi @tfname\n@forceto Ann\n");
    // The text greets John although the addressee ends up as Ann, because @forceto stands on the
    // line after the greeting. The "---" line is added behind the template's own text.
    EXPECT_EQ(TemplateToText(New, new_, src_, "mine.tpl", -1), 1);
    EXPECT_EQ(Shown(new_.text), " Hi John|---|");
    EXPECT_STREQ(new_.to, "Ann");
    // The checks above are EXPECT and not ASSERT, so a failing one still gets here and the global
    // area is put back.
    CurrentArea = saved_area;
}

// The first brace text replaces a name that is the user's, the second one a name that is the new
// message's addressee; with neither, the name itself is printed. In the first case @oname is the
// addressee, giving "you", and @dname is the user, giving "me". "JOE USER" shows that capitals do
// not matter.
TEST_F(TemplateTest, NameRelationsChooseTheBraceTexts) {
    struct Case {
        const char* src_from;
        const char* src_to;
        const char* new_to;
        std::uint32_t relations;
        const char* expected;
    };
    // The user is Joe User.
    const Case cases[] = {
        {"John Q Public", "Joe User", "John Q Public", 1 | 8, "you wrote to me|"},
        {"JOE USER", "John Q Public", "John Q Public", 2 | 4, "I wrote to you|"},
        {"Ann", "Bob", "Carl", 0, "Ann wrote to Bob|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src_from);
        CopyField(src_.from, c.src_from);
        CopyField(src_.to, c.src_to);
        CopyField(new_.to, c.new_to);
        EXPECT_EQ(NameRelations(new_, src_, "Joe User"), c.relations);
        EXPECT_EQ(Fill(New, "@oname{I}{you} wrote to @dname{me}{you}"), c.expected);
    }
}

// F, M and L stand for the first, middle and last initial, and a letter with no matching name part
// drops out, so "Mary" gives " M> ". Brackets and digits before a letter are skipped. An "@" ends
// the name, which is why "Joe @home Bloggs" gives only J. Of eleven one-letter names the ninth, i,
// counts as the last. A quote string without these letters is used unchanged.
TEST_F(TemplateTest, QuotePrefixFromInitials) {
    struct Case {
        const char* quote_string;
        const char* sender;
        const char* prefix;
    };
    const Case cases[] = {
        {" FL> ", "John Q Public", " JP> "},
        {" FMLL> ", "John Q Public", " JQPP> "},
        {" FL> ", "  Mary", " M> "},
        {" FML> ", "Ann Bo", " AB> "},
        {" FL> ", "(Dr.) 1st Ann", " DA> "},
        {" FL> ", "Joe Bloggs@example.org", " JB> "},
        {" FL> ", "Joe @home Bloggs", " J> "},
        {" FL> ", "a b c d e f g h i j k", " ai> "},
        {"> ", "John", "> "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuotePrefix(c.quote_string, c.sender), c.prefix) << c.sender;
}

// A line that is already quoted gets one more ">" after its existing marks and no new initials: "
// JP> old" becomes " JP>> old" and ">> older" becomes " >>> older". Lines that would act as
// control lines are altered, so the CR-separated result holds them as plain text.
TEST_F(TemplateTest, QuotingRequotesAndReplacesLineStarts) {
    Source(
        "First\r\r JP> old\r>> older\r\x01MSGID: 1:2/3 1\rSEEN-BY: 1/2\r--- Tosser\r"
        " * Origin: There (1:2/3)\r");
    EXPECT_EQ(Fill(QuoteReply, "@quote"),
              " JP> First|| JP>> old| >>> older| JP> @MSGID: 1:2/3 1| JP> SEEN+BY: 1/2| JP> -+- "
              "Tosser| JP>  + Origin: There (1:2/3)|");
    // Blank lines quoted when asked; tearline and origin left out without their replacement.
    s_.quote_blank_lines = true;
    s_.replace[0].first.clear();
    s_.replace[2].first.clear();
    EXPECT_EQ(Fill(QuoteReply, "@quote"),
              " JP> First| JP>| JP>> old| >>> older| JP> @MSGID: 1:2/3 1| JP> SEEN+BY: 1/2|");
    // Only where something is answered.
    EXPECT_EQ(Fill(Reply, "@quote"), "");
}

// The robot text takes the place of the whole template when three things meet: a netmail area, a
// new message and an addressee on the list. "areafix" matches "AreaFix" regardless of case.
TEST_F(TemplateTest, RobotNetmailGetsOnlyTheRobotText) {
    s_.net = true;
    s_.robot_names = {"AreaFix", "FileFix"};
    CopyField(new_.to, "areafix");
    EXPECT_EQ(Fill(New, BuiltinTemplate()), "|--- Vireon/2 3.0.1|");
    EXPECT_TRUE(result_.robot);
    s_.robot_text = "\r--- @version\r";
    EXPECT_EQ(Fill(New, BuiltinTemplate()), "|--- 3.0.1|");
    // Not in an echo area, not for a reply.
    s_.net = false;
    EXPECT_FALSE(Fill(New, "x").empty());
    EXPECT_FALSE(result_.robot);
    s_.net = true;
    EXPECT_EQ(Fill(Reply, "x"), "x|");
}

// Empty lines separate the paragraphs of a random file, and a line holding just "+" becomes an
// empty line inside its paragraph. Without a name, @random reads RANDOM.TXT.
TEST_F(TemplateTest, RandomParagraphAndInclude) {
    Write(std::filesystem::path(s_.random_dir) / "RANDOM.TXT",
          "one a\none b\n\ntwo @cname\n+\ntwo c\n\n");
    Write(std::filesystem::path(s_.random_dir) / "EMPTY.TXT", "");
    unsigned pick = 0;
    // The lambda refers to pick itself, so changing pick later changes the next choice without
    // setting the function again.
    s_.random = [&pick] { return pick; };
    EXPECT_EQ(Fill(New, "@random"), "one a|one b|");
    pick = 3;  // two entries: 3 modulo 2 picks the second paragraph
    EXPECT_EQ(Fill(New, "@random"), "two Joe User||two c|");
    // A file without paragraphs gives nothing, also with a count of 0.
    EXPECT_EQ(Fill(New, "@random EMPTY.TXT\n@random MISSING.TXT\n@include none.txt"), "");
}

// @position stays in the text just as the unknown word does, but it is a known keyword, so a
// single notice is expected.
TEST_F(TemplateTest, UnknownKeywordsAreReportedAndKept) {
    EXPECT_EQ(Fill(New, "@frobnicate now\n@position\n@cname\n"),
              "@frobnicate now|@position|Joe User|");
    // ASSERT stops the test here when the list is empty, before its first element is read.
    ASSERT_EQ(result_.notices.size(), 1u);
    EXPECT_NE(result_.notices[0].find("@frobnicate"), std::string::npos);
}

}  // namespace
