// Colour lines filling the colour sets.
#include "app/config/colours.h"

#include <gtest/gtest.h>

#include <set>

#include "lib/crc.h"

// An attribute is one byte with the background in the high half and the text colour in the low
// half: Yellow (14) on Blue (1) is 0x1E. One CfgColours serves all rows because the background
// carries over, so their order matters: "lightgrey" alone becomes 0x17 on the blue before it.
TEST(Colour, WordsAndValues) {
    struct Case {
        const char* text;
        int attr;
    } cases[] = {
        {"Yellow on Blue", 0x1E},
        {"lightgrey", 0x17},       // keeps the background of the line before
        {"White ON Black", 0x0F},  // unknown word: black
        {"Normal", 0x07},
        {"BlinkingRed on Cyan", 0xB4},  // "blinking" anywhere, not taken as a colour
        {"Red blinking on Green", 0xA4},
        {"Reverse", 0x70},
        {"nonsense", 0x20},  // black on the green kept from above
    };
    CfgColours c;
    for (const Case& k : cases) EXPECT_EQ(ParseColourValue(k.text, c), k.attr) << k.text;
    // Blinking uses the top bit, as in 0x80 + 0x30 + 4 = 0xB4, and leaves this flag off. A bright
    // background needs the same bit: LightBlue is 9, giving 0x90, and switches the flag on.
    EXPECT_FALSE(c.intense_background);
    EXPECT_EQ(ParseColourValue("Black on LightBlue", c), 0x90);
    EXPECT_TRUE(c.intense_background);
}

TEST(Colour, LinesFillTheirSlots) {
    CfgColours c;
    // Zeroed, so a slot that holds a value must have been filled by a line.
    c.colour_sets = {};
    struct Case {
        const char* line;
        int set, slot, value;
    } cases[] = {
        {"AREA title Yellow on Blue", 3, 3, 0x1E},
        {"status  window\tWhite on Red", 1, 1, 0x4F},
        {"HELP frame 3 whatever", 8, 0, 3},
        {"Header subject Cyan", 5, 4, 0x43},  // background of the line before
        {"ask input Green on Black", 6, 8, 0x02},
        {"message signature Red", 14, 7, 0x04},
        {"message quote2 Blue", 14, 8, 0x01},
        {"shadow DarkGray", 13, 8, 0x08},
        {"stylecodes rbiu White", 13, 2, 0x0F},  // slot 16 lies in the next set
    };
    // The rows share the last background. "HELP frame" stores the plain number 3 and leaves that
    // background alone, so "Cyan" after it still lands on the red of the status line: 0x43.
    for (const Case& k : cases) {
        ParseColourLine(k.line, c);
        EXPECT_EQ(c.colour_sets[k.set][k.slot], k.value) << k.line;
    }
}

TEST(Colour, WindowAndSpecialItems) {
    CfgColours c;
    c.colour_sets = {};
    ParseColourLine("HEADER WINDOW White on Blue", c);
    for (int s : {1, 4, 9, 10}) EXPECT_EQ(c.colour_sets[5][s], 0x1F) << s;
    EXPECT_EQ(c.colour_sets[5][2], 0);

    ParseColourLine("MESSAGE window Yellow on Blue", c);
    EXPECT_EQ(c.colour_sets[4][1], 0x1E);
    EXPECT_EQ(c.colour_sets[4][10], 0x1E);
    // The message window colour runs over the end of a set: slots 2 to 13 of set 12, then 0 to 2
    // of set 13. Slot 3 is the first one past the range.
    for (int s = 2; s <= 13; ++s) EXPECT_EQ(c.colour_sets[12][s], 0x1E) << s;
    for (int s = 0; s <= 2; ++s) EXPECT_EQ(c.colour_sets[13][s], 0x1E) << s;
    EXPECT_EQ(c.colour_sets[13][3], 0);

    // Items that belong to one set only change nothing elsewhere.
    const ColourSets before = c.colour_sets;
    // These lines pair an item with a group that does not take it, name an unknown group or item,
    // or stop short.
    for (const char* line :
         {"AREA all Red", "AREA signature Red", "HELP quote2 Red", "HEADER insert Red",
          "NOSUCHGROUP window Red", "AREA nosuchitem Red", "", "AREA"})
        ParseColourLine(line, c);
    EXPECT_EQ(c.colour_sets, before);

    // The editor's cursor cell, insert indicator and frame line.
    ParseColourLine("MESSAGE cursor Black on LightGray", c);
    ParseColourLine("MESSAGE insert Yellow on Red", c);
    ParseColourLine("MESSAGE frameline LightCyan on Blue", c);
    EXPECT_EQ(c.colour_sets[14][kEditorCursorSlot], 0x70);
    EXPECT_EQ(c.colour_sets[14][kEditorInsertSlot], 0x4E);
    EXPECT_EQ(c.colour_sets[14][kEditorFrameLineSlot], 0x1B);

    // No background is given, so the blue of the frame line stays: 0x10 + 12 = 0x1C, written to
    // both border slots.
    ParseColourLine("AREA border LightRed", c);
    EXPECT_EQ(c.colour_sets[3][2], 0x1C);
    EXPECT_EQ(c.colour_sets[3][12], 0x1C);
}

TEST(Colour, WordsHaveDistinctHashes) {
    // Hash collisions would make one word act as another.
    std::set<std::uint16_t> seen;
    // insert() reports false for a hash already in the set, and the failure then names the second
    // of the two words.
    for (const char* w :
         {"BLUE",         "GREEN",       "CYAN",      "TURQUOISE",      "RED",         "MAGENTA",
          "PURPLE",       "VIOLET",      "BROWN",     "ORANGE",         "LIGHTGRAY",   "LIGHTGREY",
          "GRAY",         "GREY",        "NORMAL",    "DARKGRAY",       "DARKGREY",    "LIGHTBLUE",
          "BRIGHTBLUE",   "LIGHTGREEN",  "LIGHTCYAN", "LIGHTTURQUOISE", "LIGHTRED",    "PINK",
          "LIGHTMAGENTA", "LIGHTPURPLE", "YELLOW",    "WHITE",          "BRIGHTWHITE", "REVERSE",
          "BLINKING"})
        EXPECT_TRUE(seen.insert(keyword_hash(w)).second) << w;
    // Item words are checked only among themselves, so one may share its hash with a colour word.
    seen.clear();
    for (const char* w :
         {"WINDOW", "B",      "TITLE",     "I",        "QUOTE",     "SUBJECT",  "BI",
          "U",      "BU",     "EDIT",      "TEARLINE", "IU",        "INPUT",    "BLOCK",
          "UNREAD", "ORIGIN", "TO",        "R",        "TAGLINE",   "FROM",     "RB",
          "HIDDEN", "RI",     "RU",        "ALL",      "SIGNATURE", "FRAME",    "HEADING",
          "BAR",    "MARK",   "KLUDGE",    "FURTHER",  "SEENBY",    "BIU",      "ADDRESS",
          "DATE",   "RBI",    "SCROLLBAR", "RBU",      "RIU",       "RBIU",     "CONTROL",
          "FOOTER", "BORDER", "QUOTE2",    "CURSOR",   "INSERT",    "FRAMELINE"})
        EXPECT_TRUE(seen.insert(keyword_hash(w)).second) << w;
}
