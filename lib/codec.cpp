/*
 * Converts mail text to bytes and back one line at a time, with all output passing through the
 * bounded writer Out. The base64 and quoted-printable engines keep nothing between calls, while
 * the uucode engine carries its alphabet and its progress through a custom one, so its lines must
 * arrive in order. uudecode_file works in two phases on one open input: it looks for an optional
 * table and a "begin" line, then decodes data lines into the output until "end". It recognises
 * those marker lines itself and so calls add_table_line and decode_data directly instead of
 * decode.
 */
#include "lib/codec.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>

#include "lib/file.h"
#include "lib/str_util.h"

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The result is the character's position in kBase64, so the two must agree for decode to undo
// encode. "=" gives -1 like any other character outside the alphabet.
int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IstartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_nocase(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimTrailing(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Appends bytes while room for the terminator is left.
class Out {
  public:
    // One byte is held back for the terminator: room 1 stores no data, only the 0. With room 0 ok_
    // is false, and neither put nor finish touches the buffer.
    Out(char* out, std::size_t room) : p_(out), end_(room ? out + room - 1 : out), ok_(room > 0) {}
    void put(char c) {
        if (ok_ && p_ < end_) *p_++ = c;
    }
    // The position is not moved past the terminator, so the result minus the start of the buffer
    // is the byte count. Binary callers need that, because decoded data may itself contain zeros.
    char* finish() {
        if (ok_) *p_ = 0;
        return p_;
    }

  private:
    char* p_;
    char* end_;
    bool ok_;
};

// Characters a data line of n bytes takes: the count and 4 per 3 bytes.
std::size_t ExpectedLength(int n) {
    // The division rounds up to whole groups: n = 45 gives 1 + 4 * 15 = 61, and n = 1 still takes
    // 1 + 4 = 5.
    return 1 + 4 * ((static_cast<std::size_t>(n) + 2) / 3);
}

}  // namespace

char* base64_engine::decode(char* out, std::size_t room, std::string_view line) {
    Out o(out, room);
    std::uint32_t bits = 0;
    int have = 0;
    for (char ch : line) {
        const int v = Base64Value(static_cast<unsigned char>(ch));
        if (v < 0) break;  // "=" and anything outside the alphabet end the data
        // Old bits are left to shift out at the top; only the lowest `have` bits still count. For
        // "TW" the values 19 and 22 make 1238 with have = 12, and 1238 >> 4 = 77 is "M", leaving 4
        // bits for the next character. Fewer than 8 bits left at the end of the line are dropped.
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        have += 6;
        if (have >= 8) {
            have -= 8;
            o.put(static_cast<char>(bits >> have & 0xFF));
        }
    }
    return o.finish();
}

char* base64_engine::encode(char* out, std::size_t room, const void* bytes, std::size_t n,
                            bool pad) {
    Out o(out, room);
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; i += 3) {
        const std::size_t k = n - i < 3 ? n - i : 3;
        // Missing bytes of a short last group count as zero bits. The single byte "M" (77) gives
        // the values 19 and 16, thus "TQ", followed by "==" when pad is set.
        const std::uint32_t v = static_cast<std::uint32_t>(b[i]) << 16 |
                                (k > 1 ? static_cast<std::uint32_t>(b[i + 1]) << 8 : 0) |
                                (k > 2 ? b[i + 2] : 0);
        o.put(kBase64[v >> 18 & 63]);
        o.put(kBase64[v >> 12 & 63]);
        if (k > 1)
            o.put(kBase64[v >> 6 & 63]);
        else if (pad)
            o.put('=');
        if (k > 2)
            o.put(kBase64[v & 63]);
        else if (pad)
            o.put('=');
    }
    return o.finish();
}

char* quoted_printable_engine::decode(char* out, std::size_t room, std::string_view line) {
    Out o(out, room);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // A soft line break: "=" with only white space after it joins the
        // next line, so it is no character of the text.
        if (c == '=' && line.find_first_not_of(" \t\r\n", i + 1) == std::string_view::npos) break;
        // Both digits are checked before anything is consumed, so a "=" without two hex digits is
        // copied as it stands. "=3D" gives 3 * 16 + 13 = 61, the equals sign itself.
        if (c == '=' && i + 2 < line.size() && HexValue(line[i + 1]) >= 0 &&
            HexValue(line[i + 2]) >= 0) {
            o.put(static_cast<char>(HexValue(line[i + 1]) * 16 + HexValue(line[i + 2])));
            i += 2;
        } else {
            o.put(static_cast<char>(c));
        }
    }
    return o.finish();
}

void uucode_engine::build_tables() {
    alphabet_.fill(-1);
    // Space to "_" stand for 0 to 63. The two entries after the loop are second spellings: "`" for
    // the space (0) and "~" for "^" (62).
    for (int c = 32; c <= 95; ++c) alphabet_[static_cast<std::size_t>(c)] = c - 32;
    alphabet_['`'] = 0;
    alphabet_['~'] = 62;
    pad_ = ' ';
    built_ = true;
    reading_table_ = false;
    table_pos_ = 0;
}

bool uucode_engine::add_table_line(std::string_view line) {
    // The first line of a table wipes the old alphabet; later lines continue at table_pos_ until
    // 64 characters are in. After that the flag is off again, so a further call would start a new
    // table.
    if (!reading_table_) {
        alphabet_.fill(-1);
        reading_table_ = true;
        table_pos_ = 0;
        built_ = true;
    }
    for (char ch : TrimTrailing(line)) {
        if (table_pos_ >= 64) break;
        // The character with value 0 also becomes the pad, which keeps decode_data's filling of
        // short lines right for a custom alphabet.
        if (table_pos_ == 0) pad_ = ch;
        alphabet_[static_cast<unsigned char>(ch)] = table_pos_++;
    }
    if (table_pos_ >= 64) reading_table_ = false;
    return !reading_table_;
}

