/*
 * Turns a Squish configuration into area definitions. read_squish takes the group and the file
 * name from the option text, and read_squish_cfg then walks the file line by line, looking up each
 * keyword by its hash and calling itself for Include lines. Area lines become an AreaDef that goes
 * to add, while the other keywords act at once or change the origin. The origin and the list of
 * open files are shared by reference through the whole recursion, so line order matters across
 * included files too.
 */
#include "arealists/squish.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "lib/hooks.h"
#include "platform/ppath.h"

using namespace vximport;

namespace {

constexpr std::uint32_t kNet = 1, kEcho = 4, kLocal = 16, kSquish = 8;
constexpr std::size_t kLineWidth = 511;
// Deeper nesting than any real setup has is taken as a loop through many names.
constexpr std::size_t kMaxIncludeDepth = 16;

// Lookup compares hashes alone, so a new keyword must not share its hash with another entry: the
// first match in the table would win.
constexpr std::array<SquishKeyword, 9> kKeywords{{
    {"EchoArea", keyword_hash("EchoArea"), SquishWord::EchoArea},
    {"BadArea", keyword_hash("BadArea"), SquishWord::BadArea},
    {"DupeArea", keyword_hash("DupeArea"), SquishWord::DupeArea},
    {"NetArea", keyword_hash("NetArea"), SquishWord::NetArea},
    {"LocalArea", keyword_hash("LocalArea"), SquishWord::LocalArea},
    {"Include", keyword_hash("Include"), SquishWord::Include},
    {"Origin", keyword_hash("Origin"), SquishWord::Origin},
    {"AreasBBS", keyword_hash("AreasBBS"), SquishWord::AreasBbs},
    {"Address", keyword_hash("Address"), SquishWord::Address},
}};

const SquishKeyword* find_keyword(std::uint16_t hash) {
    for (const SquishKeyword& k : kKeywords)
        if (k.hash == hash) return &k;
    return nullptr;
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool has_nocase(std::string_view text, std::string_view what) {
    // Adding on the left instead of subtracting on the right keeps the unsigned arithmetic from
    // wrapping when the text is shorter than the word sought.
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < what.size() && same; ++j)
            same = upper(text[i + j]) == upper(what[j]);
        if (same) return true;
    }
    return false;
}

// The next word of the text; a double quote keeps blanks in the word until
// the closing one (quotes stay in the word).
std::string_view next_word(std::string_view& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t b = i;
    bool quoted = false;
    while (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
        // Quotes count in the middle of a word too, so -$n"My area" stays one word. An unclosed
        // quote runs to the end of the text.
        if (text[i] == '"') quoted = !quoted;
        ++i;
    }
    std::string_view w = text.substr(b, i - b);
    text.remove_prefix(i);
    return w;
}

std::string_view unquote(std::string_view w) {
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"') return w.substr(1, w.size() - 2);
    // An opening quote without its partner is dropped as well, which covers the unclosed word
    // next_word can return.
    if (!w.empty() && w.front() == '"') return w.substr(1);
    return w;
}

}  // namespace

std::span<const SquishKeyword> squish_keywords() {
    return kKeywords;
}

void area_importer::read_squish(std::string_view text) {
    std::uint32_t group = 0;
    std::string file;
    for (std::string_view t : tokens(text)) {
        if (is_option(t)) {
            if (t.size() < 2 || upper(t[1]) != 'G') continue;
            std::string_view g = t.substr(2);
            if (!g.empty() && g.front() == '=') g.remove_prefix(1);
            // Each -G option starts afresh, so the last one decides, and one without a usable
            // value sets the group back to 0.
            group = 0;
            if (g.size() > 1 && g.front() == '#' && g[1] >= '0' && g[1] <= '9') {
                unsigned n = 0;
                // "-G#12" or "-G=#12" gives 0x8000 + 12 = 0x800C. Capping n at 0x7FFF in every
                // step prevents overflow and keeps the result within 16 bits, clear of the letter
                // groups such as 'B' = 66.
                for (std::size_t i = 1; i < g.size() && g[i] >= '0' && g[i] <= '9'; ++i)
                    n = std::min(n * 10 + static_cast<unsigned>(g[i] - '0'), 0x7FFFu);
                group = 0x8000 + n;
            } else if (!g.empty() && g.front() >= 'A' && g.front() <= 'Z') {
                group = static_cast<unsigned char>(g.front());
            }
            continue;
        }
        // A later name replaces an earlier one, so the last word that is not an option is the file
        // read.
        file.assign(t);
        if (is_directory(file)) file = copy_dir_path(file) + "squish.cfg";
    }
    if (file.empty()) {
        file = env("SQUISH");
        if (file.empty()) return;
        if (is_directory(file)) file += "\\squish.cfg";
    }
    const std::size_t cut = file.find_last_of("/\\");
    // The separator stays in the base: C:\SQUISH\SQUISH.CFG gives C:\SQUISH\.
    const std::string base = cut == std::string::npos ? file : file.substr(0, cut + 1);
    if (squish_user_dir.empty()) squish_user_dir = copy_dir_path(base);

    std::string origin;
    std::vector<std::string> open_files;
    read_squish_cfg(base, file, text, origin, group, open_files);
}

