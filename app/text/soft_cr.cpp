// Byte 0x8D: a soft line end or a letter, by the text's set.
#include "app/text/soft_cr.h"

#include <string>

#include "app/config/globals.h"
#include "app/text/charsets.h"
#include "lib/str_util.h"
#include "platform/pcp437.h"

namespace {

// The letters these single-byte sets hold at 0x8D lie between U+00C0 and
// U+1FFF; the signs, frames and control codes others hold there do not.
bool IsLetter(char32_t ch) {
    return ch >= 0xC0 && ch < 0x2000 && ch != 0xD7 && ch != 0xF7;
}

}  // namespace

SoftCrKind SoftCrKindIn(std::string_view set) {
    while (!set.empty() && set.front() == ' ') set.remove_prefix(1);
    while (!set.empty() && set.back() == ' ') set.remove_suffix(1);
    // A CHRS value ends in its level, one digit.
    if (set.size() > 2 && set[set.size() - 2] == ' ' && set.back() >= '0' && set.back() <= '9')
        set.remove_suffix(2);
    if (set.empty() || equal_nocase(set, "IBMPC")) return SoftCrKind::either;
    const std::string mime = MimeCharsetName(set);
    if (mime == "utf-8" || mime == "us-ascii") return SoftCrKind::soft_end;
    // "CP866", "IBM850", "KOI8-R" by their own names; "LATIN-1" by its MIME one.
    const char32_t* high = platform::single_byte_set(set);
    if (!high && !mime.empty()) high = platform::single_byte_set(mime);
    if (!high) return SoftCrKind::either;
    return IsLetter(high[0x8D - 128]) ? SoftCrKind::letter : SoftCrKind::soft_end;
}

bool SoftCrIsLetterIn(std::string_view set) {
    return SoftCrKindIn(set) == SoftCrKind::letter;
}

bool SoftCrIsLetterOnScreen(std::string_view set) {
    switch (SoftCrKindIn(set)) {
        case SoftCrKind::letter:
            return true;
        case SoftCrKind::soft_end:
            return false;
        case SoftCrKind::either:
            break;
    }
    return cfg && cfg->switches[Sw::ShowSoftCr];
}
