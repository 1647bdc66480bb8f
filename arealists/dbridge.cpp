// D'Bridge: the parameter file DBRIDGE.PRM (netmail, bad messages, Hudson
// path, system address) and the area records of DBRIDGE.ADF in three layouts,
// or of the older pair DBRIDGE.AA1 and DBRIDGE.AA2.
#include <algorithm>
#include <span>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/bytes.h"
#include "lib/file.h"
#include "lib/hooks.h"

using namespace vximport;

namespace {

// One area record as the layouts hold it.
struct DbArea {
    std::string tag, desc, dir, origin;
    std::uint8_t group = 0, kind = 0, area_kind = 0, priv = 0;
    // Signed as stored; define turns a negative board into 0.
    std::int16_t board = 0;
    ftn_addr addr;
};

// Field offsets of a layout; the tag may come from another file (the pair).
struct DbFields {
    // Byte offsets from the start of the record, counted from 0.
    std::size_t desc, group, kind, dir, area_kind, board, priv, origin, addr;
};
// The three layouts hold the same block of fields at different starts: each 1046 offset is one
// less than its ADF counterpart, each AA2 offset 76 less.
constexpr DbFields kAdfFields{76, 117, 119, 120, 169, 170, 172, 174, 232};
constexpr DbFields kAdf1046Fields{75, 116, 118, 119, 168, 169, 171, 173, 231};
constexpr DbFields kAa2Fields{0, 41, 43, 44, 93, 94, 96, 98, 156};

// The fields of a record; false when the record does not hold them all.
bool read_fields(std::span<const std::uint8_t> rec, const DbFields& f, DbArea& a) {
    // Each field is reached by its own seek, and the one ok() at the end answers for all the
    // reads. After false the record may be partly filled and must be dropped.
    vbytes::ByteReader r(rec);
    r.seek(f.desc);
    // The offsets leave 41 bytes here (76 to 117 in the ADF layout): a length byte and 40
    // characters.
    a.desc = r.pascal_text(40);
    r.seek(f.group);
    a.group = r.u8();
    r.seek(f.kind);
    a.kind = r.u8();
    r.seek(f.dir);
    a.dir = r.pascal_text(48);
    r.seek(f.area_kind);
    a.area_kind = r.u8();
    r.seek(f.board);
    a.board = r.i16();
    r.seek(f.priv);
    a.priv = r.u8();
    r.seek(f.origin);
    a.origin = r.pascal_text(56);
    r.seek(f.addr);
    a.addr = read_addr(r);
    return r.ok();
}

// A tag that runs past the record comes back empty; the callers still define the area.
std::string tag_at(std::span<const std::uint8_t> rec, std::size_t at) {
    vbytes::ByteReader r(rec);
    r.seek(at);
    std::string t = r.pascal_text(56);
    return r.ok() ? t : std::string();
}

char upper(std::uint8_t c) {
    return static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

}  // namespace

// The parameter file comes first and is optional. The area records then come from DBRIDGE.ADF or,
// only where that does not exist, from the AA1 and AA2 pair.
void area_importer::read_dbridge(std::string_view text) {
    const std::string options = option_text(text);
    const std::string dir = find_dir(*this, text, {"DBRIDGE", "DB"});
    const std::uint32_t msg_format = fido_msg_type ? fido_msg_type : 16;

    if (const auto prm = read_file(*this, dir + "DBRIDGE.PRM", options)) {
        std::vector<std::string> lines = text_lines(*prm, 254);
        // Padding to 20 lines keeps line(n) and the direct indexes below valid for a short file; a
        // longer one is not cut.
        lines.resize(std::max<std::size_t>(lines.size(), 20));
        // Takes line numbers counted from 1, so line(11) is lines[10].
        auto line = [&](std::size_t n) { return std::string(trim(lines[n - 1])); };

        if (hudson_path.empty()) hudson_path = dir_path(line(11));
        if (vhooks::cfg_address && !line(15).empty()) vhooks::cfg_address(line(15));

        const char mode = lines[1].empty() ? 0 : upper(static_cast<std::uint8_t>(lines[1][0]));
        if (mode == 'F' || mode == 'Q') {
            AreaDef def;
            if (mode == 'F') {
                start_area(*this, def, kTypeNet, msg_format);
                set_path(def, line(3));
            } else {
                // Read untrimmed, because the board number is found by its column: blanks are
                // skipped from index 50 on. A shorter line leaves board 0.
                const std::string& l20 = lines[19];
                std::uint32_t board = 0;
                std::size_t i = 50;
                while (i < l20.size() && (l20[i] == ' ' || l20[i] == '\t')) ++i;
                // Capping at every digit keeps the product within 32 bits: 70000 becomes 65535,
                // and a further digit stays there.
                for (; i < l20.size() && l20[i] >= '0' && l20[i] <= '9'; ++i)
                    board = std::min<std::uint32_t>(board * 10 + (l20[i] - '0'), 65535);
                start_area(*this, def, kTypeNet, kFmtHudson, board);
            }
            set_desc(def, "D'Bridge Netmail");
            set_fixed_echo_id(def, "NETMAIL");
            if (vhooks::add_area_def) vhooks::add_area_def(def);
        }
        if (!line(8).empty()) {
            AreaDef def;
            start_area(*this, def, kTypeEcho, msg_format);
            set_path(def, line(8));
            set_desc(def, "D'Bridge Bad Messages");
            set_fixed_echo_id(def, "ECHO_BAD");
            if (vhooks::add_area_def) vhooks::add_area_def(def);
        }
    }

    // Both record sources end here. Q is a Hudson board and F a message directory; a record of
    // another kind is skipped. With board_checked a Hudson board must lie in 1 to 200.
    auto define = [&](const DbArea& a, bool board_checked) {
        const char kind = upper(a.kind);
        if (kind != 'Q' && kind != 'F') return;
        if (kind == 'Q' && board_checked && (a.board < 1 || a.board > 200)) return;
        const char area_kind = upper(a.area_kind);
        const std::uint32_t type =
            area_kind == 'E' ? kTypeEcho : (area_kind == 'N' ? kTypeNet : kTypeLocal);
        AreaDef def;
        if (kind == 'F') {
            start_area(*this, def, type, msg_format);
            set_path(def, a.dir);
        } else {
            // A negative board is no board; the area definitions refuse it.
            start_area(*this, def, type, kFmtHudson,
                       a.board < 0 ? 0 : static_cast<std::uint32_t>(a.board));
        }
        set_area_origin(def, a.origin);
        set_private(def, a.priv != 0);
        def.group = a.group;
        set_echo_id(def, a.tag);
        set_desc(def, a.desc);
        def.address = a.addr;
        if (vhooks::add_area_def) vhooks::add_area_def(def);
    };

    const std::string adf_name = dir + "DBRIDGE.ADF";
    if (file_exists(adf_name)) {
        struct Layout {
            const char* option;
            std::size_t size;
            const DbFields* fields;
            std::size_t tag;
            bool board_checked;
        };
        // The order matters when the size decides, since the first divisor wins: 6010 bytes are
        // ten records of 601, but a size divisible by both 601 and 606 is also read as 601.
        static const Layout layouts[] = {
            {"-2011", 1779, &kAdfFields, 19, true},
            {"-1047A27", 601, &kAdfFields, 19, false},
            {"-1047A22", 606, &kAdfFields, 19, false},
            {"-1046", 587, &kAdf1046Fields, 18, false},
        };
        const Layout* layout = nullptr;
        // A layout option overrules the file size, which is consulted below only when no option
        // was given.
        for (const Layout& l : layouts)
            if (!layout && has_option(text, l.option)) layout = &l;
        const auto adf = read_file(*this, adf_name, options);
        if (!adf) return;
        for (const Layout& l : layouts)
            if (!layout && adf->size() % l.size == 0) layout = &l;
        if (!layout) return;
        const std::span<const std::uint8_t> all(*adf);
        // The position never passes the end, so the subtraction cannot wrap. A partial record at
        // the end is ignored: 1300 bytes at 601 each give two records and leave 98 bytes.
        for (std::size_t at = 0; all.size() - at >= layout->size; at += layout->size) {
            const auto rec = all.subspan(at, layout->size);
            // A record whose first byte is 0 defines no area.
            if (rec[0] == 0) continue;
            DbArea a;
            if (!read_fields(rec, *layout->fields, a)) continue;
            a.tag = tag_at(rec, layout->tag);
            define(a, layout->board_checked);
        }
        return;
    }

    const std::string aa1_name = dir + "DBRIDGE.AA1";
    if (!file_exists(aa1_name)) return;
    const auto aa1 = read_file(*this, aa1_name, options);
    if (!aa1) return;
    const auto aa2 = read_file(*this, dir + "DBRIDGE.AA2", options);
    if (!aa2) return;
    constexpr std::size_t kAa1Size = 75, kAa2Size = 512;
    const std::span<const std::uint8_t> one(*aa1), two(*aa2);
    // Record i of one file belongs to record i of the other, so the loop stops at the shorter: 750
    // bytes of AA1 (10 records) and 4096 of AA2 (8) give 8 pairs. Skipping a pair advances both
    // files together.
    for (std::size_t i = 0; one.size() / kAa1Size > i && two.size() / kAa2Size > i; ++i) {
        const auto r1 = one.subspan(i * kAa1Size, kAa1Size);
        const auto r2 = two.subspan(i * kAa2Size, kAa2Size);
        if (r1[0] == 0) continue;
        DbArea a;
        if (!read_fields(r2, kAa2Fields, a)) continue;
        // The tag exactly fills the rest of the AA1 record: 18 plus a length byte and 56
        // characters is 75.
        a.tag = tag_at(r1, 18);
        define(a, false);
    }
}
