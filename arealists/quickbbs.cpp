// QuickBBS: the boards of QUICKCFG.DAT and MSGCFG.DAT, or of the older
// CONFIG.BBS. The boards carry no echo tags: AREAS.BBS files named on the
// line give them theirs by board number.
#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"

using namespace vxutil;

namespace {

constexpr std::size_t kOldConfigSize = 9711, kNewConfigSize = 2084, kBoardRec = 148;
constexpr std::size_t kOldBoards = 200, kOldBoardRec = 39;

// Kind 0 is local and 1 netmail; every other value counts as echo. The attributes are replaced as
// a whole, so apply_message_kind has to run afterwards.
void apply_area_kind(const area_importer& imp, AreaDef& def, std::uint8_t kind) {
    def.type = kind == 0 ? kTypeLocal : kind == 1 ? kTypeNet : kTypeEcho;
    def.attr = attr_of(imp, def.type);
}

// An address kept as four tables of 16-bit parts.
ftn_addr table_addr(const std::vector<std::uint8_t>& b, std::size_t zone, std::size_t net,
                    std::size_t node, std::size_t point, unsigned n) {
    // The same index is used in all four tables, with two bytes an entry: n = 3 reads six bytes
    // past each start.
    const std::size_t i = 2 * static_cast<std::size_t>(n);
    return ftn_addr(u16_at(b, zone + i), u16_at(b, net + i), u16_at(b, node + i),
                    u16_at(b, point + i));
}

}  // namespace

void area_importer::read_quickbbs(std::string_view text) {
    const std::string options = option_text(text);
    std::string origin;
    // This call also loads the AREAS.BBS files on the line and may fill origin, so it runs before
    // either board reader.
    const std::string dir = bbs_system_dir(*this, text, {"QUICKBBS", "QBBS"}, origin);
    std::string probe = join_path_name(dir, "quickcfg.dat");
    prefix_path(probe);
    if (file_exists(probe))
        read_quickbbs_new(dir, origin, options);
    else
        read_quickbbs_old(dir, origin, options);
}

// Everything is found by board number in fixed tables. Board 5 (k = 4) has its name at 1911 + 4 *
// 39 = 2067 and its address number at 1094. The table of 200 boards ends at 9711, just where the
// read stops.
void area_importer::read_quickbbs_old(const std::string& dir, const std::string& origin,
                                      std::string_view options) {
    std::vector<std::uint8_t> b;
    if (!read_file(*this, join_path_name(dir, "config.bbs"), kOldConfigSize, options, b)) return;
    const std::string cfg_origin = pascal_at(b, 705, 60);
    for (std::size_t k = 0; k < kOldBoards; ++k) {
        const std::size_t at = 1911 + kOldBoardRec * k;
        const std::string name = pascal_at(b, at, 16);
        // An unnamed board is passed over, but the boards after it keep their numbers.
        if (name.empty()) continue;
        AreaDef def;
        def.Reset();
        def.format = kFmtHudson;
        def.board = static_cast<std::uint32_t>(k + 1);
        set_desc(def, name);
        // The origin in the configuration wins over the one found through the line.
        set_area_origin(def, cfg_origin.empty() ? origin : cfg_origin);
        const unsigned no = byte_at(b, 1090 + k);
        // Number 0 has its zone, net and node together at 598. For the others, the table starts
        // are set so that number 1 reads its zone at 1068, net at 604, node at 614 and point at
        // 1080.
        def.address =
            no == 0 ? ftn_addr(u16_at(b, 598), u16_at(b, 600), u16_at(b, 602), u16_at(b, 1078))
                    : table_addr(b, 1066, 602, 612, 1078, no);
        apply_area_kind(*this, def, byte_at(b, at + 17));
        apply_message_kind(def, byte_at(b, at + 18), false);
        add(def);
    }
}

void area_importer::read_quickbbs_new(const std::string& dir, const std::string& origin,
                                      std::string_view options) {
    std::vector<std::uint8_t> cfg;
    // If this read fails, cfg is empty and every address below comes out as all zeros; the boards
    // are still listed.
    if (read_file(*this, join_path_name(dir, "quickcfg.dat"), kNewConfigSize, options, cfg))
        fill_dir_once(hudson_path, pascal_at(cfg, 822, 66));
    std::vector<std::uint8_t> b;
    if (!read_file(*this, join_path_name(dir, "MSGCFG.DAT"), 0, options, b)) return;
    // Past 200 boards the base is a Virebase one, every board of it.
    const std::size_t boards = b.size() / kBoardRec;
    const std::uint32_t format = boards <= 200 ? kFmtHudson : kFmtVire;
    for (std::size_t k = 0; k < boards; ++k) {
        const std::vector<std::uint8_t> r(b.begin() + k * kBoardRec,
                                          b.begin() + (k + 1) * kBoardRec);
        const std::string name = pascal_at(r, 0, 40);
        // Byte 0 is the length of the name, so 0 marks an unused board.
        if (byte_at(r, 0) == 0) continue;
        AreaDef def;
        def.Reset();
        def.format = format;
        def.board = static_cast<std::uint32_t>(k + 1);
        // A board without an origin of its own takes the one found through the line.
        set_area_origin(def, byte_at(r, 46) == 0 ? origin : pascal_at(r, 46, 58));
        def.address = table_addr(cfg, 1333, 1355, 1377, 1399, byte_at(r, 45));
        set_desc(def, name);
        apply_area_kind(*this, def, byte_at(r, 41));
        apply_message_kind(def, byte_at(r, 42), false);
        add(def);
    }
}
