#include "platform/pcp437.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(Cp437, KnownGlyphsBothWays) {
    const struct {
        unsigned char byte;
        char32_t uni;
    } cases[] = {{0x01, 0x263A}, {0x18, 0x2191}, {0x1B, 0x2190}, {0x41, 'A'},    {0x7F, 0x2302},
                 {0x81, 0x00FC}, {0xB0, 0x2591}, {0xB3, 0x2502}, {0xC9, 0x2554}, {0xCD, 0x2550},
                 {0xDA, 0x250C}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xFA, 0x00B7}, {0xFF, 0x00A0}};
    for (auto c : cases) {
        EXPECT_EQ(platform::cp437_to_unicode(c.byte), c.uni) << int(c.byte);
        EXPECT_EQ(platform::unicode_to_cp437(c.uni), c.byte) << int(c.byte);
    }
}

TEST(Cp437, EveryByteRoundTripsExceptTheNulBlank) {
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(platform::unicode_to_cp437(platform::cp437_to_unicode(b)), b) << b;
    EXPECT_EQ(platform::unicode_to_cp437(U' '), 0x20);
    EXPECT_EQ(platform::unicode_to_cp437(0x20AC), -1);  // the euro sign is not in the page
    EXPECT_EQ(platform::unicode_to_cp437(0x1F600), -1);
}

TEST(Cp437, AsciiFallbackIsPrintable) {
    for (int b = 0; b < 256; ++b) {
        const char c = platform::cp437_ascii_fallback(b);
        EXPECT_GE(c, 0x20) << b;
        EXPECT_LT(c, 0x7F) << b;
    }
    const struct {
        unsigned char byte;
        char ascii;
    } cases[] = {{0xDA, '+'}, {0xC4, '-'}, {0xB3, '|'}, {0xCD, '='}, {0xBA, '|'},
                 {0xB1, '#'}, {0x18, '^'}, {0x19, 'v'}, {0x82, 'e'}, {'q', 'q'}};
    for (auto c : cases) EXPECT_EQ(platform::cp437_ascii_fallback(c.byte), c.ascii) << int(c.byte);
}

TEST(Cp437, Utf8EncodeRespectsRoom) {
    char buf[4];
    EXPECT_EQ(platform::utf8_encode(0x2554, buf, sizeof buf), 3u);
    EXPECT_EQ(std::string(buf, 3), "\xE2\x95\x94");
    EXPECT_EQ(platform::utf8_encode(0x2554, buf, 2), 0u);
    EXPECT_EQ(platform::utf8_encode(0xD800, buf, 4), 0u);
    EXPECT_EQ(platform::utf8_encode(0x1F600, buf, 4), 4u);
}

}  // namespace

TEST(ScreenCodePage, AnotherPageMapsItsUpperHalfThroughIconv) {
    ASSERT_TRUE(platform::set_screen_codepage(866));
    EXPECT_EQ(platform::screen_codepage(), 866);
    EXPECT_EQ(platform::screen_to_unicode(0x8F), U'\u041F');  // Cyrillic Pe
    EXPECT_EQ(platform::unicode_to_screen(U'\u041F'), 0x8F);
    EXPECT_EQ(platform::screen_to_unicode(0xC9), U'\u2554');  // frames stay
    EXPECT_EQ(platform::screen_to_unicode(0x01), U'\u263A');  // and the PC glyphs
    EXPECT_EQ(platform::unicode_to_screen(U'\u00FC'), -1);    // no u-umlaut in 866
    EXPECT_FALSE(platform::set_screen_codepage(99999));
    EXPECT_EQ(platform::screen_codepage(), 437);
    EXPECT_EQ(platform::screen_to_unicode(0x81), U'\u00FC');
}

