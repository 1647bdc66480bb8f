// String utilities on zero-terminated texts: trimming, skipping, case-insensitive
// search and replace, quotes, length-prefixed strings, name case and order, the
// national letters of code page 865, configuration escapes, number grouping,
// words, input pictures and the RFC 822 / MIME character classes.
//
// "Blank" means a character of code 1..32; "white space" means the C library's
// isspace set. Functions that may lengthen a text take the size of the caller's
// buffer ("room", terminator included) and never write past it: a result that
// would not fit leaves the text unchanged and reports failure (null / false).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- character classes of Internet mail headers ----
enum : uint32_t {
    RFC_ASCII = 0x01,
    RFC_LETTER = 0x02,
    RFC_CONTROL = 0x04,
    RFC_BLANK = 0x08,
    RFC_SPECIAL822 = 0x10,
    RFC_DELIMITER = 0x20,
    RFC_SPECIAL_MIME = 0x40,
    RFC_SPECIAL = 0x80,
};
extern const std::array<uint32_t, 256> rfc_ctype;
inline bool rfc_is(char c, uint32_t mask) {
    return rfc_ctype[static_cast<unsigned char>(c)] & mask;
}

// ---- case, names and national letters (code page 865) ----
int nat_toupper(int c);
int nat_tolower(int c);
bool nat_isupper(int c);
char* capitalize_name(char* text);
// out receives "Last, First Middle" / "First Middle Last"; cut to out_room.
char* name_last_first(char* out, size_t out_room, const char* name);
char* name_first_last(char* out, size_t out_room, const char* name);

// ---- escapes and quotes ----
char* unescape_string(char* text);
char* strip_quotes(char* text);
const char* rfc_skip_quoted(const char* p);
// Backslash before each RFC 822 special; when out already begins with '"' the
// copy goes behind it and a closing '"' is appended. Null when it does not fit.
char* rfc_quote(char* out, size_t out_room, const char* text);
char* rfc_unquote(char* out, size_t out_room, const char* text);

// ---- search and replace ----
const char* str_find(const char* needle, const char* text);
const char* str_find_nocase(const char* needle, const char* text);
inline char* str_find(const char* needle, char* text) {
    return const_cast<char*>(str_find(needle, static_cast<const char*>(text)));
}
inline char* str_find_nocase(const char* needle, char* text) {
    return const_cast<char*>(str_find_nocase(needle, static_cast<const char*>(text)));
}
int strnicmp_wild(const char* pattern, const char* text, size_t n);
// Equal texts, ASCII letters compared without regard to case.
bool equal_nocase(std::string_view a, std::string_view b);
// The same comparison for the text's beginning, and for any place in it (an
// empty part is found everywhere).
bool prefix_nocase(std::string_view text, std::string_view head);
bool includes_nocase(std::string_view text, std::string_view part);
// A copy with the ASCII letters upper-cased.
std::string upper_copy_ascii(std::string_view text);
const char* str_find_wild(const char* pattern, const char* text);
char* str_delete_first(const char* needle, char* text);
char* str_delete_first_nocase(const char* needle, char* text);
char* str_delete_all_nocase(const char* needle, char* text);
// Inserts at position (clamped to the text's end); null when it does not fit.
char* str_insert(const char* insert, char* text, size_t room, size_t position);
char* str_replace(char* text, size_t room, const char* from, const char* to);
char* str_replace_nocase(char* text, size_t room, const char* from, const char* to);
// Every occurrence; the search resumes behind each replacement. Null when there
// was none or the result does not fit (text unchanged).
char* str_replace_all(char* text, size_t room, const char* from, const char* to);
char* str_replace_all_nocase(char* text, size_t room, const char* from, const char* to);
int replace_char(char* text, char from, char to);
char* replace_char_until(char* text, char stop, char from, char to);

