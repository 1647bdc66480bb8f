// The translation-table compiler: character-set and escape tables.
#include "app/config/xlat_compiler.h"

#include <algorithm>
#include <cstdio>

#include "app/config/compiled_cache.h"
#include "app/config/config_reader.h"
#include "app/config/editor_keywords.h"
#include "app/config/globals.h"
#include "app/config/help_compiler.h"
#include "app/start/install.h"
#include "lib/file.h"
#include "lib/str_util.h"
#include "platform/pfile.h"
#include "platform/ppath.h"

namespace {

// Turns text tables of character translations and escapes into one binary file and reads single
// records back from it. Compiling reads each source whole, cuts it into numbered lines, parses
// these into a record, encodes that and appends it to an image written in one go. Reading goes by
// position alone: the offset follows from the record sizes and counts, so encoders, decoders and
// the order of records must stay in step. Parse errors are reported but do not stop the compile.
void report(std::string_view label, const char* what, unsigned line) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*s: %s at line %u.", static_cast<int>(label.size()),
                  label.data(), what, line);
    CfgError(buf);
}

// Lines of a table file with their numbers, comments and trailing blanks and
// control characters removed; comment and blank lines left out.
struct TableLine {
    std::string_view text;
    unsigned number;
};
// The returned lines are views into `text`, which must outlive them. Leading blanks stay, because
// an escape table takes its two escape characters by position.
std::vector<TableLine> table_lines(std::string_view text) {
    std::vector<TableLine> out;
    unsigned number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
        std::string_view line = text.substr(start, pos - start);
        if (pos < text.size()) {
            // CR LF counts as one line end, a lone CR or LF as one each, so the reported numbers
            // fit any of the three styles.
            if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
            ++pos;
        }
        // Counted before comments and blank lines are dropped, so the number is that of the line
        // in the file.
        ++number;
        if (!line.empty() && line[0] == ';') continue;
        // A ';' in the first two places is a character of the table, not a comment.
        if (const auto semi = line.find(';', 2); semi != std::string_view::npos && line.size() > 2)
            line = line.substr(0, semi);
        // The cast keeps characters from 128 up from comparing as negative and being stripped
        // where char is signed.
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        out.push_back({line, number});
    }
    return out;
}

bool is_end_line(std::string_view line) {
    line = CfgTrim(line);
    return CfgSameText(line, "END");
}

// Leaves `out` untouched when it returns false, so a bad number in a table header keeps the
// record's default of 0.
bool parse_decimal(std::string_view text, std::int32_t& out) {
    text = CfgTrim(text);
    std::size_t i = 0;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    if (i == text.size()) return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        // Digits stop adding up once the value has reached 2^32, which keeps a long number from
        // overflowing 64 bits; the loop still checks the remaining characters.
        if (v < 0x100000000LL) v = v * 10 + (text[i] - '0');
    }
    if (neg) v = -v;
    // The upper bound is the unsigned one so that values above INT32_MAX keep their 32 bits:
    // 4294967295 is stored as -1, and so is the larger 5000000000 after clamping.
    out = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, UINT32_MAX));
    return true;
}

// Up to `room` outputs of a table line: single characters or the escapes
// "\\", "\d<decimal>", "\x<hex>" and "\0" (no output, or a zero byte when
// zero_byte), separated by blanks. False when the line is broken.
bool parse_outputs(std::string_view s, bool zero_byte, std::vector<std::uint8_t>& out) {
    out.clear();
    std::size_t i = 0;
    const std::size_t room = 3;
    std::size_t items = 0;
    for (;;) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size()) return true;
        // Items are counted, not bytes, so a "\0" without output uses up a place too. With three
        // items at most, `out` never outgrows the three output bytes of an entry.
        if (++items > room) return false;
        // A backslash at the very end of the line stands for itself. Plain characters skip the
        // separator check at the bottom of the loop, so "ab" gives the two outputs 'a' and 'b'.
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out.push_back(static_cast<std::uint8_t>(s[i++]));
            continue;
        }
        const char kind = s[i + 1];
        i += 2;
        if (kind == '\\') {
            out.push_back('\\');
        } else if (kind == '0') {
            if (zero_byte) out.push_back(0);
        } else if (kind == 'd' || kind == 'D' || kind == 'x' || kind == 'X') {
            const bool hex = kind == 'x' || kind == 'X';
            unsigned v = 0;
            std::size_t digits = 0;
            for (; i < s.size(); ++i, ++digits) {
                const char c = s[i];
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    break;
                // The mask keeps a long run of digits from overflowing. Just the low byte is
                // stored below: "\d300" gives 300 & 0xFF = 44.
                v = (v * (hex ? 16 : 10) + static_cast<unsigned>(d)) & 0xFFFFu;
            }
            if (digits == 0) return false;
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        } else {
            return false;
        }
        // An escape must be followed by a blank or the end of the line: "\d65b" is refused.
        if (i < s.size() && s[i] != ' ' && s[i] != '\t') return false;
    }
}

