// Text files that the user's other programs read or write (an editor's file,
// a message written out, the printer) are in the locale's character set; the
// program's own text is in the screen's code page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The locale's character set as the C library names it ("UTF-8", "ISO-8859-1", ...).
// Where LC_ALL, LC_CTYPE or LANG settle it (a name with a UTF-8 codeset, "C",
// "POSIX", nothing set) it is read from the environment and the C library's
// locale stays as it is; otherwise the user's LC_CTYPE locale is loaded first.
//
// So in a UTF-8 environment the program runs in the "C" locale throughout.
// Nothing here depends on that: the byte classes and case tables (isalpha,
// toupper, strcasecmp) of a UTF-8 locale are those of "C" (the Turkic ones
// alone differ, on the ASCII i and I, which tags and names must not follow),
// glyph widths come from glyph_is_narrow, regular expressions run in "C"
// anyway, and conversions to another set load the locale through here.
// Code that needs the locale's multibyte or wide-character functions (mbrtowc,
// wcwidth, towupper, iconv with "" ...) must load it itself.
std::string locale_codeset();

// The set that the first non-empty of lc_all, lc_ctype and lang names, the way
// the C library picks among them: "UTF-8" for a name whose codeset is UTF-8 in
// any spelling, "ANSI_X3.4-1968" for "C", "POSIX" or none; empty when only the
// locale's own files can tell (no codeset, another codeset, an unusual name).
std::string codeset_from_environment(const char* lc_all, const char* lc_ctype, const char* lang);

// Whether a UTF-8 terminal shows the character in exactly one column. Meant for
// what the screen's code pages hold; anything outside the scripts they carry
// counts as not narrow.
bool glyph_is_narrow(char32_t ch);

// The locale's character set when it is a single-byte set the program carries
// its own table for (bytes 128-255 as Unicode, see single_byte_set); null for
// UTF-8, ASCII and any other set. Terminal input and output and the files in
// the locale's set go through it, so that a static program, which cannot load
// the C library's converters, works in any such locale.
const char32_t* locale_single_byte_set();

// Screen code-page bytes as locale text. Bytes below 128 (line ends, tabs,
// printer escapes) stay as they are.
std::string screen_to_locale(std::string_view bytes);

// Locale text as screen code-page bytes. A character the page cannot show
// becomes its stand-in (transliteration) or '?', and is counted in *lost
// (when given).
// `stored`, when given, gets each different stand-in written, quoted and
// separated by ", " ("'EUR', '?'").
std::string locale_to_screen(std::string_view text, std::size_t* lost = nullptr,
                             std::string* stored = nullptr);

}  // namespace platform
