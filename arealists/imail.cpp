/*
 * Imports the areas of an IMAIL setup of structure revision 4 or 5. The entry method reads the
 * first four bytes of imail.cf and uses the version and revision in them to choose a table of
 * offsets; one shared routine then does the work for both. That routine loads the configuration
 * again at its full size, takes the base paths and the netmail area from it, and turns the records
 * of IMAIL.AR into area definitions. Records name their address by number, so the configuration
 * must be loaded before them.
 */
#include <cstdio>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/file.h"

using namespace vximport;

namespace {

constexpr std::uint32_t kNet = 1, kEcho = 4, kLocal = 16;
constexpr std::uint32_t kHudson = 1, kJam = 4, kSquish = 8;

struct ImailLayout {
    std::size_t cfg_size, netmail, hudson, jam;  // the configuration file
    std::size_t record, kind, path, flags;       // IMAIL.AR
    bool numbered_groups;
};
// In both layouts the board byte follows kind, the path starts 2 bytes after kind and the flags 80
// bytes after the path: 194, 196, 276 here and 228, 230, 310 below.
constexpr ImailLayout kRev4{6002, 2371, 2771, 5310, 2194, 194, 196, 276, false};
constexpr ImailLayout kRev5{12632, 9001, 9401, 11940, 2228, 228, 230, 310, true};

ftn_addr address(View cfg, unsigned n) {
    // Entry 1 lies at 33 + 8 = 41 and serves the netmail area. A record uses 0 for no address,
    // which the caller filters out.
    return addr_at(cfg, 33 + 8 * static_cast<std::size_t>(n));
}

void read_imail_layout(area_importer& imp, std::string_view options, const std::string& cfg_file,
                       const std::string& dir, const ImailLayout& L) {
    Bytes cfg;
    if (!load_part(cfg_file, imp.share_mode, L.cfg_size, cfg)) return;
    announce(imp, cfg_file, options);
    fill_dir(imp.jam_path, text_at(cfg, L.jam, 80));
    fill_dir(imp.hudson_path, text_at(cfg, L.hudson, 80));

    AreaDef def;
    if (std::string net = text_at(cfg, L.netmail, 80); !is_blank(net)) {
        def.Reset();
        def.format = imp.fido_msg_type;
        def.type = kNet;
        def.attr = imp.attr_netmail;
        def.address = address(cfg, 1);
        set_path(def, net);
        set_desc(def, "IMAIL Netmail");
        set_fixed_echo_id(def, "NETMAIL");
        add(def);
    }

    const std::string ar_name = join_path_name(dir, "IMAIL.AR");
    Bytes ar;
    // The netmail area has been added by now and stays even when IMAIL.AR cannot be loaded.
    if (!load(ar_name, imp.share_mode, ar)) return;
    announce(imp, ar_name, options);
    // pos moves on only over a whole record, so the unsigned subtraction cannot wrap; a shorter
    // rest at the end is left unread.
    for (std::size_t pos = 0; ar.size() - pos >= L.record; pos += L.record) {
        const View r = View(ar).subspan(pos, L.record);
        const unsigned flags = u8_at(r, L.flags);
        // Tested before the record is decoded, so a record passed over here gives no warning about
        // its board.
        if (!(flags & 1) || (flags & 0x20)) continue;
        def.Reset();
        const unsigned kind = u8_at(r, L.kind);
        const std::string tag = text_at(r, 0, 51);
        // The low four bits give the message base and the high four the area type: 0xA3 is netmail
        // on a Hudson board, 0x94 a local JAM area.
        switch (kind & 0x0F) {
            case 1:
                def.format = imp.fido_msg_type;
                break;
            case 2:
                def.format = kSquish;
                break;
            case 3: {
                const unsigned board = u8_at(r, L.kind + 1);
                if (board == 0 || board > 200) {
                    char line[160];
                    std::snprintf(line, sizeof line,
                                  "Warning: Invalid board %u (%s) in IMAIL.AR - skipped.", board,
                                  tag.c_str());
                    say(line);
                    continue;
                }
                def.format = kHudson;
                def.board = board;
                break;
            }
            case 4:
                def.format = kJam;
                break;
            default:
                continue;
        }
        // A Hudson area is identified by its board, so its path field is not used.
        if (def.format != kHudson) set_path(def, text_at(r, L.path, 80));
        const unsigned area_kind = kind & 0xF0;
        def.type = area_kind == 0x90 ? kLocal : area_kind == 0xA0 ? kNet : kEcho;
        def.attr = area_kind == 0x90   ? imp.attr_local
                   : area_kind == 0xA0 ? imp.attr_netmail
                                       : imp.attr_echo;
        if (const unsigned n = u8_at(r, 177); n != 0) def.address = address(cfg, n);
        const unsigned group = u8_at(r, 176);
        // Numbered group 5 becomes 0x8005. A letter group is stored in upper case, so c and C name
        // the same group.
        if (L.numbered_groups)
            def.group = 0x8000 + group;
        else
            def.group = (group >= 'a' && group <= 'z') ? group - 'a' + 'A' : group;
        set_desc(def, text_at(r, 51, 61));
        set_echo_id(def, tag);
        set_area_origin(def, text_at(r, 112, 64));
        add(def);
    }
}

}  // namespace

void area_importer::read_imail(std::string_view text) {
    const std::string dir = reader_dir(text, {"IMAIL"}, area_path);
    const std::string cfg_file = join_path_name(dir, "imail.cf");
    Bytes head;
    if (!load_part(cfg_file, share_mode, 4, head)) return;
    // Versions compare as a whole number: 2.00 comes after 1.60.
    const unsigned version = head[0] * 100u + head[1];
    // Both layouts need version 1.60 or later: the bytes 1, 85, 5, 0 lead to the revision 5 table,
    // and a combination that fits neither test ends in the message below.
    if (version >= 160 && head[2] == 4) return read_imail_4(text, cfg_file, dir);
    if (version >= 160 && head[2] == 5) return read_imail_5(text, cfg_file, dir);
    char line[120];
    std::snprintf(line, sizeof line,
                  "Error: IMAIL %u.%02u (structure revision %u.%02u) is not supported - Skipping.",
                  head[0], head[1], head[2], head[3]);
    say(line);
}

void area_importer::read_imail_4(std::string_view options, const std::string& cfg_file,
                                 const std::string& dir) {
    read_imail_layout(*this, options, cfg_file, dir, kRev4);
}

void area_importer::read_imail_5(std::string_view options, const std::string& cfg_file,
                                 const std::string& dir) {
    read_imail_layout(*this, options, cfg_file, dir, kRev5);
}
