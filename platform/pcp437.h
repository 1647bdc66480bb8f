// Code page 437 <-> Unicode: the screen's character bytes shown as Unicode on the
// terminal, and typed Unicode characters turned back into screen bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character that a code page 437 byte shows (bytes below 32 and 127
// are the PC glyphs: faces, suits, arrows, the house).
char32_t cp437_to_unicode(std::uint8_t byte);

// The code page 437 byte for a Unicode character, or -1 when the page has none.
// ASCII maps to itself.
int unicode_to_cp437(char32_t ch);

// A printable ASCII stand-in for a byte, for terminals that cannot show the glyph:
// frames become + - |, shades #, arrows < > ^ v, letters lose their accents.
char cp437_ascii_fallback(std::uint8_t byte);

// One ASCII character that stands in for a character on a terminal that
// cannot show it: the letter without its accent, the plain sign of a frame,
// line or shade; '?' for a letter without a one-letter stand-in (Cyrillic,
// "Æ"), never another letter.
char ascii_stand_in(char32_t ch);

// The screen's code page: 437, or the DOS code page that VIREON_CODEPAGE names
// (850, 852, 866, ...), read once. Bytes 128-255 of another page come from
// the program's own table of it (single_byte_set), else from the C library's
// iconv; bytes the page lacks, and bytes below 128, keep their code page 437
// form.
int screen_codepage();
char32_t screen_to_unicode(std::uint8_t byte);
// The screen byte for a Unicode character, or -1 when the page has none.
int unicode_to_screen(char32_t ch);
// The screen byte that shows the character a code page 437 byte shows (a
// frame, line, shade or arrow drawn by its 437 byte), or -1 when the screen's
// page lacks it.
int drawing_to_screen(std::uint8_t cp437_byte);
// Makes `codepage` the screen's code page (the configuration's, tests); false
// when iconv lacks it.
bool set_screen_codepage(int codepage);
// The code page VIREON_CODEPAGE names, 0 when it is unset or empty: it wins
// over the configuration's.
int environment_codepage();

// The Unicode characters of bytes 128-255 of a single-byte set the program
// carries its own table for (the DOS code pages, ISO 8859, KOI8, the Windows
// pages), by any usual spelling of its name ("CP850", "IBM850", "ISO-8859-1",
// "iso88591", "KOI8-R", "WINDOWS-1251"); 0 where the set has no character.
// Null for any other set. These need no converter of the C library, which a
// static program cannot load.
const char32_t* single_byte_set(std::string_view name);

// An ASCII stand-in for a character a code page may lack: a Latin letter
// without its accent ("A" for U+00C0, "ss" for U+00DF), a typographic sign
// in plain signs ("EUR", "...", "--"); empty for one without.
std::string_view transliteration(char32_t ch);

// Encodes ch as UTF-8 into out (room for size bytes); returns the bytes written,
// 0 when out is too small or ch is not a valid scalar value.
std::size_t utf8_encode(char32_t ch, char* out, std::size_t size);

// Decodes the UTF-8 character at text[at] and steps past it; -1 for a byte
// that begins no well-formed sequence (overlong forms and surrogates are
// none), which is stepped past alone.
long utf8_decode(std::string_view text, std::size_t& at);

// Screen code-page bytes as UTF-8; bytes below 128 (line ends, tabs, escapes)
// stay as they are.
std::string screen_to_utf8(std::string_view bytes);

// Screen code-page bytes in code page 437, the set that offline readers take
// a packet without a word on its set to be in. A character 437 lacks becomes
// its stand-in (transliteration), else '?', counted in *lost (when given).
std::string screen_to_cp437(std::string_view bytes, std::size_t* lost = nullptr);

}  // namespace platform