std::string name_field(std::string_view text, std::size_t room) {
    return std::string(CfgTrim(text).substr(0, room));
}

// Writes exactly `field` bytes: the text cut to field - 1, then zeros, so at least one zero ends
// it.
void put_text(std::vector<std::uint8_t>& out, std::string_view text, std::size_t field) {
    const std::size_t n = std::min(text.size(), field - 1);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), field - n, 0);
}
// Lowest byte first whatever the machine's own order; get32 puts the bytes together the same way.
void put32(std::vector<std::uint8_t>& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
std::int32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + i];
    return static_cast<std::int32_t>(v);
}
std::string get_text(std::span<const std::uint8_t> b, std::size_t at, std::size_t field) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), field);
    return s.substr(0, s.find('\0'));
}

// Just a bare file name gets the directory. A name with a separator in it, such as "sub/table", is
// left relative as it stands.
std::string complete(std::string_view name, std::string_view dir) {
    if (name.empty() || ppath::is_absolute(name) || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos)
        return ppath::to_native(name);
    std::string d = ppath::to_native(dir);
    if (!d.empty() && d.back() != '/') d += '/';
    return d + std::string(name);
}

bool read_source(const std::string& path, std::string& text) {
    if (!ReadWholeFile(path, text)) return false;
    AddCfgFile(path, 0);
    if (!CfgParse.quiet) CfgConsole("* Reading " + path);
    return true;
}

bool read_record(std::string_view compiled, long long offset, std::size_t size,
                 std::vector<std::uint8_t>& out) {
    vfile f(compiled, VO_RDONLY,
            cfg && cfg->paths.share_mode != 0 ? cfg->paths.share_mode : VSH_DENYNO);
    // Seeking past the end need not fail, so the length of the read below is what catches an index
    // beyond the last record.
    if (!f.okay() || f.lseek(offset, SEEK_SET) != offset) return false;
    out.assign(size, 0);
    return f.read(out.data(), size) == static_cast<long>(size);
}

}  // namespace

XlatRecord::XlatRecord() {
    for (int c = 0; c < 256; ++c) table[c] = {1, static_cast<std::uint8_t>(c), 0, 0};
}

std::string CharsetLineValue(std::string_view set, int level) {
    const std::string name(CfgTrim(set));
    if (level == 0) return name;
    return name + " " + std::to_string(equal_nocase(name, "UTF-8") ? 4 : level);
}

XlatRecord ParseXlatTable(std::string_view text, std::string_view label) {
    XlatRecord r;
    const std::vector<TableLine> lines = table_lines(text);
    std::size_t i = 0;
    // These lines come in a fixed order, and the level must be known before the target set is
    // read, as it becomes part of that name.
    std::int32_t* numbers[] = {&r.value1, &r.value2, &r.level};
    for (std::int32_t* n : numbers) {
        // A text that ends early returns what was read so far, with the identity table of the
        // constructor.
        if (i >= lines.size()) return r;
        if (!parse_decimal(lines[i].text, *n))
            report(label, "Bad number in translation table", lines[i].number);
        ++i;
    }
    if (i < lines.size()) r.source_set = name_field(lines[i++].text, kXlatNameRoom);
    if (i < lines.size()) {
        r.target_set = CharsetLineValue(lines[i++].text, r.level).substr(0, kXlatNameRoom);
    }
    // Without the full table the lines describe codes 128 to 255 and the lower half stays
    // identity. The unsigned comparison makes a negative value1 start at 0 as well.
    int code = (r.level == 1 || static_cast<std::uint32_t>(r.value1) > 0xFFFF) ? 0 : 128;
    std::vector<std::uint8_t> out;
    for (; i < lines.size() && code <= 255; ++i, ++code) {
        std::string_view line = lines[i].text;
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        // Must come before parse_outputs, which would accept "END" as the three outputs 'E', 'N'
        // and 'D'.
        if (is_end_line(line)) break;
        if (!parse_outputs(line, false, out)) {
            report(label, "Bad translation table line", lines[i].number);
            continue;
        }
        auto& e = r.table[static_cast<std::size_t>(code)];
        // The count goes first, then the bytes: "\d65 b" gives {2, 65, 98, 0}. A line with just
        // "\0" gives count 0, a code without output.
        e = {static_cast<std::uint8_t>(out.size()), 0, 0, 0};
        std::copy(out.begin(), out.end(), e.begin() + 1);
    }
    return r;
}

