// FidoNet-technology addresses: `ftn_addr` (zone:net/node.point) and
// `ftn_domain_addr` (the same with a domain name). One parser for every text
// form, wildcard match, ordered comparison with a "level" result, text forms
// and the stored form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class vfile;

#include "lib/bytes.h"
#include "lib/vstring.h"

// Special part values: "*" matches any value, "?" is kept and printed but
// matches only itself. Both sort above every real number.
inline constexpr std::uint16_t ftn_wild_any = 0xFFFE;
inline constexpr std::uint16_t ftn_wild_one = 0xFFFD;

struct ftn_addr {
    std::uint16_t zone = 0;  // 0: no zone
    std::uint16_t net = 0;   // 0: no address at all
    std::uint16_t node = 0;
    std::uint16_t point = 0;  // 0: the node itself

    constexpr ftn_addr() = default;
    constexpr ftn_addr(std::uint16_t z, std::uint16_t n, std::uint16_t no, std::uint16_t p)
        : zone(z), net(n), node(no), point(p) {}

    bool operator==(const ftn_addr&) const = default;

    void set_parts(std::uint16_t z, std::uint16_t n, std::uint16_t no, std::uint16_t p);
    void assign(const ftn_addr& other) { *this = other; }
    void fill(std::uint16_t value);
    void reset() { fill(0); }

    // Parses `text` over the current parts: parts the text does not give keep
    // their values. A domain found in the text goes into `domain` (at most
    // domain_size - 1 characters, always terminated); a text with a zone and
    // no domain empties it. Returns `domain`, or "" when none was passed.
    const char* parse(std::string_view text, char* domain = nullptr, std::size_t domain_size = 0);
    // The same with the domain delivered into a std::string (left as it was
    // unless the text sets or empties it).
    const std::string& parse(std::string_view text, std::string& domain);

    // reset() followed by parse().
    const char* reset_parse(std::string_view text, char* domain = nullptr,
                            std::size_t domain_size = 0);
    const std::string& reset_parse(std::string_view text, std::string& domain);
    const char* reset_parse(const char* text, char* domain = nullptr, std::size_t domain_size = 0);
    // vstring forms; the domain is cut to domain_size - 1 characters.
    const char* reset_parse(const vstring& text);
    const char* reset_parse(const vstring& text, vstring& domain, std::size_t domain_size);
    // parse() of a vstring without reset: without domain, or with the domain
    // delivered into a vstring (its text is returned).
    void parse_vstring(const vstring& text);
    const char* parse_vstring(const vstring& text, vstring& domain);

    // True when every part of the pattern is "*" or equal to ours.
    bool match(const ftn_addr& pattern) const;

    // 0 when equal, else +/- the level of the first differing part
    // (1 zone, 2 net, 3 node, 4 point); positive when ours is the greater.
    int compare(const ftn_addr& other) const;

    // Text form. style 0: no domain; 1: "domain#" in front; 2: "@domain"
    // behind (the domain only when not empty). Net 0 gives "".
    std::string make_string(std::string_view domain = {}, int style = 0) const;
    // Into a caller's buffer of `room` bytes (cut to fit, always terminated
    // when room > 0); returns `out`.
    char* make_string(char* out, std::size_t room, const char* domain, int style) const;
    // Text form without domain, or with the domain in the given style.
    vstring& make_vstring(vstring& out) const;
    vstring& make_vstring_domain(vstring& out, const vstring& domain, int style) const;

    // Stored form: zone, net, node, point as four little-endian u16. A load
    // that runs past the input fails the reader and leaves the address as it was.
    void save(vbytes::ByteWriter& out) const;
    bool load(vbytes::ByteReader& in);
    // The same on a file's stream; the file's status tells the outcome, and a
    // failed load leaves the address as it was.
    vfile& save(vfile& f) const;
    vfile& load(vfile& f);
};

struct ftn_domain_addr : ftn_addr {
    std::string domain;  // "" none; "*" any domain in a pattern
    std::string text;    // cache filled by make_string()

    ftn_domain_addr() = default;
    explicit ftn_domain_addr(std::string_view s) { set(s); }
    explicit ftn_domain_addr(const char* s) { set(s); }
    explicit ftn_domain_addr(const vstring& s) { set(s); }
    explicit ftn_domain_addr(const ftn_addr& a) : ftn_addr(a) {}
    // An address together with its domain text.
    ftn_domain_addr(const ftn_addr& a, std::string_view dom) : ftn_addr(a), domain(dom) {}
    ftn_domain_addr(const ftn_domain_addr& o) : ftn_addr(o), domain(o.domain) {}
    ftn_domain_addr& operator=(const ftn_domain_addr& o) {
        assign(o);
        return *this;
    }

    void fill(std::uint16_t value);
    ftn_domain_addr& set(std::string_view s);
    ftn_domain_addr& set(const char* s) {
        return set(s ? std::string_view(s) : std::string_view());
    }
    ftn_domain_addr& set(const vstring& s) { return set(std::string_view(s.c_str(), s.length())); }
    ftn_domain_addr& parse(std::string_view s);
    void assign_parts(const ftn_addr& a) { ftn_addr::assign(a); }
    void assign(const ftn_domain_addr& o);
    void assign(const ftn_addr& a, std::string_view dom);

    // Part match as ftn_addr::match; then the pattern's domain must begin
    // with "*" or equal ours ignoring case.
    bool match(const ftn_domain_addr& pattern) const;
    // As ftn_addr::compare, then +/-5 when the domains differ (ignoring case)
    // unless ignore_domain.
    int compare(const ftn_domain_addr& other, bool ignore_domain = false) const;

    // flag 0: "domain#" in front; flag 1: "@domain" behind. Fills the cache.
    const std::string& make_string(int flag);

    // Stored form: the four parts, then the domain as an int32 length, the
    // text and its terminator. The text cache is not stored. A record that
    // runs past the input or has a negative length fails the reader and
    // leaves the address as it was.
    void save(vbytes::ByteWriter& out) const;
    bool load(vbytes::ByteReader& in);
    vfile& save(vfile& f) const;
    vfile& load(vfile& f);
};
