// PCBoard: the conference files named in PCBOARD.DAT, with the echo tags,
// addresses and origins of its FidoNet setup (PCBFIDO.CFG, and for its third
// version AREAS.DAT, AKAS.DAT and ORIGINS.DAT).
#include <algorithm>

#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"

using namespace vxutil;

namespace {

constexpr std::size_t kV2Conf = 243, kAreasRec = 81, kAkasRec = 92, kOriginsRec = 150,
                      kExtRec = 256;

// The echo settings of one conference, matched by number to its record index. Version 2 fills the
// path, address and origin texts; version 3 fills address_no and origin_no, which index the tables
// in FidoSetup.
struct FidoConf {
    std::uint16_t number = 0;
    std::string tag, path, address, origin;
    std::uint16_t address_no = 0, origin_no = 0;
};

// With no readable setup, or a version other than 2 or 3, confs stays empty and the conferences
// keep the values from their own records.
struct FidoSetup {
    int version = 0;
    std::string netmail_dir;
    std::vector<FidoConf> confs;
    std::vector<std::string> addresses;           // version 2
    std::vector<std::pair<ftn_addr, bool>> akas;  // version 3, with the in-use byte
    std::vector<std::string> origins;             // version 3
};

// Cuts up to n bytes and shortens at the end of the buffer; an offset past the end gives an empty
// result. Since byte_at reads 0 beyond a buffer, callers can take fields from a short slice
// without a check.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& b, std::size_t off,
                                std::size_t n) {
    if (off >= b.size()) return {};
    return {b.begin() + off, b.begin() + std::min(b.size(), off + n)};
}

std::string blanks_to_underscores(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

}  // namespace

