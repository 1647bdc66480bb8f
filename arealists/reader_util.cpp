/*
 * Supplies the shared steps of the area readers: finding a directory, loading a file whole or by
 * lines, taking fields out of the loaded bytes and turning their values into area attributes.
 * Readers usually find the directory first, load into a byte vector, then pick fields by offset.
 * The field functions give 0 or empty text beyond the end of the data, so a short file needs no
 * check for each field. Opening is the only failure that the loaders report.
 */
#include "arealists/reader_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arealists/importer.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "lib/hooks.h"
#include "lib/visible_text.h"

namespace vxutil {

namespace {

constexpr std::size_t kTextLineWidth = 511;
// No program's area file comes near this; a device named as one stops here.
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

// Only a to z are changed, so comparisons don't depend on the locale.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// A variable that is set but empty counts as not set.
std::string env_dir(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return {};
    return copy_dir_path(v);
}

// Words on the line come first, then the variables in the order given, then the fallback, which is
// returned unchanged. With last_token the last word that isn't an option is taken, not the first.
std::string line_dir(std::string_view text, std::initializer_list<const char*> env,
                     std::string_view fallback, bool last_token) {
    std::string dir;
    for (const std::string& t : tokens(text)) {
        if (is_option(t)) continue;
        dir = t;
        if (!last_token) break;
    }
    if (!dir.empty()) return copy_dir_path(dir);
    for (const char* name : env) {
        dir = env_dir(name);
        if (!dir.empty()) return dir;
    }
    return std::string(fallback);
}

void announce(const area_importer& imp, std::string_view path, std::string_view options) {
    if (!imp.quiet) {
        std::fputs(("\n* Reading " + visible_text(path)).c_str(), stdout);
        std::fflush(stdout);
    }
    // The hook is called even when quiet suppresses the printed line.
    if (vhooks::foreign_cfg_file) vhooks::foreign_cfg_file(path, options);
}

// Empties out before anything can fail, so no bytes of an earlier file remain. It returns true
// once the file is open, even if the file is empty or shorter than limit. A limit of 0 means
// kMaxFileBytes, and a negative share means the importer's own mode.
bool read_file(const area_importer& imp, std::string_view path, std::size_t limit,
               std::string_view options, std::vector<std::uint8_t>& out, bool announce_open,
               int share) {
    out.clear();
    if (path.empty()) return false;
    vfile f;
    if (f.open(path, VO_RDONLY | VO_BINARY, share < 0 ? imp.share_mode : share) < 0) return false;
    if (announce_open) announce(imp, path, options);
    std::uint8_t buf[8192];
    if (limit == 0 || limit > kMaxFileBytes) limit = kMaxFileBytes;
    while (out.size() < limit) {
        // A limit of 10240 is read as 8192 and then at most 2048 bytes, never past the limit.
        const std::size_t want = std::min(sizeof buf, limit - out.size());
        const long got = f.read(buf, want);
        // End of file and a read error both stop here, and what was read so far is kept.
        if (got <= 0) break;
        out.insert(out.end(), buf, buf + got);
    }
    return true;
}

// Passes lines on without their line end until line_fn returns false. The result tells only
// whether the file could be opened.
bool read_text_lines(const area_importer& imp, std::string_view path, std::string_view options,
                     const char* mode, int share, std::size_t width,
                     const std::function<bool(std::string_view)>& line_fn) {
    if (path.empty()) return false;
    vfile f;
    if (!f.fopen(path, mode, share < 0 ? imp.share_mode : share)) return false;
    f.setvbuf(nullptr, _IOFBF, 8192);
    announce(imp, path, options);
    char piece[512];
    std::string line;
    std::size_t total = 0;
    while (total < kMaxFileBytes) {
        line.clear();
        bool got = false, end = false;
        // A long line arrives in pieces of at most 511 characters, which are joined until the
        // newline. Text past width is dropped but still read, so it isn't taken for a new line;
        // read_pcboard, which counts lines, depends on this.
        while (!end && f.fgets(piece, sizeof piece)) {
            got = true;
            std::string_view p(piece);
            total += p.size();
            end = !p.empty() && p.back() == '\n';
            if (end) p.remove_suffix(1);
            if (line.size() < width) line.append(p.substr(0, width - line.size()));
        }
        if (!got) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line_fn(line)) break;
        // A last line without a newline has been passed on by now, and nothing can follow it.
        if (!end) break;
    }
    return true;
}

// Blank lines and those starting with the comment character are passed over. For the rest, line_fn
// gets a hash of the keyword and the value.
bool read_keyword_file(const area_importer& imp, std::string_view path, std::string_view options,
                       char comment,
                       const std::function<void(std::uint16_t, std::string_view)>& line_fn) {
    return read_text_lines(imp, path, options, "rb", -1, kTextLineWidth, [&](std::string_view raw) {
        const std::string_view l = trim(raw);
        if (l.empty() || l.front() == comment) return true;
        // A copy that can be written to. The value may point into it, so line_fn must not keep the
        // view after it returns.
        std::string buf(l);
        char* keyword = nullptr;
        char* value = buf.data();
        const std::uint16_t hash = keyword_crc16(keyword, value);
        line_fn(hash, value ? std::string_view(value) : std::string_view());
        return true;
    });
}

std::uint8_t byte_at(const std::vector<std::uint8_t>& b, std::size_t off) {
    return off < b.size() ? b[off] : 0;
}

std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t off) {
    // The low byte comes first: 0x34 0x12 gives 0x1234. If only the first byte exists, the high
    // half is 0.
    return static_cast<std::uint16_t>(byte_at(b, off) | (byte_at(b, off + 1) << 8));
}