// ---- trimming, padding and moving ----
char* strip_leading(char* text);
char* strip_trailing(char* text);
char* strip_trailing_space(char* text);
bool is_blank(const char* text);
// Cuts to n or pads with spaces to n; n is limited to room - 1.
char* set_length_padded(char* text, size_t room, size_t n);
char* right_justify(char* text);
char* shift_left_padded(char* text, size_t n);
char* shift_right_padded(char* text, size_t n);
char* abbreviate_middle(char* out, size_t out_room, const char* text, size_t n);
char* copy_bounded(char* out, const char* text, size_t size);

// ---- skipping and splitting ----
const char* skip_blanks(const char* p);
const char* skip_white(const char* p);
const char* skip_word(const char* p);
const char* skip_to_char(const char* p, char c);
const char* skip_char_run(const char* p, char c);
const char* skip_set(const char* p, const char* set);
const char* skip_digits(const char* p);
const char* str_end(const char* p);
const char* rfc_skip_blanks(const char* p);
const char* rfc_skip_delimiters(const char* p);
const char* rfc_skip_to_delimiter(const char* p);
const char* rfc_last_nonblank(const char* text);
bool rfc_is_blank(const char* text);
inline char* rfc_skip_quoted(char* p) {
    return const_cast<char*>(rfc_skip_quoted((const char*)p));
}
inline char* skip_blanks(char* p) {
    return const_cast<char*>(skip_blanks((const char*)p));
}
inline char* skip_white(char* p) {
    return const_cast<char*>(skip_white((const char*)p));
}
inline char* skip_word(char* p) {
    return const_cast<char*>(skip_word((const char*)p));
}
inline char* skip_to_char(char* p, char c) {
    return const_cast<char*>(skip_to_char((const char*)p, c));
}
inline char* skip_char_run(char* p, char c) {
    return const_cast<char*>(skip_char_run((const char*)p, c));
}
inline char* skip_set(char* p, const char* s) {
    return const_cast<char*>(skip_set((const char*)p, s));
}
inline char* skip_digits(char* p) {
    return const_cast<char*>(skip_digits((const char*)p));
}
inline char* str_end(char* p) {
    return const_cast<char*>(str_end((const char*)p));
}
inline char* rfc_skip_blanks(char* p) {
    return const_cast<char*>(rfc_skip_blanks((const char*)p));
}
inline char* rfc_skip_delimiters(char* p) {
    return const_cast<char*>(rfc_skip_delimiters((const char*)p));
}
inline char* rfc_skip_to_delimiter(char* p) {
    return const_cast<char*>(rfc_skip_to_delimiter((const char*)p));
}
inline char* rfc_last_nonblank(char* t) {
    return const_cast<char*>(rfc_last_nonblank((const char*)t));
}
char* split_at(char* p);

// ---- length-prefixed strings (first byte = length) ----
// room is the size of buffer; a stored length that would run past it is cut.
char* lenstr_to_c(char* buffer, size_t room);
char* lenstr_to_c_max(char* buffer, size_t room, size_t max);
// source_size bytes are readable at source; at most max characters are copied.
char* lenstr_copy_to_c(char* out, size_t out_room, const void* source, size_t source_size,
                       size_t max);
// The length byte holds at most 255; longer texts are cut to 255 characters.
char* c_to_lenstr(char* buffer, size_t room);
char* c_copy_to_lenstr(char* out, size_t out_room, const char* text);

// ---- numbers and words ----
char* format_grouped(char* out, size_t out_room, uint32_t n);
const char* format_grouped_static(uint32_t n);
char* format_decimal(char* out, size_t out_room, uint32_t n);
const char* first_word(const char* text);
const char* last_word(const char* text);
const char* concat_static(const char* a, const char* b);
const char* format_static(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf into a string of the length the result needs.
std::string format_string(const char* format, ...) __attribute__((format(printf, 1, 2)));
int find_in_list(const char* const* list, const char* text);
const char* tokenizer(const char* set);

// ---- input pictures: 1 accepted, 0 refused, -1 unknown picture character ----
int picture_char_ok(int c, int picture);
