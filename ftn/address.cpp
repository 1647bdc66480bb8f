/*
 * Turns address text into four 16-bit parts and an optional domain and back, and matches, orders
 * and stores the result. Parsing goes through parse_core, which writes the parts straight into the
 * address but only reports what should happen to the domain, so each caller can apply that to its
 * own kind of storage. The vstring forms pass through the string_view ones. ftn_domain_addr builds
 * on the part handling of ftn_addr and adds the domain as a last step. Loads read into locals and
 * assign at the end, which keeps the old address when input runs short.
 */
#include "ftn/address.h"

#include <algorithm>
#include <cstring>

#include "lib/file.h"

namespace {

// Reads one address part at `pos`: "*", "?" or a decimal number (kept modulo
// 65536). Anything else leaves `out` alone and reports false.
bool read_part(std::string_view s, std::size_t pos, std::uint16_t& out) {
    if (pos >= s.size()) return false;
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c == '*') {
        out = ftn_wild_any;
        return true;
    }
    if (c == '?') {
        out = ftn_wild_one;
        return true;
    }
    if (c < '0' || c > '9') return false;
    std::uint32_t v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // Masking after each digit keeps v small, so a long run of digits cannot overflow it:
        // "65537" ends as 1.
        v = (v * 10 + static_cast<std::uint32_t>(s[pos] - '0')) & 0xFFFFu;
        ++pos;
    }
    out = static_cast<std::uint16_t>(v);
    return true;
}

bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What the caller does with its old domain: leave it, replace it with the one found, or empty it.
enum class domain_action { keep, set, clear };

// `domain` is a view into the parsed text, so callers must copy it while that text is still alive.
struct parse_outcome {
    domain_action action = domain_action::keep;
    std::string_view domain;
};

// The one address parser. `domain_form` selects the rules of
// ftn_domain_addr::parse: scan from the second character after a leading "*",
// and end the scan at white space instead of at any code up to 32.
parse_outcome parse_core(std::string_view text, ftn_addr& a, bool domain_form) {
    parse_outcome out;
    // Texts come from C strings and fixed header fields: a NUL ends them.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);

    auto ends_scan = [domain_form](unsigned char c) { return domain_form ? is_space(c) : c <= 32; };

    // Start of the token not yet used. A separator may read the token before it, looks ahead for
    // the part behind it, and moves tok past itself. In "2:280/1.5" the ":" reads 2 and 280, the
    // "/" reads 1 and the "." reads 5.
    std::size_t tok = 0;
    bool zone_given = false, net_given = false, node_given = false, point_seen = false;
    bool domain_found = false;

    std::size_t i = 0;
    // A leading "*" presets every part to the wildcard, and parts given later overwrite it:
    // "*:280/1" keeps only the zone wild.
    if (!text.empty() && text[0] == '*') {
        a.fill(ftn_wild_any);
        if (domain_form) i = 1;
    }

    const std::size_t n = text.size();
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (ends_scan(c)) break;
        switch (c) {
            case '#':
                out.domain = text.substr(tok, i - tok);
                domain_found = true;
                tok = i + 1;
                break;
            case ':':
                if (read_part(text, tok, a.zone)) zone_given = true;
                tok = i + 1;
                if (i + 1 < n && read_part(text, i + 1, a.net)) net_given = true;
                break;
            case '/':
                // Net was already read if a ":" came before; in "280/1" it is still the token in
                // front of the slash.
                if (!net_given && read_part(text, tok, a.net)) net_given = true;
                tok = i + 1;
                if (i + 1 < n && read_part(text, i + 1, a.node)) node_given = true;
                break;
            case '.':
                // "1.5" takes 1 as the node, while ".5" alone changes the point and keeps zone,
                // net and node.
                if (!node_given && tok != i && read_part(text, tok, a.node)) node_given = true;
                tok = i + 1;
                if (i + 1 < n) read_part(text, i + 1, a.point);
                point_seen = true;
                break;
            case '@': {
                // With no separator before the "@", as in "5@name", the number in front is a node,
                // by the same rule as for a lone number below.
                if (!zone_given && !net_given && !node_given && !point_seen &&
                    read_part(text, tok, a.node))
                    node_given = true;
                std::size_t e = i + 1;
                while (e < n && !ends_scan(static_cast<unsigned char>(text[e]))) ++e;
                out.domain = text.substr(i + 1, e - (i + 1));
                domain_found = true;
                i = n;  // the domain closes the address
                continue;
            }
            case '<':
                // An address followed by a mail address: no completion at all.
                out.action = domain_found ? domain_action::set : domain_action::keep;
                // Leaving here skips the clear action too: a zone without a domain does not empty
                // the caller's old domain, and parts that were not given keep their values.
                return out;
            case '{': {
                // Text in braces is skipped so that separators inside it are not taken as address
                // parts. Without a closing brace the scan ends here.
                const auto close = text.find('}', i + 1);
                if (close == std::string_view::npos) {
                    i = n;
                    continue;
                }
                i = close;
                break;
            }
            default:
                break;
        }
    }

    // A lone number is a node number.
    if (!zone_given && !net_given && !node_given && !point_seen && read_part(text, tok, a.node))
        node_given = true;
    if (zone_given) {
        if (!net_given) a.net = 0;
        if (!node_given) a.node = a.net == ftn_wild_any ? ftn_wild_any : 0;
        node_given = true;
    }
    if (node_given && !point_seen) a.point = a.node == ftn_wild_any ? ftn_wild_any : 0;

    // A full address without a domain drops the old domain; "280/1", having no zone, leaves it
    // alone.
    if (domain_found)
        out.action = domain_action::set;
    else if (zone_given)
        out.action = domain_action::clear;
    return out;
}

