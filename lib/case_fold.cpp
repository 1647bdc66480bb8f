/*
 * Maps each byte of a character set to its lower-case byte and works out which bits vary within a
 * letter. The constructors fill lower_ and then call finish, which derives spread_ and folds_high_
 * from it. For bytes from 128 up, the characters they show are folded by unicode_lower and looked
 * up again in the same set.
 */
#include "lib/case_fold.h"

#include "platform/pcp437.h"

namespace {

// Runs of Latin Extended letters where an upper-case letter and its lower
// case partner follow each other; `odd` runs start with a lower-case letter.
struct pair_run {
    char32_t first, last;
    // True when the odd code points of the run are the capitals: 0x0139 becomes 0x013A, while in a
    // false run 0x0100 becomes 0x0101.
    bool upper_odd;
};
constexpr pair_run kPairRuns[] = {
    {0x0100, 0x012F, false}, {0x0132, 0x0137, false}, {0x0139, 0x0148, true},
    {0x014A, 0x0177, false}, {0x0179, 0x017E, true},  {0x01A0, 0x01A1, false},
    {0x01AF, 0x01B0, true},  {0x0218, 0x021F, false}, {0x0460, 0x0481, false},
    {0x048A, 0x04BF, false}, {0x04C1, 0x04CE, true},  {0x04D0, 0x04FF, false},
};

}  // namespace

char32_t unicode_lower(char32_t ch) {
    if (ch < 0x80) return (ch >= 'A' && ch <= 'Z') ? ch + 0x20 : ch;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no case.
    if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return ch + 0x20;
    // This capital's partner lies back in Latin-1, so the pair runs leave it out.
    if (ch == 0x0178) return 0xFF;
    for (const pair_run& r : kPairRuns)
        if (ch >= r.first && ch <= r.last) return ((ch & 1) != 0) == r.upper_odd ? ch + 1 : ch;
    // Greek: the accented capitals, the capitals, final sigma.
    if (ch == 0x0386) return 0x03AC;
    if (ch >= 0x0388 && ch <= 0x038A) return ch + 0x25;
    if (ch == 0x038C) return 0x03CC;
    if (ch == 0x038E || ch == 0x038F) return ch + 0x3F;
    // 0x03A2 is an unassigned gap in the capitals.
    if (ch >= 0x0391 && ch <= 0x03AB && ch != 0x03A2) return ch + 0x20;
    if (ch == 0x03C2) return 0x03C3;
    // Cyrillic.
    if (ch >= 0x0400 && ch <= 0x040F) return ch + 0x50;
    if (ch >= 0x0410 && ch <= 0x042F) return ch + 0x20;
    return ch;
}

case_fold::case_fold() {
    for (unsigned c = 0; c < 256; ++c)
        lower_[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    finish();
}

const case_fold& ascii_case_fold() {
    static const case_fold ascii;
    return ascii;
}

case_fold::case_fold(std::span<const char32_t, 128> high) : case_fold() {
    for (unsigned c = 0x80; c < 256; ++c) {
        const char32_t ch = high[c - 0x80];
        const char32_t low = unicode_lower(ch);
        // A capital whose lower-case form is not in the set also stays as it is, since the loop
        // below then finds no byte for it.
        if (ch == 0 || low == ch) continue;
        for (unsigned d = 0x80; d < 256; ++d)
            if (high[d - 0x80] == low) {
                lower_[c] = static_cast<unsigned char>(d);
                break;
            }
    }
    // The delegated constructor already ran finish for ASCII alone; the changed lower_ entries
    // make a second run necessary.
    finish();
}

void case_fold::finish() {
    // The bits in which the members of each letter differ: those set in one
    // but not in all.
    std::array<unsigned char, 256> any{}, all{};
    // An AND has to start from all ones, as the OR starts from zeros.
    all.fill(0xFF);
    for (unsigned c = 0; c < 256; ++c) {
        any[lower_[c]] |= static_cast<unsigned char>(c);
        all[lower_[c]] &= static_cast<unsigned char>(c);
    }
    folds_high_ = false;
    for (unsigned c = 0; c < 256; ++c) {
        // For 'A' (0x41) and 'a' (0x61) the OR is 0x61 and the AND 0x41, giving 0x20. A byte alone
        // in its group gives 0.
        spread_[c] = static_cast<unsigned char>(any[lower_[c]] ^ all[lower_[c]]);
        if (c >= 0x80 && spread_[c] != 0) folds_high_ = true;
    }
}

case_fold screen_case_fold() {
    std::array<char32_t, 128> high{};
    for (unsigned c = 0x80; c < 256; ++c)
        high[c - 0x80] = platform::screen_to_unicode(static_cast<std::uint8_t>(c));
    return case_fold(high);
}
