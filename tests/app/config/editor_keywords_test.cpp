// Editor settings object and the editor and composition keywords.
#include "app/config/editor_keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config/compiled_fields.h"
#include "app/config/config_reader.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "lib/crc.h"

namespace {

// The keyword handlers write through the global pointers cfg and editor_settings, so the fixture
// points both at its own members for the length of a test. googletest builds a new fixture for
// each test, which gives each one a fresh record and fresh editor settings.
class EditorKeywords : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = cfg;
        saved_editor_ = editor_settings;
        cfg = &rec_;
        editor_settings = &editor_;
        ResetCfgReader();
        // Relative file names in the tests are resolved against this directory: "esc.chs" ends up
        // as "/home/point/esc.chs".
        CfgParse.home = "/home/point/";
        CfgErrorCount = 0;
    }
    void TearDown() override {
        cfg = saved_;
        editor_settings = saved_editor_;
        // CfgParse is global and outlives the fixture, so a group state left set here would carry
        // over into the next test.
        CfgParse.in_group = false;
    }
    // Takes the text by value because keyword_crc16 needs a writable buffer to split into keyword
    // and value. The dispatcher then finds the handler by hash and first letter. A true result
    // only means that the keyword was accepted: lines whose value is refused or ignored pass here
    // too, so the tests check the stored values separately.
    void line(std::string text) {
        char* keyword = nullptr;
        char* value = text.data();
        const std::uint16_t hash = keyword_crc16(keyword, value);
        EXPECT_TRUE(DispatchKeyword(hash, keyword[0], value)) << text;
    }
    ConfigRecord rec_;
    EditorSettings editor_;
    ConfigRecord* saved_ = nullptr;
    EditorSettings* saved_editor_ = nullptr;
};

// Gives the settings in saved form, so that two objects can be compared byte for byte without
// naming their fields.
std::vector<std::uint8_t> Stored(const EditorSettings& e) {
    vbytes::ByteWriter w;
    e.save(w);
    return w.data();
}

TEST_F(EditorKeywords, StartHeaderControlInfoAndQuotePrefix) {
    struct Case {
        const char* line;
        std::int32_t want;
    };
    // The words add up as bits: NEW and REPLIES together give 5, FORWARDS gives 8, and yes sets
    // all four bits, 15. A no clears what stands before it on the line, while words after it still
    // count, so "NEW no" is 0 but "no FORWARDS" is 8.
    for (const Case& c :
         {Case{"EDITSTARTHEADER NEW REPLIES", 5}, Case{"EDITSTARTHEADER yes", 15},
          Case{"EDITSTARTHEADER NEW no", 0}, Case{"EDITSTARTHEADER no FORWARDS", 8}}) {
        line(c.line);
        EXPECT_EQ(editor_.header_first, c.want) << c.line;
    }
    // Each line replaces the value of the one before: after yes has stored 3, a lone origin leaves
    // 2 and not 3.
    for (const Case& c : {Case{"CONTROLINFONET TEARLINE ORIGIN", 3}, Case{"CONTROLINFONET NO", 0},
                          Case{"CONTROLINFONET yes", 3}, Case{"CONTROLINFONET origin", 2}}) {
        line(c.line);
        EXPECT_EQ(rec_.editor_kw.control_info[CtlInfo::Netmail], c.want) << c.line;
    }
    struct Prefix {
        const char* line;
        const char* want;
    };
    // The prefix always ends in a blank, which is added when the text has none. Twelve letters are
    // cut to eight before the blank goes on, and a line without a value gives " > ".
    for (const Prefix& c : {Prefix{"QUOTEPREFIX XY>", "XY> "}, Prefix{"QUOTEPREFIX", " > "},
                            Prefix{"QUOTEPREFIX \"AB> \"", "AB> "},
                            Prefix{"QUOTEPREFIX ABCDEFGHIJKL", "ABCDEFGH "}}) {
        line(c.line);
        EXPECT_EQ(rec_.editor_kw.quote_prefix, c.want) << c.line;
    }
}

