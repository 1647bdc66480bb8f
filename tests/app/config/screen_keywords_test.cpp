// Screen, keyboard, sound, utility, nodelist-flag, Internet and QWK keywords.
#include "app/config/screen_keywords.h"

#include <gtest/gtest.h>

#include <string>

#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/qwk_settings.h"
#include "lib/crc.h"

namespace {

// Runs configuration lines through the keyword dispatcher and checks the screen, colour and QWK
// settings they leave behind. The fixture redirects two globals, cfg and qwk_config, to its own
// objects and puts both back afterwards. line() finds the keyword, hashes it and dispatches it
// with the rest of the line as its value. A refused value still counts as a known keyword, so
// line() passes and the tests compare the stored data before and after.
class ScreenKeywords : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = cfg;
        saved_qwk_ = qwk_config;
        cfg = &rec_;
        qwk_config = &qwk_;
        ResetCfgReader();
        CfgErrorCount = 0;
    }
    void TearDown() override {
        cfg = saved_;
        qwk_config = saved_qwk_;
    }
    void line(std::string text) {
        char* keyword = nullptr;
        char* value = text.data();
        const std::uint16_t hash = keyword_crc16(keyword, value);
        EXPECT_TRUE(DispatchKeyword(hash, keyword[0], value)) << text;
    }
    ConfigRecord rec_;
    QwkConfig qwk_;
    ConfigRecord* saved_ = nullptr;
    QwkConfig* saved_qwk_ = nullptr;
};

TEST_F(ScreenKeywords, BlankerPaletteAndScreenMode) {
    line("BLANKERDELAY BLACK");
    // BLACK without a number gives a delay of 180 and sets the black flag; the plain number that
    // follows replaces the delay and clears the flag again.
    EXPECT_EQ(rec_.screen.blanker_delay, 180);
    EXPECT_EQ(rec_.screen.blanker_black, 1);
    line("BLANKERDELAY 300");
    EXPECT_EQ(rec_.screen.blanker_delay, 300);
    EXPECT_EQ(rec_.screen.blanker_black, 0);

    struct Case {
        const char* value;
        std::size_t index;
        std::int32_t want;
    };
    // Three parts in brackets are packed into one register value. In the second case green 3 gives
    // 2 + 16 and blue 1 gives 8, together 26 or 0x1A. Blue 3 gives 1 + 8 = 9 and red 3 gives 4 +
    // 32 = 36. A number without brackets is stored as it is.
    for (const Case& c : {Case{"1 (3 0 0)", 1, 36}, Case{"2 (0,3,1)", 2, 0x1A},
                          Case{"3 (0 0 3)", 3, 9}, Case{"4 20", 4, 20}}) {
        line(std::string("PALETTEREGISTER ") + c.value);
        EXPECT_EQ(rec_.colours.palette_registers[c.index], c.want) << c.value;
    }
    EXPECT_EQ(rec_.screen.palette_set, 1);
    const auto before = rec_.colours.palette_registers;
    // Refused are an index outside 0 to 15, a missing value, an index that is no number and a
    // bracket with two parts. Comparing the whole table also shows a write to a wrong register.
    for (const char* v : {"16 0", "-1 5", "5", "x 5", "6 (1 2)"})
        line(std::string("PALETTEREGISTER ") + v);
    EXPECT_EQ(rec_.colours.palette_registers, before);

    line("SCREENMODE 4350");
    EXPECT_EQ(rec_.screen.screen_mode, 4350);
    line("SCREENMODE Mode 13");
    // After the word Mode the number is read as hexadecimal and put into the high byte, so 13
    // becomes 0x1300, while a plain 4350 stays decimal.
    EXPECT_EQ(rec_.screen.screen_mode, 0x1300);

    line("COLOURSCHEME Bogus");
    // An unknown scheme name gives the normal palette.
    EXPECT_EQ(rec_.colours.colour_sets, kPaletteNormal);
    line("COLOURSCHEME intense");
    EXPECT_EQ(rec_.colours.colour_sets, kPaletteIntense);
    EXPECT_TRUE(rec_.colours.intense_background);
}

