// Character-set translation at run time.
#include "app/text/charsets.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>

#include "app/config/globals.h"
#include "app/config/xlat_compiler.h"
#include "app/text/soft_cr.h"
#include "ftn/control_words.h"
#include "lib/str_util.h"
#include "platform/pcp437.h"

XlatState Xlat;

namespace {

// Decodes one UTF-8 character; 0 bytes when the sequence is broken.
std::size_t Utf8Decode(const unsigned char* p, std::size_t n, std::uint32_t& cp) {
    const unsigned char c = p[0];
    std::size_t len;
    std::uint32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0)
        len = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
        len = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
        len = 4, cp = c & 0x07, min = 0x10000;
    else
        return 0;
    if (n < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// A set name of a character-set line, cut to the record's field.
std::string SetName(std::string_view v) {
    while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ') v.remove_suffix(1);
    return std::string(v.substr(0, 99));
}

bool IsWhite(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int Hex(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A record's MIME character set was seen (kept beside the record's MIME flags).
constexpr std::uint32_t kMimeCharsetSeen = 0x10;

// Loads `set` to the local set for the record: its level, and the record's
// charset value when a table was found; -1 when none was.
int LoadFor(MessageRecord& msg, const std::string& set, const char* value) {
    const std::uint32_t level = LoadCharsetTable(set, LocalSet());
    if (!Xlat.current) return 0;
    CopyField(msg.charset, value);
    msg.charset_level = level;
    return static_cast<int>(level);
}

}  // namespace

const char* LocalSet() {
    return cfg && !cfg->editor_kw.xlat_local.empty() ? cfg->editor_kw.xlat_local.c_str() : "IBMPC";
}

std::string LocalCharsetLabel() {
    const std::string local = LocalSet();
    const int page = platform::screen_codepage();
    if (!equal_nocase(local, "IBMPC") || page == 437) return local;
    return "CP" + std::to_string(page);
}

std::string MimeCharsetName(std::string_view set) {
    // The name without its level, in capitals and without separators.
    set = set.substr(0, std::min(set.find(' '), set.size()));
    std::string key;
    for (const char c : set)
        if (std::isalnum(static_cast<unsigned char>(c)))
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static constexpr struct {
        std::string_view key, mime;
    } kNames[] = {
        {"LATIN1", "iso-8859-1"},   {"LATIN1QP", "iso-8859-1"},   {"ISO88591", "iso-8859-1"},
        {"LATIN9", "iso-8859-15"},  {"ISO885915", "iso-8859-15"}, {"LATIN2", "iso-8859-2"},
        {"ISO88592", "iso-8859-2"}, {"ISO88595", "iso-8859-5"},   {"KOI8R", "koi8-r"},
        {"KOI8U", "koi8-u"},        {"IBMPC", "ibm437"},          {"UTF8", "utf-8"},
        {"ASCII", "us-ascii"},      {"USASCII", "us-ascii"},      {"MNEMONIC", "us-ascii"},
    };
    for (const auto& n : kNames)
        if (key == n.key) return std::string(n.mime);
    // CP437, CP850, ... are the DOS pages; CP1250 to CP1258 Windows'.
    if (key.size() > 2 && key.size() <= 6 && key.compare(0, 2, "CP") == 0 &&
        key.find_first_not_of("0123456789", 2) == std::string::npos) {
        const std::string number = key.substr(2);
        return (number.size() == 4 && number.compare(0, 3, "125") == 0 ? "windows-" : "ibm") +
               number;
    }
    return {};
}

std::string ScreenMimeCharset() {
    return "ibm" + std::to_string(platform::screen_codepage());
}

void CharsetTable::prepare() {
    from_utf8 = equal_nocase(name.substr(0, std::min<std::size_t>(name.size(), 5)), "UTF-8");
    utf8_to_local.clear();
    if (!from_utf8) return;
    for (int b = 255; b >= 0; --b) {
        const auto& e = entries[static_cast<std::size_t>(b)];
        std::uint32_t cp = 0;
        if (e[0] == 0) continue;
        if (Utf8Decode(e.data() + 1, e[0], cp) == e[0])
            utf8_to_local[cp] = static_cast<std::uint8_t>(b);
    }
}

int EscapeTable::lookup(std::uint8_t a, std::uint8_t b, char* out) const {
    const std::size_t n = std::min<std::size_t>(count, entries.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& e = entries[i];
        if (e[0] != a || e[1] != b) continue;
        int k = 0;
        while (k < 3 && e[2 + k]) out[k] = static_cast<char>(e[2 + k]), ++k;
        return k;
    }
    return -1;
}

int XlatChar(const CharsetTable& t, const unsigned char* p, std::size_t n, char* out,
             std::size_t& used) {
    used = 1;
    if (t.from_utf8 && p[0] >= 0x80) {
        std::uint32_t cp = 0;
        const std::size_t len = Utf8Decode(p, n, cp);
        if (len == 0) {
            // A broken sequence: one mark per byte; a soft line break stays.
            out[0] = p[0] == 0x8D && t.keep_soft_cr ? static_cast<char>(0x8D) : '?';
            return 1;
        }
        used = len;
        const auto it = t.utf8_to_local.find(cp);
        if (it != t.utf8_to_local.end()) {
            out[0] = static_cast<char>(it->second);
            return 1;
        }
        // A sign the set lacks shows as typing would store it: its plain
        // stand-in ("EUR", "--", '"'); a letter, as in the other sets, as '?'.
        const bool latin_letter = cp >= 0xC0 && cp < 0x180;
        const std::string_view stand_in =
            latin_letter ? std::string_view() : platform::transliteration(cp);
        if (stand_in.empty() || stand_in.size() > 3) {
            out[0] = '?';
            return 1;
        }
        std::memcpy(out, stand_in.data(), stand_in.size());
        return static_cast<int>(stand_in.size());
    }
    const auto& e = t.entries[p[0]];
    const int k = std::min<int>(e[0], 3);
    for (int i = 0; i < k; ++i) out[i] = static_cast<char>(e[1 + i]);
    return k;
}

std::uint32_t LoadCharsetTable(std::string_view from, std::string_view to) {
    Xlat.current.reset();
    if (!cfg) return 0;
    const auto& pairs = cfg->editor_kw.xlat_tables;
    const std::string compiled = CompiledXlatPath();
    const std::string f(from), t(to);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].import_name.empty() || pairs[i].export_name.empty()) continue;
        if (!str_find_nocase(pairs[i].import_name.c_str(), f.c_str()) ||
            !str_find_nocase(pairs[i].export_name.c_str(), t.c_str()))
            continue;
        XlatRecord r;
        if (!ReadCompiledXlat(compiled, i, r)) continue;
        auto table = std::make_unique<CharsetTable>();
        table->id = r.value1;
        table->version = r.value2;
        table->level = r.level;
        table->name = r.source_set;
        table->value = r.target_set;
        table->entries = r.table;
        table->prepare();
        table->own_8d = table->entries[0x8D];
        // Where 0x8D breaks lines it must reach the line model as it is: in a
        // set without a letter there, and in the PC's set unless SHOWSOFTCR.
        const SoftCrKind kind = SoftCrKindIn(table->name);
        if (kind == SoftCrKind::soft_end || (kind == SoftCrKind::either && Xlat.soft_cr_is_break)) {
            table->entries[0x8D] = {1, 0x8D, 0, 0};
            table->keep_soft_cr = true;
        }
        Xlat.current = std::move(table);
        return static_cast<std::uint32_t>(Xlat.current->level);
    }
    return 0;
}

