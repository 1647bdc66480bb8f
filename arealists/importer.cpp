/*
 * Runs the import of area lists written by other programs. A hash of the program's name picks a
 * reader from a table, and that reader turns the foreign files into area definitions. The
 * AREAS.BBS reader is here: it parses a named file into the shared echo list, then builds
 * definitions from the list and passes them to the add_area_def hook. The echo list keeps its
 * entries in a vector, with an index from normalised path to position, so reordering the entries
 * calls for a new index. Hooks may be unset and are tested before use.
 */
#include "arealists/importer.h"

#include <algorithm>
#include <cstdio>

#include "arealists/area_def.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "lib/hooks.h"
#include "lib/visible_text.h"

namespace {

constexpr std::uint32_t kTypeEcho = 4;
constexpr std::uint32_t kFmtHudson = 1, kFmtVire = 2, kFmtJam = 4, kFmtSquish = 8, kFmtOpus = 16;
constexpr std::size_t kOptionWidth = 79;
constexpr std::size_t kOriginTextWidth = 79;
// Longest AREAS.BBS line looked at; the rest of a longer one (more nodes) is dropped.
constexpr std::size_t kLineWidth = 4096;

// Changes ASCII letters only and does not depend on the locale, so bytes of national character
// sets compare as they are.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool starts_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && same_nocase(text.substr(0, prefix.size()), prefix);
}

// Blanks and control characters separate the words of foreign text files.
bool is_space(char c) {
    // The cast keeps bytes from 0x80 up as text; as a signed char they would be negative and count
    // as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Empty text is not a number, so an empty location cannot pass for a board.
bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal number a text begins with (0 when it does not), held below 2^32.
std::uint32_t leading_number(std::string_view s) {
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        // Clamping at each digit keeps the product well inside 64 bits however long the number is:
        // 4294967296 gives 4294967295, and 12ab gives 12.
        n = std::min<std::uint64_t>(n * 10 + static_cast<unsigned>(c - '0'), 0xFFFFFFFFu);
    }
    return static_cast<std::uint32_t>(n);
}

// The words are views into s, so its text must outlive them. None of them is empty, which lets the
// caller use front() unchecked.
std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        const std::size_t b = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        if (i > b) words.push_back(s.substr(b, i - b));
    }
    return words;
}

// The words of an AREAFILE line; a word in double quotes may hold blanks.
std::vector<std::string> split_line_words(std::string_view s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size()) break;
        // Quotes count only at the start of a word: a"b c" gives the two words a"b and c". Without
        // a closing quote the word runs to the end of the line, and "" gives an empty word.
        if (s[i] == '"') {
            const std::size_t e = s.find('"', i + 1);
            const std::size_t end = e == std::string_view::npos ? s.size() : e;
            words.emplace_back(s.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        const std::size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        words.emplace_back(s.substr(b, i - b));
    }
    return words;
}

void rewrite_prefix(std::string& path) {
    if (vhooks::rewrite_path_prefix) vhooks::rewrite_path_prefix(path, 0);
}

// Whether the first word of a system line without "!" names an area place:
// a board number, a Squish or JAM base, or a path.
bool looks_like_location(std::string_view word) {
    // Needs a nonempty word because of front(); the caller tests the number of words first.
    return all_digits(word) || word.front() == '$' || word.front() == '!' ||
           word.find_first_of("/\\:") != std::string_view::npos;
}

}  // namespace

// ---- echo list ----

std::string echo_list::key(std::string_view path) {
    std::string k(path);
    for (char& c : k) {
        if (c == '\\') c = '/';
        c = upper(c);
    }
    while (k.size() > 1 && k.back() == '/') k.pop_back();
    return k;
}

// Stores a position and not a pointer, so the growth of the vector does not spoil the index. The
// entry must already be in entries_.
void echo_list::index_path(std::size_t i) {
    by_path_.emplace(key(entries_[i].path), i);
}

