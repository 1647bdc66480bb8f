// Byte 0x8D: the FidoNet soft line end, or a letter in the sets that have one
// there (CP437's and CP850's "ì", CP852's "Ź", CP866's "Н").
#pragma once

#include <string_view>

// What byte 0x8D is in a text of a set.
enum class SoftCrKind {
    letter,    // the set has a letter there: the byte is that letter
    soft_end,  // the set can have none there (LATIN-1, KOI8-R, UTF-8, ASCII)
    either,    // the PC's set ("IBMPC"), no set or one unknown: SHOWSOFTCR says
};
// The kind for a set as a CHRS line names it ("CP850 2", "LATIN-1 2").
SoftCrKind SoftCrKindIn(std::string_view set);

// Whether the set (a CHRS value) has a letter at byte 0x8D.
bool SoftCrIsLetterIn(std::string_view set);
// Whether 0x8D in a text of the set (a CHRS value, empty for a text without
// one) is a character to show rather than a soft line end: the set's letter;
// in the PC's set or a text without a set, the screen page's character while
// SHOWSOFTCR is on.
bool SoftCrIsLetterOnScreen(std::string_view set);
