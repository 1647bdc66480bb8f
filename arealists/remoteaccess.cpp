// RemoteAccess: the version, Hudson path, addresses and system directory of
// CONFIG.RA and the message areas of MESSAGES.RA (Hudson boards, and JAM bases
// from 2.00 on). Its areas carry no echo tags: AREAS.BBS files named on the
// line give them theirs by board or path.
#include <algorithm>

#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"

using namespace vxutil;

namespace {

constexpr std::size_t kConfigSize = 6331, kOldRec = 128, kNewRec = 224, kOldBoards = 200;

// Replaces the whole attribute pair, so apply_message_kind, which changes single bits of it, has
// to run afterwards.
void apply_area_kind(const area_importer& imp, AreaDef& def, std::uint8_t kind) {
    def.type = kind == 0 ? kTypeLocal : kind == 1 ? kTypeNet : kTypeEcho;
    def.attr = attr_of(imp, def.type);
}

}  // namespace

void area_importer::read_remoteaccess(std::string_view text) {
    const std::string options = option_text(text);
    // The origin lines of the AREAS.BBS files are not used.
    std::string unused_origin;
    // This call also loads the AREAS.BBS files named on the line, so it comes before any area is
    // added.
    const std::string sysdir = bbs_system_dir(*this, text, {"RA"}, unused_origin);

    std::vector<std::uint8_t> cfg;
    // Stays 0 when config.ra cannot be read; messages.ra is then read in the 128-byte layout.
    unsigned version = 0;
    std::string cfg_sysdir;
    if (read_file(*this, join_path_name(sysdir, "config.ra"), kConfigSize, options, cfg)) {
        version = u16_at(cfg, 0);
        if (version >= 0x200 && ra2_user_file == 0) ra2_user_file = 2;
        fill_dir_once(hudson_path, pascal_at(cfg, 995, 60));
        cfg_sysdir = pascal_at(cfg, 1056, 260);
    }
    // Addresses lie 8 bytes apart: number 3 is at 1178 + 24 = 1202. Without config.ra the buffer
    // is empty and the address reads as zeros.
    auto address = [&](unsigned n) { return addr_at(cfg, 1178 + 8 * static_cast<std::size_t>(n)); };
    auto origin_of = [](std::string s) {
        std::replace(s.begin(), s.end(), '@', '0');
        return s;
    };

    std::string file = join_path_name(sysdir, "messages.ra");
    // The directory named in config.ra is a fallback, used only when messages.ra is not in the
    // system directory.
    if (!file_exists(file) && !trim(cfg_sysdir).empty())
        file = join_path_name(copy_dir_path(trim(cfg_sysdir)), "messages.ra");
    std::vector<std::uint8_t> b;
    if (!read_file(*this, file, 0, options, b)) return;

    if (version < 0x200) {
        // A partial record at the end is ignored, and so is whatever follows record 200, at byte
        // 25600.
        for (std::size_t k = 0; k < kOldBoards && (k + 1) * kOldRec <= b.size(); ++k) {
            const std::vector<std::uint8_t> r(b.begin() + k * kOldRec,
                                              b.begin() + (k + 1) * kOldRec);
            const std::string name = pascal_at(r, 0, 40);
            // An empty name marks an unused slot. It is skipped but still counts, since the board
            // number is the slot's position: the fifth record is board 5 whatever precedes it.
            if (byte_at(r, 0) == 0) continue;
            AreaDef def;
            def.Reset();
            def.format = kFmtHudson;
            def.board = static_cast<std::uint32_t>(k + 1);
            def.address = address(byte_at(r, 127));
            apply_area_kind(*this, def, byte_at(r, 41));
            apply_message_kind(def, byte_at(r, 42), true);
            set_desc(def, name);
            set_area_origin(def, origin_of(pascal_at(r, 66, 60)));
            add(def);
        }
        return;
    }
    for (std::size_t k = 0; (k + 1) * kNewRec <= b.size(); ++k) {
        // Copying the record makes offsets relative to it and keeps a field from reading into the
        // next record.
        const std::vector<std::uint8_t> r(b.begin() + k * kNewRec, b.begin() + (k + 1) * kNewRec);
        if (byte_at(r, 4) == 0) continue;
        AreaDef def;
        def.Reset();
        def.address = address(byte_at(r, 143));
        apply_area_kind(*this, def, byte_at(r, 45));
        apply_message_kind(def, byte_at(r, 46), true);
        // Only the low byte counts: group 1 becomes 65, the letter 'A'. Zero leaves the group as
        // Reset set it.
        if (const std::uint16_t group = u16_at(r, 206); group != 0)
            def.group = static_cast<std::uint32_t>((group & 0xFF) + 64);
        set_desc(def, pascal_at(r, 4, 40));
        set_area_origin(def, origin_of(pascal_at(r, 82, 60)));
        if (byte_at(r, 47) & 0x80) {
            def.format = kFmtJam;
            set_path(def, pascal_at(r, 145, 60));
        } else {
            def.format = kFmtHudson;
            // From 2.10 on the record carries its own board number; in 2.00 files the position
            // gives it, as in the old layout.
            def.board = version >= 0x210 ? u16_at(r, 0) : static_cast<std::uint32_t>(k + 1);
        }
        add(def);
    }
}
