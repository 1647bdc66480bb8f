// Area definitions: AREADEF and AREASEP lines, AREAFILE imports, ECHOLIST.
#include "app/areas/area_defs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "app/areas/area_list.h"
#include "app/config/compiled_cache.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/identity.h"
#include "app/start/wiring.h"
#include "app/ui/startup_state.h"
#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "lib/hooks.h"
#include "lib/str_util.h"

namespace {

// Counters of one run.
struct AreaDefCounters {
    // Taken once per record that gets past the exclusion test. A redefinition draws a fresh number
    // too, so the numbers in the final list may have gaps.
    std::uint32_t next_areano = 0;
    // Next number for each family of made-up echo ids. They start at 1, so the first nameless
    // netmail area ends in 001.
    std::uint32_t net = 1, echo = 1, local = 1;
    // Set once the first netmail area has been seen, so later ones can't take over the default
    // targets in the configuration.
    bool netmail_added = false;
};
AreaDefCounters counters;

// Maps ASCII letters only and ignores the locale, so comparisons of ids and paths give the same
// result on every system.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool starts_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_nocase(text.substr(0, prefix.size()), prefix);
}

bool is_blank_text(std::string_view s) {
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Tokens of an area line, taken one by one as the configuration reader takes
// keywords: a token ends at a blank and may be quoted or in parentheses.
class Tokens {
  public:
    // Works on a private, NUL-terminated copy, because get_keyword takes a pointer to writable
    // characters. line_ points into buf_, so a copied Tokens would still point at the original's
    // buffer.
    explicit Tokens(std::string_view text) : buf_(text.begin(), text.end()) {
        buf_.push_back('\0');
        line_ = buf_.data();
    }
    // A missing word comes back as an empty string, so the line parsers can ask for all their
    // fields in order without checking for the end first.
    std::string next() {
        char* kw = nullptr;
        get_keyword(kw, line_);
        return kw ? std::string(kw) : std::string();
    }
    // The hash is enough to choose a case, but not for an error message; callers that may have to
    // report the word pass a string to receive it.
    std::uint16_t next_hash(std::string* word = nullptr) {
        std::string w = next();
        if (word) *word = w;
        return keyword_hash(w);
    }
    std::string rest() const { return line_ ? std::string(line_) : std::string(); }
    bool empty() const { return !line_ || !*line_; }

  private:
    std::vector<char> buf_;
    char* line_;
};

// Default attributes by area type. Callers add the attributes written on the line to this value,
// so the type must be known first.
ftn_attr attr_default(std::uint32_t type) {
    if (cfg) return cfg->editor_kw.area_default_attr(type);
    // Local messages, as the configuration's defaults are.
    ftn_attr a;
    a.word[0] = ftn_attr::w0::LOC;
    return a;
}

// Without a configuration no address counts as own.
bool own_address(const ftn_addr& a) {
    if (!cfg) return false;
    for (const auto& aka : cfg->ident.akas)
        if (aka.addr == a) return true;
    return false;
}

// Points into the configuration's address list, or is null when there is none. Callers copy the
// address at once and don't hold the pointer while the list may grow.
const ftn_addr* main_address() {
    return (cfg && !cfg->ident.akas.empty()) ? &cfg->ident.akas[0].addr : nullptr;
}

// Type words of the area lines.
bool type_from_word(std::uint16_t hash, std::uint32_t& type) {
    // EMAIL and NEWS carry the NET or ECHO bit as well as their own, so a test for kTypeNet also
    // catches e-mail areas. An unknown word leaves type untouched.
    switch (hash) {
        case keyword_hash("NET"):
            type = kTypeNet;
            return true;
        case keyword_hash("EMAIL"):
            type = kTypeNet | kTypeEmail;
            return true;
        case keyword_hash("ECHO"):
            type = kTypeEcho;
            return true;
        case keyword_hash("NEWS"):
            type = kTypeEcho | kTypeNews;
            return true;
        case keyword_hash("LOCAL"):
            type = kTypeLocal;
            return true;
        default:
            return false;
    }
}

bool format_from_word(std::uint16_t hash, std::uint32_t& format) {
    // Several words may stand for one format. The hashes are case labels, so a new word whose hash
    // equals an existing one fails to compile instead of being mistaken for it.
    switch (hash) {
        case keyword_hash("OPUS"):
        case keyword_hash("FIDO"):
        case keyword_hash("*.MSG"):
            format = kFmtOpus;
            return true;
        case keyword_hash("FTS1"):
        case keyword_hash("FTSC"):
            format = kFmtFts1;
            return true;
        case keyword_hash("HUDSON"):
        case keyword_hash("QBBS"):
            format = kFmtHudson;
            return true;
        case keyword_hash("VIREBASE"):
        case keyword_hash("VIRE"):
            format = kFmtVire;
            return true;
        case keyword_hash("EZYCOM"):
            format = kFmtEzycom;
            return true;
        case keyword_hash("JAM"):
            format = kFmtJam;
            return true;
        case keyword_hash("SQUISH"):
            format = kFmtSquish;
            return true;
        case keyword_hash("PCB"):
        case keyword_hash("PCBOARD"):
            format = kFmtPcb;
            return true;
        case keyword_hash("WILDCAT"):
        case keyword_hash("WCAT"):
            format = kFmtWCat;
            return true;
        case keyword_hash("XBBS"):
            format = kFmtXbbs;
            return true;
        case keyword_hash("SEP"):
            format = kFmtSeparator;
            return true;
        default:
            return false;
    }
}

bool board_format(std::uint32_t f) {
    return f == kFmtHudson || f == kFmtVire || f == kFmtEzycom;
}

// Skips leading blanks and stops at the first other character, so "12x" gives 12 and "x" gives 0.
// Values too big for 32 bits stick at the maximum; the 64-bit accumulator can't overflow, because
// the test runs after each digit.
std::uint32_t decimal(std::string_view s) {
    std::uint64_t v = 0;
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
        if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(v);
}

// Numbered groups live above 0x8000 so that they can't collide with letter groups: "#5" gives
// 0x8005, "C" gives 67. Anything else, lower-case letters included, means no group (0).
std::uint32_t group_from_word(std::string_view w) {
    if (w.size() > 1 && w[0] == '#') return 0x8000u + (decimal(w.substr(1)) & 0x7FFFu);
    if (w.size() == 1 && w[0] >= 'A' && w[0] <= 'Z') return static_cast<unsigned char>(w[0]);
    return 0;
}

// Normalises the path of a definition for its format; false when refused.
bool normalise_path(AreaDef& def) {
    // Board formats get the board number as their path, so board 12 has the path "12". Later
    // steps, such as the duplicate search, then have a path for every accepted format of this
    // kind.
    auto board_ok = [&](std::uint32_t hi) {
        if (def.board < 1 || def.board > hi) return false;
        def.path = std::to_string(def.board);
        return true;
    };
    // The order matters: prefixes are rewritten first, so backslashes brought in by a replacement
    // are also turned into slashes. Only then are variables expanded and the trailing slash set or
    // removed.
    auto dir_path = [&](bool may_be_empty, bool trailing) {
        if (def.path.empty()) return may_be_empty;
        RewritePathPrefix(def.path, 0);
        std::replace(def.path.begin(), def.path.end(), '\\', '/');
        expand_env_vars(def.path, AreaDef::kPathWidth);
        if (trailing)
            add_backslash(def.path);
        else if (def.path.size() > 1)
            strip_backslash(def.path);
        if (def.path.size() > AreaDef::kPathWidth) def.path.resize(AreaDef::kPathWidth);
        return true;
    };
    switch (def.format) {
        case kFmtHudson:
            return board_ok(200);
        case kFmtVire:
            return board_ok(500);
        case kFmtEzycom:
            return board_ok(1536);
        case kFmtJam:
        case kFmtSquish:
        case kFmtWCat:
        case kFmtXbbs:
            return dir_path(false, false);
        case kFmtOpus:
        case kFmtFts1:
            return dir_path(false, true);
        // The one directory format that may come without a path.
        case kFmtPcb:
            return dir_path(true, false);
        case kFmtSeparator:
            return true;
        default:
            return false;
    }
}

// An empty mask list matches nothing, so an unset option has no effect.
bool matches_any(const std::vector<std::string>& masks, std::string_view echo_id) {
    for (const auto& m : masks)
        if (MatchAreaMask(m, echo_id)) return true;
    return false;
}

// A word of an area line that is not one of the line's words: a configuration
// error naming the file, the line and the word, as an unknown keyword is.
void area_word_error(const char* what, const std::string& word) {
    std::string msg = CfgParse.file.empty() ? std::string() : CfgParse.file + ": ";
    msg += std::string(what) + " \"" + word + "\"";
    if (CfgParse.line) msg += " at line " + std::to_string(CfgParse.line);
    CfgError(msg + ".", true);
}

// The common head of AREADEF and AREASEP; false when the type word is unknown.
bool parse_head(Tokens& t, AreaDef& def) {
    // The calls consume the line from left to right (echo id, description, group, type), so their
    // order is the syntax of the line. The caller goes on reading from the same Tokens.
    def.SetEchoId(t.next());
    def.SetDesc(t.next());
    def.group = group_from_word(t.next());
    std::uint32_t type = 0;
    std::string word;
    if (!type_from_word(t.next_hash(&word), type)) {
        area_word_error("Unknown area type", word);
        return false;
    }
    def.type = type;
    def.attr = attr_default(type);
    return true;
}

// A token written between quotes by the area-definition list, as it was.
std::string unquote(std::string_view s) {
    // Quotes are removed only as a matching pair. Between double quotes \" becomes a plain quote,
    // except where that quote is the closing one: "a\"b" gives a"b, but "a\" keeps its backslash
    // and gives a\. Between single quotes backslashes stay as they are.
    std::string t = trim(s);
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front()) {
        const char q = t.front();
        std::string out;
        for (std::size_t i = 1; i + 1 < t.size(); ++i) {
            if (q == '"' && t[i] == '\\' && t[i + 1] == '"' && i + 2 < t.size()) continue;
            out += t[i];
        }
        return out;
    }
    return t;
}

}  // namespace