void area_importer::read_squish_cfg(const std::string& base_dir, const std::string& file,
                                    std::string_view options, std::string& origin,
                                    std::uint32_t group, std::vector<std::string>& open_files) {
    const std::string resolved = ppath::resolve(file);
    // Only files still being read are in the list, so a file may be included twice in a row but
    // not from within itself. Resolved names are compared, not the spelling on the Include line.
    if (std::find(open_files.begin(), open_files.end(), resolved) != open_files.end()) {
        report(file + ": Include cycle: the file is already being read.");
        return;
    }
    if (open_files.size() >= kMaxIncludeDepth) {
        report(file + ": Includes nested too deeply.");
        return;
    }
    Bytes bytes;
    // A file that does not open is skipped without a message, and the including file carries on.
    // Its name is not yet on the list, so nothing has to be taken off.
    if (!load(file, share_mode, bytes)) return;
    announce(*this, file, options);
    // Paired with the pop at the end. The loop must not return early, or the name would stay
    // listed and a later Include of this file would be reported as a cycle.
    open_files.push_back(resolved);

    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t pos = 0;
    std::string line;
    AreaDef def;
    while (pos < all.size()) {
        std::size_t end = all.find('\n', pos);
        if (end == std::string_view::npos) end = all.size();
        // Only the view is cut to the width; pos moves on from the real line end, so the tail of a
        // long line is not read as a line of its own.
        std::string_view l = all.substr(pos, std::min(end - pos, kLineWidth));
        pos = end + 1;
        while (!l.empty() && static_cast<unsigned char>(l.back()) <= ' ') l.remove_suffix(1);
        while (!l.empty() && static_cast<unsigned char>(l.front()) <= ' ') l.remove_prefix(1);
        if (l.empty() || l.front() == ';') continue;

        // keyword_crc16 works through writable pointers and sets value_p to where the value
        // starts, so it gets a copy of the line and not the file's bytes.
        line.assign(l);
        char* keyword = line.data();
        char* value_p = line.data();
        const std::uint16_t hash = keyword_crc16(keyword, value_p);
        const std::string value(value_p);
        const SquishKeyword* k = find_keyword(hash);
        if (!k) continue;

        switch (k->what) {
            case SquishWord::Include:
                // The base directory is handed down unchanged, so nested includes are found
                // relative to the first file and not the one naming them. An Origin line in the
                // included file stays in force after the return.
                read_squish_cfg(base_dir, join_path_name(base_dir, value), options, origin, group,
                                open_files);
                continue;
            case SquishWord::Origin:
                origin = value;
                continue;
            case SquishWord::AreasBbs: {
                std::string name = join_path_name(base_dir, value);
                // The list reader takes "-" words as options; in front, the
                // option stays within the options it keeps however long the path.
                if (has_nocase(options, "/NOCHK") || has_nocase(options, "-NOCHK"))
                    name.insert(0, "-NOCHK ");
                read_areas_bbs(name);
                continue;
            }
            case SquishWord::Address:
                if (vhooks::cfg_address) vhooks::cfg_address(value);
                continue;
            default:
                break;
        }

        // One definition serves all lines, so it is reset here to keep an earlier area's
        // description, address or group out of this one.
        def.Reset();
        std::string_view rest = value;
        const bool net = k->what == SquishWord::NetArea;
        const bool local = k->what == SquishWord::LocalArea;
        // BadArea and DupeArea lines become echo areas, just like EchoArea.
        def.type = net ? kNet : local ? kLocal : kEcho;
        set_echo_id(def, unquote(next_word(rest)));
        // The area definitions rewrite the path prefix, once.
        set_path(def, unquote(next_word(rest)));
        if (rest.find("-0") != std::string_view::npos) continue;  // passed through only

        // These are defaults for the options below, which are applied from left to right, so a
        // later one overrides an earlier one.
        def.format = fido_msg_type;
        def.group = group;
        while (true) {
            const std::string_view w = next_word(rest);
            if (w.empty()) break;
            if (w.size() < 2 || w[0] != '-') continue;
            const char o = upper(w[1]);
            if (o == '$') {
                def.format = kSquish;
                // "-$gB" sets group 66, the letter 'B', in place of the group from the option
                // text. The letter may be in either case.
                if (w.size() >= 4 && upper(w[2]) == 'G') {
                    def.group = static_cast<unsigned char>(upper(w[3]));
                } else if (w.size() >= 3 && upper(w[2]) == 'N') {
                    set_desc(def, unquote(w.substr(3)));
                }
            } else if (o == 'F' && w.size() == 2) {
                def.format = fido_msg_type;
            } else if (o == 'P') {
                // The point is cleared before the parse so that the main address's own point is
                // not carried into the area's address.
                ftn_addr a = main_address;
                a.point = 0;
                a.parse(w.substr(2));
                def.address = a;
            }
        }
        def.attr = net ? attr_netmail : local ? attr_local : attr_echo;
        // Uses the origin in force at this line: areas above the first Origin line get an empty
        // one, and a later Origin line does not change areas already added.
        set_area_origin(def, origin);
        add(def);
    }
    open_files.pop_back();
}
