/*
 * Helpers for C strings: classifying characters, searching, editing in place, trimming, and
 * converting quoted, length-prefixed and numeric text. Edits that may lengthen a text build the
 * result in a std::string and store it through put_fit, which refuses what does not fit, while
 * put_cut shortens a text to its output buffer. Letter case is plain ASCII except in the nat_
 * functions. The functions named _static, with first_word and last_word, return a buffer of their
 * own that the next call of the same function overwrites.
 */
#include "lib/str_util.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Bytes 128 to 255 keep no flags at all. Being constexpr, the function lets rfc_ctype be set
// before the program's dynamic initialisers run.
constexpr std::array<uint32_t, 256> make_rfc_ctype() {
    std::array<uint32_t, 256> t{};
    for (int c = 0; c < 32; ++c) t[c] = RFC_ASCII | RFC_CONTROL;
    for (int c = 32; c < 128; ++c) t[c] = RFC_ASCII;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] |= RFC_LETTER;
    for (int c = 'a'; c <= 'z'; ++c) t[c] |= RFC_LETTER;
    t[127] |= RFC_CONTROL;
    // NUL counts as a delimiter, so loops that skip delimiters have to test for the end of the
    // text themselves.
    t[0] |= RFC_DELIMITER;
    t[' '] |= RFC_BLANK | RFC_DELIMITER;
    t['\t'] |= RFC_BLANK | RFC_DELIMITER;
    for (char c : std::string_view("()<>@,;:\\\"[]"))
        t[static_cast<unsigned char>(c)] |=
            RFC_SPECIAL822 | RFC_DELIMITER | RFC_SPECIAL_MIME | RFC_SPECIAL;
    // A dot is special in RFC 822 but not in MIME, and the three characters below are the other
    // way round; those three are not delimiters either.
    t['.'] |= RFC_SPECIAL822 | RFC_DELIMITER | RFC_SPECIAL;
    for (char c : std::string_view("/?="))
        t[static_cast<unsigned char>(c)] |= RFC_SPECIAL_MIME | RFC_SPECIAL;
    return t;
}

inline unsigned char uc(char c) {
    return static_cast<unsigned char>(c);
}
// Control bytes 1 to 31 count as blank as well as the space. NUL does not, which stops skipping
// loops at the end, and without uc the bytes from 128 up would be negative where char is signed
// and pass.
inline bool blank(char c) {
    return c != 0 && uc(c) <= 32;
}
// isspace takes unsigned char values and goes by the locale in force; in the "C" locale it leaves
// out bytes such as 1 that blank accepts.
inline bool white(char c) {
    return std::isspace(uc(c)) != 0;
}
inline char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
inline char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Copies s into out (size out_room), cut to fit; out_room 0 writes nothing.
char* put_cut(char* out, size_t out_room, std::string_view s) {
    if (!out || out_room == 0) return out;
    size_t n = std::min(s.size(), out_room - 1);
    // memmove, since s may be a view into out itself.
    std::memmove(out, s.data(), n);
    out[n] = 0;
    return out;
}

// Stores s over text when it fits in room; null (text unchanged) otherwise.
char* put_fit(char* text, size_t room, const std::string& s) {
    // The terminator counts, so a text of 5 needs room 6; nothing is written before this test.
    if (s.size() + 1 > room) return nullptr;
    std::memcpy(text, s.c_str(), s.size() + 1);
    return text;
}

const char* find_impl(const char* needle, const char* text, bool nocase) {
    // An empty text gives no match even for an empty needle, which otherwise matches at the first
    // character.
    if (!needle || !text || !*text) return nullptr;
    size_t n = std::strlen(needle);
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        if (nocase)
            while (i < n && p[i] && lower(p[i]) == lower(needle[i])) ++i;
        else
            while (i < n && p[i] && p[i] == needle[i]) ++i;
        if (i == n) return p;
    }
    return nullptr;
}

char* replace_all_impl(char* text, size_t room, const char* from, const char* to, bool nocase) {
    // An empty from would match without moving p on, and the loop would not end.
    if (!text || !from || !*from) return nullptr;
    if (!to) to = "";
    size_t fl = std::strlen(from);
    std::string out;
    const char* p = text;
    bool any = false;
    while (const char* hit = find_impl(from, p, nocase)) {
        out.append(p, hit);
        out += to;
        // The search goes on behind the hit in the old text, so inserted text is not searched: "a"
        // to "aa" makes "aa" into "aaaa".
        p = hit + fl;
        any = true;
    }
    if (!any) return nullptr;
    out += p;
    return put_fit(text, room, out);
}