TEST_F(EditorKeywords, TemplatesTranslationsAndNeutralisedLines) {
    line("TEMPLATE plain.tpl");
    line("TEMPLATE net.tpl \"Netmail reply\" 2:201/330");
    // The second word may be a description or an address. Here it reads as an address, so the
    // description falls back to the file name, and the point number left out becomes 0.
    line("TEMPLATE other.tpl 1:2/3");
    const auto& t = rec_.editor_kw.templates;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].description, "plain.tpl");
    EXPECT_EQ(t[0].addr, ftn_addr());
    EXPECT_EQ(t[1].description, "Netmail reply");
    EXPECT_EQ(t[1].addr, ftn_addr(2, 201, 330, 0));
    EXPECT_EQ(t[2].description, "other.tpl");
    EXPECT_EQ(t[2].addr, ftn_addr(1, 2, 3, 0));

    // Two words are too few for a table. The line must leave no entry and must not set the source
    // directory either, which the complete line below does.
    line("XLATTABLE only_two words");
    EXPECT_TRUE(rec_.editor_kw.xlat_tables.empty());
    EXPECT_TRUE(rec_.paths.xlat_source_dir.empty());
    line("XLATESCAPE iso_8859-1_long_name ascii esc.chs");
    ASSERT_EQ(rec_.editor_kw.xlat_escapes.size(), 1u);
    // Underscores become blanks, letters become capitals and the name is cut to 16 characters,
    // which here leaves a blank at the end.
    EXPECT_EQ(rec_.editor_kw.xlat_escapes[0].import_name, "ISO 8859-1 LONG ");
    EXPECT_EQ(rec_.paths.xlat_source_dir, "/home/point/");
    EXPECT_EQ(rec_.editor_kw.xlat_escapes[0].path, "/home/point/esc.chs");

    line("NEUTRALISE origin \" * Origin:\" \" = Origin:\"");
    line("NEUTRALISE SEENBYLINE SEEN-BY-IS-LONG X");
    line("NEUTRALISE PATH a b");  // not one of the three: ignored
    EXPECT_EQ(rec_.editor_kw.neutralise[CfgEditorKw::NeutOrigin].find, " * Origin:");
    EXPECT_EQ(rec_.editor_kw.neutralise[CfgEditorKw::NeutOrigin].replace, " = Origin:");
    // The search text is cut to nine characters.
    EXPECT_EQ(rec_.editor_kw.neutralise[CfgEditorKw::NeutSeenBy].find, "SEEN-BY-I");
    // No line above sets the tearline entry, so this is its default.
    EXPECT_EQ(rec_.editor_kw.neutralise[CfgEditorKw::NeutTearline].find, "---");

    // A leading control byte 1 and its written form "^A" are both taken off the name, and a line
    // without a name adds nothing.
    line("KLUDGENAME \x01X-Mailer");
    line("KLUDGENAME ^ATZUTC");
    line("KLUDGENAME");
    EXPECT_EQ(rec_.editor_kw.kludge_names, (std::vector<std::string>{"X-Mailer", "TZUTC"}));
    line("GIF face.gif");
    line("GIF .gif");  // no name left
    EXPECT_EQ(rec_.editor_kw.gif_names, std::vector<std::string>{"face"});
}

TEST_F(EditorKeywords, KeywordsOnlyForGroupsChangeNothingElsewhere) {
    std::vector<std::uint8_t> before, after;
    CfgOut ob(before);
    ob(rec_);
    // Both stores are captured before the lines run, because line() reports success even for a
    // keyword that has no effect outside a group.
    const auto editor_before = Stored(editor_);
    line("ATTRIBUTES PVT CRA");
    line("CONTROLINFO YES");
    CfgOut oa(after);
    oa(rec_);
    EXPECT_EQ(before, after);
    EXPECT_EQ(Stored(editor_), editor_before);
}

