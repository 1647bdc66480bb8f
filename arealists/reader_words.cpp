/*
 * Gives the readers of foreign area files their common steps: splitting the option text, choosing
 * a directory, fetching a file's bytes, cutting fields out of them and filling an AreaDef that add
 * passes to the area list. File bytes come in by two routes. read_file opens, reads, registers and
 * announces in one call, while load and load_part only fetch bytes and leave the rest to a
 * separate announce. Nothing is kept here between calls; share mode, quiet flag and default
 * attributes come from the importer, and the vhooks pointers are tested before use, so an unset
 * hook means its step is left out.
 */
#include "arealists/reader_words.h"

#include <cstdio>
#include <cstdlib>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "lib/file.h"
#include "lib/hooks.h"
#include "lib/visible_text.h"

namespace vximport {

namespace {

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The cast matters where char is signed: without it, bytes from 0x80 up would be negative, count
// as blanks and be trimmed from the ends of texts.
bool is_space(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t b = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Trailing blanks leave i equal to b at the end of the text; the test keeps that from
        // becoming an empty word.
        if (i > b) out.emplace_back(text.substr(b, i - b));
    }
    return out;
}

bool is_option(std::string_view word) {
    return !word.empty() && word.front() == '-';
}

std::string option_text(std::string_view text) {
    return std::string(text.substr(0, 79));
}

// Whole words are compared, so "-ABCD" does not match "-ABC". The leading '-' is not checked here
// and has to be part of the option passed in.
bool has_option(std::string_view text, std::string_view option) {
    for (const std::string& w : words(text)) {
        if (w.size() != option.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < w.size() && same; ++i) same = upper(w[i]) == upper(option[i]);
        if (same) return true;
    }
    return false;
}

std::string local_path(std::string_view path) {
    std::string p(path);
    if (!p.empty() && vhooks::rewrite_path_prefix) vhooks::rewrite_path_prefix(p, 0);
    return p;
}

// Trimming comes before the prefix rewriting, so that leading blanks cannot hide the prefix, and
// the separator is added last.
std::string dir_path(std::string_view path) {
    std::string p = local_path(trim(path));
    if (p.empty()) return p;
    return copy_dir_path(p);
}

std::string find_dir(const area_importer& imp, std::string_view text,
                     std::initializer_list<const char*> env) {
    for (const std::string& w : words(text))
        if (!is_option(w)) return dir_path(w);
    for (const char* name : env) {
        const char* v = std::getenv(name);
        // A variable that is set but empty is passed over like an unset one, and the next name is
        // tried.
        if (v && *v) return dir_path(v);
    }
    return imp.area_path.empty() ? std::string() : dir_path(imp.area_path);
}

std::optional<std::vector<std::uint8_t>> read_file(const area_importer& imp,
                                                   const std::string& name,
                                                   std::string_view options) {
    vfile f;
    if (f.open(name, VO_RDONLY | VO_BINARY | VO_REGULAR, imp.share_mode) < 0) return std::nullopt;
    const long long size = f.filelength();
    if (size < 0) return std::nullopt;
    // The limit is tested before the buffer is allocated, and after the negative test, because the
    // cast would turn a negative size into a huge one.
    if (static_cast<unsigned long long>(size) > kMaxFileSize) {
        console_error(name + " is too large to be an area file - skipping.");
        return std::nullopt;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    std::size_t got = 0;
    // One read may deliver less than was asked for, so reading goes on until the buffer is full or
    // a read returns nothing or an error.
    while (got < data.size()) {
        const long n = f.read(data.data() + got, data.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // A file that shrank while it was read is taken as far as it was read.
    data.resize(got);
    // Reached only once the file has been read, so a file that is missing or too large is neither
    // registered nor announced.
    if (vhooks::foreign_cfg_file) vhooks::foreign_cfg_file(name, options);
    if (!imp.quiet) {
        std::fputs(("\n* Reading " + visible_text(name)).c_str(), stdout);
        std::fflush(stdout);
    }
    return data;
}

// The flag open records that characters followed the last line end. "a\r\n\r\nb" therefore gives
// "a", "" and "b", while "a\n" gives just "a" with no empty line after it.
std::vector<std::string> text_lines(std::span<const std::uint8_t> data, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = static_cast<char>(data[i]);
        // A line begun before the ^Z is still delivered after the loop.
        if (c == 0x1A) break;
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            continue;
        }
        open = true;
        if (line.size() < width) line.push_back(c);
    }
    if (open) lines.push_back(std::move(line));
    return lines;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

void console_error(std::string_view text) {
    std::fputs(("\n* Error: " + visible_text(text)).c_str(), stdout);
    std::fflush(stdout);
}

// Reset comes first because the fields are set on top of it. A type that is neither net nor local
// gets the echo attributes.
void start_area(const area_importer& imp, AreaDef& def, std::uint32_t type, std::uint32_t format,
                std::uint32_t board) {
    def.Reset();
    def.type = type;
    def.attr =
        type == kTypeNet ? imp.attr_netmail : (type == kTypeLocal ? imp.attr_local : imp.attr_echo);
    def.format = format;
    def.board = board;
}

void set_path(AreaDef& def, std::string_view text) {
    def.path.assign(text.substr(0, AreaDef::kPathWidth));
    if (def.path.size() >= 2 && (def.path.front() == '"' || def.path.front() == '\'') &&
        def.path.back() == def.path.front())
        def.path = def.path.substr(1, def.path.size() - 2);
}

void set_desc(AreaDef& def, std::string_view text) {
    def.desc.assign(text.substr(0, AreaDef::kDescWidth));
}

void set_echo_id(AreaDef& def, std::string_view text) {
    def.echo_id.assign(text.substr(0, AreaDef::kEchoIdWidth));
}

void set_fixed_echo_id(AreaDef& def, std::string_view text) {
    if (vhooks::generated_fixed_ids && vhooks::generated_fixed_ids())
        def.echo_id.clear();
    else
        set_echo_id(def, text);
}

void set_private(AreaDef& def, bool on) {
    if (on)
        def.attr.word[0] |= ftn_attr::w0::PVT;
    else
        def.attr.word[0] &= ~ftn_attr::w0::PVT;
}

// The views point into the caller's text, which must outlive them; words returns copies instead.
std::vector<std::string_view> tokens(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t b = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > b) out.push_back(text.substr(b, i - b));
    }
    return out;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Searches in the same order as find_dir, but neither trims the directory nor sends it through the
// prefix rewriting.
std::string reader_dir(std::string_view text, std::initializer_list<const char*> vars,
                       std::string_view area_path) {
    for (std::string_view t : tokens(text))
        if (!is_option(t)) return copy_dir_path(t);
    for (const char* v : vars)
        if (std::string e = env(v); !e.empty()) return copy_dir_path(e);
    return area_path.empty() ? std::string() : copy_dir_path(area_path);
}

// A file longer than max is cut there and still counts as loaded, whereas read_file refuses one
// over its limit. After a failed open, out is empty.
bool load(std::string_view name, int share, Bytes& out, std::size_t max) {
    out.clear();
    if (name.empty()) return false;
    vfile f;
    if (!f.fopen(name, "rb", share)) return false;
    f.setvbuf(nullptr, _IOFBF, 8192);
    std::uint8_t chunk[8192];
    while (out.size() < max) {
        // With max at 10000 the first round asks for 8192 bytes and the second for 1808, so out
        // never grows past max.
        const std::size_t want = std::min(sizeof chunk, max - out.size());
        const std::size_t got = f.fread(chunk, 1, want);
        out.insert(out.end(), chunk, chunk + got);
        if (got < want) break;
    }
    return true;
}

bool load_part(std::string_view name, int share, std::size_t n, Bytes& out) {
    // The size n is also the read limit, so the resize can only add zeros: a 100-byte file with n
    // = 128 gets 28 of them.
    if (!load(name, share, out, n)) return false;
    out.resize(n, 0);
    return true;
}

void announce(const area_importer& imp, std::string_view file, std::string_view options,
              bool show) {
    // Registration does not depend on show or quiet; those two govern just the console line.
    if (vhooks::foreign_cfg_file) vhooks::foreign_cfg_file(file, options.substr(0, 79));
    if (show && !imp.quiet) {
        std::fputs(("\n* Reading " + visible_text(file)).c_str(), stdout);
        std::fflush(stdout);
    }
}

void say(std::string_view text) {
    std::fputs(("\n* " + visible_text(text)).c_str(), stdout);
    std::fflush(stdout);
}

namespace {
vbytes::ByteReader at(View b, std::size_t off) {
    vbytes::ByteReader r(b);
    r.seek(off);
    return r;
}
}  // namespace

std::uint8_t u8_at(View b, std::size_t off) {
    return at(b, off).u8();
}
std::uint16_t u16_at(View b, std::size_t off) {
    return at(b, off).u16();
}
std::uint32_t u32_at(View b, std::size_t off) {
    return at(b, off).u32();
}

std::string text_at(View b, std::size_t off, std::size_t width) {
    // Must precede the subtraction below, which would wrap for an offset beyond the end. With 110
    // bytes, offset 100 and width 40, the view is cut to 10 bytes.
    if (off >= b.size()) return {};
    vbytes::ByteReader r(b.subspan(off, std::min(width, b.size() - off)));
    return r.text(r.size());
}

ftn_addr addr_at(View b, std::size_t off) {
    auto r = at(b, off);
    ftn_addr a;
    a.zone = r.u16();
    a.net = r.u16();
    a.node = r.u16();
    a.point = r.u16();
    // An address that runs past the end is dropped whole, so a record cut after the node does not
    // yield an address with a made-up point.
    if (!r.ok()) a.reset();
    return a;
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Unlike local_path, this calls the hook for an empty path too.
std::string rewritten(std::string_view path) {
    std::string p(path);
    if (vhooks::rewrite_path_prefix) vhooks::rewrite_path_prefix(p, 0);
    return p;
}

std::string dir_from(std::string_view path) {
    return copy_dir_path(rewritten(path));
}

void fill_dir(std::string& target, std::string_view path) {
    // The first usable value wins. A blank one leaves the target empty, so a later file can still
    // fill it.
    if (target.empty() && !is_blank(path)) target = dir_from(path);
}

void add(AreaDef& def) {
    if (vhooks::add_area_def) vhooks::add_area_def(def);
}

}  // namespace vximport
