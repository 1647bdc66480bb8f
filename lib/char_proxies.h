// Text of any characters laid out by code that counts a byte a column
// (wrapping, fields of a fixed width), one column a character: each character
// beyond ASCII stands as one byte of 0xA0-0xFF. One byte tells too few
// characters apart, so the text is laid out in a few runs, each character's
// code spread over the bytes it stands as in them; the runs' results, read
// side by side, give the characters back. A byte alike in every run stands for
// no character: it is the layout's own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CharProxies {
  public:
    // Notes the characters of a text; every text is noted before any is encoded.
    void note(std::u32string_view text);
    // The runs the noted characters need: two or more.
    int runs() const { return runs_; }
    // The text for one run (0 to runs() - 1): ASCII as it is, every other
    // character one byte.
    std::string encode(std::u32string_view text, int run) const;
    // The characters of a text laid out in every run, from its forms in the
    // runs in order; a byte alike in all of them goes through `own`. A place
    // where the forms do not agree on any character is U+FFFD.
    std::u32string decode(const std::vector<std::string_view>& forms,
                          char32_t (*own)(unsigned char)) const;

  private:
    std::unordered_map<char32_t, std::size_t> index_;
    std::vector<char32_t> chars_;
    int runs_ = 2;
};
