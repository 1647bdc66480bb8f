/*
 * Helps turn a foreign configuration file into area definitions. load and load_part bring its
 * bytes into memory, the functions ending in _at pick fields out of them by offset, and the
 * setters copy text into an AreaDef before add passes it on. Path rewriting, fixed echo ids, file
 * registration and the area list are reached through vhooks entries, each tested before the call
 * because it may be unset.
 */
#include "vcfg/vximport.h"

#include <cstdio>
#include <cstdlib>

#include "app/vcarea.h"
#include "vall/vfile.h"
#include "vall/vhooks.h"
#include "vcfg/vedacfg.h"

namespace vximport {

// The views point into text, so they last only as long as its bytes do.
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

bool is_option(std::string_view token) {
    if (token.empty()) return false;
    if (token.front() == '-') return true;
    if (token.front() != '/') return false;
    // "/home/bbs" is a path by its second slash; "/x" is an option unless a file or directory of
    // that name exists.
    return token.find('/', 1) == std::string_view::npos && !file_exists(token) &&
           !is_directory(token);
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string reader_dir(std::string_view text, std::initializer_list<const char*> vars,
                       std::string_view area_path) {
    for (std::string_view t : tokens(text))
        if (!is_option(t)) return copy_dir_path(t);
    for (const char* v : vars)
        if (std::string e = env(v); !e.empty()) return copy_dir_path(e);
    return area_path.empty() ? std::string() : copy_dir_path(area_path);
}

bool load(std::string_view name, int share, Bytes& out, std::size_t max) {
    out.clear();
    if (name.empty()) return false;
    vfile f;
    if (!f.fopen(name, "rb", share)) return false;
    f.setvbuf(nullptr, _IOFBF, 8192);
    std::uint8_t chunk[8192];
    while (out.size() < max) {
        // Asks for no more than max still allows: with max = 10000, 8192 bytes and then 1808.
        const std::size_t want = std::min(sizeof chunk, max - out.size());
        const std::size_t got = f.fread(chunk, 1, want);
        out.insert(out.end(), chunk, chunk + got);
        // A short read ends the loading, and what was read so far still counts as success.
        if (got < want) break;
    }
    return true;
}

bool load_part(std::string_view name, int share, std::size_t n, Bytes& out) {
    // load has capped the size at n, so the resize below can only pad, not cut.
    if (!load(name, share, out, n)) return false;
    out.resize(n, 0);
    return true;
}

void announce(const area_importer& imp, std::string_view file, std::string_view options,
              bool show) {
    // Registered even when show or quiet holds back the printed line.
    if (vhooks::foreign_cfg_file) vhooks::foreign_cfg_file(file, options.substr(0, 79));
    if (show && !imp.quiet) {
        std::fputs(("\n* Reading " + std::string(file)).c_str(), stdout);
        std::fflush(stdout);
    }
}

void say(std::string_view text) {
    std::fputs(("\n* " + std::string(text)).c_str(), stdout);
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
    // Keeps b.size() - off from wrapping and subspan within its range. With 100 bytes, off 90 and
    // width 36, ten bytes are read.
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
    // One part outside the bytes resets the whole address, so no half-read one is returned.
    if (!r.ok()) a.reset();
    return a;
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string rewritten(std::string_view path) {
    std::string p(path);
    if (vhooks::rewrite_path_prefix) vhooks::rewrite_path_prefix(p, 0);
    return p;
}

std::string dir_from(std::string_view path) {
    return copy_dir_path(rewritten(path));
}

void fill_dir(std::string& target, std::string_view path) {
    // A target already filled is kept, so among several calls the first with a non-blank path
    // decides.
    if (target.empty() && !is_blank(path)) target = dir_from(path);
}

void set_path(AreaDef& def, std::string_view path) {
    def.path.assign(path.substr(0, AreaDef::kPathWidth));
    // The length test keeps a lone quote from counting as its own partner.
    if (def.path.size() >= 2 && (def.path.front() == '"' || def.path.front() == '\'') &&
        def.path.back() == def.path.front())
        def.path = def.path.substr(1, def.path.size() - 2);
}

void set_desc(AreaDef& def, std::string_view desc) {
    def.desc.assign(desc.substr(0, AreaDef::kDescWidth));
}

void set_echo_id(AreaDef& def, std::string_view id) {
    def.echo_id.assign(id.substr(0, AreaDef::kEchoIdWidth));
}

void set_fixed_echo_id(AreaDef& def, std::string_view id) {
    // The hook gets the id uncut; the width limit here applies just to the fallback.
    if (vhooks::fixed_echo_id)
        vhooks::fixed_echo_id(def, id);
    else
        def.echo_id.assign(id.substr(0, AreaDef::kEchoIdWidth));
}

void add(AreaDef& def) {
    if (vhooks::add_area_def) vhooks::add_area_def(def);
}

}  // namespace vximport