EscapeRecord ParseEscapeTable(std::string_view text, std::string_view label) {
    EscapeRecord r;
    const std::vector<TableLine> lines = table_lines(text);
    if (lines.empty()) return r;
    r.name = name_field(lines[0].text, kEscapeNameRoom);
    std::size_t count = 0;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 1; i < lines.size() && count < r.entries.size(); ++i) {
        const std::string_view line = lines[i].text;
        if (is_end_line(line)) break;
        // The length test also guards substr(2), which throws when the line is shorter than that.
        // A line of exactly two characters is valid and has no outputs.
        if (line.size() < 2 || !parse_outputs(line.substr(2), true, out)) {
            report(label, "Bad escape table line", lines[i].number);
            continue;
        }
        // The count moves on for good lines alone, so a broken line leaves no gap, unlike in a
        // translation table, where it uses up its code.
        auto& e = r.entries[count++];
        e = {static_cast<std::uint8_t>(line[0]), static_cast<std::uint8_t>(line[1]), 0, 0, 0};
        std::copy(out.begin(), out.end(), e.begin() + 2);
    }
    // Sorted as strings of at most five bytes: a zero byte ends the comparison.
    std::stable_sort(r.entries.begin(), r.entries.begin() + static_cast<std::ptrdiff_t>(count),
                     [](const auto& a, const auto& b) {
                         for (std::size_t k = 0; k < 5; ++k) {
                             if (a[k] != b[k]) return a[k] < b[k];
                             // Both bytes are zero here, so the entries count as equal whatever
                             // follows, and the stable sort keeps them in file order. Just the
                             // filled entries are sorted; the zero ones stay behind them.
                             if (a[k] == 0) return false;
                         }
                         return false;
                     });
    return r;
}

// The order written here fixes the offsets DecodeXlatRecord uses: numbers at 0, 4 and 8, names at
// 12 and 29, table at 46. Together 12 + 2 * 17 + 256 * 4 = 1070 bytes, which is kXlatRecordSize.
std::vector<std::uint8_t> EncodeXlatRecord(const XlatRecord& r) {
    std::vector<std::uint8_t> out;
    out.reserve(kXlatRecordSize);
    put32(out, r.value1);
    put32(out, r.value2);
    put32(out, r.level);
    put_text(out, r.source_set, kXlatNameRoom + 1);
    put_text(out, r.target_set, kXlatNameRoom + 1);
    for (const auto& e : r.table) out.insert(out.end(), e.begin(), e.end());
    return out;
}

std::vector<std::uint8_t> EncodeEscapeRecord(const EscapeRecord& r) {
    std::vector<std::uint8_t> out;
    out.reserve(kEscapeRecordSize);
    put_text(out, r.name, kEscapeNameRoom + 1);
    for (const auto& e : r.entries) out.insert(out.end(), e.begin(), e.end());
    return out;
}

bool DecodeXlatRecord(std::span<const std::uint8_t> b, XlatRecord& r) {
    // Checked before anything is stored, so short input leaves `r` unchanged, and the fixed
    // offsets below stay inside the bytes.
    if (b.size() < kXlatRecordSize) return false;
    r.value1 = get32(b, 0);
    r.value2 = get32(b, 4);
    r.level = get32(b, 8);
    r.source_set = get_text(b, 12, kXlatNameRoom + 1);
    r.target_set = get_text(b, 29, kXlatNameRoom + 1);
    for (std::size_t c = 0; c < 256; ++c) {
        auto& e = r.table[c];
        std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(46 + 4 * c), 4, e.begin());
        if (e[0] > 3) e[0] = 3;  // never more outputs than the entry holds
    }
    return true;
}

