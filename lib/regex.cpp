#include "lib/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <locale.h>
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "lib/case_fold.h"
#include "lib/literal_find.h"

namespace {

// The C library builds its automaton with every counted repetition written
// out, so nested counts multiply: "(a{1,100}){1,100}" is ten thousand copies
// of "a", and a short pattern can take minutes and gigabytes to compile. The
// size is worked out before the library sees the pattern.
constexpr std::size_t kCapped = std::size_t{1} << 30;

// Where the bracket expression opening at p[i] ends (one past its ']'); a
// ']' first in the set and the [:class:], [.x.] and [=x=] forms belong to it.
std::size_t bracket_end(std::string_view p, std::size_t i) {
    std::size_t end = i + 1;
    if (end < p.size() && p[end] == '^') ++end;
    if (end < p.size() && p[end] == ']') ++end;
    while (end < p.size() && p[end] != ']') {
        if (p[end] == '[' && end + 1 < p.size() &&
            (p[end + 1] == ':' || p[end + 1] == '.' || p[end + 1] == '=')) {
            const std::size_t close = p.find(']', end + 2);
            end = close == std::string_view::npos ? p.size() : close + 1;
        } else {
            ++end;
        }
    }
    return std::min(p.size(), end + 1);
}

std::size_t times(std::size_t a, std::size_t b) {
    if (a == 0 || b == 0) return 0;
    return a > kCapped / b ? kCapped : a * b;
}

// The bound of a count "{m}", "{m,}" or "{m,n}" that starts at p[i] (after
// the brace); i ends after the closing brace. 0 when it is no count. low and
// span receive m and n - m (0 without n).
std::size_t count_bound(std::string_view p, std::size_t& i, bool extended, std::size_t& low,
                        std::size_t& span) {
    std::size_t m = 0, n = 0;
    bool comma = false, digits = false, has_n = false;
    for (; i < p.size(); ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            std::size_t& v = comma ? n : m;
            v = std::min<std::size_t>(v * 10 + static_cast<std::size_t>(c - '0'), 100000);
            digits = true;
            if (comma) has_n = true;
        } else if (c == ',' && !comma) {
            comma = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    if (extended) {
        if (i >= p.size() || p[i] != '}') return 0;
        ++i;
    } else {
        if (i + 1 >= p.size() || p[i] != '\\' || p[i + 1] != '}') return 0;
        i += 2;
    }
    const std::size_t bound = has_n ? std::max(m, n) : comma ? m + 1 : m;
    low = m;
    span = has_n && n > m ? n - m : 0;
    if (bound > kRegexCountMax) return kCapped;
    return std::max<std::size_t>(bound, 1);
}

// An anchor ("^", "\\b", ...) under more repetitions than this, one inside
// the other, makes the library's closure work explode (minutes at four).
constexpr int kAnchorRepeatMax = 2;
// So do counts stacked on one atom ("x?{,1}{0,4}{1,3}": minutes), and
// repetitions nested deeper than this through groups ("((((a?){0,4}{2,}){2,}){,1})+").
constexpr int kStackedMax = 2;
constexpr int kNestedMax = 3;
// "x{0,n}" is built as n optional copies one inside the other; over an atom
// that can match nothing ("(a*|b*){,13}", "(|){13}") any further repetition
// is refused.
constexpr std::size_t kOptionalSpanMax = 3;
// Each repeated group that can match nothing multiplies the closure work of
// the others ("(|||){1,3}+" three times: half a second; four: minutes).
constexpr int kEmptyLoopsMax = 1;

// How many atoms the compiled pattern holds with its counts written out.
std::size_t expanded_size(std::string_view p, bool extended) {
    std::vector<std::size_t> groups{0};  // the size of each open group so far
    std::vector<int> group_anchor{-1};   // the deepest repetition of an anchor in each
    std::vector<int> group_depth{0};     // the deepest repetition of anything in each
    // Per open group: the atoms of its current alternative that cannot match
    // the empty text, and whether an earlier alternative can.
    std::vector<int> alt_solid{0};
    std::vector<bool> group_empty{false};
    bool last_empty = false;   // the atom just read can match the empty text
    bool empty_group = false;  // it is a group that could match it before any repetition
    int empty_loops = 0;
    int last_depth = 0;     // the repetitions around the atom's deepest part
    std::size_t last = 0;   // the size of the atom just read
    bool repeated = false;  // that atom already carries a repetition
    int stacked = 0;        // how many it carries
    bool too_deep = false;
    int last_anchor = -1;  // its anchors' repetition depth (-1: none)
    // A repetition that may take no copy makes the atom match the empty text.
    auto make_optional = [&] {
        if (!last_empty) --alt_solid.back();
        last_empty = true;
    };
    auto grow = [&](std::size_t factor) {
        const std::size_t grown = times(last, factor);
        groups.back() = std::min(kCapped, groups.back() - last + grown);
        last = grown;
        repeated = true;
        if (++stacked > kStackedMax) too_deep = true;
        if (empty_group) {
            empty_group = false;
            if (++empty_loops > kEmptyLoopsMax) too_deep = true;
        }
        if (++last_depth > kNestedMax) too_deep = true;
        group_depth.back() = std::max(group_depth.back(), last_depth);
        if (last_anchor >= 0) {
            ++last_anchor;
            group_anchor.back() = std::max(group_anchor.back(), last_anchor);
        }
    };
    for (std::size_t i = 0; i < p.size();) {
        const char c = p[i];
        const bool escaped = c == '\\' && i + 1 < p.size();
        const char e = escaped ? p[i + 1] : 0;
        if (extended ? c == '(' : (escaped && e == '(')) {
            groups.push_back(0);
            group_anchor.push_back(-1);
            group_depth.push_back(0);
            alt_solid.push_back(0);
            group_empty.push_back(false);
            i += extended ? 1 : 2;
            last = 0;
            continue;
        }
        if (extended ? c == '|' : (escaped && e == '|')) {
            group_empty.back() = group_empty.back() || alt_solid.back() == 0;
            alt_solid.back() = 0;
            groups.back() = std::min(kCapped, groups.back() + 1);
            last = 0;
            i += extended ? 1 : 2;
            continue;
        }
        if ((extended ? c == ')' : (escaped && e == ')')) && groups.size() > 1) {
            last = std::max<std::size_t>(groups.back(), 1);
            repeated = false;
            stacked = 0;
            last_empty = group_empty.back() || alt_solid.back() == 0;
            empty_group = last_empty;
            alt_solid.pop_back();
            group_empty.pop_back();
            if (!last_empty) ++alt_solid.back();
            last_depth = group_depth.back();
            group_depth.pop_back();
            group_depth.back() = std::max(group_depth.back(), last_depth);
            last_anchor = group_anchor.back();
            group_anchor.pop_back();
            group_anchor.back() = std::max(group_anchor.back(), last_anchor);
            groups.pop_back();
            groups.back() = std::min(kCapped, groups.back() + last);
            i += extended ? 1 : 2;
            continue;
        }
        if (extended ? c == '{' : (escaped && e == '{')) {
            std::size_t j = i + (extended ? 1 : 2);
            std::size_t low = 0, span = 0;
            if (const std::size_t bound = count_bound(p, j, extended, low, span);
                bound != 0 && last != 0) {
                const bool wide_over_empty =
                    last_empty && (span > kOptionalSpanMax || bound > kOptionalSpanMax);
                if (low == 0) make_optional();
                grow(repeated ? times(bound, 4) : bound);
                if (wide_over_empty) {
                    last_depth = std::max(last_depth, kNestedMax);
                    group_depth.back() = std::max(group_depth.back(), last_depth);
                }
                i = j;
                continue;
            }
        }
        // "x+" is built as "xx*"; operators stacked on one atom ("x*+*+") copy
        // it again each time and the library's closure work grows faster still.
        const bool plus = extended ? c == '+' : (escaped && e == '+');
        const bool other = extended ? (c == '*' || c == '?') : (c == '*' || (escaped && e == '?'));
        if ((plus || other) && last != 0) {
            if (other) make_optional();
            grow(repeated ? 4 : plus ? 2 : 1);
            i += (escaped ? 2 : 1);
            continue;
        }
        std::size_t end = i + (escaped ? 2 : 1);
        if (c == '[') end = bracket_end(p, i);  // a bracket expression is one atom
        last = 1;
        repeated = false;
        stacked = 0;
        last_depth = 0;
        const bool anchor = escaped ? std::string_view("bB<>`'").find(e) != std::string_view::npos
                                    : (c == '^' || c == '$');
        last_empty = anchor;
        empty_group = false;
        if (!anchor) ++alt_solid.back();
        last_anchor = anchor ? 0 : -1;
        if (anchor) group_anchor.back() = std::max(group_anchor.back(), 0);
        groups.back() = std::min(kCapped, groups.back() + 1);
        i = end;
    }
    if (too_deep || *std::max_element(group_anchor.begin(), group_anchor.end()) > kAnchorRepeatMax)
        return kCapped;
    std::size_t total = 0;
    for (std::size_t g : groups) total = std::min(kCapped, total + g);
    return total;
}

// A bracket expression ("[...]", as bracket_end measures it) with the other
// cases of its letters added before its end (before a "-" that ends it, which
// would else begin a range). Left as it is when it is not closed or holds a
// "-" that is neither first, last nor in a range.
template <typename CasesOf>
std::string bracket_with_cases(std::string_view b, const CasesOf& cases_of) {
    std::size_t j = 1;
    if (j < b.size() && b[j] == '^') ++j;
    const std::size_t first = j;
    if (j < b.size() && b[j] == ']') ++j;
    if (b.size() < 2 || b.back() != ']' || b.size() - 1 < j) return std::string(b);
    const std::size_t close = b.size() - 1;
    std::string added;
    auto add = [&](unsigned char lo, unsigned char hi) {
        for (unsigned c = lo < 0x80 ? 0x80 : lo; c <= hi; ++c)
            if (const std::string& all = cases_of(static_cast<char>(c)); all.size() > 1)
                added += all;
    };
    bool dash_last = false;
    for (j = first; j < close;) {
        if (b[j] == '[' && j + 1 < close &&
            (b[j + 1] == ':' || b[j + 1] == '.' || b[j + 1] == '=')) {
            const std::size_t shut = b.find(std::string{b[j + 1], ']'}, j + 2);
            if (shut == std::string_view::npos || shut + 2 > close) return std::string(b);
            j = shut + 2;
            continue;
        }
        const auto lo = static_cast<unsigned char>(b[j]);
        if (j + 2 < close && b[j + 1] == '-') {
            add(lo, static_cast<unsigned char>(b[j + 2]));
            j += 3;
            continue;
        }
        if (lo == '-' && j != first) {
            if (j + 1 != close) return std::string(b);
            dash_last = true;
        }
        add(lo, lo);
        ++j;
    }
    if (added.empty()) return std::string(b);
    const std::size_t at = dash_last ? close - 1 : close;
    return std::string(b.substr(0, at)) + added + std::string(b.substr(at));
}

// An extended pattern in which each letter of bytes 128-255 that has another
// case stands for all its cases: outside bracket expressions as a bracket
// expression of them, inside one with them added. Both engines take such a
// letter as a byte that their "C" locale gives no case.
std::string with_high_cases(std::string_view p, const case_fold& letters) {
    std::array<std::string, 256> cases;  // the bytes of each letter, by its lower case
    for (unsigned b = 0x80; b < 256; ++b)
        if (letters.spread(static_cast<unsigned char>(b)) != 0)
            cases[letters.lower(static_cast<unsigned char>(b))].push_back(static_cast<char>(b));
    auto cases_of = [&](char c) -> const std::string& {
        return cases[letters.lower(static_cast<unsigned char>(c))];
    };
    std::string out;
    out.reserve(p.size() * 2);
    for (std::size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '[') {
            const std::size_t end = bracket_end(p, i);
            out += bracket_with_cases(p.substr(i, end - i), cases_of);
            i = end;
            continue;
        }
        const bool escaped = c == '\\' && i + 1 < p.size();
        const char byte = escaped ? p[i + 1] : c;
        if (const std::string& all = cases_of(byte); all.size() > 1) {
            out += '[' + all + ']';
        } else {
            out.append(p.substr(i, escaped ? 2 : 1));
        }
        i += escaped ? 2 : 1;
    }
    return out;
}

// An extended pattern as the library is given it. Repetition operators stacked
// on one atom are made one: "x*+?" finds what "x*" finds, but the library
// builds a copy of the atom for each and its closure work grows with their
// product (seconds for a dozen). Without case, a backslash before an ordinary
// lower-case letter is dropped: the library upper-cases the text but not that
// letter, so "\\d" would match nothing at all.
std::string library_form(std::string_view p, bool icase) {
    std::string out;
    out.reserve(p.size());
    auto is_op = [](char c) { return c == '*' || c == '+' || c == '?'; };
    for (std::size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '\\') {
            const char e = i + 1 < p.size() ? p[i + 1] : 0;
            const bool plain_lower = e >= 'a' && e <= 'z' && e != 'b' && e != 's' && e != 'w';
            if (icase && plain_lower)
                out.push_back(e);
            else
                out.append(p.substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '[') {  // a bracket expression is copied whole
            const std::size_t end = bracket_end(p, i);
            out.append(p.substr(i, end - i));
            i = end;
            continue;
        }
        if (!is_op(c)) {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t j = i;
        bool all_plus = true, all_optional = true;
        for (; j < p.size() && is_op(p[j]); ++j) {
            all_plus = all_plus && p[j] == '+';
            all_optional = all_optional && p[j] == '?';
        }
        out.push_back(j == i + 1 ? c : all_plus ? '+' : all_optional ? '?' : '*');
        i = j;
    }
    return out;
}

// An extended pattern in which "^" and "$" (outside bracket expressions) say
// only the text's start and end, written with the anchors the C library keeps
// to that: without REG_NEWLINE its "^" and "$" also match beside a line break
// the match goes over (".^" in "a\nb"), which the translated engine and POSIX
// do not. "\`" and "\'" are what "^" and "$" are there; where the text's start
// (or end) is no line start (REG_NOTBOL, REG_NOTEOL), an atom that never
// matches. Empty when the pattern holds no such anchor.
std::string with_text_anchors(std::string_view p, bool not_bol, bool not_eol) {
    // One atom: a set of no byte a text can hold.
    static constexpr const char* kNever = "[^\x01-\xff]";
    std::string out;
    bool any = false;
    for (std::size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '\\') {
            out.append(p.substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '[') {
            const std::size_t end = bracket_end(p, i);
            out.append(p.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == '^') {
            out += not_bol ? kNever : "\\`";
            any = true;
        } else if (c == '$') {
            out += not_eol ? kNever : "\\'";
            any = true;
        } else {
            out.push_back(c);
        }
        ++i;
    }
    return any ? out : std::string();
}

// The C library's engine, run in the "C" locale whatever the program's: its
// answers then depend on the bytes alone.
class c_locale_scope {
  public:
    c_locale_scope() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
        if (c) old_ = uselocale(c);
    }
    ~c_locale_scope() {
        if (old_) uselocale(old_);
    }
    c_locale_scope(const c_locale_scope&) = delete;
    c_locale_scope& operator=(const c_locale_scope&) = delete;

  private:
    locale_t old_ = locale_t{};
};

// An extended POSIX pattern (already accepted by the C library) written for
// the compiled engine, with the longest literal run every match must hold.
struct translation {
    std::string pattern;
    std::string required;
    bool literal_only = true;  // nothing but literal characters: the run decides alone
};

bool is_word_byte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void put_byte(std::string& out, unsigned char c) {
    if (is_word_byte(c)) {
        out.push_back(static_cast<char>(c));
        return;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x{%02x}", c);
    out += buf;
}

// Whether byte c is in the named class of the "C" locale; false for a name
// the library does not know.
bool in_class(std::string_view name, unsigned c, bool& known) {
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool graph = c >= 33 && c <= 126;
    known = true;
    if (name == "alpha") return upper || lower;
    if (name == "upper") return upper;
    if (name == "lower") return lower;
    if (name == "digit") return digit;
    if (name == "alnum") return upper || lower || digit;
    if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (name == "space") return c == ' ' || (c >= '\t' && c <= '\r');
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return c < 32 || c == 127;
    if (name == "print") return c >= 32 && c <= 126;
    if (name == "graph") return graph;
    if (name == "punct") return graph && !(upper || lower || digit);
    known = false;
    return false;
}

unsigned char upper_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// A bracket expression starting at p[i] == '['; i ends after its "]". It is
// written out as the exact set of bytes the library matches: without case the
// library upper-cases the pattern's characters and each text byte, and holds
// an upper- or lower-case class to be every letter. False for forms left to
// the C library.
bool translate_bracket(std::string_view p, std::size_t& i, bool icase, std::string& out) {
    bool set[256] = {};
    ++i;
    bool negate = false;
    if (i < p.size() && p[i] == '^') {
        negate = true;
        ++i;
    }
    bool first = true;
    bool closed = false;
    while (i < p.size()) {
        auto c = static_cast<unsigned char>(p[i]);
        if (c == ']' && !first) {
            ++i;
            closed = true;
            break;
        }
        first = false;
        if (c == '[' && i + 1 < p.size() && (p[i + 1] == '.' || p[i + 1] == '=')) return false;
        if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
            const std::size_t close = p.find(":]", i + 2);
            if (close == std::string_view::npos) return false;
            std::string_view name = p.substr(i + 2, close - (i + 2));
            if (icase && (name == "upper" || name == "lower")) name = "alpha";
            for (unsigned b = 0; b < 256; ++b) {
                bool known = false;
                if (in_class(name, b, known)) set[b] = true;
                if (!known) return false;
            }
            i = close + 2;
            continue;
        }
        ++i;
        unsigned char lo = c, hi = c;
        if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
            hi = static_cast<unsigned char>(p[i + 1]);
            if (hi == '[') return false;
            i += 2;
            // "a-c-e" is read differently by different engines.
            if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') return false;
        }
        if (icase) {
            lo = upper_byte(lo);
            hi = upper_byte(hi);
        }
        for (unsigned b = lo; b <= hi; ++b) set[b] = true;
    }
    if (!closed) return false;
    // The bytes whose (upper-cased) form is in the set, or is not when negated.
    bool any = false;
    bool take[256] = {};
    for (unsigned b = 1; b < 256; ++b) {
        const unsigned char k =
            icase ? upper_byte(static_cast<unsigned char>(b)) : static_cast<unsigned char>(b);
        take[b] = set[k] != negate;
        any = any || take[b];
    }
    if (!any) {
        out += "(?!)";  // a set no byte is in
        return true;
    }
    out += '[';
    for (unsigned b = 1; b < 256;) {
        if (!take[b]) {
            ++b;
            continue;
        }
        unsigned e = b;
        while (e + 1 < 256 && take[e + 1]) ++e;
        put_byte(out, static_cast<unsigned char>(b));
        if (e > b) {
            out += '-';
            put_byte(out, static_cast<unsigned char>(e));
        }
        b = e + 1;
    }
    out += ']';
    return true;
}

// False when the pattern holds a form left to the C library (back-references,
// collating elements, a repetition with nothing to repeat, ...).
bool translate(std::string_view p, bool icase, translation& tr) {
    std::string& out = tr.pattern;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> groups;  // where each open group starts in out
    std::size_t atom = kNone;         // where the last repeatable atom starts in out
    bool repeated = false;            // that atom already carries a repetition
    bool atom_in_run = false;         // that atom is the last byte of the current run
    bool top_alternation = false;
    std::string run;
    auto end_run = [&] {
        if (run.size() > tr.required.size()) tr.required = run;
        run.clear();
        atom_in_run = false;
    };
    auto not_literal = [&] {
        tr.literal_only = false;
        end_run();
    };
    auto literal = [&](unsigned char c) {
        atom = out.size();
        repeated = false;
        put_byte(out, c);
        if (groups.empty()) {
            run.push_back(static_cast<char>(c));
            atom_in_run = true;
        } else {
            atom_in_run = false;
        }
    };
    auto repeat = [&](const std::string& op) {
        if (atom == kNone) return false;
        tr.literal_only = false;
        if (atom_in_run) {
            run.pop_back();
            end_run();
        }
        if (repeated) {
            out.insert(atom, "(?:");
            out += ')';
        }
        out += op;
        repeated = true;
        return true;
    };
    for (std::size_t i = 0; i < p.size();) {
        const auto c = static_cast<unsigned char>(p[i]);
        switch (c) {
            case '(':
                not_literal();
                groups.push_back(out.size());
                out += "(?:";
                atom = kNone;
                ++i;
                continue;
            case ')':
                if (groups.empty()) {  // an unmatched ")" is a character
                    literal(c);
                    ++i;
                    continue;
                }
                not_literal();
                out += ')';
                atom = groups.back();
                groups.pop_back();
                repeated = false;
                ++i;
                continue;
            case '|':
                not_literal();
                if (groups.empty()) top_alternation = true;
                out += '|';
                atom = kNone;
                ++i;
                continue;
            case '^':
            case '$':
                not_literal();
                out += static_cast<char>(c);
                atom = kNone;
                ++i;
                continue;
            case '.':
                not_literal();
                atom = out.size();
                repeated = false;
                out += '.';
                ++i;
                continue;
            case '[': {
                not_literal();
                const std::size_t at = out.size();
                if (!translate_bracket(p, i, icase, out)) return false;
                atom = at;
                repeated = false;
                continue;
            }
            case '*':
            case '+':
            case '?':
                if (!repeat(std::string(1, static_cast<char>(c)))) return false;
                ++i;
                continue;
            case '{': {
                std::size_t j = i + 1;
                std::string lo, hi;
                bool comma = false;
                for (; j < p.size() && p[j] != '}'; ++j) {
                    if (p[j] == ',' && !comma)
                        comma = true;
                    else if (p[j] >= '0' && p[j] <= '9' && (comma ? hi : lo).size() < 6)
                        (comma ? hi : lo).push_back(p[j]);
                    else
                        return false;
                }
                if (j >= p.size() || (lo.empty() && hi.empty())) return false;
                if (lo.empty()) lo = "0";
                if (!repeat("{" + lo + (comma ? "," + hi : std::string()) + "}")) return false;
                i = j + 1;
                continue;
            }
            case '\\': {
                if (i + 1 >= p.size()) return false;
                const auto e = static_cast<unsigned char>(p[i + 1]);
                i += 2;
                const char* anchor = nullptr;
                switch (e) {
                    case 'w':
                    case 'W':
                    case 's':
                    case 'S':
                        not_literal();
                        atom = out.size();
                        repeated = false;
                        out += '\\';
                        out += static_cast<char>(e);
                        continue;
                    case 'b':
                        anchor = "\\b";
                        break;
                    case 'B':
                        anchor = "\\B";
                        break;
                    case '<':
                        anchor = "\\b(?=\\w)";
                        break;
                    case '>':
                        anchor = "\\b(?<=\\w)";
                        break;
                    case '`':
                        anchor = "\\A";
                        break;
                    case '\'':
                        anchor = "\\z";
                        break;
                    default:
                        if (e >= '1' && e <= '9') return false;  // back-references
                        literal(e);
                        continue;
                }
                not_literal();
                out += anchor;
                atom = kNone;
                continue;
            }
            default:
                literal(c);
                ++i;
                continue;
        }
    }
    end_run();
    if (top_alternation) {
        tr.required.clear();
        tr.literal_only = false;
    }
    return true;
}

}  // namespace