// ---- AreaDef ----

void AreaDef::SetEchoId(std::string_view text) {
    echo_id.assign(text.substr(0, kEchoIdWidth));
}

// For ids that come from the definition and not from the user. Under a non-zero id scheme the id
// is emptied on purpose, so that AppendAreaRecord looks one up or makes one.
void AreaDef::SetFixedEchoId(std::string_view text) {
    if (cfg && cfg->areas.area_id_scheme != 0)
        echo_id.clear();
    else
        SetEchoId(text);
}

void AreaDef::SetDesc(std::string_view text) {
    desc.assign(text.substr(0, kDescWidth));
}

// One pair of matching quotes around the path is dropped; the length test keeps a lone quote
// character from counting as both ends.
void AreaDef::SetPath(std::string_view text) {
    path.assign(text.substr(0, kPathWidth));
    if (path.size() >= 2 && (path.front() == '"' || path.front() == '\'') &&
        path.back() == path.front())
        path = path.substr(1, path.size() - 2);
}

std::uint32_t AreaDef::SetOriginIndex(std::string_view text) {
    // A blank text keeps the index already held; CfgAreaDescLine relies on this to leave an area's
    // origin alone.
    if (is_blank_text(text) || !cfg) return origin_index;
    // Compared in the form the list keeps ("Origin " from an AREAS.BBS line
    // is kept as "Origin"): the areas of one origin share its entry.
    const std::string kept = CfgOriginText(text);
    auto& origins = cfg->ident.origins;
    for (std::size_t i = 0; i < origins.size(); ++i)
        if (origins[i] == kept) return origin_index = static_cast<std::uint32_t>(i);
    // Not in the list yet: after CfgOrigin the last entry is taken as the new one.
    CfgOrigin(text);
    if (!origins.empty()) origin_index = static_cast<std::uint32_t>(origins.size() - 1);
    return origin_index;
}