// The sets carried as the program's own tables, by the usual spellings of
// their names; a set not carried has none.
TEST(SingleByteSets, NamesAndCharacters) {
    const struct {
        const char* name;
        unsigned char byte;
        char32_t uni;
    } cases[] = {
        {"ISO-8859-1", 0xFC, 0x00FC}, {"iso88591", 0xE9, 0x00E9},   {"ISO-8859-15", 0xA4, 0x20AC},
        {"ISO-8859-2", 0xB3, 0x0142}, {"ISO-8859-5", 0xBF, 0x041F}, {"KOI8-R", 0xF0, 0x041F},
        {"koi8r", 0xA3, 0x0451},      {"CP1251", 0xCF, 0x041F},     {"WINDOWS-1251", 0xEF, 0x043F},
        {"IBM850", 0x9D, 0x00D8},     {"CP866", 0x8F, 0x041F},      {"cp852", 0x88, 0x0142},
    };
    for (const auto& c : cases) {
        const char32_t* high = platform::single_byte_set(c.name);
        ASSERT_NE(high, nullptr) << c.name;
        EXPECT_EQ(high[c.byte - 128], c.uni) << c.name;
    }
    EXPECT_EQ(platform::single_byte_set("ISO-8859-1")[0x81 - 128], 0x0081u);  // a C1 control
    EXPECT_EQ(platform::single_byte_set("CP1252")[0x81 - 128], 0u);           // none
    EXPECT_EQ(platform::single_byte_set("UTF-8"), nullptr);
    EXPECT_EQ(platform::single_byte_set("EUC-JP"), nullptr);
    EXPECT_EQ(platform::single_byte_set(""), nullptr);
}

TEST(SingleByteSets, StandInsOfLettersAndSigns) {
    const std::pair<char32_t, const char*> cases[] = {
        {0x00C0, "A"},  {0x00DF, "ss"}, {0x00C6, "AE"},  {0x0141, "L"},
        {0x0153, "oe"}, {0x017E, "z"},  {0x20AC, "EUR"}, {0x2026, "..."},
        {0x2014, "--"}, {0x201E, "\""}, {0x0416, ""},    {0x4E2D, ""},
    };
    for (const auto& [ch, text] : cases)
        EXPECT_EQ(platform::transliteration(ch), text) << static_cast<unsigned long>(ch);
}

// What an ASCII terminal shows for a character: the letter without its
// accent, a frame's plain sign, else '?' -- never another letter.
TEST(Cp437, AsciiStandInIsNeverAnotherLetter) {
    const std::pair<char32_t, char> cases[] = {
        {U'a', 'a'},   {0x00E9, 'e'}, {0x00F8, 'o'}, {0x00C6, '?'}, {0x00DF, '?'}, {0x041D, '?'},
        {0x0430, '?'}, {0x03B1, '?'}, {0x00A2, '?'}, {0x2552, '+'}, {0x2550, '='}, {0x2502, '|'},
        {0x2591, '#'}, {0x201C, '"'}, {0x2588, '#'}, {0x4E2D, '?'},
    };
    for (const auto& [ch, out] : cases)
        EXPECT_EQ(platform::ascii_stand_in(ch), out) << static_cast<unsigned long>(ch);
}

// Frames drawn by their 437 bytes: the byte of the same character on the
// screen's page, none where the page lacks it.
TEST(ScreenCodePage, DrawingBytesOnEachPage) {
    const struct {
        int page;
        unsigned char byte;
        int shown;
    } cases[] = {
        {437, 0xD5, 0xD5}, {866, 0xD5, 0xD5}, {850, 0xD5, -1},   {852, 0xD5, -1},
        {850, 0xC9, 0xC9}, {852, 0xDA, 0xDA}, {850, 0x10, 0x10}, {866, 0xFE, 0xFE},
        {850, 0xFE, 0xFE}, {852, 0xB1, 0xB1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::set_screen_codepage(c.page));
        EXPECT_EQ(platform::drawing_to_screen(c.byte), c.shown) << c.page << " " << +c.byte;
    }
    platform::set_screen_codepage(437);
}

// A packet's text in 437: what the screen's page holds beyond it becomes a
// stand-in; only a character without one counts as lost.
TEST(ScreenCodePage, TextInCodePage437) {
    const struct {
        int page;
        std::string bytes, want;
        std::size_t lost;
    } cases[] = {
        // "À bientôt, Ærø, Øl" in CP850.
        {850, "\xB7 bient\x93t, \x92r\x9B, \x9Dl", "A bient\x93t, \x92ro, Ol", 0},
        {437, "\xC4\xC4 \x9B\x1B", "\xC4\xC4 \x9B\x1B", 0},
        // "Нет, €" in CP866 (the euro sign has no glyph there either).
        {866, "\x8D\xA5\xE2, \xC4", "???, \xC4", 3},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::set_screen_codepage(c.page));
        std::size_t lost = 0;
        EXPECT_EQ(platform::screen_to_cp437(c.bytes, &lost), c.want) << c.page;
        EXPECT_EQ(lost, c.lost) << c.page;
    }
    platform::set_screen_codepage(437);
}
