/*
 * Decides whether a text fits a pattern by wildcards, plain substring, regular expression or fuzzy
 * search. wildcard_match_core reads its pattern afresh on each call, while wildcard_program turns
 * the same pattern language into tokens once and matches without recursion. vsearch holds a
 * pattern with its settings, builds the matcher for its kind when first needed and keeps it for
 * later texts. Its setters and assignment therefore drop the built matchers. A search leaves its
 * answer in found and the value derived from it in score.
 */
#include "winkit/search.h"

#include <cstring>

#include "lib/fuzzy_search.h"
#include "lib/hooks.h"
#include "lib/regex.h"

namespace {

// Folds ASCII capitals only; bytes above 127 come back unchanged.
unsigned char lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The longest literal run after a "*" that the simple matcher looks for.
constexpr std::size_t kSimpleRunMax = 259;

}  // namespace

// Returns 1 for a match, 0 for a mismatch and -1 when the text ran out first. The -1 lets nested
// stars give up early: for "*a*b" on "aaaa" the inner star finds no b and returns -1, and the
// outer star passes it on instead of trying shorter suffixes, which cannot hold a b either.
int wildcard_match_core(std::string_view text, std::string_view pattern, bool fold) {
    std::size_t t = 0, p = 0;
    if (pattern.empty()) return text.empty() ? 1 : 0;
    for (; p < pattern.size(); ++t, ++p) {
        unsigned char pc = static_cast<unsigned char>(pattern[p]);
        // A star may still fit at the end of the text, since it can take nothing: "ab*" fits "ab".
        if (t >= text.size() && pc != '*') return -1;
        switch (pc) {
            case '*': {
                while (p + 1 < pattern.size() && pattern[p + 1] == '*') ++p;
                if (p + 1 >= pattern.size()) return 1;
                if (t >= text.size()) return -1;
                std::string_view rest = pattern.substr(p + 1);
                for (; t < text.size(); ++t) {
                    int r = wildcard_match_core(text.substr(t), rest, fold);
                    if (r != 0) return r;
                }
                return -1;
            }
            case '?':
                break;
            case '[': {
                // Set members are compared as raw bytes even with fold on, so [a-c] does not take
                // B. A backslash inside a set is an ordinary member.
                auto tc = static_cast<unsigned char>(text[t]);
                ++p;
                bool reverse = p < pattern.size() && pattern[p] == '^';
                if (reverse) ++p;
                bool matched = false;
                unsigned char last = 0;
                // Right after the opening bracket or the ^, these two are members, not the end of
                // the set or a range: []x] takes ] or x.
                if (p < pattern.size() && (pattern[p] == ']' || pattern[p] == '-')) {
                    last = static_cast<unsigned char>(pattern[p]);
                    if (last == tc) matched = true;
                    ++p;
                }
                for (; p < pattern.size() && pattern[p] != ']'; ++p) {
                    auto c = static_cast<unsigned char>(pattern[p]);
                    if (c == '-' && p + 1 < pattern.size() && pattern[p + 1] != ']') {
                        auto hi = static_cast<unsigned char>(pattern[++p]);
                        // The range starts at the member read before the dash. A reversed one such
                        // as [c-a] adds nothing to the c already read.
                        if (tc >= last && tc <= hi) matched = true;
                        c = hi;
                    } else if (c == tc) {
                        matched = true;
                    }
                    last = c;
                }
                // An unclosed set ends with the pattern; p stays on its end.
                if (p >= pattern.size()) --p;
                if (matched == reverse) return 0;
                break;
            }
            case '\\':
                // A trailing backslash stands for itself.
                if (p + 1 < pattern.size()) pc = static_cast<unsigned char>(pattern[++p]);
                [[fallthrough]];
            default: {
                auto tc = static_cast<unsigned char>(text[t]);
                if (fold ? lower(tc) != lower(pc) : tc != pc) return 0;
                break;
            }
        }
    }
    // Text left over is 0 and not -1, so that an enclosing star goes on to try a shorter suffix.
    return t >= text.size() ? 1 : 0;
}