// Cuts to room - 1 characters and terminates: with room 5, "domain" becomes "doma". A null buffer
// or no room is a no-op, and an empty view skips memcpy because its data pointer may be null.
void copy_bounded(char* dst, std::size_t room, std::string_view src) {
    if (!dst || room == 0) return;
    const std::size_t len = std::min(src.size(), room - 1);
    if (len) std::memcpy(dst, src.data(), len);
    dst[len] = '\0';
}

void append_part(std::string& s, std::uint16_t v) {
    if (v == ftn_wild_any)
        s += '*';
    else if (v == ftn_wild_one)
        s += '?';
    else
        s += std::to_string(v);
}

// Folds ASCII letters only; other bytes compare as unsigned values. When one text is the start of
// the other, the shorter sorts first.
int compare_nocase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

void ftn_addr::set_parts(std::uint16_t z, std::uint16_t n, std::uint16_t no, std::uint16_t p) {
    zone = z;
    net = n;
    node = no;
    point = p;
}

void ftn_addr::fill(std::uint16_t value) {
    set_parts(value, value, value, value);
}

const char* ftn_addr::parse(std::string_view s, char* domain, std::size_t domain_size) {
    const parse_outcome r = parse_core(s, *this, false);
    if (r.action == domain_action::set)
        copy_bounded(domain, domain_size, r.domain);
    else if (r.action == domain_action::clear)
        copy_bounded(domain, domain_size, {});
    return domain ? domain : "";
}

const std::string& ftn_addr::parse(std::string_view s, std::string& domain) {
    const parse_outcome r = parse_core(s, *this, false);
    if (r.action == domain_action::set)
        domain.assign(r.domain);
    else if (r.action == domain_action::clear)
        domain.clear();
    return domain;
}

// Only the parts are reset. A text with neither zone nor domain leaves the buffer untouched, and
// that buffer is returned, so it must already hold a terminated string.
const char* ftn_addr::reset_parse(std::string_view s, char* domain, std::size_t domain_size) {
    reset();
    return parse(s, domain, domain_size);
}

const std::string& ftn_addr::reset_parse(std::string_view s, std::string& domain) {
    reset();
    return parse(s, domain);
}

const char* ftn_addr::reset_parse(const char* s, char* domain, std::size_t domain_size) {
    return reset_parse(s ? std::string_view(s) : std::string_view(), domain, domain_size);
}

const char* ftn_addr::reset_parse(const vstring& s) {
    return reset_parse(std::string_view(s.c_str(), s.length()), nullptr, 0);
}