// Stores a location as a plain number, as a base name behind $ or !, or as a directory with a
// closing slash; read_areas_bbs later tells the formats apart by these forms.
void echo_list::add(std::string_view tag, std::optional<std::string_view> desc,
                    std::string_view path) {
    echo_entry e;
    e.tag.assign(tag.substr(0, kTagWidth));

    const std::string_view number = trim(path);
    // 007 is stored as 7. The number 0 is no board and becomes the directory 0/, which no longer
    // consists of digits alone.
    if (all_digits(number) && leading_number(number) != 0) {
        e.path = std::to_string(leading_number(number));
    } else {
        e.path.assign(path.substr(0, kPathWidth));
        std::replace(e.path.begin(), e.path.end(), '\\', '/');
        const bool base = !e.path.empty() && (e.path.front() == '$' || e.path.front() == '!');
        if (base) {
            if (e.path.size() > 1 && e.path.back() == '/') e.path.pop_back();
            // The mark is set aside so that the hook sees the bare path, and is put back
            // afterwards.
            std::string rest = e.path.substr(1);
            rewrite_prefix(rest);
            e.path.resize(1);
            e.path += rest;
        } else if (!e.path.empty()) {
            if (e.path.back() != '/') e.path += '/';
            rewrite_prefix(e.path);
        }
        // The added slash or the hook may have made the path longer than the width again.
        if (e.path.size() > kPathWidth) e.path.resize(kPathWidth);
    }

    std::string text;
    // An empty description differs from a missing one: the first is kept as empty, the second is
    // looked up among those given to add_desc, which therefore has to be called earlier.
    if (desc) {
        std::string_view d = *desc;
        while (!d.empty() && is_space(d.front())) d.remove_prefix(1);
        if (d.size() > kDescWidth) {
            // The cut may fall just after a blank, so blanks at the new end are removed.
            d = d.substr(0, kDescWidth);
            while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
        }
        text.assign(d);
    } else {
        find_desc(e.tag, text);
    }
    e.desc.assign(std::string_view(text).substr(0, kDescWidth));

    entries_.push_back(std::move(e));
    index_path(entries_.size() - 1);
}

void echo_list::add_desc(std::string_view tag, std::string_view desc) {
    // The tag is cut to the same width as in add, so an overlong tag still finds its description.
    descs_.push_back(
        {std::string(tag.substr(0, kTagWidth)), std::string(desc.substr(0, kDescWidth))});
}

bool echo_list::find_desc(std::string_view tag, std::string& desc) const {
    // With duplicate tags the description added first wins.
    for (const echo_desc& d : descs_) {
        if (same_nocase(d.tag, tag)) {
            desc = d.desc;
            return true;
        }
    }
    return false;
}

// Leaves tag and desc alone when nothing matches. On a match desc is replaced only if it is blank,
// so a description the caller already has is kept.
bool echo_list::find_by_path(std::string& tag, std::string_view path, std::string& desc) const {
    if (entries_.empty()) return false;
    auto it = by_path_.find(key(path.substr(0, kPathWidth)));
    if (it == by_path_.end()) return false;
    const echo_entry& e = entries_[it->second];
    tag = e.tag;
    if (desc.find_first_not_of(" \t\r\n") == std::string::npos) desc = e.desc;
    return true;
}

// The pointer leads into entries_ and must not be kept across add, sort_by_path or free_all. An
// index past the end gives null, which also covers an empty list.
const echo_entry* echo_list::get(std::size_t index) const {
    return index < entries_.size() ? &entries_[index] : nullptr;
}