wildcard_program::wildcard_program(std::string_view pattern, bool fold) {
    build(pattern, fold ? &ascii_case_fold() : nullptr);
}

wildcard_program::wildcard_program(std::string_view pattern, const case_fold* letters) {
    build(pattern, letters);
}

// Appends to tokens_ and sets_ without clearing them, so it suits one run per object. Null letters
// means that case counts.
void wildcard_program::build(std::string_view pattern, const case_fold* letters) {
    fold_ = letters != nullptr;
    if (letters) lower_ = letters->lower_table();
    // The same reading of the pattern as wildcard_match_core, one token per
    // text character (a run of stars is one star).
    std::string run, longest;
    // Literal bytes with no wildcard between them must stand together in any text that fits, so
    // the longest run can serve as a quick test before matching. "ab*cde?f" gives ab, cde and f,
    // and cde is kept; among equal lengths the first wins.
    auto end_run = [&] {
        if (run.size() > longest.size()) longest = run;
        run.clear();
    };
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        auto pc = static_cast<unsigned char>(pattern[p]);
        switch (pc) {
            case '*':
                end_run();
                if (tokens_.empty() || tokens_.back().what != kStar)
                    tokens_.push_back({kStar, 0, 0});
                continue;
            case '?':
                end_run();
                tokens_.push_back({kAny, 0, 0});
                continue;
            case '[': {
                end_run();
                byte_set set{};
                auto add = [&set](unsigned lo, unsigned hi) {
                    // One bit per byte value: a (97) is bit 33 of word 1. The counter is wider
                    // than a byte because a range ending at 255 would otherwise never finish.
                    for (unsigned c = lo; c <= hi; ++c) set[c >> 6] |= std::uint64_t{1} << (c & 63);
                };
                ++p;
                const bool reverse = p < pattern.size() && pattern[p] == '^';
                if (reverse) ++p;
                unsigned char last = 0;
                if (p < pattern.size() && (pattern[p] == ']' || pattern[p] == '-')) {
                    last = static_cast<unsigned char>(pattern[p]);
                    add(last, last);
                    ++p;
                }
                for (; p < pattern.size() && pattern[p] != ']'; ++p) {
                    auto c = static_cast<unsigned char>(pattern[p]);
                    if (c == '-' && p + 1 < pattern.size() && pattern[p + 1] != ']') {
                        const auto hi = static_cast<unsigned char>(pattern[++p]);
                        if (last <= hi) add(last, hi);
                        c = hi;
                    } else {
                        add(c, c);
                    }
                    last = c;
                }
                if (reverse)
                    for (auto& w : set) w = ~w;
                tokens_.push_back({kSet, 0, static_cast<std::uint32_t>(sets_.size())});
                sets_.push_back(set);
                continue;
            }
            case '\\':
                // A trailing backslash stands for itself.
                if (p + 1 < pattern.size()) pc = static_cast<unsigned char>(pattern[++p]);
                break;
            default:
                break;
        }
        const unsigned char b = fold_ ? lower_[pc] : pc;
        tokens_.push_back({kByte, b, 0});
        run.push_back(static_cast<char>(b));
    }
    end_run();
    required_.init(longest, letters);
    // Runs of stars were merged above, so "***" also ends as this one token. An empty pattern has
    // no tokens and fits only empty text.
    any_text_ = tokens_.size() == 1 && tokens_[0].what == kStar;
}

bool wildcard_program::fits(const token& tk, unsigned char c) const {
    switch (tk.what) {
        case kByte:
            // The token's byte was folded by build, so only the text's side is folded here. Sets
            // were filled with unfolded bytes and are looked up that way.
            return (fold_ ? lower_[c] : c) == tk.byte;
        case kAny:
            return true;
        case kSet: {
            const byte_set& set = sets_[tk.set];
            return (set[c >> 6] >> (c & 63)) & 1;
        }
        case kStar:
            break;
    }
    return false;
}

