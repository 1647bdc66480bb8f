// SuperBBS: the boards of BOARDS.BBS with the origin and address numbers of
// CONFIG.BBS and the Hudson path, version and addresses of SCONFIG.BBS.
#include <string>

#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"

using namespace vxutil;

namespace {
// BOARDS.BBS is read as fixed 70-byte records, and at most 200 of them are used, so bytes past
// 14,000 are ignored.
constexpr std::size_t kConfigSize = 9711, kSconfigSize = 5788, kBoardRec = 70, kBoards = 200;
constexpr unsigned kFirstVersion = 272;  // 1.16
}  // namespace

void area_importer::read_superbbs(std::string_view text) {
    const std::string options = option_text(text);
    std::string origin;
    const std::string dir = bbs_system_dir(*this, text, {"SUPERBBS", "SBBS"}, origin);

    std::vector<std::uint8_t> cfg, scfg, b;
    if (!read_file(*this, join_path_name(dir, "config.bbs"), kConfigSize, options, cfg)) return;
    if (!read_file(*this, join_path_name(dir, "sconfig.bbs"), kSconfigSize, options, scfg)) return;
    fill_dir_once(hudson_path, pascal_at(scfg, 67, 66));
    const unsigned version = u16_at(scfg, 1928);
    // The version word holds the major number in its high byte and the minor in its low byte: 272
    // is 1 * 256 + 16, hence 1.16. The error text below splits it the same way.
    if (version < kFirstVersion) {
        print_error("Unsupported version of SuperBBS: " + std::to_string(version >> 8) + "." +
                    std::to_string(version & 0xFF));
        return;
    }
    if (!read_file(*this, join_path_name(dir, "boards.bbs"), 0, options, b)) return;

    const std::string cfg_origin = pascal_at(cfg, 705, 60);
    // The board number comes from the record's position. A record without a name is skipped but
    // still counts, so an empty second record leaves the third as board 3. A cut record at the end
    // is dropped.
    for (std::size_t k = 0; k < kBoards && (k + 1) * kBoardRec <= b.size(); ++k) {
        const std::vector<std::uint8_t> r(b.begin() + k * kBoardRec,
                                          b.begin() + (k + 1) * kBoardRec);
        const std::string name = pascal_at(r, 0, 30);
        if (name.empty()) continue;
        AreaDef def;
        def.Reset();
        def.format = kFmtHudson;
        def.board = static_cast<std::uint32_t>(k + 1);
        // Groups are numbered.
        if (const std::uint8_t g = byte_at(r, 65); g != 0) def.group = 0x8000u + g;
        // The origin of CONFIG.BBS comes first; the one filled in by bbs_system_dir is used only
        // when that is empty.
        set_area_origin(def, cfg_origin.empty() ? origin : cfg_origin);
        set_desc(def, name);
        const std::uint8_t kind = byte_at(r, 44);
        def.type = kind == 0 ? kTypeLocal : kind == 1 ? kTypeNet : kTypeEcho;
        def.attr = attr_of(*this, def.type);
        apply_message_kind(def, byte_at(r, 45), false);
        // Where the address number sits depends on the version: at exactly 1.16 it is in a table
        // in CONFIG.BBS with one byte per board, in later versions in the board record itself.
        const std::size_t n = version == kFirstVersion ? byte_at(cfg, 1090 + k) : byte_at(r, 69);
        // The four address parts lie in four parallel tables of 16-bit values, 30 bytes apart.
        // Number 3 reads the words at 2964, 2994, 3024 and 3054.
        def.address = ftn_addr(u16_at(scfg, 2958 + 2 * n), u16_at(scfg, 2988 + 2 * n),
                               u16_at(scfg, 3018 + 2 * n), u16_at(scfg, 3048 + 2 * n));
        add(def);
    }
}