std::size_t vregex_expanded_size(std::string_view pattern, int flags) {
    return expanded_size(pattern, (flags & kRegexExtended) != 0);
}

// The translated pattern compiled, with what matching needs.
struct vregex::fast_engine {
    fast_engine() = default;
    ~fast_engine() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
    fast_engine(const fast_engine&) = delete;
    fast_engine& operator=(const fast_engine&) = delete;

    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    bool jit = false;
    bool literal_only = false;
    literal_finder required;
};

namespace {

// A match that backtracks this much gives up and is left to the C library's
// engine, which does not backtrack: a search never hangs on a pattern.
constexpr std::uint32_t kFastMatchLimit = 2'000'000;
constexpr std::uint32_t kFastDepthLimit = 100'000;

}  // namespace

vregex::vregex() = default;

vregex::~vregex() {
    reset();
}

void vregex::drop_anchored() {
    for (auto& re : anchored_)
        if (re) {
            regfree(re.get());
            re.reset();
        }
}

int vregex::compile(const char* pattern, int flags, const case_fold* letters) {
    fast_.reset();
    drop_anchored();
    if (!re_) re_ = std::make_unique<regex_t>();
    if (compiled_) {
        regfree(re_.get());
        compiled_ = false;
    }
    if (!pattern) return REG_BADPAT;
    const bool icase = (flags & kRegexIgnoreCase) != 0;
    const std::string cased = (flags & kRegexExtended) && icase && letters && letters->folds_high()
                                  ? with_high_cases(pattern, *letters)
                                  : std::string(pattern);
    const std::string extended_form = (flags & kRegexExtended) ? library_form(cased, icase) : cased;
    pattern = extended_form.c_str();
    if (vregex_expanded_size(pattern, flags) > kRegexExpandedMax) return REG_ESIZE;
    int cflags = REG_NOSUB;
    if (flags & kRegexExtended) cflags |= REG_EXTENDED;
    if (flags & kRegexIgnoreCase) cflags |= REG_ICASE;
    if (flags & kRegexNewline) cflags |= REG_NEWLINE;
    int rc = 0;
    {
        const c_locale_scope c_locale;
        rc = regcomp(re_.get(), pattern, cflags);
    }
    // A failed compile leaves the record undefined; it must never reach regexec.
    compiled_ = rc == 0;
    // The library matches the extended syntax's anchors with the meaning the
    // translation gives them: a form of the pattern for each pair of match flags.
    if (compiled_ && (flags & (kRegexExtended | kRegexNewline)) == kRegexExtended)
        for (int f = 0; f < 4; ++f) {
            const std::string form = with_text_anchors(pattern, f & 1, f & 2);
            if (form.empty()) break;
            auto re = std::make_unique<regex_t>();
            const c_locale_scope c_locale;
            if (regcomp(re.get(), form.c_str(), cflags) == 0)
                anchored_[static_cast<std::size_t>(f)] = std::move(re);
        }
    // Only the extended syntax on single lines is translated.
    if (compiled_ && (flags & (kRegexLibcOnly | kRegexNewline)) == 0 && (flags & kRegexExtended)) {
        translation tr;
        if (translate(pattern, icase, tr)) {
            auto fast = std::make_unique<fast_engine>();
            fast->required.init(tr.required, icase);
            fast->literal_only = tr.literal_only;
            std::uint32_t options = PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_UTF |
                                    PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C;
            if (icase) options |= PCRE2_CASELESS;
            int error = 0;
            PCRE2_SIZE offset = 0;
            if (!fast->literal_only) {
                fast->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(tr.pattern.data()),
                                           tr.pattern.size(), options, &error, &offset, nullptr);
                if (fast->code) {
                    fast->jit = pcre2_jit_compile(fast->code, PCRE2_JIT_COMPLETE) == 0;
                    fast->data = pcre2_match_data_create(1, nullptr);
                    fast->context = pcre2_match_context_create(nullptr);
                    if (fast->context) {
                        pcre2_set_match_limit(fast->context, kFastMatchLimit);
                        pcre2_set_depth_limit(fast->context, kFastDepthLimit);
                    }
                }
            }
            if (fast->literal_only || (fast->code && fast->data && fast->context))
                fast_ = std::move(fast);
        }
    }
    return rc;
}