TEST_F(ScreenKeywords, NodelistFlagSlots) {
    const auto before = rec_.screen.node_flags;
    line("NODELISTFLAG XA 4096");  // the point bit has no slot
    line("NODELISTFLAG XA b0");
    line("NODELISTFLAG XA b16");
    // 33 is 32 + 1, two bits at once, and so names no single slot.
    line("NODELISTFLAG XA 33");
    EXPECT_EQ(rec_.screen.node_flags, before);
    // A slot is named as b and its number or by the value of its bit: 16384 is bit 14 and 32 is
    // bit 5. A long name is cut to seven characters before the comma is added.
    line("NODELISTFLAG XA b12");
    line("NODELISTFLAG VERYLONGNAME 16384");
    line("NODELISTFLAG V32 32");
    EXPECT_EQ(rec_.screen.node_flags[12], "XA,");
    EXPECT_EQ(rec_.screen.node_flags[14], "VERYLON,");
    EXPECT_EQ(rec_.screen.node_flags[5], "V32,");
    line("NODELISTMODEM HST 1");
    line("NODELISTMODEM ZYX b7");
    // 3 has two bits set and is refused, so slot 1 stays empty. Bit 0 is allowed for modem flags,
    // unlike for the nodelist flags above.
    line("NODELISTMODEM H16 3");
    EXPECT_EQ(rec_.screen.modem_flags[0], "HST,");
    EXPECT_EQ(rec_.screen.modem_flags[7], "ZYX,");
    EXPECT_EQ(rec_.screen.modem_flags[1], "");
}

TEST_F(ScreenKeywords, SoundEventsReplaceTheirEntry) {
    const std::size_t builtin = rec_.screen.sound_events.size();
    ASSERT_EQ(builtin, 10u);
    // Events are found by the hash of the upper-case name, so both spellings below reach the same
    // entry and the second line replaces the first.
    const std::uint16_t to_you = keyword_hash("MSGTOYOU");
    line("SOUNDEVENT msgtoyou PLAY first.wav");
    line("SOUNDEVENT MsgToYou PLAY second.wav");
    ASSERT_EQ(rec_.screen.sound_events.size(), builtin);
    const SoundEvent* e = rec_.screen.find_sound_event(to_you);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->play, 1u);
    EXPECT_EQ(e->spec, "second.wav");
    line("SOUNDEVENT MsgToYou OFF");
    // OFF keeps the entry in the list and only clears its play value.
    EXPECT_EQ(rec_.screen.find_sound_event(to_you)->play, 0u);
    line("SOUNDEVENT Startup PLAY hello.wav");
    // Startup is not among the ten built-in events, so it is appended.
    EXPECT_EQ(rec_.screen.sound_events.size(), builtin + 1);
}

TEST_F(ScreenKeywords, UtilityOptionsApplyToOneLineOnly) {
    line("UTILITYCOMMAND 3 -PAUSE /keepfile wc -l @file");
    line("UTILITYCOMMAND 4 lpr -P x @file");
    line("UTILITYOPTIONS SCREENKEEP BOGUS -NOREADBACK");
    line("UTILITYCOMMAND 5 cat");
    const auto& u = rec_.screen.utilities;
    ASSERT_EQ(u.size(), 3u);
    // Options start from the default set: -PAUSE adds its bit and /keepfile takes DeleteFile away.
    // Neither carries over to command 4, which has the plain defaults.
    EXPECT_EQ(u[0].options, (UtilOpt::Default | UtilOpt::Pause) & ~UtilOpt::DeleteFile);
    EXPECT_EQ(u[0].command, "wc -l @file");
    EXPECT_EQ(u[1].options, UtilOpt::Default);
    EXPECT_EQ(u[1].command, "lpr -P x @file");  // options only right after the number
    // UTILITYOPTIONS set the options for the command after it: SCREENKEEP and -NOREADBACK each
    // clear a bit, and the unknown word BOGUS is passed over.
    EXPECT_EQ(u[2].options, UtilOpt::Default & ~(UtilOpt::ScreenClear | UtilOpt::ReadBack));
}

