// Character-set translation at run time: the current table read from the
// compiled translation file, the three escape tables (composed characters,
// I51 and mnemonic escapes), the translation of texts through them, and the
// character-set lines that choose a table while a message is split into lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "msgbase/message.h"

// One record of the compiled translation file.
struct CharsetTable {
    std::int32_t id = 0;
    std::int32_t version = 0;
    std::int32_t level = 0;  // 0 none; bits 1 and 2 translate
    std::string name;        // the set translated from
    std::string value;       // the set translated to, with its level ("LATIN-1 2")
    std::array<std::array<std::uint8_t, 4>, 256> entries{};  // count, then up to three bytes
    // A table from UTF-8 lists, for each local byte, its UTF-8 form; texts are
    // read by whole characters and looked up backwards.
    bool from_utf8 = false;
    std::unordered_map<std::uint32_t, std::uint8_t> utf8_to_local;
    bool keep_soft_cr = false;             // byte 0x8D passes as it is
    std::array<std::uint8_t, 4> own_8d{};  // the table's own entry for 0x8D

    void prepare();  // fills the UTF-8 lookup when the table is from UTF-8
};

enum class EscapeScheme : int { Composed = 0, I51 = 1, Mnemonic = 2 };

struct EscapeTable {
    std::uint32_t count = 0;
    std::array<std::array<std::uint8_t, 5>, 256> entries{};  // pair, then up to three bytes
    // Output bytes of the pair into out (room 3): their count, or -1 without one.
    int lookup(std::uint8_t a, std::uint8_t b, char* out) const;
};

// The translation state of the program: the current table and the escape
// tables loaded at start-up.
struct XlatState {
    std::unique_ptr<CharsetTable> current;
    std::array<std::unique_ptr<EscapeTable>, 3> escapes;
    bool soft_cr_is_break = true;  // byte 0x8D is a soft line break

    const EscapeTable* escape(EscapeScheme s) const {
        return escapes[static_cast<std::size_t>(s)].get();
    }
};
extern XlatState Xlat;

// Loads the first configured pair whose names occur in `from` and `to`
// (without regard to case) as the current table; its level, 0 with no table.
std::uint32_t LoadCharsetTable(std::string_view from, std::string_view to);
// The configured local character set (XLATLOCAL), else "IBMPC".
const char* LocalSet();
// The name a CHRS line gives the bytes of the local set: the local set's own
// name, except that "IBMPC" (the PC's set, as installed tables call it) is
// named by the screen's code page ("CP866" on code page 866).
std::string LocalCharsetLabel();

// The MIME name of a character set as control lines and the configuration
// name it ("LATIN-1 2", "CP866", "KOI8-R"); empty for a set without one.
std::string MimeCharsetName(std::string_view set);
// The MIME name of the screen's code page: the set of a text that went
// through no table.
std::string ScreenMimeCharset();

// Translates the source into dest (room bytes, always terminated when room > 0;
// the result is cut where it would not fit) and returns the end of what was
// written. Without a table the bytes are copied; escapes are still decoded.
char* XlatStr(char* dest, std::size_t room, std::string_view src, std::uint32_t level,
              const CharsetTable* table, bool decode_qp, bool use_i51,
              const XlatState& state = Xlat);
std::string XlatStr(std::string_view src, std::uint32_t level, const CharsetTable* table,
                    bool decode_qp, bool use_i51, const XlatState& state = Xlat);
// A text of the screen's code page as written, which holds no soft line
// breaks: as XlatStr, but 0x8D is the code page's character and goes through
// the table like any other (CP866's capital En becomes UTF-8's).
std::string XlatOwnText(std::string_view src, std::uint32_t level, const CharsetTable* table);
// The same appended to `out`.
void AppendXlatOwnText(std::string& out, std::string_view src, std::uint32_t level,
                       const CharsetTable* table);
// The same into a fixed field of the record, in place.
template <std::size_t N>
void XlatField(char (&field)[N], std::uint32_t level, const CharsetTable* table) {
    const std::string out = XlatOwnText(field, level, table);
    CopyField(field, out);
}

// The bytes that a table (or, without one, a plain copy) turns into exactly
// one byte regardless of their neighbours, and that byte. Escape starts, the
// soft break, '=' and the bytes of UTF-8 sequences are never simple.
struct ByteSteps {
    std::array<std::uint8_t, 256> out{};
    std::array<bool, 256> simple{};
};
ByteSteps SingleByteSteps(const CharsetTable* table);
// Texts from this length on are translated through SingleByteSteps.
inline constexpr std::size_t kSteppedMinimum = 64;

// Translates the character at p (n bytes left) into out (room 3): the bytes
// written; `used` tells how many source bytes it took.
int XlatChar(const CharsetTable& table, const unsigned char* p, std::size_t n, char* out,
             std::size_t& used);

// The escape tables from the compiled file, by their configured names.
void LoadEscapeTablesInto(XlatState& state);

// A character-set line (text after 0x01, or a header line) seen at the start of
// a paragraph: may load a table and switch quoted-printable on; the new level,
// or -1 when it changes nothing.
int CharsetLine(MessageRecord& msg, const char* line, bool& quoted_printable);