ByteSteps SingleByteSteps(const CharsetTable* table) {
    ByteSteps t;
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        // Escape starts, the soft break and '=' (quoted-printable) look at
        // their neighbours; UTF-8 sequences are read whole.
        if (c == 0x02 || c == 0x1D || c == 0x8D || c == '=') continue;
        if (!table) {
            t.out[c] = c;
            t.simple[c] = true;
            continue;
        }
        if (table->from_utf8 && c >= 0x80) continue;
        const auto& e = table->entries[c];
        if (e[0] != 1) continue;
        t.out[c] = e[1];
        t.simple[c] = true;
    }
    return t;
}

namespace {

// How many of the first `n` bytes, eight at a time, hold none of the bytes a
// plain copy must look at (SingleByteSteps without a table): 0x02, 0x1D, 0x8D
// and '='. The few bytes after are for the caller to look at one by one.
std::size_t PlainRun(const unsigned char* s, std::size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    // Non-zero when one of the eight bytes of `v` is `c`.
    auto holds = [](std::uint64_t v, unsigned char c) {
        const std::uint64_t x = v ^ (kOnes * c);
        return (x - kOnes) & ~x & kHigh;
    };
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t v;
        std::memcpy(&v, s + k, 8);
        if (holds(v, 0x02) | holds(v, 0x1D) | holds(v, 0x8D) | holds(v, '=')) break;
    }
    return k;
}

}  // namespace