char* replace_first_impl(char* text, size_t room, const char* from, const char* to, bool nocase) {
    if (!text || !from) return nullptr;
    if (!to) to = "";
    char* hit = const_cast<char*>(find_impl(from, text, nocase));
    if (!hit) return nullptr;
    std::string out(text, hit);
    out += to;
    out += hit + std::strlen(from);
    return put_fit(text, room, out);
}

char* delete_first_impl(const char* needle, char* text, bool nocase) {
    char* hit = const_cast<char*>(find_impl(needle, text, nocase));
    if (!hit) return nullptr;
    size_t n = std::strlen(needle);
    std::memmove(hit, hit + n, std::strlen(hit + n) + 1);
    return text;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const std::array<uint32_t, 256> rfc_ctype = make_rfc_ctype();

// ---- case, names and national letters ----

namespace {
// The first of each pair is the lower case, the second the upper; a code from 128 up in neither
// column converts to itself.
constexpr unsigned char nat_pairs[][2] = {{129, 154}, {130, 144}, {132, 142},
                                          {134, 143}, {135, 128}, {145, 146},
                                          {148, 153}, {155, 157}, {164, 165}};
}

int nat_toupper(int c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    // A negative code, as from a signed char, also returns here unchanged, so callers have to pass
    // unsigned values.
    if (c < 128) return c;
    for (auto& p : nat_pairs)
        if (p[0] == c) return p[1];
    return c;
}

int nat_tolower(int c) {
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    if (c < 128) return c;
    for (auto& p : nat_pairs)
        if (p[1] == c) return p[0];
    return c;
}

bool nat_isupper(int c) {
    if (c >= 'A' && c <= 'Z') return true;
    for (auto& p : nat_pairs)
        if (p[1] == c) return true;
    return false;
}

char* capitalize_name(char* text) {
    if (!text) return text;
    for (char* p = text; *p; ++p) {
        // p[-1] is already converted, which makes no difference as the separators have no case. An
        // apostrophe starts no new word: "it's-ON" becomes "It's-On".
        bool start = p == text || std::strchr(" ,-./_", p[-1]) != nullptr;
        *p = start ? upper(*p) : lower(*p);
    }
    return text;
}

char* name_last_first(char* out, size_t out_room, const char* name) {
    std::string n(name ? name : "");
    if (n.size() > 255) n.resize(255);
    while (!n.empty() && blank(n.back())) n.pop_back();
    size_t sp = n.rfind(' ');
    // "a b c" becomes "c, a b". Trailing blanks are gone by now, else the part put first would
    // come out empty.
    if (sp != std::string::npos) n = n.substr(sp + 1) + ", " + n.substr(0, sp);
    return put_cut(out, out_room, n);
}

char* name_first_last(char* out, size_t out_room, const char* name) {
    std::string n(name ? name : "");
    if (n.size() > 255) n.resize(255);
    size_t comma = n.find(',');
    if (comma != std::string::npos) {
        size_t after = comma + 1;
        while (after < n.size() && blank(n[after])) ++after;
        // Undoes name_last_first: "c, a b" gives "a b c"; a name without a comma keeps its order.
        n = n.substr(after) + " " + n.substr(0, comma);
    }
    return put_cut(out, out_room, n);
}

// ---- escapes and quotes ----

char* unescape_string(char* text) {
    // Works in place: an escape takes at least two characters and writes at most one, so w never
    // gets ahead of r.
    if (!text) return text;
    char* w = text;
    const char* r = text;
    while (*r) {
        if (*r != '\\') {
            *w++ = *r++;
            continue;
        }
        ++r;  // behind the backslash
        char c = *r;
        if (!c) break;  // a trailing backslash is dropped
        switch (c) {
            case '"':
            case '\'':
            case '?':
            case '\\':
                *w++ = c;
                ++r;
                break;
            case 'a':
                *w++ = 7;
                ++r;
                break;
            case 'b':
                *w++ = 8;
                ++r;
                break;
            case 'f':
                *w++ = 12;
                ++r;
                break;
            case 'n':
                *w++ = 10;
                ++r;
                break;
            case 'r':
                *w++ = 13;
                ++r;
                break;
            case 't':
                *w++ = 9;
                ++r;
                break;
            case 'v':
                *w++ = 11;
                ++r;
                break;
            case 'x': {
                ++r;
                if (hex_value(*r) < 0) {
                    *w++ = 'x';
                    break;
                }
                // Takes every hex digit that follows and keeps the low 8 bits: \x141 gives 0x41.
                unsigned v = 0;
                while (hex_value(*r) >= 0) v = ((v << 4) | unsigned(hex_value(*r++))) & 0xFF;
                *w++ = static_cast<char>(v);
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    // Octal runs are not held to three digits as in C: \1012 gives 522 & 255 = 10.
                    // A value of 0 writes a NUL, which ends the text for its readers.
                    unsigned v = 0;
                    while (*r >= '0' && *r <= '7') v = ((v << 3) | unsigned(*r++ - '0')) & 0xFF;
                    *w++ = static_cast<char>(v);
                } else {
                    ++r;  // unknown escape: both characters go
                }
        }
    }
    *w = 0;
    return text;
}

char* strip_quotes(char* text) {
    if (!text || (*text != '"' && *text != '\'')) return text;
    size_t n = std::strlen(text);
    if (text[n - 1] != '"' && text[n - 1] != '\'') return text;
    // A lone quote is both first and last; without this case n - 2 would wrap.
    if (n == 1) {
        *text = 0;
        return text;
    }
    std::memmove(text, text + 1, n - 2);
    text[n - 2] = 0;
    return text;
}

const char* rfc_skip_quoted(const char* p) {
    if (!p) return p;
    if (*p == '"') ++p;
    while (*p && *p != '"') {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string; at the text's end the test of p[1] keeps the step from passing the NUL.
        if (*p == '\\' && p[1]) ++p;
        ++p;
    }
    if (*p == '"') ++p;
    return p;
}

char* rfc_quote(char* out, size_t out_room, const char* text) {
    if (!out || out_room == 0) return nullptr;
    // A quote already standing in out asks for a quoted result, so out must hold a readable byte
    // on entry.
    bool quoted = *out == '"';
    std::string s;
    if (quoted) s += '"';
    for (const char* p = text ? text : ""; *p; ++p) {
        if (rfc_is(*p, RFC_SPECIAL822)) s += '\\';
        s += *p;
    }
    if (quoted) s += '"';
    return put_fit(out, out_room, s);
}

char* rfc_unquote(char* out, size_t out_room, const char* text) {
    std::string s;
    const char* p = text ? text : "";
    if (*p == '"') ++p;
    for (; *p; ++p) {
        if (*p == '\\' && p[1])
            s += *++p;
        else if (*p != '"')
            s += *p;
    }
    return put_cut(out, out_room, s);
}

// ---- search and replace ----

const char* str_find(const char* needle, const char* text) {
    return find_impl(needle, text, false);
}
const char* str_find_nocase(const char* needle, const char* text) {
    return find_impl(needle, text, true);
}

// A star in the pattern ends the comparison as equal, and ? stands for one character but not for
// the end of the text. Otherwise the first difference in lower case is returned, its sign giving
// the order, so a text shorter than n is not read past its end.
int strnicmp_wild(const char* pattern, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char p = pattern[i], t = text[i];
        if (p == '*') return 0;
        if (p == '?' && t) continue;
        int d = uc(lower(p)) - uc(lower(t));
        if (d) return d;
        if (!p) return 0;  // both ended
    }
    return 0;
}

