// Letter case in a single-byte character set, for the searches that ignore
// it: each byte's letter in lower case. Bytes 0-127 are ASCII; the letters of
// bytes 128-255 fold only among themselves, so that an ASCII pattern finds
// what it found before in any set (no Turkish dotless i, no Kelvin sign).
#pragma once

#include <array>
#include <cstdint>
#include <span>

class case_fold {
  public:
    // ASCII letters alone.
    case_fold();
    // The letters of a set whose bytes 128-255 show these characters (0: none).
    explicit case_fold(std::span<const char32_t, 128> high);

    unsigned char lower(unsigned char c) const { return lower_[c]; }
    // The bits in which the bytes of c's letter differ: a byte b is one of
    // them only if (b | spread(c)) == (c | spread(c)).
    unsigned char spread(unsigned char c) const { return spread_[c]; }
    // Whether any byte of 128-255 has another case.
    bool folds_high() const { return folds_high_; }
    const std::array<unsigned char, 256>& lower_table() const { return lower_; }

  private:
    void finish();

    std::array<unsigned char, 256> lower_{};
    std::array<unsigned char, 256> spread_{};
    bool folds_high_ = false;
};

// The case of ASCII letters alone, made once.
const case_fold& ascii_case_fold();

// The lower-case partner of a Latin, Greek or Cyrillic letter (Greek final
// sigma as sigma); any other character as it is.
char32_t unicode_lower(char32_t ch);

// The case of the screen's code page: search patterns and message texts are
// matched in it.
case_fold screen_case_fold();