bool vregex::match(const char* text, int flags) const {
    if (!compiled_ || !text) return false;
    if (fast_) {
        // The literal run is looked for before the text is measured: most
        // texts end without it.
        if (!fast_->required.empty() && !fast_->required.in(text)) return false;
        if (fast_->literal_only) return true;
        const std::string_view t(text);
        std::uint32_t options = 0;
        if (flags & kRegexNotBol) options |= PCRE2_NOTBOL;
        if (flags & kRegexNotEol) options |= PCRE2_NOTEOL;
        const auto* s = reinterpret_cast<PCRE2_SPTR>(t.data());
        const int rc =
            fast_->jit
                ? pcre2_jit_match(fast_->code, s, t.size(), 0, options, fast_->data, fast_->context)
                : pcre2_match(fast_->code, s, t.size(), 0, options, fast_->data, fast_->context);
        if (rc >= 0) return true;
        if (rc == PCRE2_ERROR_NOMATCH) return false;
        // Over a limit: the C library's engine answers instead.
    }
    const int form = ((flags & kRegexNotBol) ? 1 : 0) | ((flags & kRegexNotEol) ? 2 : 0);
    const c_locale_scope c_locale;
    if (const auto& re = anchored_[static_cast<std::size_t>(form)])
        return regexec(re.get(), text, 0, nullptr, 0) == 0;
    int eflags = 0;
    if (flags & kRegexNotBol) eflags |= REG_NOTBOL;
    if (flags & kRegexNotEol) eflags |= REG_NOTEOL;
    return regexec(re_.get(), text, 0, nullptr, eflags) == 0;
}

void vregex::reset() {
    fast_.reset();
    drop_anchored();
    if (compiled_) regfree(re_.get());
    compiled_ = false;
    re_.reset();
}

std::string vregex::error_text(int code) {
    // regerror may be given no compiled record; it then describes the code alone.
    char buf[128] = {};
    regerror(code, nullptr, buf, sizeof buf);
    return buf;
}