// Fills only an empty id, and only then uses up a number. The first nameless netmail area becomes
// NET001, or NETMAIL001 under scheme 2; local areas never get the infix. A type with none of the
// three bits leaves the id empty.
void MakeDefaultEchoId(std::string& echo_id, std::uint32_t type) {
    if (!echo_id.empty()) return;
    const char* infix = (cfg && cfg->areas.area_id_scheme == 2) ? "MAIL" : "";
    char buf[40];
    if (type & kTypeNet)
        std::snprintf(buf, sizeof buf, "NET%s%03u", infix, counters.net++);
    else if (type & kTypeEcho)
        std::snprintf(buf, sizeof buf, "ECHO%s%03u", infix, counters.echo++);
    else if (type & kTypeLocal)
        std::snprintf(buf, sizeof buf, "LOCAL%03u", counters.local++);
    else
        return;
    echo_id = buf;
}

// Needed before the area lines are read anew; otherwise made-up ids and area numbers would go on
// from the previous run, and the first netmail area would not be noticed.
void ResetAreaDefCounters() {
    counters = AreaDefCounters{};
}

bool MatchAreaMask(std::string_view mask, std::string_view text) {
    // Iterative "*" matcher with one back-track point: linear in practice.
    std::size_t m = 0, t = 0, star = std::string_view::npos, mark = 0;
    // Example: mask "*ab" on "aab". The star first stands for nothing, "a" matches, then "b" fails
    // against the second "a". The star is made to swallow one character, matching restarts at the
    // second "a", and the whole text fits.
    while (t < text.size()) {
        if (m < mask.size() && (mask[m] == '?' || upper(mask[m]) == upper(text[t]))) {
            ++m;
            ++t;
        } else if (m < mask.size() && mask[m] == '*') {
            // Remember the star and the text position where it began; it matches nothing at first.
            star = m++;
            mark = t;
        } else if (star != std::string_view::npos) {
            // Mismatch after a star: let it take one character more and retry the mask just behind
            // it.
            m = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // The text is used up, so the mask must be too, apart from trailing stars. An empty mask
    // therefore matches only an empty text.
    return m == mask.size();
}

// The common path into the list for area and separator lines. def is changed on the way (path, id,
// description, type, number, address), so the caller sees the final values; false means that
// nothing was added.
bool AppendAreaRecord(AreaList& list, AreaDef& def) {
    if (StartOpts.very_verbose) {
        char line[512];
        std::snprintf(line, sizeof line,
                      "  fmt=%u, eid=\"%s\", pth=\"%s\", brd=%u, gid=%u, aka=%u:%u/%u.%u",
                      def.format, def.echo_id.c_str(), def.path.c_str(), def.board, def.group,
                      def.address.zone, def.address.net, def.address.node, def.address.point);
        CfgConsole(line);
    }
    // Must come first: the lookup of an id by path and the duplicate search below both compare the
    // normalised path.
    if (!normalise_path(def)) return false;
    list.formats_in_use |= def.format;

    const bool separator = def.format == kFmtSeparator;
    if (!separator) {
        // A nameless area is first looked up by its path among the echoes the importer knows; only
        // if that fails does MakeDefaultEchoId number it.
        if (is_blank_text(def.echo_id) && importer) {
            std::string id;
            if (importer->echoes.find_by_path(id, def.path, def.desc)) def.SetEchoId(id);
            def.SetDesc(def.desc);
        }
        MakeDefaultEchoId(def.echo_id, def.type);
        if (cfg) {
            // The first matching replacement wins and its result is not replaced again. It runs
            // before the exclusion test, so the exclude and include masks have to name the new id.
            for (const auto& r : cfg->areas.area_id_replace) {
                if (equal_nocase(r.old_id, def.echo_id)) {
                    def.SetEchoId(r.new_id);
                    break;
                }
            }
            // Include masks are exceptions to exclude masks: with exclude "FIDO.*" and include
            // "FIDO.GER", only FIDO.GER remains of that group. An include mask alone excludes
            // nothing.
            if (matches_any(cfg->areas.area_exclude, def.echo_id) &&
                !matches_any(cfg->areas.area_include, def.echo_id))
                return false;
        }
        if (is_blank_text(def.desc)) def.SetDesc(def.echo_id);
    }
    // Masks override the type given on the line, and news wins when both match. This has to
    // precede the netmail step below, so that an area turned into e-mail counts as netmail there.
    if (cfg) {
        if (matches_any(cfg->areas.area_type_email, def.echo_id)) def.type = kTypeNet | kTypeEmail;
        if (matches_any(cfg->areas.area_type_news, def.echo_id)) def.type = kTypeEcho | kTypeNews;
    }
    def.areano = counters.next_areano++;

    // A separator is a heading: it never redefines an area.
    const long dup =
        separator ? -1 : list.FindDuplicate(def.echo_id, def.path, def.board, def.format);
    // Two areas over one base would read and write it as two: the later one
    // stands, and the configuration says so.
    if (dup >= 0) {
        const Area* prev = list.at(static_cast<std::size_t>(dup));
        // Only a different id over the same message base is reported; repeating a definition under
        // its own id is an ordinary redefinition and stays silent.
        if (prev && !equal_nocase(prev->echo_id(), def.echo_id)) {
            std::string msg = CfgParse.file.empty() ? std::string() : CfgParse.file + ": ";
            msg += "The area " + def.echo_id + " names the msgbase of " +
                   std::string(prev->echo_id()) + " again (" + def.path + ")";
            if (CfgParse.line) msg += " at line " + std::to_string(CfgParse.line);
            CfgError(msg + "; the later definition is used.", true);
        }
    }

    if ((def.type & kTypeNet) && !separator && !counters.netmail_added) {
        counters.netmail_added = true;
        if (cfg) {
            // Targets set by the user are kept; the first netmail area only fills empty ones.
            if (cfg->areas.freq_target.empty()) cfg->areas.freq_target = def.echo_id;
            if (cfg->areas.other_reply_target.empty()) cfg->areas.other_reply_target = def.echo_id;
        }
    }

    auto area = AreaList::NewArea(def.format);
    if (!area) return false;

    // Net 0 marks a definition without an address, which then gets the main one. An address that
    // isn't among the user's own is handed to CfgAddress.
    if (def.address.net != 0) {
        if (!own_address(def.address)) CfgAddress(def.address.make_string({}, 2));
    } else if (const ftn_addr* main = main_address()) {
        def.address = *main;
    }

    area->set_texts(def.echo_id, def.desc, def.path);
    // All settings must be written before the area is moved into the list below, since the pointer
    // is empty afterwards.
    vmo_area_cfg& c = area->cfg();
    c.areano = def.areano;
    c.groupid = def.group;
    c.type = def.type;
    c.msgbase = def.format;
    c.board = def.board;
    c.aka = def.address;
    c.originno = def.origin_index;
    c.attr = def.attr;
    c.flags = def.scan_flags;

    // A redefinition takes the slot of the earlier area, so the list doesn't grow and the order
    // stays.
    if (dup >= 0)
        list.Replace(static_cast<std::size_t>(dup), std::move(area));
    else
        list.Append(std::move(area));
    return true;
}

bool AddAreaDef(AreaDef& def) {
    return AppendAreaRecord(Areas, def);
}

// ---- area lines ----

void CfgAreaSepLine(std::string_view value) {
    // Separators share the head of an AREADEF line; whatever follows the type word is not read.
    Tokens t(value);
    AreaDef def;
    def.format = kFmtSeparator;
    if (!parse_head(t, def)) return;
    AppendAreaRecord(Areas, def);
}

// After the common head come format, path or board, address, attributes, and the origin as the
// rest of the line. An unknown type, an unknown format or a bad board number is reported and drops
// the line.
void CfgAreaDefLine(std::string_view value) {
    Tokens t(value);
    AreaDef def;
    if (!parse_head(t, def)) return;
    std::uint32_t format = 0;
    std::string word;
    if (!format_from_word(t.next_hash(&word), format)) {
        area_word_error("Unknown message base format", word);
        return;
    }
    def.format = format;
    const std::string v = t.next();
    if (board_format(format)) {
        def.board = decimal(v);
        // normalise_path would refuse these boards as well, but only by returning false; checking
        // here gives the user a message with the word in question.
        if ((format == kFmtHudson && (def.board == 0 || def.board > 200)) ||
            (format == kFmtVire && (def.board == 0 || def.board > 500))) {
            area_word_error("Board number out of range", v);
            return;
        }
    } else if (format != kFmtSeparator) {
        def.SetPath(v);
    }
    // The main address is set before parsing, so "." simply keeps it.
    if (const ftn_addr* main = main_address()) def.address = *main;
    const std::string addr = t.next();
    if (addr != ".") def.address.parse(addr);
    // Added to the defaults of the type, not put in their place; an AREADESC line, by contrast,
    // replaces them.
    ftn_attr extra;
    extra.parse(t.next());
    def.attr.add(extra);
    // The origin is the last field and takes the whole rest of the line, so it may hold blanks
    // even without quotes.
    const std::string origin = unquote(t.rest());
    if (!origin.empty()) {
        def.origin = origin.substr(0, AreaDef::kOriginWidth);
        def.SetOriginIndex(def.origin);
    }
    AppendAreaRecord(Areas, def);
}

void CfgAreaLine(std::string_view value) {
    std::string_view v = value;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    if (starts_nocase(v, "-FILE ")) {
        ReadAreaFile(Areas, v.substr(6));
        return;
    }
    // Cuts the next blank-delimited word off the front of v. It knows nothing of quotes, so the
    // description, which may be quoted, is handled separately below.
    auto word = [&v]() {
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        std::size_t n = 0;
        while (n < v.size() && v[n] != ' ' && v[n] != '\t') ++n;
        std::string_view w = v.substr(0, n);
        v.remove_prefix(n);
        return w;
    };
    AreaDef def;
    def.SetEchoId(word());
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    std::string_view desc;
    if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
        const char q = v.front();
        const auto end = v.find(q, 1);
        // A description without its closing quote, or with text stuck to that quote, makes the
        // fields after it doubtful, so the line is ignored.
        if (end == std::string_view::npos) return;
        desc = v.substr(1, end - 1);
        v.remove_prefix(end + 1);
        if (v.empty() || (v.front() != ' ' && v.front() != '\t')) return;
    } else {
        desc = word();
    }
    def.SetDesc(desc);
    const std::string_view type_word = word();
    const std::string_view val = word();
    if (def.echo_id.empty() || type_word.empty() || val.empty()) return;

    // The first character of the type word selects the format, and unlisted ones mean Opus. The
    // letters N, L and E in the word select the area type further down.
    switch (upper(type_word[0])) {
        case '-':
            def.format = kFmtSeparator;
            break;
        case 'E':
            def.format = kFmtEzycom;
            break;
        case 'G':
            def.format = kFmtVire;
            break;
        case 'H':
        case 'Q':
        case 'R':
            def.format = kFmtHudson;
            break;
        case 'J':
            def.format = kFmtJam;
            break;
        case 'M':
            def.format = kFmtSquish;
            break;
        case 'P':
            def.format = kFmtPcb;
            break;
        case 'S':
            def.format = kFmtFts1;
            break;
        case 'W':
            def.format = kFmtWCat;
            break;
        case 'X':
            def.format = kFmtXbbs;
            break;
        default:
            def.format = kFmtOpus;
            break;
    }
    if (board_format(def.format))
        def.board = decimal(val);
    else
        def.SetPath(val);

    def.type = kTypeEcho;
    def.attr = attr_default(kTypeEcho);
    const std::string tw = [&] {
        std::string s(type_word);
        for (char& c : s) c = upper(c);
        return s;
    }();
    // Echo is the starting value and the last hit wins: "MN" is a Squish netmail area, "ML" a
    // Squish local one, and "MNE" an echo again. Each change of type also resets the attributes to
    // that type's defaults.
    if (tw.find('N') != std::string::npos) def.type = kTypeNet, def.attr = attr_default(kTypeNet);
    if (tw.find('L') != std::string::npos)
        def.type = kTypeLocal, def.attr = attr_default(kTypeLocal);
    if (tw.find('E') != std::string::npos) def.type = kTypeEcho, def.attr = attr_default(kTypeEcho);

    const std::string options = trim(v);
    if (!options.empty()) {
        ftn_attr extra;
        extra.parse(options);
        def.attr.add(extra);
        // The first number in the options is a zero-based index into the user's addresses. With
        // three addresses, "2" picks the third, while "7" is out of range and falls back to the
        // first.
        const auto digit = options.find_first_of("0123456789");
        if (digit != std::string::npos && cfg && !cfg->ident.akas.empty()) {
            std::uint32_t idx = decimal(std::string_view(options).substr(digit));
            if (idx >= cfg->ident.akas.size()) idx = 0;
            def.address = cfg->ident.akas[idx].addr;
        }
    }
    if (def.address.net == 0)
        if (const ftn_addr* main = main_address()) def.address = *main;
    AppendAreaRecord(Areas, def);
}

// Changes an area that is already in the list, so the line has to come after its definition; an
// unknown id is ignored. The line may end after any field, and from the group on "-" keeps the
// present value.
void CfgAreaDescLine(std::string_view value) {
    Tokens t(value);
    const std::string echo = t.next();
    Area* area = nullptr;
    std::size_t index = 0;
    for (; index < Areas.count(); ++index) {
        if (equal_nocase(Areas.at(index)->echo_id(), echo)) {
            area = Areas.at(index);
            break;
        }
    }
    if (!area) return;
    const std::string desc = t.next();
    // set_texts takes all three texts at once, so the id and path are passed back unchanged, as
    // copies that don't depend on the strings being replaced.
    area->set_texts(std::string(area->echo_id()),
                    std::string_view(desc).substr(0, AreaDef::kDescWidth),
                    std::string(area->path()));
    vmo_area_cfg& c = area->cfg();

    if (t.empty()) return;
    const std::string group = t.next();
    if (group != "-") {
        if (group.size() > 1 && group[0] == '#')
            c.groupid = 0x8000u + (decimal(std::string_view(group).substr(1)) & 0x7FFFu);
        else
            c.groupid = static_cast<unsigned char>(upper(group.empty() ? '\0' : group[0]));
    }
    if (t.empty()) return;
    const std::string addr = t.next();
    if (addr != "-") {
        ftn_addr a;
        if (const ftn_addr* main = main_address()) a = *main;
        if (addr != ".") a.parse(addr);
        c.aka = a;
    }
    if (t.empty()) return;
    const std::string attrs = t.next();
    if (attrs != "-") {
        ftn_attr a;
        a.parse(attrs);
        c.attr = a;
    }
    if (t.empty()) return;
    const std::string origin = unquote(t.rest());
    if (origin != "-") {
        // A temporary definition, used only for its SetOriginIndex. It starts from the area's
        // current index, so a blank origin leaves that index as it was.
        AreaDef def;
        def.origin_index = c.originno;
        c.originno = def.SetOriginIndex(origin.substr(0, AreaDef::kOriginWidth));
    }
}

// ---- AREAFILE and ECHOLIST ----

std::optional<std::string> AreaFileSortOption(std::string_view text) {
    Tokens t(text);
    // No value means no sort option at all, while an empty string means a bare "-S"; ReadAreaFile
    // treats the two differently. "-S=TE" and "-STE" both give "TE", and the last option on the
    // line wins.
    std::optional<std::string> spec;
    while (!t.empty()) {
        const std::string w = t.next();
        // Only a word that begins with '-' is an option; a path may hold "/s" or "-S".
        if (w.size() >= 2 && w[0] == '-' && upper(w[1]) == 'S') {
            std::string_view s = std::string_view(w).substr(2);
            if (!s.empty() && s.front() == '=') s.remove_prefix(1);
            spec = std::string(s.substr(0, AreaList::kSortWidth));
        }
    }
    return spec;
}

// The first word names the program whose area list is to be read. ECHOLIST needs no importer and
// is handled first; for the rest, settings are copied into the importer, the file is read, and
// what the readers may have changed is copied back.
bool ReadAreaFile(AreaList& list, std::string_view text) {
    // Areas from this index on are the ones this line appended; the sort at the end uses it as its
    // lower bound.
    const std::size_t before = list.count();
    Tokens t(text);
    std::string word;
    const std::uint16_t hash = t.next_hash(&word);
    const std::string rest = t.rest();
    if (hash == keyword_hash("ECHOLIST")) {
        LoadAreaDescFile(rest);
        return true;
    }
    if (!importer) return false;
    // A test of the importers may have left its own recorders in the hooks.
    WireAreaImporter();
    importer->quiet = CfgParse.quiet;
    // Copied anew for every line, because configuration lines read since the last import may have
    // changed these values.
    if (cfg) {
        importer->share_mode = cfg->paths.share_mode;
        importer->fido_msg_type = static_cast<std::uint32_t>(cfg->paths.fido_msg_type);
        importer->ra2_user_file = cfg->paths.ra2_user_file;
        importer->squish_user_number = cfg->paths.squish_user_number;
        importer->main_address = main_address() ? *main_address() : ftn_addr{};
        const CfgEditorKw& kw = cfg->editor_kw;
        importer->attr_netmail = kw.attr_netmail;
        importer->attr_echo = kw.attr_echo;
        importer->attr_news = kw.attr_news;
        importer->attr_email = kw.attr_email;
        importer->attr_local = kw.attr_local;
        importer->area_path = cfg->paths.area_path;
        importer->xbbs_base_dir = cfg->paths.xbbs_base_dir;
        importer->jam_path = cfg->paths.jam_path;
        importer->squish_user_dir = cfg->paths.squish_user_dir;
        importer->hudson_path = cfg->paths.hudson_path;
        importer->virebase_path = cfg->paths.virebase_path;
        importer->pcboard_path = cfg->paths.pcboard_path;
        importer->ezymsg_path = cfg->paths.ezymsg_path;
        importer->ezyuser_path = cfg->paths.ezyuser_path;
        importer->msg_lastread_name = cfg->paths.msg_lastread_name;
    }
    if (!importer->read_areafile(hash, rest)) {
        // Said, not counted: an unknown word imports nothing and start-up goes on.
        std::string where = CfgParse.file.empty()
                                ? std::string()
                                : CfgParse.file + ": line " + std::to_string(CfgParse.line) + ": ";
        CfgConsole("* " + where + "Unknown AREAFILE program \"" + word + "\"; no areas imported.");
        return false;
    }
    // Reached only after a known program word, so a failed line leaves the configuration
    // untouched. Fields the readers didn't change come back with the values they were given.
    if (cfg) {
        cfg->paths.ra2_user_file = importer->ra2_user_file;
        cfg->paths.squish_user_number = importer->squish_user_number;
        // The readers fill base paths they find in the other program's files
        // (a Hudson or JAM path still empty, the *.MSG last-read name, the
        // directory of the Squish user file).
        cfg->paths.hudson_path = importer->hudson_path;
        cfg->paths.squish_user_dir = importer->squish_user_dir;
        cfg->paths.virebase_path = importer->virebase_path;
        cfg->paths.ezymsg_path = importer->ezymsg_path;
        cfg->paths.ezyuser_path = importer->ezyuser_path;
        cfg->paths.pcboard_path = importer->pcboard_path;
        cfg->paths.xbbs_base_dir = importer->xbbs_base_dir;
        cfg->paths.jam_path = importer->jam_path;
        cfg->paths.msg_lastread_name = importer->msg_lastread_name;
    }
    if (const auto spec = AreaFileSortOption(rest); spec && list.count() > before) {
        // Only this line's areas are ordered; the list keeps its own specification.
        const std::string kept = list.sort_spec;
        list.Sort(spec->empty() ? nullptr : spec->c_str(), static_cast<long>(before),
                  static_cast<long>(list.count()));
        list.sort_spec = kept;
    }
    return true;
}

void ReadAreaFileLine(std::string_view value) {
    ReadAreaFile(Areas, value);
}

// Reads "id description" lines and gives the descriptions to areas already in the list, so it has
// to run after they are defined. Words beginning with "-" are options, the first other word is the
// file name, and a file that can't be opened is passed over silently.
void LoadAreaDescFile(std::string_view text) {
    Tokens t(text);
    std::string options, name;
    while (!t.empty()) {
        std::string w = t.next();
        if (w.empty()) continue;
        if (w[0] == '-') {
            if (!options.empty()) options += ' ';
            options += w;
        } else if (name.empty()) {
            name = w;
        }
    }
    if (name.empty()) return;
    const std::string path = join_path_name(CfgHomeDir(), name);
    vfile f;
    if (!f.fopen(path, "rt", cfg ? cfg->paths.share_mode : VSH_DENYNO)) return;
    if (!CfgParse.quiet) CfgConsole("* Reading " + path);
    AddForeignCfgFile(path, options);

    // Indexed by upper-case id, so each line costs one lookup. emplace keeps the first area of an
    // id, as CfgAreaDescLine does. The pointers stay valid because no area is added or removed
    // while the file is read.
    std::unordered_map<std::string, Area*> by_echo;
    for (std::size_t i = 0; i < Areas.count(); ++i) {
        Area* a = Areas.at(i);
        std::string k(a->echo_id());
        for (char& c : k) c = upper(c);
        by_echo.emplace(std::move(k), a);
    }
    char line[256];
    while (f.fgets(line, sizeof line)) {
        std::string_view l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
        std::size_t i = 0;
        while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) ++i;
        // Lines that don't start with a letter or digit after the blanks, such as comments and
        // rulers, are skipped.
        if (i >= l.size() || !std::isalnum(static_cast<unsigned char>(l[i]))) continue;
        std::size_t e = i;
        while (e < l.size() && l[e] != ' ' && l[e] != '\t') ++e;
        std::string key(l.substr(i, e - i));
        for (char& c : key) c = upper(c);
        auto it = by_echo.find(key);
        if (it == by_echo.end()) continue;
        Area* a = it->second;
        // Everything after the id, without the blanks around it: "FIDO.GER  German talk" gives
        // "German talk". A line with only an id empties the description.
        const std::string desc = trim(l.substr(e));
        a->set_texts(std::string(a->echo_id()),
                     std::string_view(desc).substr(0, AreaDef::kDescWidth), std::string(a->path()));
    }
}