const char* str_find_wild(const char* pattern, const char* text) {
    if (!pattern || !text) return nullptr;
    // n leaves out the pattern's terminator, so a match may be followed by more text: a?c is found
    // in xxabcd at abcd.
    size_t n = std::strlen(pattern);
    for (const char* p = text; *p; ++p)
        if (strnicmp_wild(pattern, p, n) == 0) return p;
    return nullptr;
}

char* str_delete_first(const char* needle, char* text) {
    return delete_first_impl(needle, text, false);
}
char* str_delete_first_nocase(const char* needle, char* text) {
    return delete_first_impl(needle, text, true);
}

char* str_delete_all_nocase(const char* needle, char* text) {
    if (!needle || !*needle || !text) return nullptr;
    bool any = false;
    char* from = text;
    size_t n = std::strlen(needle);
    while (char* hit = const_cast<char*>(find_impl(needle, from, true))) {
        std::memmove(hit, hit + n, std::strlen(hit + n) + 1);
        // The search goes on from the cut and not from the start, so pieces joined across it are
        // not found: taking "ab" from "aabb" leaves "ab".
        from = hit;
        any = true;
    }
    return any ? text : nullptr;
}

char* str_insert(const char* insert, char* text, size_t room, size_t position) {
    if (!text) return nullptr;
    std::string s(text);
    s.insert(std::min(position, s.size()), insert ? insert : "");
    return put_fit(text, room, s);
}

