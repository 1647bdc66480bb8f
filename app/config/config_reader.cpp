// Configuration text reader and keyword dispatch.
#include "app/config/config_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "app/areas/area_defs.h"
#include "app/config/compiled_cache.h"
#include "app/config/globals.h"
#include "app/config/switches.h"
#include "app/ui/exits.h"
#include "app/ui/startup_state.h"
#include "ftn/area_groups.h"
#include "lib/crc.h"
#include "lib/error_text.h"
#include "lib/file.h"
#include "lib/sound.h"
#include "lib/util.h"
#include "lib/visible_text.h"
#include "platform/ppath.h"

// Turns configuration text into settings. ReadConfigText walks a file line by line, hashes the
// keyword, handles conditions, IGNORE, INCLUDE and AREAFILE itself, and passes the remaining lines
// in force to DispatchKeyword, which finds the handler by hash. Nested reads and keyword handlers
// share their state through CfgParse, so ResetCfgReader belongs before a fresh top-level read: the
// quiet, trace, mute and old-name flags are taken from the start-up options there. The small value
// helpers below serve both the reader and the handlers.
std::string KeywordValue;
int CfgErrorCount = 0;
CfgParseState CfgParse;

namespace {

constexpr int kErrOpen = 1;
// Size of the line buffer; the unknown-keyword message adds 128 to it, so that a keyword filling
// the line still leaves space for the words around it.
constexpr std::size_t kLineRoom = 1024;

// Control words are compared by hash alone. They are compile-time constants because those of the
// conditions and IGNORE are case labels, where two equal hashes would not compile.
constexpr std::uint16_t kIf = keyword_hash("IF");
constexpr std::uint16_t kElif = keyword_hash("ELIF");
constexpr std::uint16_t kElseIf = keyword_hash("ELSEIF");
constexpr std::uint16_t kElse = keyword_hash("ELSE");
constexpr std::uint16_t kEndIf = keyword_hash("ENDIF");
constexpr std::uint16_t kIgnore = keyword_hash("IGNORE");
constexpr std::uint16_t kInclude = keyword_hash("INCLUDE");
constexpr std::uint16_t kAreaFile = keyword_hash("AREAFILE");

// Plain ASCII, independent of the locale: bytes above 127 pass unchanged, so the map keys come out
// the same on every system.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One lookup map for every keyword table: current names by first letter and
// hash, older names by hash alone.
struct KeywordMap {
    std::unordered_map<std::uint32_t, void (*)(std::string_view)> current;
    std::unordered_map<std::uint16_t, void (*)(std::string_view)> older;

    // The key of a current name packs the upper-cased first letter above the 16-bit hash: 'I'
    // (0x49) with hash 0x1234 gives 0x491234. Two names of equal hash therefore clash only if they
    // also share the first letter. emplace keeps the entry already there, so on a clash the table
    // added first wins.
    void add(std::span<const CfgKeyword> table) {
        for (const CfgKeyword& k : table) {
            if (!k.name || !k.handler || !is_letter(k.name[0])) continue;
            const std::uint16_t h = keyword_hash(k.name);
            if (k.old_name)
                older.emplace(h, k.handler);
            else
                current.emplace((std::uint32_t(std::uint8_t(upper(k.name[0]))) << 16) | h,
                                k.handler);
        }
    }
};

// Built on the first lookup and kept for the whole run. The order of the add calls is the order of
// precedence between tables.
const KeywordMap& keyword_map() {
    static const KeywordMap map = [] {
        KeywordMap m;
        m.add(identity_keywords());
        m.add(paths_keywords());
        m.add(area_keywords());
        m.add(reader_keywords());
        m.add(editor_keywords());
        m.add(screen_keywords());
        return m;
    }();
    return map;
}

// Files being read, outermost first, to refuse an include cycle.
std::vector<std::string> open_files;

// Blanks go before the quotes, so blanks inside quotes survive. With home "/cfg", the value
// "sub\a.cfg" becomes "/cfg/sub/a.cfg". An empty name stays empty instead of turning into the home
// directory, which the group file check relies on.
std::string full_path(std::string_view name) {
    std::string n(CfgUnquote(CfgTrim(name)));
    std::replace(n.begin(), n.end(), '\\', '/');
    if (n.empty()) return n;
    if (ppath::is_absolute(n)) return ppath::to_native(n);
    std::string home = CfgHomeDir();
    if (!home.empty() && home.back() != '/') home += '/';
    return home + n;
}

// Only reports and counts the error; the caller still carries out the control word.
void misplaced(const char* file, const char* word, unsigned line, const char* tail = "") {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s: Misplaced %s at line %u.%s", file, word, line, tail);
    CfgError(buf);
}

}  // namespace

