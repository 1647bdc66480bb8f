#include "platform/plocale.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/pcp437.h"

namespace platform {

namespace {

// A plain ASCII ("C") locale is read as UTF-8: it is a superset, and nothing
// the user typed is turned into question marks.
bool locale_is_utf8(const std::string& set) {
    return set.empty() || set == "UTF-8" || set == "utf8" || set == "ANSI_X3.4-1968" ||
           set == "ASCII" || set == "US-ASCII";
}

// Converts between UTF-8 and the locale's set; false when iconv cannot.
bool convert(const char* to, const char* from, std::string_view in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    while (left > 0) {
        char* dst = buf.data();
        std::size_t room = buf.size();
        const std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A character the other set lacks: a stand-in, then on.
            out += '?';
            ++src;
            --left;
        }
    }
    iconv_close(cd);
    return true;
}

// Decodes one UTF-8 sequence at text[i]; -1 for a malformed one (one byte used).
long utf8_next(std::string_view text, std::size_t& i) {
    const auto b = static_cast<unsigned char>(text[i++]);
    if (b < 0x80) return b;
    int n = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (n < 0 || b >= 0xF8) return -1;
    long ch = b & (0x3F >> n);
    for (int k = 0; k < n; ++k) {
        if (i >= text.size()) return -1;
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) return -1;
        ch = (ch << 6) | (c & 0x3F);
        ++i;
    }
    return ch;
}

struct Range {
    char32_t first, last;
};

// Blocks whose characters a terminal shows in one column: the letters and
// signs of the scripts the DOS and Windows code pages carry, the box and block
// shapes, the symbols of the PC glyphs (less the emoji among them, which take
// two), private use, and the half-width forms.
constexpr Range kNarrowBlocks[] = {
    {0x0020, 0x007E}, {0x00A0, 0x052F}, {0x0590, 0x06FF}, {0x0900, 0x097F}, {0x0E00, 0x0EFF},
    {0x2000, 0x20CF}, {0x2100, 0x2319}, {0x231C, 0x2328}, {0x2500, 0x25FC}, {0x25FF, 0x2613},
    {0x2616, 0x2647}, {0x2654, 0x267E}, {0xE000, 0xF8FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFE},
    {0xFF61, 0xFFDC}, {0xFFE8, 0xFFEE},
};

// Within those blocks, what takes no column of its own: combining marks
// (accents, Hebrew and Arabic points, Indic and Thai vowel signs) and the
// invisible format characters (joiners, direction marks).
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x061C, 0x061C}, {0x064B, 0x065F},
    {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED},
    {0x0900, 0x0902}, {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D},
    {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
    {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EBC}, {0x0EC8, 0x0ECD}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x206F},
};

template <std::size_t N>
bool in_ranges(const Range (&ranges)[N], char32_t ch) {
    const auto* it = std::upper_bound(std::begin(ranges), std::end(ranges), ch,
                                      [](char32_t c, const Range& r) { return c < r.first; });
    return it != std::begin(ranges) && ch <= std::prev(it)->last;
}

// What nl_langinfo(CODESET) says in the "C" locale.
constexpr const char* kCAsciiSet = "ANSI_X3.4-1968";

}  // namespace

std::string codeset_from_environment(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* name = nullptr;
    for (const char* value : {lc_all, lc_ctype, lang}) {
        if (value && *value) {
            name = value;
            break;
        }
    }
    if (!name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return kCAsciiSet;
    // language[_territory][.codeset][@modifier]; a path, or a name the C
    // library would refuse, is left to the library.
    const std::string_view n(name);
    if (n.size() > 255 || n.find('/') != std::string_view::npos) return {};
    const std::size_t dot = n.find('.');
    if (dot == 0 || dot == std::string_view::npos) return {};
    std::string_view set = n.substr(dot + 1);
    set = set.substr(0, set.find('@'));
    // The library compares codesets by their letters and digits, case aside.
    std::string key;
    for (const char c : set) {
        if (c >= 'A' && c <= 'Z')
            key += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            key += c;
    }
    return key == "utf8" ? "UTF-8" : std::string();
}

std::string locale_codeset() {
    // A locale already loaded (here or by the caller) answers for itself.
    if (std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C") == 0) {
        std::string set = codeset_from_environment(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                                   std::getenv("LANG"));
        if (!set.empty()) return set;
        std::setlocale(LC_CTYPE, "");
    }
    const char* set = nl_langinfo(CODESET);
    return set ? set : "";
}

bool glyph_is_narrow(char32_t ch) {
    return in_ranges(kNarrowBlocks, ch) && !in_ranges(kZeroWidth, ch);
}

const char32_t* locale_single_byte_set() {
    const std::string set = locale_codeset();
    return locale_is_utf8(set) ? nullptr : single_byte_set(set);
}

std::string screen_to_locale(std::string_view bytes) {
    const std::string set = locale_codeset();
    if (locale_is_utf8(set)) return screen_to_utf8(bytes);
    if (const char32_t* high = single_byte_set(set)) {
        std::string out;
        out.reserve(bytes.size());
        for (const char c : bytes) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (byte < 128) {
                out += c;
                continue;
            }
            const char32_t u = screen_to_unicode(byte);
            const char32_t* hit = std::find(high, high + 128, u);
            if (u != 0 && hit != high + 128) {
                out += static_cast<char>(128 + (hit - high));
            } else {
                const std::string_view stand_in = transliteration(u);
                out += stand_in.empty() ? std::string_view("?") : stand_in;
            }
        }
        return out;
    }
    const std::string utf8 = screen_to_utf8(bytes);
    std::string out;
    return convert((set + "//TRANSLIT").c_str(), "UTF-8", utf8, out) ? out : utf8;
}

std::string locale_to_screen(std::string_view text, std::size_t* lost, std::string* stored) {
    const std::string set = locale_codeset();
    const char32_t* high = locale_is_utf8(set) ? nullptr : single_byte_set(set);
    std::string utf8;
    if (!locale_is_utf8(set) && !high && convert("UTF-8", set.c_str(), text, utf8)) text = utf8;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        long ch;
        if (high) {
            const auto b = static_cast<unsigned char>(text[i++]);
            ch = b < 128 ? b : high[b - 128] ? static_cast<long>(high[b - 128]) : -1;
        } else {
            ch = utf8_next(text, i);
        }
        const int byte = ch < 0     ? -1
                         : ch < 128 ? static_cast<int>(ch)
                                    : unicode_to_screen(static_cast<char32_t>(ch));
        if (byte < 0) {
            const std::string_view stand_in =
                ch < 0 ? std::string_view() : transliteration(static_cast<char32_t>(ch));
            const std::string_view put = stand_in.empty() ? std::string_view("?") : stand_in;
            out += put;
            if (lost) ++*lost;
            const std::string quoted = "'" + std::string(put) + "'";
            if (stored && stored->find(quoted) == std::string::npos)
                *stored += (stored->empty() ? "" : ", ") + quoted;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace platform