// Compares unsigned bytes without regard to ASCII case. When one path begins with the other, the
// shorter sorts first, so C:/A/ comes before c:/a/b/.
int echo_list::compare_path(const echo_entry& a, const echo_entry& b) {
    const std::size_t n = std::min(a.path.size(), b.path.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(upper(a.path[i]));
        const unsigned char y = static_cast<unsigned char>(upper(b.path[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.path.size() == b.path.size() ? 0 : (a.path.size() < b.path.size() ? -1 : 1);
}

void echo_list::sort_by_path() {
    // A stable sort leaves entries with equal paths in the order in which they were added.
    std::stable_sort(
        entries_.begin(), entries_.end(),
        [](const echo_entry& a, const echo_entry& b) { return compare_path(a, b) < 0; });
    // The sort has moved the entries, so the positions held in the index no longer fit and it is
    // built anew.
    by_path_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_path(i);
}

// clear keeps the capacity of a vector; shrink_to_fit asks for the memory back.
void echo_list::free_all() {
    entries_.clear();
    entries_.shrink_to_fit();
    by_path_.clear();
    descs_.clear();
    descs_.shrink_to_fit();
}

// ---- importer ----

const std::vector<area_importer::ProgramWord>& area_importer::program_words() {
    // Built on the first call and shared afterwards. The search goes by the hash alone and stops
    // at the first match, so a new word whose hash equals one above it would never reach its own
    // reader.
    static const std::vector<ProgramWord> words = {
        {"AreasBBS", keyword_hash("AreasBBS"), &area_importer::read_areas_bbs},
        {"AREAS.BBS", keyword_hash("AREAS.BBS"), &area_importer::read_areas_bbs},
        {"D'Bridge", keyword_hash("D'Bridge"), &area_importer::read_dbridge},
        {"DBRIDGE", keyword_hash("DBRIDGE"), &area_importer::read_dbridge},
        {"Dutchie", keyword_hash("Dutchie"), &area_importer::read_dutchie},
        {"Ezycom", keyword_hash("Ezycom"), &area_importer::read_ezycom},
        {"FrontDoor", keyword_hash("FrontDoor"), &area_importer::read_frontdoor},
        {"Fastecho", keyword_hash("Fastecho"), &area_importer::read_fastecho},
        {"Fastecho", 32775, &area_importer::read_fastecho},  // a second word of the same reader
        {"FidoPCB", keyword_hash("FidoPCB"), &area_importer::read_fidopcb},
        {"FMail", keyword_hash("FMail"), &area_importer::read_fmail},
        {"GEcho", keyword_hash("GEcho"), &area_importer::read_gecho},
        {"IMAIL", keyword_hash("IMAIL"), &area_importer::read_imail},
        {"InterMail", keyword_hash("InterMail"), &area_importer::read_intermail},
        {"LoraBBS", keyword_hash("LoraBBS"), &area_importer::read_lorabbs},
        {"Maximus", keyword_hash("Maximus"), &area_importer::read_maximus},
        {"ME2", keyword_hash("ME2"), &area_importer::read_me2},
        {"Opus", keyword_hash("Opus"), &area_importer::read_opus},
        {"PCBoard", keyword_hash("PCBoard"), &area_importer::read_pcboard},
        {"Portal", keyword_hash("Portal"), &area_importer::read_portal},
        {"ProBoard", keyword_hash("ProBoard"), &area_importer::read_proboard},
        {"QFront", keyword_hash("QFront"), &area_importer::read_qfront},
        {"QuickBBS", keyword_hash("QuickBBS"), &area_importer::read_quickbbs},
        {"RA-ECHO", keyword_hash("RA-ECHO"), &area_importer::read_raecho},
        {"RAECHO", keyword_hash("RAECHO"), &area_importer::read_raecho},
        {"RemoteAccess", keyword_hash("RemoteAccess"), &area_importer::read_remoteaccess},
        {"Squish", keyword_hash("Squish"), &area_importer::read_squish},
        {"Squish", 5559, &area_importer::read_squish},  // a second word of the same reader
        {"SuperBBS", keyword_hash("SuperBBS"), &area_importer::read_superbbs},
        {"Termail", keyword_hash("Termail"), &area_importer::read_termail},
        {"TMAIL", keyword_hash("TMAIL"), &area_importer::read_termail},
        {"timEd", keyword_hash("timEd"), &area_importer::read_timed},
        {"TosScan", keyword_hash("TosScan"), &area_importer::read_tosscan},
        {"WaterGate", keyword_hash("WaterGate"), &area_importer::read_watergate},
        {"WMail", keyword_hash("WMail"), &area_importer::read_wmail},
        {"XMail", keyword_hash("XMail"), &area_importer::read_xmail},
        {"AdeptXBBS", keyword_hash("AdeptXBBS"), &area_importer::read_adeptxbbs},
    };
    return words;
}

// A result of 1 says that the program is known, not that its files were found or read; 0 means no
// table entry has this hash.
int area_importer::read_areafile(std::uint16_t program_hash, std::string_view rest) {
    for (const ProgramWord& w : program_words()) {
        if (w.hash != program_hash) continue;
        (this->*w.reader)(rest);
        return 1;
    }
    return 0;
}

void area_importer::report(std::string_view text) const {
    // Names and lines of foreign files: no control byte reaches the terminal.
    const std::string shown = visible_text(text);
    if (vhooks::cfg_error) {
        vhooks::cfg_error(shown);
    } else {
        // The line break is added after the filtering, so visible_text does not get to see it.
        std::fputs(("\n* " + shown).c_str(), stdout);
        std::fflush(stdout);
    }
}

void area_importer::notice(std::string_view text) const {
    std::fputs(("\n* " + std::string(text)).c_str(), stdout);
    std::fflush(stdout);
}

void area_importer::print(std::string_view text) const {
    // quiet silences these progress lines; report and notice do not look at it.
    if (quiet) return;
    std::string line(1, '\n');
    line += visible_text(text);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// Leaves rooted, home and drive paths alone. base_path goes in front without a separator, so it
// has to end in one: /bbs/ and echo/ give /bbs/echo/.
void area_importer::prefix_path(std::string& path) const {
    if (base_path.empty() || path.empty()) return;
    if (path.front() == '/' || path.front() == '\\' || path.front() == '~') return;
    if (path.size() >= 2 && path[1] == ':') return;
    path = base_path + path;
}

// Appends the areas of one file to echoes. False means an empty file name or a file that did not
// open; skipped lines still give true. origin changes only when a system line names one, so the
// caller's value survives a file without it.
bool area_importer::load_areas_bbs(std::string_view name, std::string& origin,
                                   std::string_view options) {
    std::string file(name);
    expand_env_vars(file, echo_list::kPathWidth);
    file = join_path_name(area_path, file);
    if (file.empty()) return false;
    vfile f;
    if (!f.fopen(file, "rt", share_mode)) return false;
    // The buffer has to be set before the first read from the stream.
    f.setvbuf(nullptr, _IOFBF, 8192);
    if (vhooks::foreign_cfg_file) vhooks::foreign_cfg_file(file, options);
    print("* Reading " + file);

    // The file belongs to the tosser: a line we cannot use is said and
    // passed over, never counted as an error of our configuration.
    auto broken = [&](unsigned line_no, const char* what) {
        notice(file + ": " + what + " at line " + std::to_string(line_no) + ", skipped.");
    };

    bool first = true;
    unsigned line_no = 0;
    char piece[256];
    std::string line;
    bool more = true;
    while (more) {
        // One whole line, however many pieces it takes; only its head is kept.
        line.clear();
        bool got = false;
        while (true) {
            // One call brings at most 255 characters. A piece without a line break at its end
            // means that the line goes on or the file has ended.
            if (!f.fgets(piece, sizeof piece)) {
                more = false;
                break;
            }
            got = true;
            std::string_view p(piece);
            const bool end = !p.empty() && p.back() == '\n';
            if (end) p.remove_suffix(1);
            if (line.size() < kLineWidth) line.append(p.substr(0, kLineWidth - line.size()));
            if (end) break;
        }
        // Nothing was read, so the file ended right after a line break. A last line without a
        // break has got set and is still handled.
        if (!got) break;
        ++line_no;

        std::string_view l = line;
        while (!l.empty() && is_space(l.front())) l.remove_prefix(1);
        if (l.empty()) continue;
        const char c0 = l.front();
        // Lines skipped here or just below leave first set, so comments may stand before the
        // system line.
        if (c0 == ';' || c0 == '%' || c0 == '-' || c0 == '#' || c0 == '@') continue;
        if ((l.size() >= 2 && upper(c0) == 'P' && is_space(l[1])) || starts_nocase(l, "PASSTHRU"))
            continue;

        std::optional<std::string_view> desc;
        // Split off before the search for "!", so that one inside a description does not turn an
        // area line into a system line. A semicolon with nothing after it gives an empty
        // description, which stops add from looking one up.
        if (const std::size_t semi = l.find(';'); semi != std::string_view::npos) {
            desc = trim(l.substr(semi + 1));
            l = l.substr(0, semi);
        }

        // The search starts at 1 because a leading "!" marks a JAM base: "!/jam/net NET" is an
        // area line, "My BBS ! Sysop" a system line.
        const std::size_t bang = l.size() > 1 ? l.find('!', 1) : std::string_view::npos;
        const std::vector<std::string_view> words = split_words(l);
        // The first line names the system: its origin text, then "!" and the sysop.
        const bool system_line =
            bang != std::string_view::npos ||
            (first && (words.size() < 2 || !looks_like_location(words.front())));
        // From here on a line without "!" is taken as an area line, whatever its first word looks
        // like.
        first = false;
        if (system_line) {
            std::string_view text = bang != std::string_view::npos ? l.substr(0, bang) : trim(l);
            // crashexport writes this where the tosser knows no origin: it names
            // none, and the areas take the configured one.
            if (!same_nocase(trim(text), "Default origin"))
                origin.assign(text.substr(0, kOriginTextWidth));
            continue;
        }

        if (words.size() < 2) {
            broken(line_no, "Area line without an echo tag");
            continue;
        }
        std::string location(words[0]);
        const std::string_view tag = words[1];
        // A third word beginning with JAM is another way to mark the base. It is turned into the
        // leading "!" from which read_areas_bbs chooses the format.
        if (words.size() > 2 && starts_nocase(words[2], "JAM") && location.front() != '!')
            location.insert(location.begin(), '!');
        if ((location.front() == '$' || location.front() == '!') && location.size() == 1) {
            broken(line_no, "Area line without a path");
            continue;
        }
        // Tested after the mark was inserted, since the mark counts towards the width.
        // echo_list::add would cut a longer path without a word, and the area would then point to
        // another place.
        if (location.size() > echo_list::kPathWidth) {
            broken(line_no, "Path longer than 259 characters");
            continue;
        }
        if (tag.size() > echo_list::kTagWidth) {
            broken(line_no, "Echo tag longer than 80 characters");
            continue;
        }
        echoes.add(tag, desc, location);
    }
    return true;
}

// Takes a line of file names and options. The entries of the echo list become definitions whose
// format follows from the form of the stored location.
void area_importer::read_areas_bbs(std::string_view text) {
    const std::string options(text.substr(0, kOptionWidth));
    std::string origin;
    for (const std::string& name : split_line_words(text)) {
        // An empty name comes from "" in the line, and a word with a leading "-" is an option.
        if (name.empty() || name.front() == '-') continue;
        load_areas_bbs(name, origin, options);

        for (std::size_t i = 0; i < echoes.count(); ++i) {
            const echo_entry& e = *echoes.get(i);
            AreaDef def;
            def.Reset();
            def.type = kTypeEcho;
            def.attr = attr_echo;
            // Only a location of digits alone is a board; "150abc" is a directory.
            def.board = all_digits(e.path) ? leading_number(e.path) : 0;
            std::string path;
            // Boards 1 to 200 are Hudson and 201 to 500 use the Vire format. path stays empty for
            // both, and prefix_path leaves an empty path alone.
            if (def.board >= 1 && def.board <= 200) {
                def.format = kFmtHudson;
            } else if (def.board >= 201 && def.board <= 500) {
                def.format = kFmtVire;
            } else if (!e.path.empty() && (e.path.front() == '$' || e.path.front() == '!')) {
                def.format = e.path.front() == '$' ? kFmtSquish : kFmtJam;
                // The mark has to go before prefix_path, which judges by the first character
                // whether a path is rooted: $/sq/net gives Squish with the path /sq/net.
                path = e.path.substr(1);
            } else {
                // A type of 0 means none is configured, and Opus is used instead.
                def.format = fido_msg_type ? fido_msg_type : kFmtOpus;
                path = e.path;
            }
            prefix_path(path);
            def.path.assign(std::string_view(path).substr(0, AreaDef::kPathWidth));
            def.desc.assign(std::string_view(e.desc).substr(0, AreaDef::kDescWidth));
            def.echo_id.assign(std::string_view(e.tag).substr(0, AreaDef::kEchoIdWidth));
            set_area_origin(def, origin);
            // Comes last, because the hook is handed the filled definition with its origin.
            if (vhooks::add_area_def) vhooks::add_area_def(def);
        }
    }
}

// The text is cut before the hook is called, so the hook sees the stored form. The returned
// reference is to def's own field and lives no longer than def.
const std::string& set_area_origin(AreaDef& def, std::string_view text) {
    def.origin.assign(text.substr(0, AreaDef::kOriginWidth));
    if (vhooks::area_origin_index) vhooks::area_origin_index(def, def.origin);
    return def.origin;
}
