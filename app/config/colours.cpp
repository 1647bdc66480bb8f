// Configuration colours: the colour sets, the palette and the colour file.
#include "app/config/colours.h"

#include <string>
#include <vector>

#include "app/config/globals.h"
#include "lib/crc.h"

namespace {

// Turns colour lines such as "MESSAGE QUOTE YELLOW ON BLUE" into attribute values stored in the
// numbered slots of a CfgColours. The first word picks a set, the second an item with its slots or
// special handling, and the rest is read as a colour. Words are matched by hash alone against
// constant tables, so two words of one table must not share a hash. The lines of a configuration
// depend on their order: a colour without a background takes the last one named, and a later line
// overwrites slots an earlier one filled.
struct WordValue {
    std::uint16_t hash;
    int value;
};
constexpr WordValue w(const char* word, int value) {
    return {keyword_hash(word), value};
}

// Synonyms share a value. A word missing here, BLACK included, reads as 0.
constexpr WordValue kColourWords[] = {
    w("BLUE", 1),          w("GREEN", 2),
    w("CYAN", 3),          w("TURQUOISE", 3),
    w("RED", 4),           w("MAGENTA", 5),
    w("PURPLE", 5),        w("VIOLET", 5),
    w("BROWN", 6),         w("ORANGE", 6),
    w("LIGHTGRAY", 7),     w("LIGHTGREY", 7),
    w("GRAY", 7),          w("GREY", 7),
    w("NORMAL", 7),        w("DARKGRAY", 8),
    w("DARKGREY", 8),      w("LIGHTBLUE", 9),
    w("BRIGHTBLUE", 9),    w("LIGHTGREEN", 10),
    w("LIGHTCYAN", 11),    w("LIGHTTURQUOISE", 11),
    w("LIGHTRED", 12),     w("PINK", 12),
    w("LIGHTMAGENTA", 13), w("LIGHTPURPLE", 13),
    w("YELLOW", 14),       w("WHITE", 15),
    w("BRIGHTWHITE", 15),  w("REVERSE", 0x70),
};

constexpr WordValue kGroupWords[] = {
    w("SCREEN", ColourSetNo::Screen),    w("STATUS", ColourSetNo::Status),
    w("BANNER", ColourSetNo::Banner),    w("AREA", ColourSetNo::Area),
    w("MESSAGE", ColourSetNo::Body),     w("HEADER", ColourSetNo::Header),
    w("ASK", ColourSetNo::Ask),          w("MARKSETS", ColourSetNo::MarkSets),
    w("HELP", ColourSetNo::Help),        w("INFO", ColourSetNo::Info),
    w("STYLECODES", ColourSetNo::Style), w("STYLE", ColourSetNo::Style),
};

// What an item word sets: up to two slots of the group's set, or a special.
enum Special { None, Frame, Window, All, Signature, Quote2, EditorOnly };
// A slot of -1 means there is none. The words with a special of their own are sorted out by the
// switch in ParseColourLine, except Frame, which is dealt with before it.
struct Item {
    std::uint16_t hash;
    int slot1, slot2;
    Special special;
};
constexpr Item it(const char* word, int s1, int s2 = -1, Special sp = None) {
    return {keyword_hash(word), s1, s2, sp};
}

// One list serves all the groups, so a slot's meaning depends on the set it is used with, and
// several words may name the same slot. CONTROL, FOOTER and BORDER fill two slots with one colour.
constexpr Item kItems[] = {
    it("WINDOW", 1, -1, Window),
    it("B", 2),
    it("TITLE", 3),
    it("I", 3),
    it("QUOTE", 4),
    it("SUBJECT", 4),
    it("BI", 4),
    it("U", 5),
    it("BU", 6),
    it("EDIT", 7),
    it("TEARLINE", 7),
    it("IU", 7),
    it("INPUT", 8),
    it("BLOCK", 8),
    it("UNREAD", 8),
    it("ORIGIN", 9),
    it("TO", 9),
    it("R", 9),
    it("TAGLINE", 10),
    it("FROM", 10),
    it("RB", 10),
    it("HIDDEN", 11),
    it("RI", 11),
    it("RU", 13),
    it("ALL", -1, -1, All),
    it("SIGNATURE", -1, -1, Signature),
    // Words of our own choosing.
    it("FRAME", 0, -1, Frame),
    it("HEADING", 3),
    it("BAR", 4),
    it("MARK", 5),
    it("KLUDGE", 6),
    it("FURTHER", 6),
    it("SEENBY", 7),
    it("BIU", 8),
    it("ADDRESS", 9),
    it("DATE", 10),
    it("RBI", 12),
    it("SCROLLBAR", 12),
    it("RBU", 14),
    it("RIU", 15),
    it("RBIU", 16),
    it("CONTROL", 6, 11),
    it("FOOTER", 7, 9),
    it("BORDER", 2, 12),
    it("QUOTE2", -1, -1, Quote2),
    // The editor's cursor cell, insert indicator and frame line (message set only).
    it("CURSOR", kEditorCursorSlot, -1, EditorOnly),
    it("INSERT", kEditorInsertSlot, -1, EditorOnly),
    it("FRAMELINE", kEditorFrameLineSlot, -1, EditorOnly),
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The words are views into the text, which must outlive them.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        // Trailing blanks leave an empty stretch at the end, which is not a word.
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Slots of a set run on into the next set (the style colours 14-16 lie in
// the set after theirs); anything past the last set is ignored.
void set_slot(CfgColours& c, int set, int slot, int value) {
    // A slot equal to kColourSlotCount lands on slot 0 of the following set.
    const int flat = set * static_cast<int>(kColourSlotCount) + slot;
    if (set < 0 || slot < 0 || flat >= static_cast<int>(kColourSetCount * kColourSlotCount)) return;
    c.colour_sets[flat / kColourSlotCount][flat % kColourSlotCount] = value;
}

// Slots 0 and 1, set by FRAME and WINDOW, are left alone.
void set_style_slots(CfgColours& c, int value) {
    for (int slot = 2; slot <= 16; ++slot) set_slot(c, ColourSetNo::Style, slot, value);
}

int leading_number(std::string_view text) {
    int v = 0;
    // The bound on v stops the reading after six significant digits, so a long number cannot
    // overflow: "1234567" gives 123456. Text that does not start with a digit gives 0.
    for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000; ++i)
        v = v * 10 + (text[i] - '0');
    return v;
}

}  // namespace

int ColourWordValue(std::string_view word) {
    const std::uint16_t h = keyword_hash(word);
    for (const WordValue& cw : kColourWords)
        if (cw.hash == h) return cw.value;
    return 0;
}

// The first word is the foreground, the second is skipped whatever it says, and the third is the
// background. "YELLOW ON BLUE" gives 14 | (1 << 4) = 0x1E; a following "WHITE" keeps the blue and
// gives 0x1F. With BLINKING added, the first becomes 0x9E.
int ParseColourValue(std::string_view text, CfgColours& colours) {
    static constexpr std::string_view kBlink = "BLINKING";
    std::string rest;
    bool blink = false;
    // BLINKING is found in either case and at any position, even joined to another word:
    // "BlinkingRed" leaves " Red".
    for (std::size_t i = 0; i < text.size();) {
        bool match = i + kBlink.size() <= text.size();
        for (std::size_t k = 0; match && k < kBlink.size(); ++k)
            match = upper(text[i + k]) == kBlink[k];
        if (match) {
            blink = true;
            rest += ' ';  // the word apart keeps its neighbours apart
            i += kBlink.size();
        } else {
            rest += text[i++];
        }
    }
    const std::vector<std::string_view> words = split_words(rest);
    const int fg = words.empty() ? 0 : ColourWordValue(words[0]);
    // Remembered in the colour settings, so that later values with fewer than three words use it
    // too.
    if (words.size() >= 3) colours.last_background = ColourWordValue(words[2]);
    const int bg = colours.last_background;
    // A background above 7 reaches bit 7, the same bit that BLINKING sets. The flag records that
    // such a background was asked for, and nothing here turns it off again.
    if (bg > 7) colours.intense_background = true;
    return fg | (bg << 4) | (blink ? 0x80 : 0);
}

int ParseColourValue(std::string_view text) {
    return cfg ? ParseColourValue(text, cfg->colours) : 0;
}

void ParseColourLine(std::string_view text, CfgColours& colours) {
    const std::vector<std::string_view> words = split_words(text);
    if (words.empty()) return;
    const std::uint16_t group_hash = keyword_hash(words[0]);
    auto colour_text = [&](std::size_t from) {
        std::string joined;
        for (std::size_t i = from; i < words.size(); ++i) {
            if (!joined.empty()) joined += ' ';
            joined.append(words[i]);
        }
        return joined;
    };
    // SHADOW has no item word: its colour starts at the second word, so it is handled before the
    // group lookup and the two-word minimum.
    if (group_hash == keyword_hash("SHADOW")) {
        set_slot(colours, ColourSetNo::Shadow, 8, ParseColourValue(colour_text(1), colours));
        return;
    }
    int set = -1;
    for (const WordValue& g : kGroupWords)
        if (g.hash == group_hash) set = g.value;
    // Leaving here, or for an unknown item below, happens before any colour is parsed, so an
    // ignored line does not change the remembered background.
    if (set < 0 || words.size() < 2) return;
    const std::uint16_t item_hash = keyword_hash(words[1]);
    const Item* item = nullptr;
    for (const Item& i : kItems)
        if (i.hash == item_hash) item = &i;
    if (!item) return;

    const std::string value_text = colour_text(2);
    // A frame takes a plain number, not a colour, and leaves the remembered background as it was.
    if (item->special == Frame) {
        set_slot(colours, set, 0, leading_number(value_text));
        return;
    }
    // Parsed before the switch, so even an item its group does not support, such as ALL outside
    // STYLE, still updates the remembered background.
    const int value = ParseColourValue(value_text, colours);
    switch (item->special) {
        case Window:
            set_slot(colours, set, 1, value);
            if (set == ColourSetNo::Header) {
                // The window colour also goes to these item slots, so lines for single header
                // items must come after the WINDOW line to keep their own colours.
                for (int s : {10, 9, 4}) set_slot(colours, set, s, value);
            } else if (set == ColourSetNo::Body) {
                set_slot(colours, set, 10, value);
                // MESSAGE WINDOW recolours the text styles as well, replacing what earlier STYLE
                // lines set.
                set_style_slots(colours, value);
            }
            return;
        case All:
            if (set == ColourSetNo::Style) set_style_slots(colours, value);
            return;
        case Signature:
            // Signature, second quote and editor colours are named under MESSAGE but kept in the
            // Body2 set; under other groups they store nothing.
            if (set == ColourSetNo::Body) set_slot(colours, ColourSetNo::Body2, 7, value);
            return;
        case Quote2:
            if (set == ColourSetNo::Body) set_slot(colours, ColourSetNo::Body2, 8, value);
            return;
        case EditorOnly:
            if (set == ColourSetNo::Body) set_slot(colours, ColourSetNo::Body2, item->slot1, value);
            return;
        default:
            set_slot(colours, set, item->slot1, value);
            if (item->slot2 >= 0) set_slot(colours, set, item->slot2, value);
            return;
    }
}

void ParseColourLine(std::string_view text) {
    // Without a live configuration the line is dropped.
    if (cfg) ParseColourLine(text, cfg->colours);
}
