/*
 * Converts message attribute bits to and from text and storage, and parses two small text forms,
 * MIME encoded words and byte-string specifications. One name table drives both directions for the
 * attributes: parse() looks for its keywords and make_string() prints its display names in a
 * separate order. The load functions read both words before changing the object, so a short input
 * leaves it as it was. The two parsers keep no state and work only on their arguments.
 */
#include "ftn/attributes.h"

#include <algorithm>
#include <array>

#include "lib/file.h"
#include "lib/str_util.h"

namespace {

// Each row gives word, bit, keyword and display name. A null display name marks a state that
// parse() can set but make_string() does not print.
constexpr std::array<ftn_attr_name, 45> kNames = {{
    {0, 0, "PVT", "Pvt"},   {0, 1, "CRA", "Cra"},   {0, 2, "RCV", "Rcv"},    {0, 3, "SNT", "Snt"},
    {0, 4, "ATT", "Att"},   {0, 5, "TRS", "Trs"},   {0, 6, "ORP", "Orp"},    {0, 7, "K/S", "K/s"},
    {0, 8, "LOC", "Loc"},   {0, 9, "HLD", "Hld"},   {0, 10, "RSV", "Rsv"},   {0, 11, "FRQ", "Frq"},
    {0, 12, "RRQ", "RRq"},  {0, 13, "RRC", "RRc"},  {0, 14, "ARQ", "ARq"},   {0, 15, "URQ", "URq"},
    {0, 16, "GRP", "Grp"},  {0, 17, "IMM", "Imm"},  {0, 18, "DIR", "Dir"},   {0, 19, "TFS", "Tfs"},
    {0, 20, "KFS", "Kfs"},  {0, 21, "LOK", "Lok"},  {0, 22, "A/S", "A/s"},   {0, 23, "ZON", "Zon"},
    {0, 24, "HUB", "Hub"},  {0, 25, "XMA", "Xma"},  {0, 26, "CFM", "Cfm"},   {0, 27, "HIR", "Hir"},
    {0, 28, "COV", "Cov"},  {0, 29, "SIG", "Sig"},  {0, 30, "LET", "Let"},   {0, 31, "UNS", "Uns"},
    {1, 0, "DEL", "DEL"},   {1, 1, "NWM", nullptr}, {1, 2, "ROT", nullptr},  {1, 3, "HEX", nullptr},
    {1, 4, "UPD", nullptr}, {1, 5, "TOU", nullptr}, {1, 6, "FMU", nullptr},  {1, 7, "SCN", "Scn"},
    {1, 8, "POS", nullptr}, {1, 9, "R/O", nullptr}, {1, 10, "NOK", nullptr}, {1, 11, "FAX", "Fax"},
    {1, 12, "PRN", "Prn"},
}};

// The order in which the display text lists the attributes: states the
// reader cares about first, then the header bits.
struct display_slot {
    std::uint8_t word, bit;
};
// A bit missing from this list is never printed, even if it has a display name; a new printable
// attribute therefore needs a row in both tables.
constexpr display_slot kDisplayOrder[] = {
    {1, 0},  {0, 2},  {0, 3},  {0, 31}, {0, 17}, {0, 18}, {0, 21}, {0, 19}, {0, 20},
    {0, 0},  {0, 1},  {0, 8},  {0, 9},  {0, 7},  {0, 11}, {0, 15}, {0, 4},  {0, 14},
    {0, 12}, {0, 13}, {0, 5},  {0, 6},  {0, 22}, {0, 23}, {0, 24}, {0, 25}, {0, 26},
    {0, 27}, {0, 28}, {0, 29}, {0, 30}, {1, 11}, {0, 10}, {0, 16}, {1, 7},  {1, 12},
};

const char* display_of(std::uint8_t word, std::uint8_t bit) {
    for (const auto& n : kNames)
        if (n.word == word && n.bit == bit) return n.display;
    return nullptr;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Tries each start position at which the needle still fits. An empty needle is found at once.
bool contains_nocase(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(hay[i + k]) == lower(needle[k])) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

// Gives -1 for anything but a hex digit, which parse_byte_string() uses to find the end of a run.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::span<const ftn_attr_name> ftn_attr_names() {
    return kNames;
}

void ftn_attr::parse(std::string_view text) {
    // Texts from C strings and fixed fields end at a NUL.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    // Keywords are also found inside longer words and without separators. "pvt k/s" sets bits 0
    // and 7 of word 0, that is 0x81, and "hexagon" sets bit 3 of word 1.
    for (const auto& n : kNames)
        if (contains_nocase(text, n.keyword)) word[n.word] |= 1u << n.bit;
}

// Order comes from kDisplayOrder and not from the bit number: word 0 = 0x5 gives "Rcv Pvt". Each
// name brings a space, and the last one is trimmed at the end.
const std::string& ftn_attr::make_string(std::string& out) const {
    out.clear();
    for (const auto& s : kDisplayOrder) {
        if (!(word[s.word] & (1u << s.bit))) continue;
        if (const char* d = display_of(s.word, s.bit)) {
            out += d;
            out += ' ';
        }
    }
    while (!out.empty() && static_cast<unsigned char>(out.back()) <= 32) out.pop_back();
    return out;
}

std::string ftn_attr::make_string() const {
    std::string s;
    make_string(s);
    return s;
}

vstring& ftn_attr::make_string(vstring& out) const {
    out = make_string().c_str();
    return out;
}

void ftn_attr::add(const ftn_attr& other) {
    word[0] |= other.word[0];
    // Bits 13 and up of the other word 1 are left out, so 0x2001 adds only 0x1. Such bits already
    // set in this object stay.
    word[1] |= other.word[1] & w1::named;
}

bool ftn_attr::load(vbytes::ByteReader& in) {
    const std::uint32_t w0 = in.u32();
    const std::uint32_t w1 = in.u32();
    if (!in.ok()) return false;
    word[0] = w0;
    word[1] = w1;
    return true;
}

// The second word is written only if the first went through; the caller learns of a failure from
// the state of the returned file.
vfile& ftn_attr::save(vfile& f) const {
    if (f.write32(word[0]).okay()) f.write32(word[1]);
    return f;
}

vfile& ftn_attr::load(vfile& f) {
    // Reading into locals keeps the object from ending up with one new and one old word when the
    // second read fails.
    std::uint32_t w0 = 0, w1 = 0;
    if (!f.read32(w0).okay() || !f.read32(w1).okay()) return f;
    word[0] = w0;
    word[1] = w1;
    return f;
}

const char* mime_split_encoded_word(std::string_view text, std::string* charset,
                                    std::string* encoding, std::string& encoded_text) {
    // Clearing first means that each failing return below leaves the outputs empty. The text must
    // therefore not be a view of one of the output strings.
    if (charset) charset->clear();
    if (encoding) encoding->clear();
    encoded_text.clear();

    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    const std::size_t n = text.size();
    if (n < 2 || text[0] != '=' || text[1] != '?') return nullptr;

    // A token runs to the next special; it must not be empty and must end at "?".
    auto token = [&](std::size_t start, std::size_t& stop) {
        // The stop position is handed back as well, since the next part begins one past it.
        stop = start;
        while (stop < n && !rfc_is(text[stop], RFC_SPECIAL)) ++stop;
        return stop > start && stop < n && text[stop] == '?';
    };

    // Trace for "=?koi8?Q?Hi?=": cs_end is 6, enc_end 8, the text runs from 9 to 11, and end is
    // 13, just behind the closing "=".
    std::size_t cs_end = 0, enc_end = 0;
    if (!token(2, cs_end)) return nullptr;
    if (!token(cs_end + 1, enc_end)) return nullptr;
    const std::size_t t_start = enc_end + 1;
    std::size_t t_end = t_start;
    while (t_end < n && text[t_end] != '?') ++t_end;
    // The text ends at the first "?", which must be followed directly by "=". The length test
    // comes before the read of text[t_end + 1], so a word cut off after "?" is refused without
    // reading past the end.
    if (t_end == t_start || t_end + 1 >= n || text[t_end + 1] != '=') return nullptr;
    const std::size_t end = t_end + 2;
    // The limit counts the whole word with its delimiters, not just the encoded text.
    if (end > 75) return nullptr;

    if (charset) charset->assign(text.substr(2, cs_end - 2));
    if (encoding) encoding->assign(text.substr(cs_end + 1, enc_end - cs_end - 1));
    encoded_text.assign(text.substr(t_start, t_end - t_start));
    // Shortening the view at a NUL does not move its start, so this pointer still lies in the
    // caller's buffer.
    return text.data() + end;
}

std::uint8_t* parse_byte_string(std::uint8_t* out, std::size_t room, std::string_view spec) {
    if (!out || room == 0) return out;
    // One byte of the room is taken by the count, and the count itself cannot exceed 255.
    const std::size_t cap = std::min<std::size_t>(255, room - 1);
    std::size_t count = 0;
    auto put = [&](unsigned v) {
        // Bytes beyond the cap are dropped while parsing goes on, so an over-long specification
        // gives a cut string and no error.
        if (count < cap) out[1 + count++] = static_cast<std::uint8_t>(v & 0xFF);
    };

    const std::size_t n = spec.size();
    std::size_t i = 0;
    // Reads items one after another: "#27 '[0m'" gives 04 1B 5B 30 6D, the first byte being the
    // count.
    while (i < n && spec[i] != '\0') {
        const char c = spec[i];
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            // There are no escapes inside quotes, but the other kind of quote may stand in the
            // text. A missing closing quote ends the item at the NUL or the end of the
            // specification.
            while (j < n && spec[j] != c && spec[j] != '\0')
                put(static_cast<unsigned char>(spec[j++]));
            i = (j < n && spec[j] == c) ? j + 1 : j;
        } else if (c == '#') {
            std::size_t j = i + 1;
            bool neg = false;
            // Values are kept modulo 256 throughout, so long numbers cannot overflow: "#300" gives
            // 44 and "#-1" gives 255.
            if (j < n && (spec[j] == '-' || spec[j] == '+')) neg = spec[j++] == '-';
            unsigned v = 0;
            const std::size_t digits = j;
            while (j < n && spec[j] >= '0' && spec[j] <= '9')
                v = (v * 10 + unsigned(spec[j++] - '0')) & 0xFF;
            // "#" without digits adds nothing rather than a surprise zero byte.
            if (j > digits) put(neg ? 0u - v : v);
            i = j;
        } else if (c == '$') {
            std::size_t j = i + 1;
            // Digits are taken in pairs and an odd last digit stands alone: "$123" gives 12 and
            // 03.
            while (j < n && hex_value(spec[j]) >= 0) {
                unsigned v = static_cast<unsigned>(hex_value(spec[j++]));
                if (j < n && hex_value(spec[j]) >= 0)
                    v = v * 16 + static_cast<unsigned>(hex_value(spec[j++]));
                put(v);
            }
            i = j;
        } else {
            // Any other character, such as a blank or comma, only separates items.
            ++i;
        }
    }
    // The count is known only now, so its byte is written last; an empty specification gives a
    // single zero byte.
    out[0] = static_cast<std::uint8_t>(count);
    return out;
}
