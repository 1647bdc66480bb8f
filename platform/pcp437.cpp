#include "platform/pcp437.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

namespace platform {

namespace {

// Index = byte. 0..31 and 127 carry the PC display glyphs.
constexpr char32_t kToUnicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// ASCII stand-ins for 0..31 and 127..255.
constexpr char kLowFallback[33] = " @@vo+*.o0o><!!*><|!PS_|^v><L-^v";
// Indexed by byte - 127, so byte 0xC4 (196) takes entry 69, a '-'. The lengths of the rows must
// not change, or the bytes behind them shift.
constexpr char kHighFallback[130] =
    "^"                  // 7F
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--%%!<>"   // A0
    "###|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0
    "aBgpSsutOOOdmoeU"   // E0
    "=+><||/=o.. n2# ";  // F0

struct Reverse {
    std::array<std::pair<char32_t, std::uint8_t>, 256> pairs{};
    Reverse() {
        for (int i = 0; i < 256; ++i) pairs[i] = {kToUnicode[i], static_cast<std::uint8_t>(i)};
        // Byte 0 and 32 both show a blank; keep the real space for U+0020.
        pairs[0].first = 0xFFFFFFFF;
        // Pairs sort by code and then by byte, which is the order the search in unicode_to_cp437
        // needs. Byte 0 moves to the end under a code that is no character.
        std::sort(pairs.begin(), pairs.end());
    }
};

const Reverse& reverse_table() {
    static const Reverse r;
    return r;
}

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) {
    return kToUnicode[byte];
}

// Returns the byte, or -1 if 437 lacks the character. Codes below 0x80 pass unchanged, control
// codes included, while the glyphs of the low bytes are found by their own codes: U+263A gives 1
// and U+00E9 gives 0x82.
int unicode_to_cp437(char32_t ch) {
    if (ch < 0x80) return static_cast<int>(ch);
    const auto& p = reverse_table().pairs;
    // Byte 0 is the smallest second value, so the search lands on the first pair with this code.
    auto it = std::lower_bound(p.begin(), p.end(), std::make_pair(ch, std::uint8_t{0}));
    if (it != p.end() && it->first == ch) return it->second;
    return -1;
}

char cp437_ascii_fallback(std::uint8_t byte) {
    if (byte < 32) return kLowFallback[byte];
    if (byte < 127) return static_cast<char>(byte);
    return kHighFallback[byte - 127];
}

namespace {

// The base letters of U+00C0 to U+017F, one byte each; '*' where the stand-in
// takes two letters (kTwoLetters) and ' ' where there is none.
constexpr std::string_view kLatinBase =
    "AAAAAA*CEEEEIIIIDNOOOOOxOUUUUY**"   // C0
    "aaaaaa*ceeeeiiiidnooooo/ouuuuy*y"   // E0
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"   // 100
    "GgGgHhHhIiIiIiIiIi**JjKkkLlLlLlL"   // 120
    "lLlNnNnNnnNnOoOoOo**RrRrRrSsSsSs"   // 140
    "SsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";  // 160
constexpr std::pair<char32_t, std::string_view> kTwoLetters[] = {
    {0x00C6, "AE"}, {0x00DE, "TH"}, {0x00DF, "ss"}, {0x00E6, "ae"}, {0x00FE, "th"},
    {0x0132, "IJ"}, {0x0133, "ij"}, {0x0152, "OE"}, {0x0153, "oe"},
};
// Signs, in the order of their code.
constexpr std::pair<char32_t, std::string_view> kSigns[] = {
    {0x00A0, " "},  {0x00A9, "(c)"}, {0x00AE, "(R)"}, {0x2010, "-"},   {0x2011, "-"},
    {0x2012, "-"},  {0x2013, "-"},   {0x2014, "--"},  {0x2015, "--"},  {0x2018, "'"},
    {0x2019, "'"},  {0x201A, ","},   {0x201B, "'"},   {0x201C, "\""},  {0x201D, "\""},
    {0x201E, "\""}, {0x201F, "\""},  {0x2022, "*"},   {0x2026, "..."}, {0x2032, "'"},
    {0x2033, "\""}, {0x2039, "<"},   {0x203A, ">"},   {0x20AC, "EUR"}, {0x2122, "TM"},
    {0x2212, "-"},
};

}  // namespace

namespace {

struct SingleByteSet {
    const char* name;
    char32_t high[128];
};
// A zero in the upper half marks a byte without a character; ScreenPage::load skips it.
constexpr SingleByteSet kSingleByteSets[] = {
#include "platform/pcharsets.inc"
};

// A set's name in letters and digits, lower case, the IBM and Windows
// spellings as "cp".
std::string set_key(std::string_view name) {
    std::string key;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z')
            key += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            key += c;
    }
    // The alias counts only when a digit follows, so "IBM-850" becomes "cp850" and "Windows-1252"
    // becomes "cp1252", while a name that merely begins with "win" is left alone.
    for (const std::string_view alias : {"ibm", "windows", "win"})
        if (key.size() > alias.size() && key.compare(0, alias.size(), alias) == 0 &&
            key[alias.size()] >= '0' && key[alias.size()] <= '9') {
            key = "cp" + key.substr(alias.size());
            break;
        }
    return key;
}

}  // namespace