TEST_F(ScreenKeywords, TextsAndSwitches) {
    line("STARTKEYS " + std::string(60, 'a'));
    line("STARTKEYS " + std::string(60, 'b'));
    // The two lines offer 120 characters in all, and the field must not grow past its width.
    EXPECT_EQ(rec_.screen.start_keys.size(), CfgScreen::kStartKeysWidth);
    line("STYLEPUNCT \" \\t.\"");
    // Quotes keep the leading blank, and \t is turned into a real tab.
    EXPECT_EQ(rec_.screen.style_punct, " \t.");
    line("KEYREADMODE blocking");
    EXPECT_EQ(rec_.screen.key_read_mode, 0);
    line("STATUSRIGHTEND nologo");
    EXPECT_EQ(rec_.screen.status_right_end, -1);
    line("PERSONALSTARTSCAN NOTSTARTUP");
    EXPECT_EQ(rec_.screen.personal_options, 0);
    line("PERSONALSTARTSCAN startup");
    EXPECT_EQ(rec_.screen.personal_options, PersonalOpt::StartupScan);
    line("SOUPMAILAREA inet.mail");
    EXPECT_EQ(rec_.screen.soup_mail_area, "INET.MAIL");
    line("SOUPINDIR c:\\soup\\in");
    // Backslashes become slashes and a closing slash is added, so a file name can be appended
    // directly.
    EXPECT_EQ(rec_.screen.soup_in_dir, "c:/soup/in/");
    line("MAILLISTSEARCH LIST.AREA me@example.org !From: spam");
    ASSERT_EQ(rec_.screen.mail_lists.size(), 1u);
    // The first two words are taken off, and the rest of the line is kept with its blanks as the
    // list text.
    EXPECT_EQ(rec_.screen.mail_lists[0].list, "!From: spam");
    EXPECT_EQ(rec_.screen.mail_lists[0].kind, 1u);
}

TEST_F(ScreenKeywords, QwkKeywordsFillTheQwkConfiguration) {
    line("QWKCONFERENCE HOMEBBS \"Chit Chat  \" QWK.CHAT");
    line("QWKCONFERENCE HOMEBBS Big Name Conf QWK.BIG");
    // The last word is the echo id and what stands before it is the name. A single word leaves no
    // name and id pair, so the count below stays at 2.
    line("QWKCONFERENCE HOMEBBS lonely");  // no echo id
    line("QWKSETTINGS homebbs KLUDGES MaxLines=50");
    line("QWKOUTDIR /var/qwk/out");
    // find_bbs also makes the BBS the current one, which the bbs(), kludges() and maxlines() calls
    // below read.
    ASSERT_EQ(qwk_.find_bbs("HOMEBBS"), 1);
    ASSERT_EQ(qwk_.bbs()->confs.size(), 2u);
    EXPECT_EQ(qwk_.bbs()->confs[0].name, "Chit Chat");
    EXPECT_EQ(qwk_.bbs()->confs[0].number, -1);
    EXPECT_EQ(qwk_.bbs()->confs[1].name, "Big Name Conf");
    EXPECT_EQ(qwk_.bbs()->confs[1].echo_id, "QWK.BIG");
    EXPECT_EQ(qwk_.kludges(), 1);
    EXPECT_EQ(qwk_.maxlines(), 50);
    EXPECT_EQ(qwk_.export_path(), "/var/qwk/out/");
    for (const char* word : {"nokludges", "NoKludges", "NOKLUDGES"}) {
        // Switched on again for each spelling, so that each one has something to clear.
        qwk_.kludges(1);
        line(std::string("QWKSETTINGS HOMEBBS ") + word);
        EXPECT_EQ(qwk_.kludges(), 0) << word;
        EXPECT_EQ(qwk_.maxlines(), 50) << word;
    }
}

}  // namespace
