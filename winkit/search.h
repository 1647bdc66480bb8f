// Text matching: the wildcard matchers, `vsearch` (one pattern run by the plain,
// approximate, wildcard or regular-expression matcher) and `search_item`, one
// line of the advanced search with the message parts it searches.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/case_fold.h"
#include "lib/literal_find.h"
#include "lib/vstring.h"
#include "winkit/form.h"

class vfuzzy;
class vregex;

// "*", "?", sets ("[a-c]", "[^x]", "]" or "-" first is a member) and "\" escapes.
// fold compares plain characters without case. 1 match, 0 no match, -1 abort.
int wildcard_match_core(std::string_view text, std::string_view pattern, bool fold);
bool wildcard_match(std::string_view text, std::string_view pattern, bool fold);
// "*" and "?" only, always without case. A "*" takes the first occurrence of the
// literal run after it and never backtracks to a later one.
bool wildcard_match_simple(std::string_view text, std::string_view pattern);

// A wildcard pattern of wildcard_match parsed once. It matches in time
// proportional to text times pattern at worst (no backtracking into earlier
// stars), after looking for the longest literal run every match must hold.
class wildcard_program {
  public:
    // fold: without the case of ASCII letters.
    wildcard_program(std::string_view pattern, bool fold);
    // Without the case of the letters given (exact for null).
    wildcard_program(std::string_view pattern, const case_fold* letters);
    bool match(std::string_view text) const;
    // The same for a NUL-ended text, which is measured only when it holds
    // the literal run.
    bool match(const char* text) const;
    bool fold() const { return fold_; }
    // The longest literal run of the pattern: every text it matches holds it.
    const literal_finder& required() const { return required_; }

  private:
    enum kind : std::uint8_t { kStar, kByte, kAny, kSet };
    struct token {
        kind what;
        unsigned char byte;  // kByte: lower-cased when folding
        std::uint32_t set;   // kSet: index into sets_
    };
    using byte_set = std::array<std::uint64_t, 4>;

    void build(std::string_view pattern, const case_fold* letters);
    bool fits(const token& tk, unsigned char c) const;
    bool match_tokens(std::string_view text) const;

    std::vector<token> tokens_;
    std::vector<byte_set> sets_;
    literal_finder required_;
    bool fold_ = false;
    std::array<unsigned char, 256> lower_{};  // when folding
    bool any_text_ = false;                   // only stars: every text matches
};

// Longer patterns are cut to this length when set.
inline constexpr std::size_t kSearchPatternMax = 255;

enum search_kind : std::uint8_t {
    kSearchRegex = 0,
    kSearchWildcard = 1,
    kSearchFuzzy = 2,
    kSearchPlain = 3,
};

class vsearch {
  public:
    vsearch();
    virtual ~vsearch();
    vsearch(const vsearch& other);
    // Copies the settings and the pattern; the matchers are built again on use.
    vsearch& operator=(const vsearch& other);

    // Drops the matchers (rebuilt for the new pattern on next use). A pattern
    // longer than kSearchPatternMax characters is cut to that length.
    void set_pattern(const char* text);

    // Found (1) or not (0). The plain and approximate kinds never find an empty text
    // nor an empty pattern. A regular expression that does not compile finds nothing;
    // the user is told once per pattern through the status hook
    // (vhooks::driver_status). score receives the item's score: the match
    // score when found, else the no-match score; reversed for a negated item.
    int search(const char* text);
    int search(const char* text, int& out_score);
    int search(const vstring& text) { return search(text.c_str()); }
    int search(const vstring& text, int& out_score) { return search(text.c_str(), out_score); }

    // The letters whose case a search without case ignores (ASCII unless set).
    void set_letters(const case_fold& letters);

    // The run of bytes every text a plain or wildcard pattern finds holds
    // (built as search builds its matcher), or nullptr where there is none to
    // tell: the other kinds, a pattern of stars only.
    const literal_finder* required_literal();

    vstring text2;
    vstring pattern;
    std::uint8_t kind = kSearchPlain;
    int case_sensitive = 0;
    int negate = 0;
    int fuzzy_degree = 1;
    int score_match = 1;
    int score_nomatch = 0;
    int found = 0;
    int score = 0;

  private:
    void drop_matchers();
    const case_fold* fold() const { return case_sensitive ? nullptr : &letters_; }

    case_fold letters_;
    std::unique_ptr<vregex> regex_;
    std::unique_ptr<vfuzzy> fuzzy_;
    std::unique_ptr<literal_finder> plain_;
    std::unique_ptr<wildcard_program> wild_;
    bool regex_failed_ = false;
};

// Indexes of search_item::options: the message parts an item searches.
enum search_part {
    kSearchFrom,
    kSearchTo,
    kSearchSubject,
    kSearchBody,
    kSearchTagline,
    kSearchTearline,
    kSearchOrigin,
    kSearchSignature,
    kSearchControl,
    kSearchPartCount
};

class search_item : public vsearch {
  public:
    search_item() = default;
    search_item(const search_item& other) = default;
    search_item& operator=(const search_item& other) = default;
    ~search_item() override = default;

    // 1: combined with the next item by or; 0: by and.
    std::uint8_t logic = 1;
    std::array<std::int32_t, kSearchPartCount> options{};
};

// Base of the advanced-search form: the search items and the form's own window,
// which closes with the object.
class search_manager : public vwinput2 {
  public:
    search_manager() : vwinput2(window) {}
    ~search_manager() override = default;

    std::vector<search_item> items;
    std::uint8_t flags[4] = {1, 0, 0, 0};
    // Declared after the items: destroyed first, so the window closes before they go.
    vwindow window;
};
