#include "platform/plocale.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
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

}  // namespace

std::string locale_codeset() {
    if (std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C") == 0) std::setlocale(LC_CTYPE, "");
    const char* set = nl_langinfo(CODESET);
    return set ? set : "";
}

std::string screen_to_locale(std::string_view bytes) {
    const std::string utf8 = screen_to_utf8(bytes);
    const std::string set = locale_codeset();
    if (locale_is_utf8(set)) return utf8;
    std::string out;
    return convert((set + "//TRANSLIT").c_str(), "UTF-8", utf8, out) ? out : utf8;
}

std::string locale_to_screen(std::string_view text, std::size_t* lost) {
    const std::string set = locale_codeset();
    std::string utf8;
    if (!locale_is_utf8(set) && convert("UTF-8", set.c_str(), text, utf8)) text = utf8;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const long ch = utf8_next(text, i);
        const int byte = ch < 0     ? -1
                         : ch < 128 ? static_cast<int>(ch)
                                    : unicode_to_screen(static_cast<char32_t>(ch));
        if (byte < 0) {
            out += '?';
            if (lost) ++*lost;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace platform