TEST_F(EditorKeywords, EditorFlagsTextsAndRefusedValues) {
    line("EDITCRLF yes");
    line("EDITBUILTIN no");
    line("EDITHARDBREAKS on");
    EXPECT_EQ(editor_.flags,
              (EditorSettings::kDefaultFlags | EditorSettings::CrLf | EditorSettings::HardBreaks) &
                  ~EditorSettings::Builtin);
    line("EDITOR vim +@line @file");
    line("EDITWRAPMARKTEXT \">>\"");
    EXPECT_STREQ(editor_.external_editor(), "vim +@line @file");
    EXPECT_STREQ(editor_.wrap_mark(), ">>");
    EXPECT_STREQ(editor_.editor_file(), "vireon.msg");

    line("EDITCOMMENT \"\" comment");  // an empty trigger would fire after every key
    line("EDITAUTOTEXT \"dont \" \"don't \"");
    EXPECT_EQ(editor_.comment_triggers.count(), 0);
    // An entry here is a pair, so one entry holds two strings, at indexes 0 and 1. The quotes keep
    // the trailing blank of each.
    ASSERT_EQ(editor_.replace_triggers.count(), 1);
    EXPECT_STREQ(editor_.replace_triggers.get(0), "dont ");
    EXPECT_STREQ(editor_.replace_triggers.get(1), "don't ");

    line("EDITMAXMSGSIZE 0");
    line("EDITUNDELETE -5");
    // Neither number is stored as given: a size of 0 ends as 512000 and a depth of -5 as 0.
    EXPECT_EQ(editor_.max_msg_size, 512000);
    EXPECT_EQ(editor_.undelete_depth, 0);

    line("EDITREPLYPREFIX numeric");
    EXPECT_EQ(editor_.reply_subject_mode, 2);
    line("COPYLISTMODE names");
    line("CROSSPOSTNOTE no");
    EXPECT_EQ(rec_.editor_kw.copy_list_mode, 3);
    EXPECT_EQ(rec_.editor_kw.crosspost_note, 0);
}

TEST(EditorSettingsStore, RoundTripAndDamagedForms) {
    EditorSettings e;
    e.set_flag(EditorSettings::CrLf, true);
    e.autosave = 7;
    e.soft_cr_char = '~';
    e.set_editor_file("msg.txt");
    e.set_spell_checker("aspell -c");
    e.comment_triggers.add("teh");
    e.comment_triggers.add("typo");
    // Raw data takes up an index of its own, which is why the text added after it is found at
    // index 1.
    const std::uint8_t util[4] = {5, 0, 0, 0};
    e.save_utils.add_data(util, 4);
    e.save_utils.add("Run five");
    const auto bytes = Stored(e);
    // The plain fields take 65 bytes; the string bag's byte count follows.
    vbytes::ByteReader head(bytes);
    head.skip(EditorSettings::kPlainSize);
    EXPECT_EQ(head.i32(), e.strings.data_bytes());

    EditorSettings back;
    vbytes::ByteReader r(bytes);
    ASSERT_TRUE(back.load(r));
    // Nothing may be left over, and saving the loaded object again must give the same bytes, which
    // covers every saved field at once.
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(Stored(back), bytes);
    EXPECT_STREQ(back.spell_checker(), "aspell -c");
    EXPECT_STREQ(back.save_utils.get(1), "Run five");

    // A short form, or a text index outside the bag, leaves the object as it was.
    const EditorSettings fresh;
    // The cuts fall inside the plain fields, right before the string bag's byte count, and one
    // byte short of the end. load must refuse each one without having changed any saved field.
    for (std::size_t cut :
         {std::size_t(10), std::size_t(EditorSettings::kPlainSize), bytes.size() - 1}) {
        EditorSettings target;
        vbytes::ByteReader shortr(bytes.data(), cut);
        EXPECT_FALSE(target.load(shortr)) << cut;
        EXPECT_EQ(Stored(target), Stored(fresh)) << cut;
    }
    auto bad = bytes;
    bad[EditorSettings::kPlainSize - 4] = 99;  // spell-checker index
    EditorSettings target;
    vbytes::ByteReader badr(bad);
    EXPECT_FALSE(target.load(badr));
    EXPECT_STREQ(target.spell_checker(), "");
}

// Negative values count back from the right edge: on 80 columns -30 becomes 50 and -5 becomes 75.
// A zero message width means the full screen, whereas a zero header width stays zero.
TEST(EditorSettingsStore, WidthsFromTheScreen) {
    EditorSettings e;
    e.header_name_pos = -30;
    e.header_addr_width = 0;  // only negative header values move
    e.width = 0;
    e.quote_margin = -5;
    e.adjust_widths(80);
    EXPECT_EQ(e.header_name_pos, 50);
    EXPECT_EQ(e.header_addr_width, 0);
    EXPECT_EQ(e.width, 80);
    EXPECT_EQ(e.quote_margin, 75);
}

}  // namespace