char* str_replace(char* text, size_t room, const char* from, const char* to) {
    return replace_first_impl(text, room, from, to, false);
}
char* str_replace_nocase(char* text, size_t room, const char* from, const char* to) {
    return replace_first_impl(text, room, from, to, true);
}
char* str_replace_all(char* text, size_t room, const char* from, const char* to) {
    return replace_all_impl(text, room, from, to, false);
}
char* str_replace_all_nocase(char* text, size_t room, const char* from, const char* to) {
    return replace_all_impl(text, room, from, to, true);
}

int replace_char(char* text, char from, char to) {
    int count = 0;
    for (char* p = text; p && *p; ++p)
        if (*p == from) {
            *p = to;
            ++count;
        }
    return count;
}

char* replace_char_until(char* text, char stop, char from, char to) {
    // Returns the place of stop, or of the terminator when stop is not met. The stop test comes
    // first, so with stop equal to from nothing changes.
    char* p = text;
    for (; p && *p && *p != stop; ++p)
        if (*p == from) *p = to;
    return p;
}

// ---- trimming, padding and moving ----

char* strip_leading(char* text) {
    if (!text) return text;
    char* p = skip_blanks(text);
    if (p != text) std::memmove(text, p, std::strlen(p) + 1);
    return text;
}

char* strip_trailing(char* text) {
    if (!text) return text;
    size_t n = std::strlen(text);
    while (n && blank(text[n - 1])) text[--n] = 0;
    return text;
}

char* strip_trailing_space(char* text) {
    if (!text) return text;
    // Goes by isspace where strip_trailing goes by blank, so the two differ on trailing control
    // bytes.
    size_t n = std::strlen(text);
    while (n && white(text[n - 1])) text[--n] = 0;
    return text;
}

bool is_blank(const char* text) {
    for (const char* p = text; p && *p; ++p)
        if (!white(*p)) return false;
    return true;
}

char* set_length_padded(char* text, size_t room, size_t n) {
    if (!text || room == 0) return text;
    n = std::min(n, room - 1);
    // The scan is bounded, so a buffer without a terminator is not overrun. With n 5 "abc" gets
    // two spaces; with n 2 it is cut to "ab".
    size_t len = strnlen(text, room - 1);
    if (len < n) std::memset(text + len, ' ', n - len);
    text[n] = 0;
    return text;
}

char* right_justify(char* text) {
    if (!text) return text;
    size_t n = std::strlen(text);
    size_t k = 0;
    while (k < n && white(text[n - 1 - k])) ++k;
    if (k == 0) return text;
    // The k trailing blanks go to the front: "ab  " becomes "  ab", the length unchanged.
    std::memmove(text + k, text, n - k);
    std::memset(text, ' ', k);
    return text;
}

char* shift_left_padded(char* text, size_t n) {
    if (!text) return text;
    size_t len = std::strlen(text);
    // The length stays the same: "abcd" by 1 becomes "bcd ", and n from the length up leaves only
    // spaces.
    n = std::min(n, len);
    std::memmove(text, text + n, len - n);
    std::memset(text + len - n, ' ', n);
    return text;
}

char* shift_right_padded(char* text, size_t n) {
    if (!text) return text;
    size_t len = std::strlen(text);
    n = std::min(n, len);
    std::memmove(text + n, text, len - n);
    std::memset(text, ' ', n);
    return text;
}

char* abbreviate_middle(char* out, size_t out_room, const char* text, size_t n) {
    std::string_view t(text ? text : "");
    if (t.size() <= n) return put_cut(out, out_room, t);
    // The head gets the odd character. With n 7, "abcdefghij" gives "abcd" and "hij", whose first
    // letter becomes the tilde: "abcd~ij". With n 1 the tail is empty and no tilde appears.
    std::string s(t.substr(0, (n + 1) / 2));
    std::string tail(t.substr(t.size() - n / 2));
    if (!tail.empty()) tail[0] = '~';
    return put_cut(out, out_room, s + tail);
}

