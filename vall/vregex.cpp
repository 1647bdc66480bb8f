#include "vall/vregex.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// The C library builds its automaton with every counted repetition written
// out, so nested counts multiply: "(a{1,100}){1,100}" is ten thousand copies
// of "a", and a short pattern can take minutes and gigabytes to compile. The
// size is worked out before the library sees the pattern.
constexpr std::size_t kCapped = std::size_t{1} << 30;

std::size_t times(std::size_t a, std::size_t b) {
    if (a == 0 || b == 0) return 0;
    return a > kCapped / b ? kCapped : a * b;
}

// The bound of a count "{m}", "{m,}" or "{m,n}" that starts at p[i] (after
// the brace); i ends after the closing brace. 0 when it is no count.
std::size_t count_bound(std::string_view p, std::size_t& i, bool extended) {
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
    if (bound > kRegexCountMax) return kCapped;
    return std::max<std::size_t>(bound, 1);
}

// How many atoms the compiled pattern holds with its counts written out.
std::size_t expanded_size(std::string_view p, bool extended) {
    std::vector<std::size_t> groups{0};  // the size of each open group so far
    std::size_t last = 0;                // the size of the atom just read
    for (std::size_t i = 0; i < p.size();) {
        const char c = p[i];
        const bool escaped = c == '\\' && i + 1 < p.size();
        const char e = escaped ? p[i + 1] : 0;
        if (extended ? c == '(' : (escaped && e == '(')) {
            groups.push_back(0);
            i += extended ? 1 : 2;
            last = 0;
            continue;
        }
        if ((extended ? c == ')' : (escaped && e == ')')) && groups.size() > 1) {
            last = std::max<std::size_t>(groups.back(), 1);
            groups.pop_back();
            groups.back() = std::min(kCapped, groups.back() + last);
            i += extended ? 1 : 2;
            continue;
        }
        if (extended ? c == '{' : (escaped && e == '{')) {
            std::size_t j = i + (extended ? 1 : 2);
            if (const std::size_t bound = count_bound(p, j, extended); bound != 0 && last != 0) {
                const std::size_t grown = times(last, bound);
                groups.back() = std::min(kCapped, groups.back() - last + grown);
                last = grown;
                i = j;
                continue;
            }
        }
        std::size_t end = i + (escaped ? 2 : 1);
        if (c == '[') {  // a bracket expression is one atom
            end = i + 1;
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
            end = std::min(p.size(), end + 1);
        }
        last = 1;
        groups.back() = std::min(kCapped, groups.back() + 1);
        i = end;
    }
    std::size_t total = 0;
    for (std::size_t g : groups) total = std::min(kCapped, total + g);
    return total;
}

}  // namespace

std::size_t vregex_expanded_size(std::string_view pattern, int flags) {
    return expanded_size(pattern, (flags & kRegexExtended) != 0);
}

int vregex::compile(const char* pattern, int flags) {
    if (!re_) re_ = std::make_unique<regex_t>();
    if (compiled_) {
        regfree(re_.get());
        compiled_ = false;
    }
    if (!pattern) return REG_BADPAT;
    if (vregex_expanded_size(pattern, flags) > kRegexExpandedMax) return REG_ESIZE;
    int cflags = REG_NOSUB;
    if (flags & kRegexExtended) cflags |= REG_EXTENDED;
    if (flags & kRegexIgnoreCase) cflags |= REG_ICASE;
    if (flags & kRegexNewline) cflags |= REG_NEWLINE;
    int rc = regcomp(re_.get(), pattern, cflags);
    // A failed compile leaves the record undefined; it must never reach regexec.
    compiled_ = rc == 0;
    return rc;
}

bool vregex::match(const char* text, int flags) const {
    if (!compiled_ || !text) return false;
    int eflags = 0;
    if (flags & kRegexNotBol) eflags |= REG_NOTBOL;
    if (flags & kRegexNotEol) eflags |= REG_NOTEOL;
    return regexec(re_.get(), text, 0, nullptr, eflags) == 0;
}

void vregex::reset() {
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
