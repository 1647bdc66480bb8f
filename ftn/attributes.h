// Message attributes (`ftn_attr`: two 32-bit words, keyword parsing and the
// display text) and two small parsers for header and configuration text: the
// splitter of a MIME encoded word and the byte-string specification parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class vfile;

#include "lib/bytes.h"
#include "lib/vstring.h"

struct ftn_attr {
    // Word 0, bits 0-15 are the FidoNet header attribute word bit for bit.
    struct w0 {
        static constexpr std::uint32_t PVT = 1u << 0, CRA = 1u << 1, RCV = 1u << 2, SNT = 1u << 3,
                                       ATT = 1u << 4, TRS = 1u << 5, ORP = 1u << 6, KS = 1u << 7,
                                       LOC = 1u << 8, HLD = 1u << 9, RSV = 1u << 10, FRQ = 1u << 11,
                                       RRQ = 1u << 12, RRC = 1u << 13, ARQ = 1u << 14,
                                       URQ = 1u << 15, GRP = 1u << 16, IMM = 1u << 17,
                                       DIR = 1u << 18, TFS = 1u << 19, KFS = 1u << 20,
                                       LOK = 1u << 21, AS = 1u << 22, ZON = 1u << 23,
                                       HUB = 1u << 24, XMA = 1u << 25, CFM = 1u << 26,
                                       HIR = 1u << 27, COV = 1u << 28, SIG = 1u << 29,
                                       LET = 1u << 30, UNS = 1u << 31;
    };
    // Word 1, bits 0-12: the program's own message states. Bits 13-31 carry
    // package header flags of some drivers and have no names.
    struct w1 {
        static constexpr std::uint32_t DEL = 1u << 0, NWM = 1u << 1, ROT = 1u << 2, HEX = 1u << 3,
                                       UPD = 1u << 4, TOU = 1u << 5, FMU = 1u << 6, SCN = 1u << 7,
                                       POS = 1u << 8, RO = 1u << 9, NOK = 1u << 10, FAX = 1u << 11,
                                       PRN = 1u << 12;
        static constexpr std::uint32_t named = 0x1FFFu;
    };

    std::uint32_t word[2] = {0, 0};

    // Sets the bit of every keyword whose three letters occur anywhere in
    // the text, ignoring case. Never clears a bit.
    void parse(std::string_view text);
    void parse(const char* text) { parse(text ? std::string_view(text) : std::string_view()); }
    void parse(const vstring& text) { parse(std::string_view(text.c_str(), text.length())); }
    // Replaces `out` by the display text of the set bits ("DEL Pvt Fax").
    const std::string& make_string(std::string& out) const;
    std::string make_string() const;
    vstring& make_string(vstring& out) const;
    // ORs in all of word 0 and the named bits of word 1.
    void add(const ftn_attr& other);
    bool equals(const ftn_attr& other) const {
        return word[0] == other.word[0] && word[1] == other.word[1];
    }

    // Stored form: word 0 then word 1, each a little-endian u32. A short
    // input fails the reader and leaves the set as it was.
    void save(vbytes::ByteWriter& out) const { out.u32(word[0]).u32(word[1]); }
    bool load(vbytes::ByteReader& in);
    vfile& save(vfile& f) const;
    vfile& load(vfile& f);
};

// One named attribute: where it lives, its keyword and its display name
// (nullptr when the display text never shows it).
struct ftn_attr_name {
    std::uint8_t word;
    std::uint8_t bit;
    const char* keyword;
    const char* display;
};
// The 45 named attributes, word 0 bits 0-31 then word 1 bits 0-12.
std::span<const ftn_attr_name> ftn_attr_names();

// Splits one RFC 2047 encoded word "=?charset?encoding?text?=" at the start
// of `text`. On success the parts are delivered (charset and encoding only
// when their outputs are given) and the result points behind the closing
// "?=" inside `text`; a malformed or over-long (more than 75 characters) word
// gives nullptr with every output empty.
const char* mime_split_encoded_word(std::string_view text, std::string* charset,
                                    std::string* encoding, std::string& encoded_text);

// Builds a length-prefixed byte string (count byte, then the bytes) from a
// specification such as "#27 '[0m'" or "$0D0A" into `out` of `room` bytes.
// The string holds at most min(255, room - 1) bytes; items beyond are dropped.
// Returns `out`.
std::uint8_t* parse_byte_string(std::uint8_t* out, std::size_t room, std::string_view spec);