// The literal test can reject a text without walking the tokens but cannot confirm one, so
// match_tokens still decides.
bool wildcard_program::match(std::string_view text) const {
    if (any_text_) return true;
    if (!required_.empty() && !required_.in(text)) return false;
    return match_tokens(text);
}

bool wildcard_program::match(const char* text) const {
    if (any_text_) return true;
    if (!required_.empty() && !required_.in(text)) return false;
    return match_tokens(text);
}

bool wildcard_program::match_tokens(std::string_view text) const {
    // Each token but a star takes one character, so only the last star passed
    // needs another try: it takes one more character and the rest starts over.
    const std::size_t m = tokens_.size();
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t t = 0, p = 0, star_p = kNone, star_t = 0;
    // For "*ab" on "aab" the star first takes nothing: a fits, then b fails on the second a. t
    // goes back to 1 and p to the token after the star, and this time both fit.
    while (t < text.size()) {
        if (p < m && tokens_[p].what == kStar) {
            star_p = ++p;
            star_t = t;
            continue;
        }
        if (p < m && fits(tokens_[p], static_cast<unsigned char>(text[t]))) {
            ++t;
            ++p;
            continue;
        }
        // Also reached when the tokens are used up but text is left: the last star has to take
        // more, or without one the match fails.
        if (star_p == kNone) return false;
        p = star_p;
        t = ++star_t;
    }
    while (p < m && tokens_[p].what == kStar) ++p;
    // Tokens left over mean the text is too short; a longer star would leave even fewer characters
    // for them, so no retry is needed.
    return p == m;
}

bool wildcard_match(std::string_view text, std::string_view pattern, bool fold) {
    if (pattern == "*") return true;
    return wildcard_program(pattern, fold).match(text);
}

// Knows only * and ?: brackets and backslashes are ordinary characters, and ASCII case does not
// count. A run after a star is taken at its first occurrence, with no going back to a later one.
bool wildcard_match_simple(std::string_view text, std::string_view pattern) {
    std::size_t t = 0, p = 0;
    while (t < text.size()) {
        if (p >= pattern.size()) return false;
        char pc = pattern[p];
        if (pc == '*') {
            if (p + 1 >= pattern.size()) return true;
            // A run cut at the limit goes on below, its remaining bytes compared one by one right
            // behind the part found.
            std::size_t run_end = p + 1;
            while (run_end < pattern.size() && pattern[run_end] != '*' && pattern[run_end] != '?' &&
                   run_end - (p + 1) < kSimpleRunMax)
                ++run_end;
            std::string_view run = pattern.substr(p + 1, run_end - (p + 1));
            // The first occurrence of the run in the rest of the text, without case.
            std::size_t at = std::string_view::npos;
            for (std::size_t i = t; i + run.size() <= text.size(); ++i) {
                std::size_t j = 0;
                while (j < run.size() && lower(static_cast<unsigned char>(text[i + j])) ==
                                             lower(static_cast<unsigned char>(run[j])))
                    ++j;
                if (j == run.size()) {
                    at = i;
                    break;
                }
            }
            if (at == std::string_view::npos) return false;
            t = at + run.size();
            p = run_end;
            continue;
        }
        if (pc != '?' &&
            lower(static_cast<unsigned char>(pc)) != lower(static_cast<unsigned char>(text[t])))
            return false;
        ++t;
        ++p;
    }
    // With the text used up, only a single final star may be left of the pattern.
    return p >= pattern.size() || (p + 1 == pattern.size() && pattern[p] == '*');
}

vsearch::vsearch() = default;
vsearch::~vsearch() = default;

vsearch::vsearch(const vsearch& other) {
    *this = other;
}

// Copies the pattern and settings but not the matchers, which the target builds again when needed.
// found and score are not copied.
vsearch& vsearch::operator=(const vsearch& other) {
    if (this == &other) return *this;
    drop_matchers();
    text2 = other.text2;
    pattern = other.pattern;
    letters_ = other.letters_;
    kind = other.kind;
    case_sensitive = other.case_sensitive;
    negate = other.negate;
    fuzzy_degree = other.fuzzy_degree;
    score_match = other.score_match;
    score_nomatch = other.score_nomatch;
    return *this;
}