std::string pascal_at(const std::vector<std::uint8_t>& b, std::size_t off, std::size_t width) {
    // The stored length is held to the field: a length of 200 in a field of 40 reads 40
    // characters, not those of the next field.
    const std::size_t n = std::min<std::size_t>(byte_at(b, off), width);
    std::string s;
    for (std::size_t i = 0; i < n && off + 1 + i < b.size(); ++i)
        s += static_cast<char>(b[off + 1 + i]);
    // A text that a program wrote with its terminator counts only up to it.
    if (const std::size_t z = s.find('\0'); z != std::string::npos) s.resize(z);
    return s;
}

ftn_addr addr_at(const std::vector<std::uint8_t>& b, std::size_t off) {
    // Zone, net, node and point, two bytes each.
    return ftn_addr(u16_at(b, off), u16_at(b, off + 2), u16_at(b, off + 4), u16_at(b, off + 6));
}

ftn_attr attr_of(const area_importer& imp, std::uint32_t type) {
    switch (type) {
        case kTypeNet:
            return imp.attr_netmail;
        case kTypeEcho:
            return imp.attr_echo;
        case kTypeNews:
            return imp.attr_news;
        case kTypeEmail:
            return imp.attr_email;
        case kTypeLocal:
            return imp.attr_local;
        default:
            return ftn_attr{};
    }
}

void fill_dir_once(std::string& field, std::string_view value) {
    // The first value that isn't blank stays; later calls change nothing.
    if (!field.empty() || trim(value).empty()) return;
    field = copy_dir_path(rewritten(trim(value)));
}

std::uint32_t leading_number(std::string_view s) {
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        // Held at the 32-bit maximum in each step, so the 64-bit sum can't overflow. "12ab" gives
        // 12, and text without a leading digit gives 0.
        n = std::min<std::uint64_t>(n * 10 + static_cast<unsigned>(c - '0'), 0xFFFFFFFFu);
    }
    return static_cast<std::uint32_t>(n);
}

bool same_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool contains_nocase(std::string_view text, std::string_view what) {
    if (what.size() > text.size()) return false;
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i)
        if (same_nocase(text.substr(i, what.size()), what)) return true;
    return false;
}

// The variables come before area_path. The words on the line are then loaded as AREAS.BBS files,
// which may fill origin.
std::string bbs_system_dir(area_importer& imp, std::string_view text,
                           std::initializer_list<const char*> env, std::string& origin) {
    std::string dir;
    for (const char* name : env) {
        dir = env_dir(name);
        if (!dir.empty()) break;
    }
    if (dir.empty()) dir = imp.area_path;
    const std::string options = option_text(text);
    for (const std::string& t : tokens(text)) {
        if (is_option(t)) continue;
        // A word can name the directory only while none is known; after that even a directory goes
        // to load_areas_bbs.
        if (dir.empty() && is_directory(t))
            dir = copy_dir_path(t);
        else
            imp.load_areas_bbs(t, origin, options);
    }
    return dir;
}

// Kind 1 sets private and 2 clears it; 0 does one or the other as zero_private says. Kind 3 sets
// read-only and leaves the private bit alone, and higher kinds change nothing.
void apply_message_kind(AreaDef& def, std::uint8_t kind, bool zero_private) {
    if (kind == 1 || (kind == 0 && zero_private))
        def.attr.word[0] |= ftn_attr::w0::PVT;
    else if (kind == 0 || kind == 2)
        def.attr.word[0] &= ~ftn_attr::w0::PVT;
    else if (kind == 3)
        def.attr.word[1] |= kAttrReadOnly;
}

}  // namespace vxutil
