// The translation-table compiler: character-set translation files and escape
// files compiled into one file of fixed-size records (all translation records
// in configuration order, then all escape records), and the readers of that file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kXlatRecordSize = 1070;
inline constexpr std::size_t kEscapeRecordSize = 1310;
inline constexpr std::size_t kXlatNameRoom = 16;  // characters of a set name (field of 17)
inline constexpr std::size_t kEscapeNameRoom =
    29;  // characters of an escape table name (field of 30)

// One character-set table. Entry: number of output bytes (0-3), then the bytes.
struct XlatRecord {
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t level = 0;  // 1: the table lists all 256 codes
    std::string source_set;
    std::string target_set;
    std::array<std::array<std::uint8_t, 4>, 256> table{};

    XlatRecord();  // every code maps to itself
};

// One escape table: 256 entries of two escape characters and three output
// bytes, the entries given sorted, the rest zero.
struct EscapeRecord {
    std::string name;
    std::array<std::array<std::uint8_t, 5>, 256> entries{};
};

// The value of the character-set control line for a text in `set` whose table
// has `level`: "LATIN-1 2", the set alone at level 0. UTF-8 is named at its own
// level, 4, whatever level its table translates at.
std::string CharsetLineValue(std::string_view set, int level);

// Parse a table file's text. Broken lines are reported as configuration
// errors naming `label` and the line; a broken table line leaves its code as
// it was and the following lines keep their codes.
XlatRecord ParseXlatTable(std::string_view text, std::string_view label);
EscapeRecord ParseEscapeTable(std::string_view text, std::string_view label);

// The records in their file form, and back (false when the bytes are short).
std::vector<std::uint8_t> EncodeXlatRecord(const XlatRecord& r);
std::vector<std::uint8_t> EncodeEscapeRecord(const EscapeRecord& r);
bool DecodeXlatRecord(std::span<const std::uint8_t> bytes, XlatRecord& r);
bool DecodeEscapeRecord(std::span<const std::uint8_t> bytes, EscapeRecord& r);

// Compiles the table files and escape files, in order, into `compiled`
// (through a temporary file). A file that cannot be read gives an identity
// (translation) or empty (escape) record in its place, so the positions still
// match the configured lists; each file read is registered as a configuration
// source. False when the compiled file cannot be written.
bool CompileTranslationFiles(std::string_view compiled, std::span<const std::string> table_files,
                             std::span<const std::string> escape_files);

// The same with the compiled name of the configuration in the home directory
// and relative file names completed with the translation directory.
bool CompileTranslationTables(std::span<const std::string> table_files,
                              std::span<const std::string> escape_files);

struct CharsetMap;
// The tables installed for a screen code page (those of code page 437 when
// none are installed for it), each from a set to the local set and back.
std::vector<CharsetMap> InstalledCharsetMaps(int codepage);

// The compiled file's path from the configuration (home directory).
std::string CompiledXlatPath();

// Reads record `index` of the compiled file: translation records first, then
// escape records after `table_count` translation records.
bool ReadCompiledXlat(std::string_view compiled, std::size_t index, XlatRecord& r);
bool ReadCompiledEscape(std::string_view compiled, std::size_t table_count, std::size_t index,
                        EscapeRecord& r);