char* XlatStr(char* dest, std::size_t room, std::string_view src, std::uint32_t level,
              const CharsetTable* table, bool decode_qp, bool use_i51, const XlatState& state) {
    if (room == 0) return dest;
    const auto* s = reinterpret_cast<const unsigned char*>(src.data());
    const std::size_t n = src.size();
    std::size_t w = 0;
    const std::size_t cap = room - 1;
    const bool translate = (level & 3) && table;
    bool full = false;
    // Long texts go through a table of the bytes that become one byte each;
    // building it costs about what a short line's bytes cost one by one.
    // Without a table the steps are always the same: any text takes them.
    static const ByteSteps plain = SingleByteSteps(nullptr);
    const bool stepped = n >= kSteppedMinimum || !translate;
    std::unique_ptr<ByteSteps> built;
    if (stepped && translate) built = std::make_unique<ByteSteps>(SingleByteSteps(table));
    const ByteSteps& steps = built ? *built : plain;
    // A character's bytes are written whole or not at all.
    auto put = [&](const char* b, int k) {
        if (w + static_cast<std::size_t>(k) > cap) {
            full = true;
            return;
        }
        for (int j = 0; j < k; ++j) dest[w++] = b[j];
    };
    std::size_t i = 0;
    while (i < n && !full) {
        if (stepped) {
            const std::size_t m = std::min(n - i, cap - w);
            std::size_t k = 0;
            if (built) {
                while (k < m && steps.simple[s[i + k]]) {
                    dest[w + k] = static_cast<char>(steps.out[s[i + k]]);
                    ++k;
                }
            } else {
                // A plain copy: the bytes go over as they are.
                k = PlainRun(s + i, m);
                while (k < m && steps.simple[s[i + k]]) ++k;
                std::memcpy(dest + w, s + i, k);
            }
            i += k;
            w += k;
            if (i == n) break;
            if (w == cap && steps.simple[s[i]]) break;  // the next character would not fit
        }
        const unsigned char c = s[i];
        char out[4];
        if (c == 0x02 || c == 0x1D) {
            const EscapeTable* e = c == 0x02 ? (use_i51 ? state.escape(EscapeScheme::I51) : nullptr)
                                             : state.escape(EscapeScheme::Mnemonic);
            if (!e) {
                ++i;  // the escape alone is dropped
                continue;
            }
            const int k = i + 2 < n ? e->lookup(s[i + 1], s[i + 2], out) : -1;
            if (k >= 0) {
                put(out, k);
                i += 3;
                continue;
            }
            i += std::min<std::size_t>(2, n - i);
            continue;
        }
        if (c == '=' && decode_qp && i + 2 < n && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
            const unsigned char b = static_cast<unsigned char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
            i += 3;
            if (translate) {
                std::size_t used;
                put(out, XlatChar(*table, &b, 1, out, used));
            } else {
                put(reinterpret_cast<const char*>(&b), 1);
            }
            continue;
        }
        // 0x8D: a soft line break or the first half of a composed character,
        // except where the table takes it as a character of its set.
        if (c == 0x8D && !(translate && !table->keep_soft_cr)) {
            const EscapeTable* e = state.escape(EscapeScheme::Composed);
            if (e && state.soft_cr_is_break && i > 0 && i + 1 < n && !IsWhite(s[i - 1]) &&
                !IsWhite(s[i + 1])) {
                const int k = e->lookup(s[i - 1], s[i + 1], out);
                if (k > 0) {
                    if (w > 0) --w;  // the composed character replaces its first half
                    put(out, k);
                    i += 2;
                    continue;
                }
            }
            put(reinterpret_cast<const char*>(&c), 1);
            ++i;
            continue;
        }
        if (translate) {
            std::size_t used = 1;
            put(out, XlatChar(*table, s + i, n - i, out, used));
            i += used;
        } else {
            put(reinterpret_cast<const char*>(&c), 1);
            ++i;
        }
    }
    dest[w] = 0;
    return dest + w;
}