char* copy_bounded(char* out, const char* text, size_t size) {
    if (!out || size == 0) return out;  // no room, not even for the terminator
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) std::memcpy(out, text, n);
    std::memset(out + n, 0, size - n);
    return out;
}

// ---- skipping and splitting ----

const char* skip_blanks(const char* p) {
    while (p && blank(*p)) ++p;
    return p;
}
const char* skip_white(const char* p) {
    return skip_blanks(p);
}
const char* skip_word(const char* p) {
    while (p && *p && !blank(*p)) ++p;
    return p;
}
const char* skip_to_char(const char* p, char c) {
    while (p && *p && *p != c) ++p;
    return p;
}
const char* skip_char_run(const char* p, char c) {
    while (p && *p && *p == c) ++p;
    return p;
}
const char* skip_set(const char* p, const char* set) {
    while (p && *p && set && std::strchr(set, *p)) ++p;
    return p;
}
const char* skip_digits(const char* p) {
    while (p && *p >= '0' && *p <= '9') ++p;
    return p;
}
const char* str_end(const char* p) {
    return p ? p + std::strlen(p) : p;
}
const char* rfc_skip_blanks(const char* p) {
    while (p && *p && rfc_is(*p, RFC_BLANK)) ++p;
    return p;
}
const char* rfc_skip_delimiters(const char* p) {
    while (p && *p && rfc_is(*p, RFC_DELIMITER)) ++p;
    return p;
}
const char* rfc_skip_to_delimiter(const char* p) {
    while (p && *p && !rfc_is(*p, RFC_DELIMITER)) ++p;
    return p;
}
const char* rfc_last_nonblank(const char* text) {
    if (!text) return text;
    const char* p = text + std::strlen(text);
    while (p > text && rfc_is(p[-1], RFC_BLANK)) --p;
    // A blank or empty text gives its start, so the caller has to look at the character to tell.
    return p > text ? p - 1 : text;
}
bool rfc_is_blank(const char* text) {
    return *rfc_skip_blanks(text ? text : "") == 0;
}

char* split_at(char* p) {
    // At the end p itself comes back, so a loop that splits on and on stops there.
    if (!p || !*p) return p;
    *p = 0;
    return p + 1;
}

// ---- length-prefixed strings ----

char* lenstr_to_c_max(char* buffer, size_t room, size_t max) {
    if (!buffer || room == 0) return buffer;
    // room - 1 as the first byte of the buffer is the count; uc reads counts over 127 as positive.
    // A count of 3 before a, b, c becomes "abc".
    size_t n = std::min({size_t(uc(buffer[0])), max, room - 1});
    std::memmove(buffer, buffer + 1, n);
    buffer[n] = 0;
    return buffer;
}

char* lenstr_to_c(char* buffer, size_t room) {
    return lenstr_to_c_max(buffer, room, 255);
}

char* lenstr_copy_to_c(char* out, size_t out_room, const void* source, size_t source_size,
                       size_t max) {
    if (!out || out_room == 0) return out;
    const auto* s = static_cast<const unsigned char*>(source);
    // source_size includes the count byte, and is tested first because 0 - 1 would wrap.
    size_t n =
        (s && source_size) ? std::min({size_t(s[0]), max, source_size - 1, out_room - 1}) : 0;
    if (n) std::memcpy(out, s + 1, n);
    out[n] = 0;
    return out;
}

char* c_to_lenstr(char* buffer, size_t room) {
    if (!buffer || room == 0) return buffer;
    size_t n = std::min({strnlen(buffer, room), room - 1, size_t(255)});
    // The text moves up before the count is stored over its first character. No terminator is
    // written, and one byte of room goes to the count.
    std::memmove(buffer + 1, buffer, n);
    buffer[0] = static_cast<char>(n);
    return buffer;
}

char* c_copy_to_lenstr(char* out, size_t out_room, const char* text) {
    if (!out || out_room == 0) return out;
    size_t n = std::min({text ? std::strlen(text) : 0, out_room - 1, size_t(255)});
    out[0] = static_cast<char>(n);
    if (n) std::memcpy(out + 1, text, n);
    return out;
}

// ---- numbers and words ----

