// Finding one literal run of bytes in a text, with or without case (ASCII,
// or the letters of a case_fold), a vector of text positions at a time: the
// plain search, and the pre-filter that the wildcard and regular-expression
// matchers run before their full match.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/case_fold.h"

class literal_finder {
  public:
    literal_finder() = default;
    literal_finder(std::string_view literal, bool fold) { init(literal, fold); }
    // Without the case of the letters given (exact for null).
    literal_finder(std::string_view literal, const case_fold* letters) { init(literal, letters); }

    // fold: without the case of ASCII letters.
    void init(std::string_view literal, bool fold);
    void init(std::string_view literal, const case_fold* letters);
    bool empty() const { return lit_.empty(); }
    std::size_t size() const { return lit_.size(); }
    // The literal as it is sought (lower-cased when folding).
    std::string_view literal() const { return lit_; }

    // The first occurrence in text, or npos. An empty literal is at 0.
    std::size_t find(std::string_view text) const;
    bool in(std::string_view text) const { return find(text) != std::string_view::npos; }

    // The same in a NUL-ended text, read once: its end is found in the same
    // pass as the literal, so a text need not be measured first. A literal
    // holding a NUL is in no such text.
    std::size_t find(const char* text) const;
    bool in(const char* text) const { return find(text) != std::string_view::npos; }
    // Makes the NUL-ended search take 16-byte blocks, as on processors
    // without AVX2, so that tests run that path too.
    void narrow_blocks() { avx2_ = false; }

  private:
    bool equal_rest(const unsigned char* at) const;
    bool equal_at(const unsigned char* start, const unsigned char* seen_end) const;
    std::size_t settle(const unsigned char* s, const unsigned char* blk, std::uint64_t nul,
                       std::uint64_t keys) const;
    std::size_t scan_sse2(const unsigned char* s) const;
    std::size_t scan_avx2(const unsigned char* s) const;

    std::string lit_;  // lower-cased when folding
    bool fold_ = false;
    std::array<unsigned char, 256> lower_{};  // when folding
    // A text byte may be the first (last) byte of the literal when
    // (byte | first_or_) == first_ (the same with last_): the or-mask is 0
    // where case does not apply, else the bits the letter's cases differ in.
    unsigned char first_ = 0, first_or_ = 0;
    unsigned char last_ = 0, last_or_ = 0;
    bool loose_ends_ = false;  // a mask of more than one bit: fits other bytes too
    // The NUL-ended scan looks for two of the literal's rarer bytes, at
    // offsets key_at_[0] < key_at_[1] (equal for a one-byte literal): a text
    // byte fits key i when (byte | key_or_[i]) == key_[i], as above.
    std::size_t key_at_[2] = {};
    unsigned char key_[2] = {};
    unsigned char key_or_[2] = {};
    bool has_nul_ = false;
    bool avx2_ = false;
};