const char* ftn_addr::reset_parse(const vstring& s, vstring& domain, std::size_t domain_size) {
    // Starts from the current domain so that a text which says nothing about it hands the same one
    // back.
    std::string dom(domain.c_str(), domain.length());
    reset_parse(std::string_view(s.c_str(), s.length()), dom);
    // The zero test must come before domain_size - 1, which would wrap. An unchanged domain is
    // returned as it is, even when longer than the limit.
    if (domain_size == 0 || dom == domain.c_str()) return domain.c_str();
    if (dom.size() > domain_size - 1) dom.resize(domain_size - 1);
    domain = dom.c_str();
    return domain.c_str();
}

void ftn_addr::parse_vstring(const vstring& s) {
    parse(std::string_view(s.c_str(), s.length()));
}

const char* ftn_addr::parse_vstring(const vstring& s, vstring& domain) {
    std::string dom(domain.c_str(), domain.length());
    parse(std::string_view(s.c_str(), s.length()), dom);
    domain = dom.c_str();
    return domain.c_str();
}

// Wildcards count in the pattern alone: a "*" in our own part does not match a pattern part of 5.
bool ftn_addr::match(const ftn_addr& p) const {
    auto ok = [](std::uint16_t pat, std::uint16_t v) { return pat == ftn_wild_any || pat == v; };
    return ok(p.zone, zone) && ok(p.net, net) && ok(p.node, node) && ok(p.point, point);
}

// The first difference decides: 2:280/1 against 2:280/5 gives -3. Wildcard parts compare as plain
// numbers.
int ftn_addr::compare(const ftn_addr& o) const {
    const std::uint16_t mine[4] = {zone, net, node, point};
    const std::uint16_t theirs[4] = {o.zone, o.net, o.node, o.point};
    for (int level = 0; level < 4; ++level) {
        if (mine[level] != theirs[level])
            return mine[level] > theirs[level] ? level + 1 : -(level + 1);
    }
    return 0;
}

// Zone 0 and point 0 are left out: 2:280/1 with point 0 prints as "2:280/1", with point 5 as
// "2:280/1.5".
std::string ftn_addr::make_string(std::string_view domain, int style) const {
    std::string s;
    if (net == 0) return s;
    if (style == 1 && !domain.empty()) {
        s.append(domain);
        s += '#';
    }
    if (zone != 0) {
        append_part(s, zone);
        s += ':';
    }
    append_part(s, net);
    s += '/';
    append_part(s, node);
    if (point != 0) {
        s += '.';
        append_part(s, point);
    }
    if (style == 2 && !domain.empty()) {
        s += '@';
        s.append(domain);
    }
    return s;
}

char* ftn_addr::make_string(char* out, std::size_t room, const char* domain, int style) const {
    copy_bounded(out, room,
                 make_string(domain ? std::string_view(domain) : std::string_view(), style));
    return out;
}

vstring& ftn_addr::make_vstring(vstring& out) const {
    out = make_string().c_str();
    return out;
}

vstring& ftn_addr::make_vstring_domain(vstring& out, const vstring& domain, int style) const {
    out = make_string(std::string_view(domain.c_str(), domain.length()), style).c_str();
    return out;
}

void ftn_addr::save(vbytes::ByteWriter& out) const {
    out.u16(zone).u16(net).u16(node).u16(point);
}

// All four reads go into a temporary and the reader's status is tested once, before anything is
// assigned.
bool ftn_addr::load(vbytes::ByteReader& in) {
    ftn_addr t;
    t.zone = in.u16();
    t.net = in.u16();
    t.node = in.u16();
    t.point = in.u16();
    if (!in.ok()) return false;
    *this = t;
    return true;
}

vfile& ftn_addr::save(vfile& f) const {
    // Stop at the first failure so a later write cannot hide it.
    for (std::uint16_t v : {zone, net, node, point})
        if (!f.write16(v).okay()) break;
    return f;
}

vfile& ftn_addr::load(vfile& f) {
    // Collected first, so a failure at the third part cannot leave a mix of old and new parts.
    std::uint16_t v[4];
    for (auto& x : v)
        if (!f.read16(x).okay()) return f;
    set_parts(v[0], v[1], v[2], v[3]);
    return f;
}

void ftn_domain_addr::fill(std::uint16_t value) {
    ftn_addr::fill(value);
    domain.clear();
}

// fill(0) also empties the domain, so nothing of the old address shows through in parts the text
// leaves out.
ftn_domain_addr& ftn_domain_addr::set(std::string_view s) {
    fill(0);
    return parse(s);
}