// Has to run when the pattern or letters change, because the matchers were built from the old
// ones. Clearing regex_failed_ lets a new pattern be compiled.
void vsearch::drop_matchers() {
    regex_.reset();
    fuzzy_.reset();
    plain_.reset();
    wild_.reset();
    regex_failed_ = false;
}

void vsearch::set_letters(const case_fold& letters) {
    drop_matchers();
    letters_ = letters;
}

void vsearch::set_pattern(const char* text) {
    drop_matchers();
    std::string_view p = text ? text : "";
    if (p.size() > kSearchPatternMax) p = p.substr(0, kSearchPatternMax);
    pattern = vstring(p.data(), static_cast<int>(p.size()));
}

// Returns 1 or 0. negate turns round only the score, not the result: a hit with negate set returns
// 1 but scores score_nomatch. A null text counts as not found, so with negate set it scores
// score_match.
int vsearch::search(const char* text) {
    found = 0;
    if (text) {
        std::string_view pat(pattern.c_str(), static_cast<std::size_t>(pattern.length()));
        switch (kind) {
            case kSearchRegex:
                // A failed compile is remembered, so the status message appears once per pattern
                // and not for each text; until the matchers are dropped, this kind finds nothing.
                if (!regex_ && !regex_failed_) {
                    regex_ = std::make_unique<vregex>();
                    int flags = kRegexExtended | (case_sensitive ? 0 : kRegexIgnoreCase);
                    if (int rc = regex_->compile(pattern.c_str(), flags, &letters_); rc != 0) {
                        regex_.reset();
                        regex_failed_ = true;
                        const std::string note =
                            "Invalid regular expression: " + vregex::error_text(rc);
                        vhooks::call_driver_status(note.c_str());
                    }
                }
                if (regex_) found = regex_->match(text) ? 1 : 0;
                break;
            case kSearchWildcard:
                // case_sensitive may have changed since the program was built, and its tokens are
                // already folded or not.
                if (!wild_ || wild_->fold() != (case_sensitive == 0))
                    wild_ = std::make_unique<wildcard_program>(pat, fold());
                found = wild_->match(text) ? 1 : 0;
                break;
            case kSearchFuzzy:
                if (!fuzzy_) fuzzy_ = std::make_unique<vfuzzy>(pat, fuzzy_degree, fold());
                found = fuzzy_->find(text) ? 1 : 0;
                break;
            case kSearchPlain:
                // The same answers as vbmh, sixteen positions at a time.
                if (!plain_) plain_ = std::make_unique<literal_finder>(pat, fold());
                // An empty plain pattern finds nothing, whereas an empty wildcard pattern still
                // fits an empty text.
                found = !plain_->empty() && plain_->in(text) ? 1 : 0;
                break;
            default:
                break;
        }
    }
    score = (found != 0) != (negate != 0) ? score_match : score_nomatch;
    return found;
}

// Gives a literal without which search cannot find the pattern, or null when there is none, as for
// "*" or the regex and fuzzy kinds. The finder belongs to this object and goes away when its
// matcher is dropped or rebuilt.
const literal_finder* vsearch::required_literal() {
    std::string_view pat(pattern.c_str(), static_cast<std::size_t>(pattern.length()));
    const literal_finder* lit = nullptr;
    if (kind == kSearchPlain) {
        if (!plain_) plain_ = std::make_unique<literal_finder>(pat, fold());
        lit = plain_.get();
    } else if (kind == kSearchWildcard) {
        if (!wild_ || wild_->fold() != (case_sensitive == 0))
            wild_ = std::make_unique<wildcard_program>(pat, fold());
        lit = &wild_->required();
    }
    return lit && !lit->empty() ? lit : nullptr;
}

int vsearch::search(const char* text, int& out_score) {
    int f = search(text);
    out_score = score;
    return f;
}
