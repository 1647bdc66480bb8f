// Writes the character-set translation tables that the program ships, made
// from the C library's iconv: for each set, one table from the set to the PC
// code page and one back.
//
// Usage: mkxlat DIR [CODEPAGE]   (CODEPAGE: the screen's DOS code page, 437)
//        mkxlat --platform FILE  (the platform layer's own tables of single-byte
//                                 sets: platform/pcharsets.inc)
//
// A table from UTF-8 lists, for each byte of the code page, its UTF-8 form;
// the program reads UTF-8 texts by whole characters and looks them up there.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Set {
    const char* name;   // the name in control lines and the configuration
    const char* iconv;  // the C library's name
    const char* file;   // base of the table files
};
constexpr Set kSets[] = {
    {"LATIN-1", "ISO-8859-1", "latin1"},
    {"CP850", "CP850", "cp850"},
    {"CP866", "CP866", "cp866"},
    {"CP1251", "CP1251", "cp1251"},
    {"KOI8-R", "KOI8-R", "koi8r"},
    {"ISO-8859-2", "ISO-8859-2", "iso8859_2"},
    {"ISO-8859-5", "ISO-8859-5", "iso8859_5"},
    {"ISO-8859-15", "ISO-8859-15", "iso8859_15"},
    {"UTF-8", "UTF-8", "utf8"},
    {"CP852", "CP852", "cp852"},
};

// The bytes of `in` converted, or empty when iconv cannot convert them.
std::string Convert(const char* from, const char* to, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "mkxlat: iconv cannot convert %s to %s\n", from, to);
        std::exit(1);
    }
    std::string src = in;
    char out[16];
    char* ip = src.data();
    std::size_t il = src.size();
    char* op = out;
    std::size_t ol = sizeof out;
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || il != 0) return {};
    return std::string(out, static_cast<std::size_t>(op - out));
}

std::string Entry(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > 3) return "?";
    std::string e;
    for (unsigned char c : bytes) {
        char b[8];
        std::snprintf(b, sizeof b, "%s\\x%02X", e.empty() ? "" : " ", c);
        e += b;
    }
    return e;
}

bool Write(const std::string& path, const std::string& from, const std::string& to, int id,
           const std::vector<std::string>& entries) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "mkxlat: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::fprintf(f,
                 "; %s to %s, made by tools/mkxlat from the C library's iconv.\n"
                 "; Codes 128 to 255, one line each; \"?\" where the set has no such character.\n"
                 "%d\n1\n2\n%s\n%s\n",
                 from.c_str(), to.c_str(), id, from.c_str(), to.c_str());
    for (std::size_t i = 0; i < entries.size(); ++i)
        std::fprintf(f, "%-16s; %02X\n", entries[i].c_str(), static_cast<unsigned>(128 + i));
    std::fprintf(f, "END\n");
    return std::fclose(f) == 0;
}

}  // namespace

// The single-byte sets the program carries for the screen and the terminal:
// the screen's DOS code pages and the sets a locale names.
constexpr const char* kPlatformSets[] = {
    "CP437",       "CP737",       "CP775",       "CP850",       "CP852",       "CP855",
    "CP857",       "CP860",       "CP861",       "CP862",       "CP863",       "CP864",
    "CP865",       "CP866",       "CP869",       "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",
    "ISO-8859-4",  "ISO-8859-5",  "ISO-8859-6",  "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9",
    "ISO-8859-10", "ISO-8859-11", "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16",
    "KOI8-R",      "KOI8-U",      "CP1250",      "CP1251",      "CP1252",      "CP1253",
    "CP1254",      "CP1255",      "CP1256",      "CP1257",      "CP1258",
};

// Writes the C++ tables of the platform layer: for each set, the Unicode
// character of bytes 128-255 (0 where the set has none).
int WritePlatformTables(const char* path) {
    FILE* f = std::fopen(path, "w");
    if (!f) {
        std::fprintf(stderr, "mkxlat: cannot write %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::fprintf(f,
                 "// Bytes 128-255 of the single-byte sets as Unicode, 0 where a set has no\n"
                 "// character. Made by tools/mkxlat --platform from the C library's iconv.\n"
                 "// clang-format off\n");
    for (const char* set : kPlatformSets) {
        std::fprintf(f, "{\"%s\", {\n", set);
        for (int b = 128; b < 256; ++b) {
            const std::string u = Convert(set, "UTF-32LE", std::string(1, static_cast<char>(b)));
            unsigned long cp = 0;
            if (u.size() == 4)
                for (int i = 3; i >= 0; --i) cp = cp << 8 | static_cast<unsigned char>(u[i]);
            std::fprintf(f, "%s0x%04lX,%s", b % 8 == 0 ? "    " : " ", cp, b % 8 == 7 ? "\n" : "");
        }
        std::fprintf(f, "}},\n");
    }
    std::fprintf(f, "// clang-format on\n");
    return std::fclose(f) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--platform") == 0) return WritePlatformTables(argv[2]);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mkxlat DIR [CODEPAGE] | mkxlat --platform FILE\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const int codepage = argc > 2 ? std::atoi(argv[2]) : 437;
    const std::string local = "CP" + std::to_string(codepage);
    int id = 1;
    for (const Set& s : kSets) {
        std::vector<std::string> in, out;
        for (int b = 128; b < 256; ++b) {
            const std::string byte(1, static_cast<char>(b));
            // Into the code page: the set's byte b; for UTF-8 the code page's
            // byte b in UTF-8, which the program reads backwards.
            if (std::strcmp(s.iconv, "UTF-8") == 0)
                in.push_back(Entry(Convert(local.c_str(), "UTF-8", byte)));
            else
                in.push_back(Entry(Convert(s.iconv, local.c_str(), byte)));
            out.push_back(Entry(Convert(local.c_str(), s.iconv, byte)));
        }
        if (!Write(dir + s.file + "_in.chs", s.name, "IBMPC", id++, in)) return 1;
        if (!Write(dir + s.file + "_out.chs", "IBMPC", s.name, id++, out)) return 1;
    }
    return 0;
}