void CfgConsole(std::string_view text) {
    // Texts of foreign area files pass here on their way to the terminal.
    const std::string shown = visible_text(text);
    std::printf("\n%s", shown.c_str());
    // The text ends without a line break, so a line-buffered terminal would hold it back without
    // this flush.
    std::fflush(stdout);
}

// An empty text prints nothing but still counts, and muting silences the beep without affecting
// the count.
void CfgError(std::string_view text, bool sound) {
    if (!text.empty()) CfgConsole(std::string("* ") + std::string(text));
    if (sound && !CfgParse.mute) beep();
    ++CfgErrorCount;
}

std::string CfgHomeDir() {
    // Asked anew on each call, so a home path set part-way through the text applies to the
    // relative names that follow it.
    if (cfg && !cfg->paths.home_path.empty()) return cfg->paths.home_path;
    // A start from the compiled configuration reads no text, so the reader's
    // own home is never set: the configuration's location then holds it.
    if (!CfgParse.home.empty()) return CfgParse.home;
    return ConfigLocation.home;
}

void ResetCfgReader() {
    // The whole state is replaced first; the flags must be copied after it or they would fall back
    // to their defaults.
    CfgParse = CfgParseState{};
    CfgParse.quiet = StartOpts.quiet;
    CfgParse.trace = StartOpts.very_verbose;
    CfgParse.mute = StartOpts.mute;
    CfgParse.old_names = StartOpts.old_keywords;
    CfgParse.home = ConfigLocation.home;
    open_files.clear();
}

std::int32_t CfgNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Holding v at 2^32 keeps the next multiplication far inside 64 bits while staying beyond
        // the 32-bit range, so the clamp still sees an overflow: "99999999999" ends as 2147483647,
        // and with a minus sign as -2147483648.
        if (v > (1LL << 32)) v = 1LL << 32;  // held, no overflow
    }
    if (neg) v = -v;
    v = std::clamp<long long>(v, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(v);
}

std::string_view CfgTrim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

std::string_view CfgUnquote(std::string_view text) {
    if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
        const char q = text.front();
        text.remove_prefix(1);
        // Only the same quote character is taken off the end: "abc' keeps its final single quote.
        // The emptiness test covers a text that was a lone quote.
        if (!text.empty() && text.back() == q) text.remove_suffix(1);
    }
    return text;
}

std::string CfgCut(std::string_view text, std::size_t width) {
    return std::string(text.substr(0, std::min(width, text.size())));
}

bool CfgSameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool CfgAddGroupItem(int kind, std::span<const std::uint8_t> bytes) {
    return CfgParse.in_group && area_groups && area_groups->add_item(kind, bytes);
}

bool CfgAddGroupText(int kind, std::string_view text) {
    return CfgParse.in_group && area_groups && area_groups->add_string_item(kind, text);
}

bool CfgAddGroupNumber(int kind, std::int32_t value) {
    const std::uint32_t u = static_cast<std::uint32_t>(value);
    // Least significant byte first, whatever the machine's own order: 258 is stored as 2, 1, 0, 0.
    const std::uint8_t b[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                               std::uint8_t(u >> 24)};
    return CfgAddGroupItem(kind, b);
}