// ---- path prefixes ----

void RewritePathPrefix(std::string& path, int direction) {
    if (!cfg) return;
    auto is_sep = [](char c) { return c == '/' || c == '\\'; };
    // Case and the kind of slash don't matter, so "c:/msg" matches a prefix written "C:\MSG".
    auto same = [&](char a, char b) { return (is_sep(a) && is_sep(b)) || upper(a) == upper(b); };
    // The first matching pair is used and the rest are ignored, so a longer prefix has to stand
    // before a shorter one that it begins with. Direction 0 goes from prefix to replacement, any
    // other value back again.
    for (const auto& pair : cfg->paths.path_prefixes) {
        const std::string& from = direction == 0 ? pair.prefix : pair.replacement;
        const std::string& to = direction == 0 ? pair.replacement : pair.prefix;
        if (from.empty() || path.size() < from.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < from.size() && match; ++i) match = same(path[i], from[i]);
        if (!match) continue;
        // With prefix "C:\" and replacement "/dos/", the path "c:\msg\jam" becomes "/dos/msg\jam"
        // here, and the loop below makes it "/dos/msg/jam".
        std::string result = to + path.substr(from.size());
        const auto fs = from.find_first_of("/\\");
        const auto ts = to.find_first_of("/\\");
        // If either side has no separator, there is no style to take over, and the rest of the
        // path stays as written.
        if (fs != std::string::npos && ts != std::string::npos) {
            // The rest of the path takes the separator of the new prefix.
            for (std::size_t i = to.size(); i < result.size(); ++i)
                if (is_sep(result[i])) result[i] = to[ts];
        }
        if (result.size() > AreaDef::kPathWidth) result.resize(AreaDef::kPathWidth);
        path = std::move(result);
        return;
    }
}