ftn_domain_addr& ftn_domain_addr::parse(std::string_view s) {
    // Set before the parse so that a bare "*" keeps it and matches any domain. In "*:280/1" the
    // zone then clears it again.
    if (!s.empty() && s[0] == '*') domain = "*";
    const parse_outcome r = parse_core(s, *this, true);
    if (r.action == domain_action::set)
        domain.assign(r.domain);
    else if (r.action == domain_action::clear)
        domain.clear();
    return *this;
}

// The `text` cache is not copied; make_string() rebuilds it.
void ftn_domain_addr::assign(const ftn_domain_addr& o) {
    ftn_addr::assign(o);
    if (this != &o) domain = o.domain;
}

void ftn_domain_addr::assign(const ftn_addr& a, std::string_view dom) {
    ftn_addr::assign(a);
    domain.assign(dom);
}

bool ftn_domain_addr::match(const ftn_domain_addr& p) const {
    if (!ftn_addr::match(p)) return false;
    // Only the first character is tested. An empty pattern domain is no wildcard: it matches just
    // an empty domain.
    if (!p.domain.empty() && p.domain[0] == '*') return true;
    return compare_nocase(p.domain, domain) == 0;
}

int ftn_domain_addr::compare(const ftn_domain_addr& o, bool ignore_domain) const {
    const int r = ftn_addr::compare(o);
    if (r != 0 || ignore_domain) return r;
    const int d = compare_nocase(domain, o.domain);
    // 5 continues the part levels 1 to 4, so the size of the result still names what differed.
    return d == 0 ? 0 : (d > 0 ? 5 : -5);
}

// The returned reference is to the cache, so the next call on this object overwrites its text.
const std::string& ftn_domain_addr::make_string(int flag) {
    text = ftn_addr::make_string(domain, flag == 0 ? 1 : 2);
    return text;
}

// The length does not count the terminator: the domain "abc" takes 8 + 4 + 3 + 1 = 16 bytes.
void ftn_domain_addr::save(vbytes::ByteWriter& out) const {
    ftn_addr::save(out);
    out.i32(static_cast<std::int32_t>(domain.size()));
    out.bytes(domain.data(), domain.size());
    out.u8(0);
}

bool ftn_domain_addr::load(vbytes::ByteReader& in) {
    if (!in.ok()) return false;
    const std::size_t start = in.pos();
    ftn_addr parts;
    const bool parts_ok = parts.load(in);
    const std::int32_t len = in.i32();
    // The sign test must precede the cast: -1 would become the largest size_t, and adding 1 would
    // wrap it to 0 and pass the bounds test. The extra 1 is the terminator.
    if (!parts_ok || !in.ok() || len < 0 || static_cast<std::size_t>(len) + 1 > in.remaining()) {
        // Skipping one byte more than remains puts the reader into its failed state even when the
        // reads themselves went well, as with a negative length.
        in.seek(start);
        in.skip(in.remaining() + 1);
        return false;
    }
    auto text = in.bytes(static_cast<std::size_t>(len) + 1);
    // The domain ends at the first NUL, even if the stored length is greater.
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(len) && text[n] != 0) ++n;
    ftn_addr::assign(parts);
    domain.assign(reinterpret_cast<const char*>(text.data()), n);
    return true;
}

vfile& ftn_domain_addr::save(vfile& f) const {
    if (!ftn_addr::save(f).okay()) return f;
    if (!f.write32(static_cast<std::uint32_t>(domain.size())).okay()) return f;
    return f.write_text(domain);
}

vfile& ftn_domain_addr::load(vfile& f) {
    ftn_addr parts;
    if (!parts.load(f).okay()) return f;
    std::int32_t len = 0;
    if (!f.read32(len).okay()) return f;
    std::string dom;
    if (len < 0) {
        // A damaged length: a read that cannot fit fails the file's status
        // without reading anything.
        char none = 0;
        return f.read_text(&none, 1, 1);
    }
    if (!f.read_text(dom, static_cast<std::size_t>(len)).okay()) return f;
    // Reached only after the parts, length and text were all read, so a failed load has changed
    // nothing.
    ftn_addr::assign(parts);
    domain = std::move(dom);
    return f;
}
