// Character-set translation: the shipped tables, pair choice, escapes, the
// character-set lines and the line model translating through them.
#include "app/text/charsets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/config/globals.h"
#include "app/config/xlat_compiler.h"
#include "app/text/line_model.h"
#include "tests/support/program_wiring.h"

namespace fs = std::filesystem;

namespace {

const std::string kShipped = std::string(VRN_FIXTURES) + "/../../xlat/";

class XlatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_cfg_ = cfg;
        cfg = &record_;
        dir_ = fs::temp_directory_path() / ("vexlat_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        record_.paths.xlat_compiled = (dir_ / "virexlat.veo").string();
        saved_hooks_ = line_model_charset;
    }
    void TearDown() override {
        Xlat.current.reset();
        for (auto& e : Xlat.escapes) e.reset();
        Xlat.soft_cr_is_break = true;
        line_model_charset = saved_hooks_;
        cfg = saved_cfg_;
        fs::remove_all(dir_);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Configures the pairs (from, to, file) and escape files, and compiles them.
    void Configure(const std::vector<std::array<std::string, 3>>& pairs,
                   const std::vector<std::string>& escapes = {}) {
        std::vector<std::string> files;
        record_.editor_kw.xlat_tables.clear();
        for (const auto& p : pairs) {
            record_.editor_kw.xlat_tables.push_back({p[0], p[1], p[2]});
            files.push_back(p[2]);
        }
        record_.editor_kw.xlat_escapes.clear();
        for (const auto& e : escapes) record_.editor_kw.xlat_escapes.push_back({"X", "Y", e});
        ASSERT_TRUE(CompileTranslationFiles(CompiledXlatPath(), files, escapes));
        LoadEscapeTablesInto(Xlat);
    }
    void Shipped(const std::string& cp = "cp437") {
        std::vector<std::array<std::string, 3>> pairs;
        for (const char* s : {"latin1", "cp850", "cp866", "koi8r", "utf8"}) {
            std::string name = std::string(s) == "latin1"  ? "LATIN-1"
                               : std::string(s) == "koi8r" ? "KOI8-R"
                               : std::string(s) == "utf8"  ? "UTF-8"
                                                           : std::string(s);
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            pairs.push_back({name, "IBMPC", kShipped + cp + "/" + s + "_in.chs"});
            pairs.push_back({"IBMPC", name, kShipped + cp + "/" + s + "_out.chs"});
        }
        Configure(pairs);
    }
    std::string Through(const std::string& from, const std::string& to, const std::string& text) {
        const std::uint32_t level = LoadCharsetTable(from, to);
        return XlatStr(text, level, Xlat.current.get(), false, false);
    }

    ConfigRecord record_;
    ConfigRecord* saved_cfg_ = nullptr;
    LineModelCharset saved_hooks_;
    fs::path dir_;
};

// A text as written holds no soft line breaks: 0x8D is the code page's own
// character there (CP866's capital En) and goes through the table like any
// other; the plain translation keeps it for the line model to act on.
TEST_F(XlatTest, WrittenTextTranslatesByte8DAsACharacter) {
    Shipped("cp866");
    const std::string nina = "\x8D\xA8\xAD\xA0";  // "Нина" in code page 866
    const struct {
        const char* set;
        std::string want;
    } cases[] = {{"UTF-8", "Нина"}, {"KOI8-R", "\xEE\xC9\xCE\xC1"}, {"CP866", nina}};
    for (const auto& c : cases) {
        const std::uint32_t level = LoadCharsetTable("IBMPC", c.set);
        ASSERT_NE(level, 0u) << c.set;
        EXPECT_EQ(XlatOwnText(nina, level, Xlat.current.get()), c.want) << c.set;
        EXPECT_EQ(XlatStr(nina, level, Xlat.current.get(), false, false)[0], '\x8D') << c.set;
    }
}

TEST_F(XlatTest, ShippedTablesTranslateBothWays) {
    Shipped();
    struct Case {
        const char* from;
        const char* to;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"LATIN-1 2", "IBMPC",
         "Gr\xFC\xDF"
         "e aus K\xF6ln",
         "Gr\x81\xE1"
         "e aus K\x94ln"},
        {"UTF-8 4", "IBMPC", "J\xC3\xB6rg M\xC3\xBCller", "J\x94rg M\x81ller"},
        // No euro sign, dash or quotes in 437: their stand-ins, as typed.
        {"UTF-8 4", "IBMPC", "a\xE2\x82\xAC \xE2\x80\x94 \xE2\x80\x9C\x62\xE2\x80\x9D",
         "aEUR -- \"b\""},
        // A letter is '?', as from every other set: Cyrillic, CJK, a Latin one.
        {"UTF-8 4", "IBMPC", "\xD0\x96\xE4\xB8\xAD\xC5\x81", "???"},
        {"UTF-8 4", "IBMPC", "x\xC3(\xFF\xE2\x82", "x?(???"},  // broken sequences
        {"IBMPC", "UTF-8", "K\x94ln \xC9\xCD\xBB",
         "K\xC3\xB6ln \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
        {"IBMPC", "LATIN-1", "K\x94ln", "K\xF6ln"},
        {"CP850 2", "IBMPC", "\x94\xE1", "\x94\xE1"},
        {"NOSUCHSET", "IBMPC", "K\xF6ln", "K\xF6ln"},  // no pair: copied
    };
    for (const Case& c : cases) EXPECT_EQ(Through(c.from, c.to, c.in), c.out) << c.from;
    EXPECT_EQ(Xlat.current, nullptr);  // the last one found no pair
}

TEST_F(XlatTest, CodePage866TablesTranslateAgainstThatPage) {
    Shipped("cp866");
    EXPECT_EQ(Through("CP866 2", "IBMPC", "\x8F\xE0\xA8\xA2\xA5\xE2"), "\x8F\xE0\xA8\xA2\xA5\xE2");
    EXPECT_EQ(Through("KOI8-R 2", "IBMPC", "\xF0\xD2\xC9\xD7\xC5\xD4"), "\x8F\xE0\xA8\xA2\xA5\xE2");
    EXPECT_EQ(Through("UTF-8", "IBMPC", "\xD0\x9F\xD1\x80\xD0\xB8"), "\x8F\xE0\xA8");
}

TEST_F(XlatTest, PairChoiceLevelsAndRoom) {
    // LATIN: 0xE9 becomes three bytes; LATIN-1: never reached (first pair wins).
    std::string three = "1\n0\n2\nLATIN\nIBMPC\n";
    for (int c = 128; c < 256; ++c)
        three += c == 0xE9 ? "a b c\n" : c == 0xEA ? "\\0\n" : "\\d" + std::to_string(c) + "\n";
    const std::string none = "2\n0\n0\nZERO\nIBMPC\n\\d65\n";
    Configure({{"LATIN", "IBMPC", Write("three.chs", three)},
               {"LATIN-1", "IBMPC", Write("never.chs", "3\n0\n2\nLATIN-1\nIBMPC\nQ\n")},
               {"ZERO", "IBMPC", Write("zero.chs", none)}});
    EXPECT_EQ(LoadCharsetTable("latin-1 2", "ibmpc"), 2u);
    ASSERT_TRUE(Xlat.current);
    EXPECT_EQ(Xlat.current->id, 1);
    const CharsetTable* t = Xlat.current.get();
    EXPECT_EQ(XlatStr("x\xE9y\xEAz", 2, t, false, false), "xabcyz");  // count 0 deletes
    // The destination's room bounds the output; it is always terminated.
    char small[5];
    char* end = XlatStr(small, sizeof small, "\xE9\xE9", 2, t, false, false);
    EXPECT_STREQ(small, "abc");  // a character is never cut in two
    EXPECT_EQ(end, small + 3);
    EXPECT_EQ(XlatStr(small, 1, "abc", 2, t, false, false), small);
    EXPECT_STREQ(small, "");
    // A fixed field is translated into a copy of its own size.
    char field[10] = "\xE9\xE9\xE9\xE9";
    XlatField(field, 2, t);
    EXPECT_STREQ(field, "abcabcabc");
    // Level 0 copies; quoted-printable decoding goes through the table.
    EXPECT_EQ(XlatStr("\xE9", 0, t, false, false), "\xE9");
    EXPECT_EQ(XlatStr("=E9=4", 2, t, true, false), "abc=4");
    EXPECT_EQ(LoadCharsetTable("ZERO", "IBMPC"), 0u);
    EXPECT_EQ(XlatStr("\x80", 0, Xlat.current.get(), false, false), "\x80");
}

TEST_F(XlatTest, SoftBreakByteIsKeptWhileItBreaksLines) {
    std::string t = "1\n0\n2\nS\nIBMPC\n";
    for (int c = 128; c < 256; ++c) t += "X\n";
    Configure({{"S", "IBMPC", Write("s.chs", t)}});
    LoadCharsetTable("S", "IBMPC");
    using E = std::array<std::uint8_t, 4>;
    EXPECT_EQ(Xlat.current->entries[0x8D], (E{1, 0x8D, 0, 0}));
    EXPECT_EQ(XlatStr("\x8D\x8E", 2, Xlat.current.get(), false, false), "\x8DX");
    Xlat.soft_cr_is_break = false;
    LoadCharsetTable("S", "IBMPC");
    EXPECT_EQ(Xlat.current->entries[0x8D], (E{1, 'X', 0, 0}));
}

TEST_F(XlatTest, EscapeTables) {
    Configure({}, {Write("c.esc", "Composed\n\"a \\x84\nAE \\d146 x\n"),
                   Write("i.esc", "I51\nE' \\d130\n"), Write("m.esc", "MNEMONIC\no: \\d148\n")});
    ASSERT_TRUE(Xlat.escape(EscapeScheme::Composed));
    struct Case {
        std::string in;
        bool i51;
        std::string out;
    };
    const Case cases[] = {
        {"\x02"
         "E'x",
         true, "\x82x"},
        {"\x02"
         "E'x",
         false, "E'x"},  // I51 escapes only where the text has I51
        {"\x02"
         "ZZx",
         true, "Zx"},  // no match: the escape and one byte go
        {"\x1Do:", false, "\x94"},
        {"\x1D", false, ""},  // at the very end
        {"A\x8D"
         "E!",
         false, "\x92x!"},  // composed: replaces the byte before
        {"\"\x8D"
         "a",
         false, "\x84"},
        {"\"\x8D", false, "\"\x8D"},  // composed pair at the end of the source
        {" \x8D"
         "a",
         false,
         " \x8D"
         "a"},  // next to white space: left alone
        {"\x8D"
         "a",
         false,
         "\x8D"
         "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(XlatStr(c.in, 0, nullptr, false, c.i51), c.out) << c.in;
}

TEST_F(XlatTest, CharsetLinesChooseTheTable) {
    Shipped();
    struct Case {
        std::vector<const char*> lines;
        const char* charset;
        bool qp;
        std::uint32_t mime;
    };
    const Case cases[] = {
        {{"CHRS: LATIN-1 2"}, "LATIN-1 2", false, 0},
        {{"CHARSET: LATIN1QP"}, "LATIN-1", true, 0},
        {{"CHRS: UTF-8 4"}, "UTF-8 4", false, 0},
        {{"I51"}, "LATIN-1", false, 0},
        {{"Content-Type: text/plain; charset=ISO-8859-1",
          "Content-Transfer-Encoding: "
          "quoted-printable"},
         "LATIN1QP",
         true,
         8},
        {{"X-Charset: ISO-8859-1", "X-Char-Esc: 29"}, "LATIN-1", false, 4},
        {{"Content-Type: text/plain; charset=iso-8859-1", "X-Char-Esc: 29"}, "LATIN-1", false, 0},
    };
    for (const Case& c : cases) {
        MessageRecord msg;
        bool qp = false;
        for (const char* l : c.lines) CharsetLine(msg, l, qp);
        EXPECT_STREQ(msg.charset, c.charset) << c.lines[0];
        EXPECT_EQ(qp, c.qp) << c.lines[0];
        EXPECT_EQ(msg.mime_flags & 0xC, c.mime) << c.lines[0];
    }
}

TEST_F(XlatTest, LineModelShowsTranslatedText) {
    Shipped();
    const ProgramWiring wired;
    const struct {
        std::string text;
        std::string body;
        int show_soft_cr = 0;
    } cases[] = {
        {"\x01"
         "CHRS: LATIN-1 2\rGr\xFC\xDF"
         "e aus K\xF6ln\r",
         "Gr\x81\xE1"
         "e aus K\x94ln"},
        {"\x01"
         "CHRS: UTF-8 4\rJ\xC3\xB6rg M\xC3\xBCller\r",
         "J\x94rg M\x81ller"},
        {"\x01"
         "CHRS: UTF-8 4\r\xC3\r",
         "?"},
        // 0x8D: CP850's "ì" is 437's; a soft line end in LATIN-1 and in ASCII,
        // which has no table, also with SHOWSOFTCR.
        {"\x01"
         "CHRS: CP850 2\rLuned\x8D.\r",
         "Luned\x8D."},
        {"\x01"
         "CHRS: LATIN-1 2\rca\x8D"
         "fe\r",
         "cafe", 1},
        {"\x01"
         "CHRS: ASCII 1\rca\x8D"
         "fe\r",
         "cafe", 1},
    };
    for (const auto& c : cases) {
        MessageRecord msg;
        std::memcpy(SetMsgText(msg, c.text.size() + 1), c.text.c_str(), c.text.size() + 1);
        record_.switches[Sw::ShowSoftCr] = c.show_soft_cr;
        Xlat.soft_cr_is_break = c.show_soft_cr == 0;
        TextToLines(msg, 79, 0);
        ASSERT_TRUE(msg.lines && msg.lines->next);
        EXPECT_EQ(std::string(msg.lines->next->text), c.body);
    }
}

// A shipped table file read straight into a table, as the compiled file gives it.
CharsetTable ShippedFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const XlatRecord r = ParseXlatTable(text.str(), file.string());
    CharsetTable t;
    t.level = r.level;
    t.name = r.source_set;
    t.entries = r.table;
    t.prepare();
    return t;
}

// Long texts go through the table of single-byte steps, short ones byte by
// byte: for every byte of every shipped table both give the same text.
TEST_F(XlatTest, LongTextsTranslateAsShortOnesThroughEveryShippedTable) {
    const XlatState none;
    int tables = 0;
    for (const auto& dir : fs::directory_iterator(kShipped)) {
        for (const auto& file : fs::directory_iterator(dir.path())) {
            const CharsetTable t = ShippedFile(file.path());
            ++tables;
            // Each byte twice: no two neighbours make a UTF-8 sequence or an escape.
            std::string all, expected;
            for (int b = 0; b < 256; ++b) {
                const std::string one(1, static_cast<char>(b));
                const std::string alone = XlatStr(one, 2, &t, false, false, none);
                all += one + one;
                expected += alone + alone;
            }
            ASSERT_GE(all.size(), kSteppedMinimum);
            EXPECT_EQ(XlatStr(all, 2, &t, false, false, none), expected) << file.path();
            const ByteSteps steps = SingleByteSteps(&t);
            int simple = 0;
            for (int b = 0; b < 256; ++b) {
                if (!steps.simple[static_cast<std::size_t>(b)]) continue;
                ++simple;
                const auto c = static_cast<unsigned char>(b);
                char out[4];
                std::size_t used = 0;
                ASSERT_EQ(XlatChar(t, &c, 1, out, used), 1) << file.path() << " " << b;
                EXPECT_EQ(static_cast<std::uint8_t>(out[0]), steps.out[c])
                    << file.path() << " " << b;
            }
            EXPECT_GE(simple, 124) << file.path();  // the ASCII range at least
        }
    }
    EXPECT_EQ(tables, 80);
}

// Where a long text meets the end of the room, an escape or the soft break,
// the table path leaves off exactly where the byte-by-byte path would.
TEST_F(XlatTest, LongTextsKeepRoomEscapesAndSoftBreaks) {
    const CharsetTable utf8 = ShippedFile(kShipped + "cp437/utf8_out.chs");
    const std::string a98(98, 'A');
    struct Cut {
        std::string in;
        std::size_t room;
        std::string out;
    };
    const Cut cuts[] = {
        {a98 + "\x94", 100, a98},                           // two bytes do not fit in one
        {a98 + "\x94", 101, a98 + "\xC3\xB6"},              // they fit
        {a98 + "AB", 100, a98 + "A"},                       // a plain byte at the end
        {a98 + "A\x02\x02", 100, a98 + "A"},                // escapes dropped at the end
        {std::string(200, 'x'), 64, std::string(63, 'x')},  // cut inside the run
    };
    for (const Cut& c : cuts) {
        std::vector<char> out(c.room);
        char* end = XlatStr(out.data(), out.size(), c.in, 2, &utf8, false, false, XlatState{});
        EXPECT_EQ(std::string(out.data(), end), c.out) << c.room;
        EXPECT_EQ(*end, 0);
    }
    // Without a table, short texts are cut the same way.
    const Cut plain_cuts[] = {
        {"ABCDEF", 4, "ABC"},
        {"AB\x94", 4, "AB\x94"},
        {"AB\x02\x02", 3, "AB"},
        {"ABC", 1, ""},
    };
    for (const Cut& c : plain_cuts) {
        std::vector<char> out(c.room);
        char* end = XlatStr(out.data(), out.size(), c.in, 0, nullptr, false, false, XlatState{});
        EXPECT_EQ(std::string(out.data(), end), c.out) << c.in;
        EXPECT_EQ(*end, 0);
    }
    // An escape start with no escape table is dropped wherever it stands in
    // a run of plain bytes.
    for (const char escape : {'\x02', '\x1D'}) {
        for (std::size_t at = 0; at < 24; ++at) {
            std::string in(24, 'a');
            in[at] = escape;
            EXPECT_EQ(XlatStr(in, 0, nullptr, false, false, XlatState{}), std::string(23, 'a'))
                << at;
        }
    }

    // The escape cases again behind a long plain prefix.
    Configure({}, {Write("c.esc", "Composed\n\"a \\x84\nAE \\d146 x\n"),
                   Write("i.esc", "I51\nE' \\d130\n"), Write("m.esc", "MNEMONIC\no: \\d148\n")});
    const std::string pad(100, '.');
    const struct {
        std::string in;
        bool i51;
        bool qp;
        std::string out;
    } cases[] = {
        {"\x02"
         "E'x",
         true, false, "\x82x"},
        {"\x02"
         "ZZx",
         true, false, "Zx"},
        {"\x1Do:", false, false, "\x94"},
        {"A\x8D"
         "E!",
         false, false, "\x92x!"},
        {" \x8D"
         "a",
         false, false,
         " \x8D"
         "a"},
        {"=E9=4", false, true, "\xE9=4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XlatStr(pad + c.in, 0, nullptr, c.qp, c.i51), pad + c.out) << c.in;
}

}  // namespace