void AppendXlatOwnText(std::string& out, std::string_view src, std::uint32_t level,
                       const CharsetTable* table) {
    const bool translate = (level & 3) && table && !table->from_utf8;
    for (;;) {
        const std::size_t at = translate ? src.find('\x8D') : std::string_view::npos;
        const std::string_view piece = src.substr(0, at);
        const std::size_t start = out.size();
        out.resize(start + piece.size() * 3 + 1);
        const char* end =
            XlatStr(out.data() + start, out.size() - start, piece, level, table, false, false);
        out.resize(static_cast<std::size_t>(end - out.data()));
        if (at == std::string_view::npos) return;
        const auto& e = table->own_8d;
        out.append(reinterpret_cast<const char*>(e.data() + 1), std::min<std::size_t>(e[0], 3));
        src.remove_prefix(at + 1);
    }
}

std::string XlatOwnText(std::string_view src, std::uint32_t level, const CharsetTable* table) {
    std::string out;
    AppendXlatOwnText(out, src, level, table);
    return out;
}

std::string XlatStr(std::string_view src, std::uint32_t level, const CharsetTable* table,
                    bool decode_qp, bool use_i51, const XlatState& state) {
    std::string out(src.size() * 3 + 1, '\0');
    char* end = XlatStr(out.data(), out.size(), src, level, table, decode_qp, use_i51, state);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

void LoadEscapeTablesInto(XlatState& state) {
    for (auto& e : state.escapes) e.reset();
    if (!cfg) return;
    const auto& escapes = cfg->editor_kw.xlat_escapes;
    const std::size_t tables = cfg->editor_kw.xlat_tables.size();
    const std::string compiled = CompiledXlatPath();
    static const struct {
        const char* name;
        EscapeScheme scheme;
    } kNames[] = {{"Composed", EscapeScheme::Composed},
                  {"I51", EscapeScheme::I51},
                  {"MNEMONIC", EscapeScheme::Mnemonic}};
    for (std::size_t i = 0; i < escapes.size(); ++i) {
        EscapeRecord r;
        if (!ReadCompiledEscape(compiled, tables, i, r)) continue;
        for (const auto& k : kNames) {
            if (!equal_nocase(r.name, k.name)) continue;
            auto t = std::make_unique<EscapeTable>();
            t->entries = r.entries;
            t->count = 0;
            while (t->count < 256 && (t->entries[t->count][0] || t->entries[t->count][1]))
                ++t->count;
            state.escapes[static_cast<std::size_t>(k.scheme)] = std::move(t);
        }
    }
}

int CharsetLine(MessageRecord& msg, const char* line, bool& qp) {
    const kludge_key k = KludgeFind(line, kludge_mask::all);
    const char* value = line + k.value;
    const bool mime = msg.mime_flags & kMimeCharsetSeen;
    switch (k.code) {
        case KC_I51:
            msg.i51_seen = 1;
            return LoadFor(msg, "LATIN-1", "LATIN-1");
        case KC_CHRS:
        case KC_CHARSET: {
            std::string set;
            if (str_find_nocase("LATIN1QP", value)) {
                qp = true;
                set = "LATIN-1";
            } else {
                qp = false;
                set = SetName(value);
            }
            const int level = LoadFor(msg, set, set.c_str());
            // A set without a table still says what its bytes are (0x8D among
            // them); they stay as they are.
            if (!Xlat.current) {
                CopyField(msg.charset, set);
                msg.charset_level = 0;
            }
            return level;
        }
        case KC_CONTENT_TYPE:
            if (!str_find_nocase("iso-8859-1", value)) return -1;
            msg.mime_flags |= kMimeCharsetSeen;
            return LoadFor(msg, "LATIN-1", "LATIN-1");
        case KC_CONTENT_TRANSFER_ENCODING:
            if (!str_find_nocase("quoted-printable", value)) return -1;
            qp = true;
            msg.mime_flags |= 8;
            if (!str_find_nocase("LATIN-1", msg.charset)) return -1;
            return LoadFor(msg, "LATIN-1", "LATIN1QP");
        case KC_X_CHARSET: {
            if (mime) return -1;
            const bool latin = str_find_nocase("8859-1", value) || str_find_nocase("Latin1", value);
            const std::string set = latin ? "LATIN-1" : LocalSet();
            return LoadFor(msg, set, set.c_str());
        }
        case KC_X_CHAR_ESC:
            if (!mime) msg.mime_flags |= 4;
            return -1;
        default:
            return -1;
    }
}