bool EvaluateCondition(std::string_view text) {
    text = CfgTrim(text);
    // This build runs on Linux: the platform words say so.
    for (const char* w : {"LINUX", "UNIX"})
        if (CfgSameText(text, w)) return true;
    // These must be tested before the number below, since "386" would otherwise read as non-zero
    // and count as true.
    for (const char* w : {"OS/2", "OS2", "INOS2", "NT", "W32", "WIN32", "386", "DOS"})
        if (CfgSameText(text, w)) return false;
    for (const char* w : {"TORNFELL", "YES", "TRUE", "ON"})
        if (CfgSameText(text, w)) return true;
    // Any other word has no leading digits and gives 0, so "NO" and "OFF" are false without being
    // listed.
    return CfgNumber(text) != 0;
}

bool DispatchKeyword(std::uint16_t hash, char first_letter, std::string_view value) {
    // Handlers receive a view of this global, not of the caller's buffer, so the argument stays
    // valid only while KeywordValue is left unchanged.
    KeywordValue.assign(value);
    // Switch keywords are tried first and so take precedence over a table keyword with the same
    // hash.
    if (cfg && SetSwitchKeyword(cfg->switches, hash, KeywordValue)) return true;
    const KeywordMap& map = keyword_map();
    if (is_letter(first_letter)) {
        const auto it =
            map.current.find((std::uint32_t(std::uint8_t(upper(first_letter))) << 16) | hash);
        if (it != map.current.end()) {
            it->second(KeywordValue);
            return true;
        }
    }
    // Older names are matched by hash alone and only after the current names, so they cannot
    // displace one.
    if (CfgParse.old_names) {
        const auto it = map.older.find(hash);
        if (it != map.older.end()) {
            it->second(KeywordValue);
            return true;
        }
    }
    return false;
}