char* format_grouped(char* out, size_t out_room, uint32_t n) {
    std::string d = std::to_string(n);
    // From the right in steps of three: 1234567 gets a dot at 4, then at 1, giving 1.234.567. i >
    // 0 keeps 123 from starting with a dot.
    for (int i = int(d.size()) - 3; i > 0; i -= 3) d.insert(size_t(i), 1, '.');
    if (d.size() + 1 > out_room) {
        put_cut(out, out_room, "");
        return nullptr;
    }
    return put_cut(out, out_room, d);
}

const char* format_grouped_static(uint32_t n) {
    static char buf[16];
    return format_grouped(buf, sizeof buf, n);
}

char* format_decimal(char* out, size_t out_room, uint32_t n) {
    std::string d = std::to_string(n);
    if (d.size() + 1 > out_room) {
        put_cut(out, out_room, "");
        return nullptr;
    }
    return put_cut(out, out_room, d);
}

const char* first_word(const char* text) {
    static char buf[40];
    std::string_view t(text ? text : "");
    t = t.substr(0, 255);
    size_t b = t.find_first_not_of(' ');
    if (b == std::string_view::npos) return put_cut(buf, sizeof buf, "");
    t = t.substr(b);
    // Only spaces part words here, so a tab stays inside; the result is cut to 39 characters.
    return put_cut(buf, sizeof buf, t.substr(0, t.find(' ')));
}

const char* last_word(const char* text) {
    static char buf[40];
    std::string_view t(text ? text : "");
    t = t.substr(0, 255);
    size_t e = t.find_last_not_of(' ');
    if (e == std::string_view::npos) return put_cut(buf, sizeof buf, "");
    // Trailing spaces go first, else rfind would find one of them and the word would be empty.
    // Only the first 255 bytes are looked at.
    t = t.substr(0, e + 1);
    size_t sp = t.rfind(' ');
    return put_cut(buf, sizeof buf, sp == std::string_view::npos ? t : t.substr(sp + 1));
}

const char* concat_static(const char* a, const char* b) {
    static char buf[256];
    // Joined outside buf, so an argument may be the result of an earlier call.
    std::string s(a ? a : "");
    s += b ? b : "";
    return put_cut(buf, sizeof buf, s);
}

const char* format_static(const char* format, ...) {
    static char buf[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

std::string format_string(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list again;
    // The first vsnprintf only measures and uses up ap, so the second needs its own copy.
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    return out;
}

int find_in_list(const char* const* list, const char* text) {
    if (!list || !text || !*text) return 0;
    for (int i = 0; list[i]; ++i) {
        const char* a = list[i];
        const char* b = text;
        while (*a && lower(*a) == lower(*b)) ++a, ++b;
        // Positions count from 1, leaving 0 for not found; both must end together, so a list entry
        // that is a mere prefix does not match.
        if (!*a && !*b) return i + 1;
    }
    return 0;
}

const char* tokenizer(const char* set) {
    return set ? set : ", \t";
}

// ---- input pictures ----

int picture_char_ok(int c, int picture) {
    auto digit = c >= '0' && c <= '9';
    auto letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // strchr finds the terminator for 0, so 0 is ruled out first; F and W, which negate the test,
    // therefore accept it.
    auto in = [c](const char* set) { return c != 0 && std::strchr(set, c) != nullptr; };
    switch (picture) {
        case '%':
            return digit || c == ' ';
        case '#':
            return digit;
        case '9':
            return digit || in("+-.");
        case 'A':
        case 'L':
        case 'M':
        case 'U':
            return letter || c == ' ';
        case 'D':
            return digit || in("-/");
        case 'F':
            return !in("*?;,=+<>|/[]\"");
        case 'W':
            return !in(";,=+<>|/[]\"");
        case 'H':
            return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        case 'T':
            return digit || in("()- ");
        case 'P':
        case 'X':
            return letter || digit || c == ' ';
        case 'Y':
            return in("YNyn");
        case '*':
            return c >= 32 && c != 127;
        case '?':
            return 1;
        default:
            return -1;
    }
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

bool prefix_nocase(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && equal_nocase(text.substr(0, head.size()), head);
}

bool includes_nocase(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    // Adding on the left keeps a part longer than the text from wrapping a difference. Unlike in
    // str_find, an empty part is found in an empty text too.
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (equal_nocase(text.substr(i, part.size()), part)) return true;
    return false;
}

std::string upper_copy_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}