bool DecodeEscapeRecord(std::span<const std::uint8_t> b, EscapeRecord& r) {
    // The name takes 30 bytes and the entries 256 * 5 = 1280, together the 1310 of
    // kEscapeRecordSize.
    if (b.size() < kEscapeRecordSize) return false;
    r.name = get_text(b, 0, kEscapeNameRoom + 1);
    for (std::size_t k = 0; k < 256; ++k)
        std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(30 + 5 * k), 5, r.entries[k].begin());
    return true;
}

bool CompileTranslationFiles(std::string_view compiled, std::span<const std::string> table_files,
                             std::span<const std::string> escape_files) {
    std::vector<std::uint8_t> image;
    std::string text;
    for (const std::string& file : table_files) {
        // A fresh record for each file, so nothing carries over from the table before when this
        // one cannot be read.
        XlatRecord r;
        if (read_source(file, text)) r = ParseXlatTable(text, base_name(file.c_str()));
        const auto bytes = EncodeXlatRecord(r);
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    for (const std::string& file : escape_files) {
        EscapeRecord r;
        if (read_source(file, text)) r = ParseEscapeTable(text, base_name(file.c_str()));
        const auto bytes = EncodeEscapeRecord(r);
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    return pfile::write_file_atomic(ppath::resolve(compiled), image) == 0;
}

std::string CompiledXlatPath() {
    return complete(cfg ? cfg->paths.xlat_compiled : std::string("virexlat.veo"), CfgHomeDir());
}

bool CompileTranslationTables(std::span<const std::string> table_files,
                              std::span<const std::string> escape_files) {
    std::string dir = cfg ? cfg->paths.xlat_source_dir : std::string();
    // Without a configured source directory, the tables are looked for in the home directory.
    if (dir.empty()) dir = CfgHomeDir();
    std::vector<std::string> tables, escapes;
    for (const std::string& f : table_files) tables.push_back(complete(f, dir));
    for (const std::string& f : escape_files) escapes.push_back(complete(f, dir));
    return CompileTranslationFiles(CompiledXlatPath(), tables, escapes);
}

bool ReadCompiledXlat(std::string_view compiled, std::size_t index, XlatRecord& r) {
    std::vector<std::uint8_t> b;
    return read_record(compiled, static_cast<long long>(index * kXlatRecordSize), kXlatRecordSize,
                       b) &&
           DecodeXlatRecord(b, r);
}

// `table_count` must be the number of tables the file was compiled with, or the offset misses the
// record. With two tables, escape record 1 starts at 2 * 1070 + 1310 = 3450.
bool ReadCompiledEscape(std::string_view compiled, std::size_t table_count, std::size_t index,
                        EscapeRecord& r) {
    std::vector<std::uint8_t> b;
    const long long at =
        static_cast<long long>(table_count * kXlatRecordSize + index * kEscapeRecordSize);
    return read_record(compiled, at, kEscapeRecordSize, b) && DecodeEscapeRecord(b, r);
}

std::vector<CharsetMap> InstalledCharsetMaps(int codepage) {
    std::vector<CharsetMap> maps;
    std::string dir;
    for (const std::string& line : InstallXlatLines(codepage)) {
        std::vector<std::string> w;
        for (std::size_t i = 0, e; i < line.size(); i = e + 1) {
            // At the last word find returns npos, which min turns into the line's length; the next
            // start then lies past the end and the loop stops. Two blanks in a row would give an
            // empty word and change the count tested below.
            e = std::min(line.find(' ', i), line.size());
            w.push_back(line.substr(i, e - i));
        }
        // The directory applies to the table lines after it, so its line has to come first. It is
        // joined to the file name as it stands, with no separator added.
        if (w.size() == 2 && w[0] == "XLATSOURCEDIR") dir = w[1];
        if (w.size() == 4 && w[0] == "XLATTABLE") maps.push_back({w[1], w[2], dir + w[3]});
    }
    return maps;
}