bool ReadConfigText(std::string_view name) {
    const std::string path = full_path(name);
    const std::string resolved = ppath::resolve(path);
    const char* base = base_name(path.c_str());

    // A file that includes itself, directly or further down, would never end.
    if (std::find(open_files.begin(), open_files.end(), resolved) != open_files.end()) {
        CfgError(std::string(base) + ": Include cycle: " + path + " is already being read.", true);
        return false;
    }
    if (CfgParse.depth >= kMaxCfgIncludeDepth) {
        CfgError(std::string(base) + ": Includes nested too deeply at " + path + ".", true);
        return false;
    }

    const int share = cfg ? cfg->paths.share_mode : VSH_DENYNO;
    vfile f;
    if (!f.fopen(resolved, "rt", share)) {
        // The file object keeps its own status; it is put into errno before save_os_error so that
        // the message below can give the reason.
        errno = f.status();
        save_os_error();
        ReportFatal(kErrOpen, __FILE__, __LINE__, "Unable to configuration file.",
                    {path, os_error_text()});
        return false;  // reached only when the error exit has already run
    }
    // Registered for included files and the group file too, since they come through this same
    // function; a later change to one of them then makes the compiled file stale.
    AddCfgFile(resolved, 0);

    if (CfgParse.depth == 0) std::printf(" ... ");
    ++CfgParse.depth;
    open_files.push_back(resolved);
    if (!CfgParse.quiet) CfgConsole("* Reading " + path);

    // Local to this file, whereas the IF state in CfgParse carries over into included files.
    bool skip = false;
    unsigned line_no = 0;
    char buf[kLineRoom];
    while (f.fgets(buf, sizeof buf)) {
        ++line_no;
        // Set again for each line because an INCLUDE handled on the line before leaves its own
        // file and line number here.
        CfgParse.file = base;
        CfgParse.line = line_no;
        for (char* c = buf; *c; ++c)
            if (*c == '\t') *c = ' ';
        char* p = buf;
        while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
        // Blank lines and lines starting with any other character are passed over, but they have
        // already been counted, so reported line numbers match the file.
        if (!is_letter(*p)) continue;
        // A line cut at the buffer's end loses its line break here.
        if (char* nl = std::strchr(p, '\n')) *nl = 0;

        char* keyword = nullptr;
        char* value = p;
        const std::uint16_t hash = keyword_crc16(keyword, value);
        bool control = true;
        switch (hash) {
            case kIf:
                if (CfgParse.in_if) misplaced(base, "IF", line_no, " IF's cannot be nested.");
                CfgParse.in_if = true;
                CfgParse.cond_value = EvaluateCondition(value);
                skip = !CfgParse.cond_value;
                break;
            case kElif:
            case kElseIf:
                if (!CfgParse.in_if || CfgParse.else_seen) misplaced(base, "ELIF/ELSEIF", line_no);
                // Once a branch has been true, cond_value stays true and later ELIFs are skipped
                // unevaluated. For IF DOS, ELIF 1, ELSE: the IF gives false, the ELIF true and is
                // read, and the ELSE flips it to false and is skipped.
                if (CfgParse.cond_value) {
                    skip = true;
                } else {
                    CfgParse.cond_value = EvaluateCondition(value);
                    skip = !CfgParse.cond_value;
                }
                break;
            case kElse:
                if (!CfgParse.in_if || CfgParse.else_seen) misplaced(base, "ELSE", line_no);
                CfgParse.else_seen = true;
                CfgParse.cond_value = !CfgParse.cond_value;
                skip = !CfgParse.cond_value;
                break;
            case kEndIf:
                if (!CfgParse.in_if) misplaced(base, "ENDIF", line_no);
                skip = false;
                CfgParse.else_seen = false;
                CfgParse.in_if = false;
                break;
            case kIgnore:
                // A toggle: the first IGNORE starts a skipped block and the next ends it. It works
                // on the same flag as the conditions, so an ENDIF also ends the skipping.
                skip = !skip;
                break;
            default:
                control = false;
        }
        if (CfgParse.trace)
            std::printf("\n %c%04u: %s %s", skip ? '-' : '+', line_no, keyword, value);
        // Control words are handled above even while skipping, or the ENDIF that ends a skipped
        // block would never be seen. An INCLUDE in a skipped block stops here and its file is not
        // opened.
        if (control || skip) continue;

        if (hash == kInclude) {
            if (!CfgParse.quiet) CfgConsole(std::string("* Including ") + value);
            // The nested call has its own line buffer, so value stays intact while it runs. Its
            // result is not needed: a refused include has already been reported.
            ReadConfigText(value);
            if (!CfgParse.quiet) CfgConsole("* Resuming " + path);
        } else if (hash == kAreaFile) {
            if (!CfgParse.quiet) CfgConsole(std::string("* Handling ") + keyword + " " + value);
            ReadAreaFileLine(value);
            if (!CfgParse.quiet) CfgConsole("* Resuming " + path);
        } else if (!DispatchKeyword(hash, keyword[0], value)) {
            char msg[kLineRoom + 128];
            std::snprintf(msg, sizeof msg, "%s: Unknown keyword \"%s\" at line %u.", base, keyword,
                          line_no);
            CfgError(msg, true);
        }
    }

    // Runs once the outermost file is read through, when the group file name has its final value,
    // and only if no GROUP block was opened. The nested call runs at depth 2, so it does not enter
    // this branch itself.
    if (CfgParse.depth == 1 && cfg) {
        const std::string group_file = full_path(cfg->paths.group_file);
        if (CfgParse.group_counter == 0 && !group_file.empty() && file_exists(group_file)) {
            ReadConfigText(cfg->paths.group_file);
            CfgParse.group_counter = -1;
        }
    }
    f.fclose();
    // The refusals and the failed open return before the push and the increment, so both are
    // undone exactly once here.
    open_files.pop_back();
    --CfgParse.depth;
    if (CfgParse.depth == 0) CfgParse.file.clear();
    // Waits for depth 0, when the included files and the group file have added their groups.
    if (CfgParse.depth == 0 && area_groups) area_groups->prepare();
    return true;
}