// The directory comes from the first word that isn't an option, then from pcboard_path, the
// PCBOARD variable and area_path, in that order.
void area_importer::read_pcboard(std::string_view text) {
    const std::string options = option_text(text);
    std::string dir = pcboard_path;
    for (const std::string& t : tokens(text)) {
        if (is_option(t)) continue;
        dir = copy_dir_path(t);
        break;
    }
    if (dir.empty()) dir = env_dir("PCBOARD");
    if (dir.empty()) dir = area_path;
    // Kept from the first call on, so a later line that names no directory uses the same one.
    if (pcboard_path.empty()) pcboard_path = dir;

    auto full = [&](std::string_view d, std::string_view name) {
        std::string p = join_path_name(d, name);
        prefix_path(p);
        return p;
    };

    std::string conf_base, fido_dir;
    unsigned line_no = 0;
    if (!read_text_lines(*this, full(dir, "PCBOARD.DAT"), options, "rt", VSH_DENYNO, 255,
                         [&](std::string_view line) {
                             ++line_no;
                             const std::string_view v = trim(line);
                             if (line_no == 31) conf_base.assign(v.substr(0, 259));
                             if (line_no == 324) fido_dir.assign(v.substr(0, 259));
                             return line_no < 324;
                         }))
        return;

    FidoSetup fido;
    std::vector<std::uint8_t> b;
    if (!fido_dir.empty() && read_file(*this, full(copy_dir_path(fido_dir), "pcbfido.cfg"), 0,
                                       options, b, true, VSH_DENYNO)) {
        fido.version = u16_at(b, 0);
        if (fido.version == 2 && b.size() >= 4) {
            // Counts are held to the records the file holds.
            const std::size_t n = std::min<std::size_t>(u16_at(b, 2), (b.size() - 4) / kV2Conf);
            for (std::size_t k = 0; k < n; ++k) {
                const auto r = slice(b, 4 + k * kV2Conf, kV2Conf);
                FidoConf c;
                c.number = u16_at(r, 0);
                c.tag = text_at(r, 2, 60);
                c.path = text_at(r, 62, 66);
                c.address = text_at(r, 128, 25);
                c.origin = text_at(r, 153, 90);
                fido.confs.push_back(std::move(c));
            }
            // What follows the conferences moves with their number, so the held-down count is
            // used. For two records net is 4 + 486 + 1168 = 1658, the netmail path is at 1790 and
            // the address count at 2284.
            const std::size_t net = 4 + n * kV2Conf + 1168;
            fido.netmail_dir = text_at(b, net + 132, 259);
            const std::size_t at = net + 396 + 230;
            // The count itself must lie inside the file before the subtraction below can be made.
            if (at + 2 <= b.size()) {
                const std::size_t m =
                    std::min<std::size_t>(u16_at(b, at), (b.size() - at - 2) / 43);
                for (std::size_t i = 0; i < m; ++i) {
                    fido.addresses.push_back(text_at(b, at + 2 + i * 43, 43));
                    if (vhooks::cfg_address) vhooks::cfg_address(fido.addresses.back());
                }
            }
        } else if (fido.version == 3) {
            fido.netmail_dir = text_at(b, 2 + 132, 259);
            // Each version 3 table starts with a 16-bit 3, and is ignored if it doesn't. Records
            // follow from offset 2, and a partial one at the end is dropped: 170 bytes of
            // AREAS.DAT hold two records of 81.
            auto table = [&](const char* name, std::size_t size, auto&& fn) {
                std::vector<std::uint8_t> t;
                if (!read_file(*this, full(copy_dir_path(fido_dir), name), 0, options, t, true,
                               VSH_DENYNO))
                    return;
                if (t.size() < 2 || u16_at(t, 0) != 3) return;
                for (std::size_t k = 0; 2 + (k + 1) * size <= t.size(); ++k)
                    fn(slice(t, 2 + k * size, size));
            };
            table("AREAS.DAT", kAreasRec, [&](const std::vector<std::uint8_t>& r) {
                FidoConf c;
                c.number = u16_at(r, 0);
                c.tag = text_at(r, 2, 60);
                c.address_no = u16_at(r, 62);
                c.origin_no = u16_at(r, 64);
                fido.confs.push_back(std::move(c));
            });
            table("AKAS.DAT", kAkasRec, [&](const std::vector<std::uint8_t>& r) {
                // Entries not in use are stored as well, because the conferences refer to
                // addresses by position.
                fido.akas.emplace_back(addr_at(r, 0), byte_at(r, 8) != 0);
                if (vhooks::cfg_address)
                    vhooks::cfg_address(fido.akas.back().first.make_string({}, 2));
            });
            table("ORIGINS.DAT", kOriginsRec, [&](const std::vector<std::uint8_t>& r) {
                fido.origins.push_back(text_at(r, 0, kOriginsRec));
            });
        }
    }

    if (!fido.netmail_dir.empty()) {
        AreaDef def;
        def.Reset();
        def.format = fido_msg_type;
        def.type = kTypeNet;
        def.attr = attr_netmail;
        // Version 2 takes its first address, version 3 the first one marked in use. If there is
        // none, the address stays as Reset left it.
        if (fido.version == 2 && !fido.addresses.empty()) {
            std::string domain;
            def.address.parse(fido.addresses.front(), domain);
        } else if (fido.version == 3) {
            for (const auto& [a, used] : fido.akas)
                if (used) {
                    def.address = a;
                    break;
                }
        }
        set_path(def, fido.netmail_dir);
        set_desc(def, "PCBoard Netmail (*.MSG)");
        set_fixed_echo_id(def, "NETMAIL.MSG");
        add(def);
    }

    std::vector<std::uint8_t> conf, ext;
    if (!read_file(*this, full(dir, conf_base + ".@@@"), 0, options, conf, true, VSH_DENYNO))
        return;
    // The file must open, but it may be short: a conference without a record here gets an empty
    // slice, and its fields read as 0.
    if (!read_file(*this, full(dir, conf_base + ".add"), 0, options, ext, true, VSH_DENYNO)) return;
    // A record size of 0 would read the same nothing for ever.
    const std::size_t size = u16_at(conf, 0);
    if (size == 0) return;
    for (std::size_t k = 0; 2 + (k + 1) * size <= conf.size(); ++k) {
        const auto r = slice(conf, 2 + k * size, size);
        const auto x = slice(ext, k * kExtRec, kExtRec);
        const std::string name = text_at(r, 0, 18);
        // A record of 27 bytes or fewer has no path field; the test also keeps size - 27 from
        // wrapping. The empty path then skips the conference.
        const std::string path =
            size > 27 ? text_at(r, 27, std::min<std::size_t>(size - 27, 260)) : "";
        if (name.empty() || path.empty()) continue;

        AreaDef def;
        def.Reset();
        def.format = kFmtPcboard;
        // The board is the record's index from 0, and skipped records count too.
        def.board = static_cast<std::uint32_t>(k);
        // A value outside 1 to 5, including the 0 of an absent record, leaves the choice to byte
        // 19 of the conference record.
        switch (byte_at(x, 127)) {
            case 1:
            case 3:
                def.type = kTypeEmail;
                break;
            case 2:
            case 4:
                def.type = kTypeNews;
                break;
            case 5:
                def.type = kTypeEcho;
                break;
            default:
                def.type = byte_at(r, 19) ? kTypeEcho : kTypeLocal;
                break;
        }
        set_path(def, path);
        const std::string desc = name + text_at(x, 208, 48);
        set_desc(def, desc);
        // A default only; a matching entry in the echo setup replaces it below.
        set_echo_id(def, blanks_to_underscores(desc));

        std::string origin;
        for (const FidoConf& c : fido.confs) {
            // The first entry with this number is used and ends the search.
            if (c.number != k) continue;
            if (fido.version == 2) {
                set_echo_id(def, blanks_to_underscores(c.tag));
                def.address = ftn_addr{};
                std::string domain;
                def.address.parse(c.address, domain);
                origin = c.origin;
                set_path(def, c.path);
            } else {
                set_echo_id(def, c.tag);
                // Numbers that name no record of their table are passed over.
                if (c.address_no < fido.akas.size()) def.address = fido.akas[c.address_no].first;
                if (c.origin_no < fido.origins.size()) origin = fido.origins[c.origin_no];
            }
            break;
        }
        // This comes before attr_of, which picks the attributes by type.
        if (same_nocase(def.echo_id, "NETMAIL")) def.type = kTypeNet;
        def.attr = attr_of(*this, def.type);
        // The two flags are added after attr_of, since that assignment replaces the whole
        // attribute set.
        if (byte_at(r, 18)) def.attr.word[0] |= ftn_attr::w0::PVT;
        if (byte_at(x, 1)) def.attr.word[1] |= kAttrReadOnly;
        set_area_origin(def, origin);
        add(def);
    }
}
