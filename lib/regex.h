// POSIX regular expressions: one compiled pattern, compiled without sub-match
// reporting and matched without match positions. The C library's engine
// checks each pattern and gives its errors; what it accepts is translated to a
// compiled (JIT) engine with a literal pre-filter, and the C library matches
// only what the translation does not cover. Both read the text as bytes
// (message text is in a single-byte character set, whatever the locale), and
// both give "^" and "$" one meaning: the text's start and end only, a line
// break inside the text being a character like any other.
#pragma once

#include <regex.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class case_fold;

// Flag bits of vregex::compile and vregex::match.
inline constexpr int kRegexExtended = 1;
inline constexpr int kRegexIgnoreCase = 2;
inline constexpr int kRegexNewline = 4;
// Compile only: match with the C library's engine alone (the reference the
// translated form is held to).
inline constexpr int kRegexLibcOnly = 8;
inline constexpr int kRegexNotBol = 0x10;
inline constexpr int kRegexNotEol = 0x20;

// Patterns whose counted repetitions, written out, come to more atoms than
// kRegexExpandedMax, or that count one atom more than kRegexCountMax times,
// are refused with REG_ESIZE: compiling them could take minutes.
inline constexpr std::size_t kRegexExpandedMax = 2000;
inline constexpr std::size_t kRegexCountMax = 255;

// The number of atoms of the pattern with its counts written out (saturating;
// a count over kRegexCountMax makes it over kRegexExpandedMax).
std::size_t vregex_expanded_size(std::string_view pattern, int flags);

class vregex {
  public:
    vregex();
    ~vregex();
    vregex(const vregex&) = delete;
    vregex& operator=(const vregex&) = delete;

    // 0 when the pattern compiled, else the regcomp error code (REG_ESIZE for
    // a pattern too costly to compile). A pattern that
    // does not compile leaves nothing compiled: match is then false for every text.
    // Without case, the letters of bytes 128-255 that `letters` gives lose
    // their case as well as ASCII's (extended syntax).
    int compile(const char* pattern, int flags, const case_fold* letters = nullptr);
    bool match(const char* text, int flags = 0) const;
    bool compiled() const { return compiled_; }
    // True when the compiled pattern is matched by the translated engine.
    bool translated() const { return fast_ != nullptr; }
    // Releases the compiled pattern and the record.
    void reset();
    // The text of a compile error code (as compile returned it).
    static std::string error_text(int code);

  private:
    struct fast_engine;
    void drop_anchored();

    std::unique_ptr<regex_t> re_;
    // The pattern with its "^" and "$" as the library's text-end anchors, one
    // form per pair of match flags (not-bol 1, not-eol 2); empty without anchors.
    std::array<std::unique_ptr<regex_t>, 4> anchored_;
    std::unique_ptr<fast_engine> fast_;
    bool compiled_ = false;
};
