// The configuration text reader: keyword lines, IF/ELIF/ELSE/ENDIF conditions,
// IGNORE blocks, INCLUDE, and the dispatch of each keyword line in force to
// its handler through the keyword tables of the settings modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One keyword of a settings module. The dispatcher hashes every name once
// (keyword_crc16 of the name) into one lookup map.
struct CfgKeyword {
    const char* name;
    void (*handler)(std::string_view value);
    // An older name: accepted only while older names are allowed ("-D" refuses it).
    bool old_name = false;
};

// The keyword tables of the settings modules, consulted by the dispatcher
// after the switch keywords.
std::span<const CfgKeyword> identity_keywords();  // app/config/identity.cpp
std::span<const CfgKeyword> paths_keywords();     // app/config/paths.cpp
std::span<const CfgKeyword> area_keywords();      // app/config/area_keywords.cpp

// The value of the keyword line being handled. Handlers get it as their
// argument too; entry points that run a handler for a text set it first.
extern std::string KeywordValue;
// Configuration errors found so far (also raised by the key-binding and
// language readers); start-up shows the total.
extern int CfgErrorCount;

// Reader state that the keyword modules share.
struct CfgParseState {
    int depth = 0;            // reader calls in progress (top-level file is 1)
    bool in_if = false;       // an IF has been met and its ENDIF not yet
    bool else_seen = false;   // an ELSE has been met in the current IF block
    bool cond_value = false;  // the IF block has already had a true branch
    int group_counter = 0;    // GROUP blocks opened; -1 once the group file was read
    bool in_group = false;    // between GROUP and GROUPEND
    bool quiet = true;        // no "Reading"/"Including"/... messages ("-V" clears)
    bool trace = false;       // one trace line per keyword line ("-VV")
    bool mute = false;        // no beeps ("-M")
    bool old_names = true;    // older keyword names accepted ("-D" clears)
    std::string home;         // home directory for relative names, with a trailing '/'
    std::string file;         // base name of the file being read, and its line
    unsigned line = 0;
};
extern CfgParseState CfgParse;

// Sets the reader's flags from the start-up options and empties its IF and
// group state; the home directory is taken from the configuration paths.
void ResetCfgReader();

// Reads one configuration text file and every file it includes; true when the
// file was opened and read. A file that cannot be opened is a fatal
// configuration error (the error exit), an include cycle or a nesting deeper
// than kMaxCfgIncludeDepth a configuration error naming the file.
inline constexpr int kMaxCfgIncludeDepth = 16;
bool ReadConfigText(std::string_view name);

// Runs the handler of a keyword line; true when the keyword is known (also
// when its handler ignores the value).
bool DispatchKeyword(std::uint16_t hash, char first_letter, std::string_view value);

// Truth of an IF, ELIF or ELSEIF condition.
bool EvaluateCondition(std::string_view text);

// Reports a configuration error: prints "\n* " + text on the console (unless
// empty), beeps unless muted, and raises CfgErrorCount.
void CfgError(std::string_view text, bool beep = false);

// Console message of the reader: a line break, then the text (no trailing break).
void CfgConsole(std::string_view text);

// The directory relative configuration names are joined to: HOMEPATH when
// given, else the directory of the configuration file (also after a start
// from the compiled configuration).
std::string CfgHomeDir();

// Small value helpers of the keyword handlers.
// Decimal value: leading blanks, an optional sign, digits; no digits give 0;
// values beyond the 32-bit range are held at its ends.
std::int32_t CfgNumber(std::string_view text);
// Blanks trimmed at both ends.
std::string_view CfgTrim(std::string_view text);
// Surrounding double or single quotes removed (a lone opening quote too).
std::string_view CfgUnquote(std::string_view text);
// At most width characters of the text.
std::string CfgCut(std::string_view text, std::size_t width);
// ASCII case-insensitive equality.
bool CfgSameText(std::string_view a, std::string_view b);

// A keyword value given as one of a table of words.
struct CfgWord {
    const char* word;
    std::int32_t value;
};

// The value of the whole (trimmed) text among the words, without regard to case.
template <std::size_t N>
bool CfgWordValue(std::string_view text, const CfgWord (&table)[N], std::int32_t& out) {
    text = CfgTrim(text);
    for (const CfgWord& w : table)
        if (CfgSameText(text, w.word)) {
            out = w.value;
            return true;
        }
    return false;
}
// Adds a value to the group opened last (GROUP block); false outside a block.
bool CfgAddGroupItem(int kind, std::span<const std::uint8_t> bytes);
bool CfgAddGroupText(int kind, std::string_view text);
bool CfgAddGroupNumber(int kind, std::int32_t value);