// Both names go through set_key, so case and punctuation do not matter. The result holds 128
// entries for bytes 128 to 255, indexed by byte - 128, and is null for an unknown or empty name.
const char32_t* single_byte_set(std::string_view name) {
    const std::string key = set_key(name);
    if (key.empty()) return nullptr;
    for (const SingleByteSet& s : kSingleByteSets)
        if (set_key(s.name) == key) return s.high;
    return nullptr;
}

std::string_view transliteration(char32_t ch) {
    if (ch >= 0xC0 && ch < 0xC0 + kLatinBase.size()) {
        const std::size_t i = ch - 0xC0;
        if (kLatinBase[i] == '*') {
            for (const auto& [c, text] : kTwoLetters)
                if (c == ch) return text;
            return {};
        }
        return kLatinBase.substr(i, 1);
    }
    // The binary search works only while kSigns stays sorted by code.
    const auto* it = std::lower_bound(
        std::begin(kSigns), std::end(kSigns), ch,
        [](const std::pair<char32_t, std::string_view>& p, char32_t c) { return p.first < c; });
    return it != std::end(kSigns) && it->first == ch ? it->second : std::string_view{};
}

// Decodes one character at position at, which must lie inside the text. On success at moves past
// the whole sequence; on -1 it moves by one byte only, so a caller can go on with the next byte.
long utf8_decode(std::string_view text, std::size_t& at) {
    const auto b = static_cast<unsigned char>(text[at++]);
    if (b < 0x80) return b;
    // Stray continuation bytes and the leads 0xC0 and 0xC1, which could only start overlong forms,
    // get no length and are refused.
    const std::size_t more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
    if (more == 0 || b > 0xF4 || at + more > text.size()) return -1;
    // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three more
    // bytes. For C3 A9 that is 3, and 3 shifted by 6 plus 0x29 gives 0xE9.
    long ch = b & (0x3F >> more);
    for (std::size_t k = 0; k < more; ++k) {
        const auto c = static_cast<unsigned char>(text[at + k]);
        if ((c & 0xC0) != 0x80) return -1;
        ch = (ch << 6) | (c & 0x3F);
    }
    static constexpr long kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Refuses values that would fit a shorter sequence, such as E0 80 80, as well as surrogates
    // and codes above the Unicode range.
    if (ch < kLeast[more] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return -1;
    at += more;
    return ch;
}

// Returns the number of bytes written, without a terminating zero. A surrogate, a code out of
// range or too small a buffer gives 0 and leaves the buffer untouched.
std::size_t utf8_encode(char32_t ch, char* out, std::size_t size) {
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
    std::size_t n = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
    if (n > size) return 0;
    if (n == 1) {
        out[0] = static_cast<char>(ch);
    } else {
        // Fills from the last byte backwards, six bits at a time, and what is left goes into the
        // lead byte: U+20AC gives AC, then 82, then E2.
        for (std::size_t i = n - 1; i > 0; --i) {
            out[i] = static_cast<char>(0x80 | (ch & 0x3F));
            ch >>= 6;
        }
        static constexpr unsigned char kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
        out[0] = static_cast<char>(kLead[n] | ch);
    }
    return n;
}

namespace {

// The current screen page. The lower 128 bytes come from 437 on every page, and load() rebuilds
// both tables together so that they always agree.
struct ScreenPage {
    int codepage = 437;
    std::array<char32_t, 256> to_unicode{};
    std::array<std::pair<char32_t, std::uint8_t>, 256> reverse{};

    bool load(int cp) {
        // Starts from 437 each time, so bytes the new page leaves undefined keep a glyph and a
        // failed load ends as a complete 437 page.
        for (int i = 0; i < 256; ++i) to_unicode[i] = kToUnicode[i];
        codepage = 437;
        if (cp != 437) {
            const std::string name = "CP" + std::to_string(cp);
            // The built-in tables come first; iconv is asked only for pages they lack.
            if (const char32_t* high = single_byte_set(name)) {
                for (int b = 128; b < 256; ++b)
                    if (high[b - 128]) to_unicode[b] = high[b - 128];
                codepage = cp;
                fill_reverse();
                return true;
            }
            iconv_t cd = iconv_open("UTF-32LE", name.c_str());
            if (cd == reinterpret_cast<iconv_t>(-1)) {
                fill_reverse();
                return false;
            }
            for (int b = 128; b < 256; ++b) {
                char in = static_cast<char>(b);
                unsigned char out[8];
                char* ip = &in;
                char* op = reinterpret_cast<char*>(out);
                std::size_t il = 1, ol = sizeof out;
                // Accepted only if exactly one four-byte character came out, which leaves 4 of the
                // 8 bytes of room.
                if (iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && ol == 4)
                    to_unicode[b] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                                          static_cast<std::uint32_t>(out[3]) << 24);
                // Resets the converter, so a byte that failed cannot affect the next one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
            iconv_close(cd);
            codepage = cp;
        }
        fill_reverse();
        return true;
    }
    void fill_reverse() {
        // Two bytes may show the same character. The lower byte then sorts first and is the one
        // unicode_to_screen returns.
        for (int i = 0; i < 256; ++i) reverse[i] = {to_unicode[i], static_cast<std::uint8_t>(i)};
        reverse[0].first = 0xFFFFFFFF;
        std::sort(reverse.begin(), reverse.end());
    }
};

ScreenPage& screen_page() {
    static ScreenPage page = [] {
        ScreenPage p;
        const int env = environment_codepage();
        // An unset, empty or non-numeric setting gives 0 and means 437.
        p.load(env ? env : 437);
        return p;
    }();
    return page;
}

}  // namespace

int screen_codepage() {
    return screen_page().codepage;
}

char32_t screen_to_unicode(std::uint8_t byte) {
    return screen_page().to_unicode[byte];
}

int unicode_to_screen(char32_t ch) {
    if (ch < 0x80) return static_cast<int>(ch);
    const auto& p = screen_page().reverse;
    auto it = std::lower_bound(p.begin(), p.end(), std::make_pair(ch, std::uint8_t{0}));
    if (it != p.end() && it->first == ch) return it->second;
    return -1;
}

char ascii_stand_in(char32_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return static_cast<char>(ch);
    if (const std::string_view t = transliteration(ch); t.size() == 1) return t[0];
    // Frames, lines, shades, blocks and the signs after them keep 437's plain
    // signs; 437's letters (accented, Greek) have none that is theirs.
    const int b = unicode_to_cp437(ch);
    if (b >= 0 && b < 0x80) return cp437_ascii_fallback(static_cast<std::uint8_t>(b));
    // The gap from 0xE0 to 0xEF holds the Greek letters, and 0xFC is the raised n, a letter too.
    // U+2500 is byte 0xC4 and gives '-'.
    if ((b >= 0xB0 && b < 0xE0) || (b >= 0xF0 && b != 0xFC)) return kHighFallback[b - 127];
    return '?';
}

int drawing_to_screen(std::uint8_t cp437_byte) {
    // Bytes below 128 keep their 437 form on every page.
    if (cp437_byte < 128) return cp437_byte;
    // Gives -1 when the current page has no such glyph, so the caller must choose a replacement.
    return unicode_to_screen(kToUnicode[cp437_byte]);
}

int environment_codepage() {
    const char* env = std::getenv("VIREON_CODEPAGE");
    return env && *env ? std::atoi(env) : 0;
}

// False means the page is unknown, and the screen is then on 437 rather than on the page it had
// before.
bool set_screen_codepage(int codepage) {
    return screen_page().load(codepage);
}

std::string screen_to_utf8(std::string_view bytes) {
    std::string utf8;
    utf8.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 128) {
            utf8 += c;
            continue;
        }
        char enc[4];
        // Four bytes are enough for any character, and a code that cannot be encoded adds nothing.
        utf8.append(enc, utf8_encode(screen_to_unicode(byte), enc, sizeof enc));
    }
    return utf8;
}

std::string screen_to_cp437(std::string_view bytes, std::size_t* lost) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        const char32_t ch = byte < 128 ? byte : screen_to_unicode(byte);
        if (const int b = unicode_to_cp437(ch); b >= 0) {
            out += static_cast<char>(b);
        } else if (const std::string_view t = transliteration(ch); !t.empty()) {
            out += t;
        } else {
            out += '?';
            if (lost) ++*lost;
        }
    }
    return out;
}

}  // namespace platform