char* uucode_engine::decode_data(char* out, std::size_t room, std::string_view line) const {
    Out o(out, room);
    if (line.empty()) return o.finish();
    // In the default alphabet "M" is 77 - 32 = 45 bytes. A count of zero or a character outside
    // the alphabet yields no data. This method cannot build the tables itself, so the alphabet
    // must be set up before the call.
    const int n = alphabet_[static_cast<unsigned char>(line[0])];
    if (n <= 0) return o.finish();
    // Mail programs cut trailing blanks: missing characters count as the pad.
    std::string data(line);
    if (data.size() < ExpectedLength(n)) data.append(ExpectedLength(n) - data.size(), pad_);
    auto val = [&](std::size_t i) {
        const int v = alphabet_[static_cast<unsigned char>(data[i])];
        return static_cast<unsigned>(v < 0 ? 0 : v);
    };
    int left = n;
    for (std::size_t i = 1; left > 0 && i + 4 <= data.size(); i += 4) {
        const unsigned a = val(i), b = val(i + 1), c = val(i + 2), d = val(i + 3);
        // Four 6-bit values make three bytes, and `left` stops inside a group when the count is
        // used up. "#0V%T" has count 3 and values 16, 54, 5, 52: 64 | 3 = 67 "C", 96 | 1 = 97 "a",
        // 64 | 52 = 116 "t". The mask removes the bits already used by the byte before.
        o.put(static_cast<char>((a << 2 | b >> 4) & 0xFF));
        if (--left == 0) break;
        o.put(static_cast<char>((b << 4 | c >> 2) & 0xFF));
        if (--left == 0) break;
        o.put(static_cast<char>((c << 6 | d) & 0xFF));
        --left;
    }
    return o.finish();
}

char* uucode_engine::decode(char* out, std::size_t room, std::string_view line) {
    Out o(out, room);
    if (!built_) build_tables();
    // This test precedes the marker lines because a line of the alphabet may look like one of
    // them.
    if (reading_table_) {
        add_table_line(line);
        return o.finish();
    }
    if (IstartsWith(line, "begin ")) return o.finish();
    if (equal_nocase(line, "end")) {
        // Clearing built_ makes the next call restore the default alphabet, so a custom table
        // lasts for one encoded file only.
        built_ = false;
        ended_ = true;
        return o.finish();
    }
    if (equal_nocase(line, "table")) {
        // With the flag off, add_table_line starts a fresh table; the empty line adds no
        // characters but leaves the engine in table mode for the next call.
        reading_table_ = false;
        add_table_line({});
        return o.finish();
    }
    return decode_data(out, room, line);
}

std::string uudecode_file(std::string_view input, std::string_view directory,
                          const std::function<bool(const std::string&)>& may_replace) {
    vfile in;
    if (!in.fopen(input, "rt", VSH_DENYNO)) return {};
    uucode_engine engine;
    engine.build_tables();

    // One line without its end; the rest of an over-long line is dropped, so
    // it is never taken for a line of its own.
    char buf[256];
    auto next_line = [&](std::string& line) -> bool {
        if (!in.fgets(buf, sizeof buf)) return false;
        line = buf;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        } else {
            char rest[256];
            while (in.fgets(rest, sizeof rest))
                if (std::strchr(rest, '\n')) break;
        }
        while (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    // s is passed by value, so the same variable may be given as input and as rest: each call then
    // takes one word off the front.
    auto first_word = [](std::string_view s, std::string_view& rest) {
        std::size_t b = s.find_first_not_of(" \t");
        if (b == std::string_view::npos) b = s.size();
        std::size_t e = s.find_first_of(" \t", b);
        if (e == std::string_view::npos) e = s.size();
        rest = s.substr(e);
        return s.substr(b, e - b);
    };

    std::string line, name;
    bool table = false;
    while (next_line(line)) {
        if (table) {
            table = !engine.add_table_line(line);
            continue;
        }
        std::string_view rest;
        const std::string_view word = first_word(line, rest);
        if (equal_nocase(word, "table")) {
            table = true;
            continue;
        }
        if (word == "begin") {
            first_word(rest, rest);  // the mode
            name = std::string(first_word(rest, rest));
            break;
        }
    }
    // Only the name itself: a path from a message never leaves the directory.
    const std::size_t cut = name.find_last_of("/\\:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    // A hidden name ("." first) is refused: it could replace a dot file.
    if (name.empty() || name[0] == '.') return {};

    std::string dir(directory);
    // An empty directory stays empty, which makes the path relative to the current directory.
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    const std::string path = dir + name;
    if (file_exists(path) && (!may_replace || !may_replace(path))) return {};
    vfile out;
    if (!out.fopen(path, "wb", VSH_DENYWR)) return {};
    bool ended = false;
    // A count character is worth at most 63, so the data of one line and its terminator fit.
    char bytes[128];
    while (next_line(line)) {
        if (line.empty()) continue;
        // An "end" line ends the data even where "e" belongs to an xx alphabet.
        if (equal_nocase(TrimTrailing(line), "end")) {
            ended = true;
            break;
        }
        // Lines that cannot start with a count are skipped as foreign text. In the default
        // alphabet "e" is such a character, so there a line that merely begins with "end" also
        // finishes the data.
        if (engine.value(static_cast<unsigned char>(line[0])) < 0) {
            if (IstartsWith(line, "end")) {
                ended = true;
                break;
            }
            continue;
        }
        const char* end = engine.decode_data(bytes, sizeof bytes, line);
        out.fwrite(bytes, 1, static_cast<std::size_t>(end - bytes));
    }
    out.fclose();
    return ended ? path : std::string{};
}
