// Language texts: the 395 texts the program shows, each with its built-in
// default, replaced from the configured language file (through a compiled
// cache of its own) and at run time from further language files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kLanguageSlots = 395;
inline constexpr std::uint16_t kLanguageEndHash = 0xFFFF;
// Slots 0 to 37: short and long day names, short and long month names.
inline constexpr std::size_t kLanguageDateNames = 38;
inline constexpr std::size_t kLanguageOutOfMemory = 89;

// The id that names a slot in language files, and its built-in text.
struct LanguageDefault {
    const char* id;
    const char* text;
};
// In slot order.
std::span<const LanguageDefault> LanguageDefaults();

struct LanguageRecord {
    std::uint16_t id_hash;     // keyword hash of the id; kLanguageEndHash ends the table
    std::uint16_t slot;        // the slot this record sets
    const char* default_text;  // null in the end record
};

class LanguageTable {
  public:
    LanguageTable();

    // The records sorted by id hash, the end record last.
    std::span<const LanguageRecord> records() const;
    // The record of an id hash (binary search); null when none.
    const LanguageRecord* find(std::uint16_t hash) const;

    bool has_text(std::size_t slot) const { return text(slot) != nullptr; }
    // The slot's text; null while it has none.
    const char* text(std::size_t slot) const;
    void set_text(std::size_t slot, std::string_view text);
    void clear_text(std::size_t slot);
    void clear_all();

  private:
    // A text the same as the slot's built-in one points at it; another is
    // the slot's own.
    struct Slot {
        const char* builtin = nullptr;
        std::optional<std::string> own;
    };
    std::vector<Slot> slots_;
};

// Builds the global table (language_table), gives the out-of-memory slot its
// text, registers FreeLanguageTable as an exit routine (once) and installs
// the table's texts into the screen services (screen_lang_text).
void InitLanguageTable();
// Releases the table and clears the date module's name overrides.
void FreeLanguageTable();

// The slot's current text, else its built-in one ("" for a bad slot).
const char* LanguageText(std::size_t slot);

// Stores a text for an id hash, one pair of enclosing quotes removed:
// 0 stored; -1 no slot has the hash; -2 refused because its printf
// conversions differ from the built-in text's (a wrong one would crash);
// -3 refused because a width or precision has more than three digits.
int SetLanguageText(std::uint16_t hash, std::string_view text);

// True when text takes the same printf arguments as the slot's built-in
// text (conversions of the same kinds in the same order, no %n, no width or
// precision of more than three digits).
bool LanguageFormatAgrees(std::size_t slot, std::string_view text);

// False when a conversion of the printf format has a width or precision of
// more than three digits.
bool FormatWidthsFit(std::string_view text);

// Start-up reading of the configured language file: from the compiled file
// when the text is unchanged and the compiled file is from this build, else
// from the text (then the compiled file is written again). force is the
// recompile level. Non-zero when the text was processed.
int ReadLanguageFile(int force);

// Run-time reading of a further language file that overrides the texts it
// names; null when the file cannot be opened.
LanguageTable* LoadLanguage(std::string_view name);

// Copies slots 0 to 37 into the date formatter's name overrides.
void CopyNamesToDateModule();

// Where LoadLanguage shows its reports while the screen runs (an
// information window); unset, they are not shown.
// InitLanguageTable installs ShowLanguageNotice: the information window for
// up to 10 seconds or until a key is pressed.
using LanguageNoticeFn = void (*)(std::string_view text);
extern LanguageNoticeFn language_notice;
void ShowLanguageNotice(std::string_view text);

// The first line of the compiled language file: the build that wrote it.
std::string LanguageCompiledStamp();
