// The line model: a message's raw text split into classified, wrapped line
// records and the display index built from them; the line-list primitives that
// the writer, the editor and the drivers' dumps use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/text/soft_cr.h"
#include "msgbase/message.h"

// What the line model reads of the current area's settings. The area settings
// module installs `line_model_settings`; unset, the defaults below and the
// configuration's reader view switches apply.
struct LineModelSettings {
    bool requote = true;        // a quote wrapped at the width keeps its prefix
    bool header_block = false;  // a leading block of Internet headers is recognised
    bool tagline = true;        // the tagline text is kept in the record
    int show_hidden = -1;       // -1: the configuration's reader switches
    int show_control = -1;
    int show_quotes = -1;
    const char* import_charset = nullptr;  // "LATIN1QP": quoted-printable body
};
using LineModelSettingsFn = LineModelSettings (*)();
inline LineModelSettingsFn line_model_settings = nullptr;

// The Internet header decoder of names and subjects (encoded words), given
// the record's charset level; installed by the header decoding module. Unset,
// the texts stay as stored.
using DecodeHeaderTextFn = void (*)(char* text, std::size_t room, std::uint32_t level);
inline DecodeHeaderTextFn decode_header_text = nullptr;
// Decodes the display names, the names and (unless it lists files) the subject.
void DecodeHeaderTexts(MessageRecord& msg);

// The character-set services the line model calls; the translation module
// installs them. Unset, texts are shown untranslated.
struct LineModelCharset {
    // Loads the table that turns `from` into `to` for the record; its level (0 none).
    std::uint32_t (*load_table)(MessageRecord& msg, const char* from, const char* to) = nullptr;
    // A character-set control or header line (text after 0x01): may load a table
    // and switch quoted-printable on; the new level, or -1 when unchanged.
    int (*charset_line)(MessageRecord& msg, const char* line, bool& quoted_printable) = nullptr;
    // The translation of the character at p (n bytes left) into out (room 3):
    // the count of bytes written; `used` is set to the source bytes taken.
    int (*translate)(const unsigned char* p, std::size_t n, char* out, std::size_t& used) = nullptr;
    // The escape table of a scheme (0 composed, 1 I51, 2 mnemonic): the output
    // bytes of the pair into out (room 3), -1 without a match, -2 without a table.
    int (*escape)(int scheme, unsigned char a, unsigned char b, char* out) = nullptr;
    const char* local_set = "IBMPC";
};
inline LineModelCharset line_model_charset;

// Stores the width in the record and builds its line list; a negative width is
// its absolute value in join mode (soft-broken lines are joined again); decode
// non-zero decodes the names and subject afterwards. For reading, a quote broken
// at the width takes the next quote line of the same prefix into its
// continuation; `keep_line_ends` keeps every line end of the text instead, so
// that the lines give the text back (LinesToText) at any width.
// `texts` borrow: a line that is the raw text's bytes up to a CR keeps them
// where they are (the CR made its end, put back by RestoreStoredText), so a
// large text is held once; for a message shown, whose lines are only read.
enum class LineTexts { copy, borrow };
void TextToLines(MessageRecord& msg, int width, int decode, bool keep_line_ends = false,
                 LineTexts texts = LineTexts::copy);
void BuildLineList(MessageRecord& msg, int width, int decode, bool keep_line_ends = false,
                   LineTexts texts = LineTexts::copy);
// The text of the line less the quote prefix a wrap carried onto it.
std::string_view LineOwnText(const LineRecord* line);
// Joins each quote line that a wrap at the width broke, its continuations
// carrying copies of its prefix, back into the one line it was; the lines from
// `first` on, the first is kept.
void JoinCarriedQuotes(LineRecord* first);
// Tearline, tagline, origin, SEEN-BY, AREA and signature lines, bottom up.
void ClassifyLines(MessageRecord& msg, int parse);
// Rebuilds the null-ended index of shown lines (-1: the area's view switch).
LineRecord** MakeLineIndex(MessageRecord& msg, int show_hidden, int show_control, int show_quotes);

// Links line before `where` (position <= 0) or after it; nothing with a null `where`.
LineRecord* InsertLine(LineRecord* line, LineRecord* where, int position);
// Unlinks and frees the line; the next line, else the previous one, else null.
LineRecord* DeleteLine(LineRecord* line);
LineRecord* FirstLine(LineRecord* line);
LineRecord* LastLine(LineRecord* line);
LineRecord* InsertTextLine(LineRecord* where, const char* text, int position);
LineRecord* AddLine(LineRecord* where, const char* text);
// The echo id of the listed area with this echo id (any case), or null.
const char* FindEchoId(std::string_view id);
LineRecord* AddKludgeLine(LineRecord* where, const char* text, int position);
// printf into 256 bytes (cut to 255), appended after *cur, which advances.
LineRecord* AddLineF(LineRecord** cur, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// One line per 16 bytes: "%04X   " and the hex and character columns.
LineRecord* AddHexDumpLines(LineRecord** cur, const void* data, std::size_t count);
// One dump line of up to 16 bytes (layout 2) into out.
void FormatHexDumpLine(char* out, std::size_t room, const std::uint8_t* data, std::size_t count);
