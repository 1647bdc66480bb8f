// FastEcho: the system file, its revision, and the walk that all three
// revision readers share; revision 4 itself.
#include "arealists/fastecho.h"

#include <algorithm>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/bytes.h"
#include "lib/hooks.h"

using namespace vximport;

namespace {

// The header ends with the 16-bit node size at 4638 and the 32-bit extension length at 4640, which
// gives 4644. The extension blocks start there.
constexpr std::size_t kHeaderSize = 4644;
constexpr std::size_t kAddrSize = 42, kOriginSize = 62, kHeaderAddrs = 11, kHeaderOrigins = 8;

}  // namespace

// Reads the header first, lets the extension blocks replace addresses and origins, then defines
// the netmail area and one area per usable record. The order matters: the records refer to both
// tables by index, and their own position depends on the extension length and the node records.
void read_fastecho_image(area_importer& imp, std::span<const std::uint8_t> data,
                         const fastecho_layout& lay) {
    const bool rev6 = lay.revision == 6;
    vbytes::ByteReader h(data);
    h.seek(6);
    const std::size_t node_count = h.u16();
    const std::size_t area_count = h.u16();
    h.seek(12);
    const std::string netmail = h.text(56);
    h.seek(68);
    const std::string hudson = h.text(80);
    std::vector<std::string> origins;
    if (!rev6) {
        h.seek(348);
        for (std::size_t i = 0; i < kHeaderOrigins; ++i) origins.push_back(h.text(56));
    }
    std::vector<ftn_addr> addrs;
    h.seek(3250);
    // The count sizes the table; the entries are filled from the header (revisions 4 and 5) or
    // from a type 7 block. Entries that neither reaches keep their default value.
    addrs.resize(h.u16());
    if (!rev6) {
        // The header table has 11 fixed slots, so a smaller count must be raised before the loop
        // writes to them.
        if (addrs.size() < kHeaderAddrs) addrs.resize(kHeaderAddrs);
        for (std::size_t i = 0; i < kHeaderAddrs; ++i) {
            h.seek(2134 + i * kAddrSize);
            addrs[i] = read_addr(h);
        }
    }
    h.seek(3817);
    // Revision 6 has only the number of origins here. The texts come from a type 8 block, and
    // until then the entries are empty.
    if (rev6) origins.resize(h.u8());
    h.seek(4638);
    const std::size_t header_node_size = h.u16();
    // Revisions 4 and 5 have a fixed node size; a 0 in the layout selects the header's value.
    const std::size_t node_size = lay.node_size ? lay.node_size : header_node_size;
    const std::uint32_t ext_total = h.u32();
    // A file shorter than its header holds nothing to read.
    if (!h.ok() || data.size() < kHeaderSize) return;

    if (imp.hudson_path.empty()) imp.hudson_path = dir_path(hudson);

    // Extension blocks: each copies no more than its table holds, and the walk
    // stops at a block that reaches past the total or the file.
    const std::size_t ext_end = kHeaderSize + static_cast<std::size_t>(ext_total);
    std::size_t at = kHeaderSize;
    // If the extension area as a whole runs past the file, no block is read at all.
    while (at < ext_end && ext_end <= data.size()) {
        vbytes::ByteReader b(data.subspan(at, ext_end - at));
        const std::uint16_t type = b.u16();
        const std::uint32_t size = b.u32();
        // Must precede bytes(size). It also ends the walk when fewer than the 6 bytes of a block
        // head are left.
        if (!b.ok() || size > b.remaining()) break;
        auto block = b.bytes(size);
        if (type == 7) {
            // Bounded by both sides: a table of 20 addresses and a block of 84 bytes replace just
            // the first two entries.
            const std::size_t n = std::min(addrs.size(), block.size() / kAddrSize);
            for (std::size_t i = 0; i < n; ++i) {
                vbytes::ByteReader a(block.subspan(i * kAddrSize, kAddrSize));
                addrs[i] = read_addr(a);
            }
        } else if (type == 8 && rev6) {
            const std::size_t n = std::min(origins.size(), block.size() / kOriginSize);
            for (std::size_t i = 0; i < n; ++i) {
                vbytes::ByteReader o(block.subspan(i * kOriginSize, kOriginSize));
                origins[i] = o.text(kOriginSize);
            }
        }
        // 6 is the block head, a 16-bit type and a 32-bit size. Even an empty block moves the walk
        // on, so it ends. A block of 84 bytes at 4644 puts the next one at 4734.
        at += 6 + size;
    }

    const std::uint32_t msg_format = imp.fido_msg_type ? imp.fido_msg_type : 16;
    // Taken after the walk, because a type 7 block may have replaced entry 0.
    const ftn_addr main_addr = addrs.empty() ? ftn_addr{} : addrs[0];
    {
        AreaDef def;
        start_area(imp, def, kTypeNet, msg_format);
        def.address = main_addr;
        set_path(def, netmail);
        set_desc(def, "FastEcho Netmail");
        set_fixed_echo_id(def, "NETMAIL");
        if (vhooks::add_area_def) vhooks::add_area_def(def);
    }

    // Node records are skipped; the area records follow them.
    const std::uint64_t areas_at = std::uint64_t{ext_end} + std::uint64_t{node_count} * node_size;
    // The netmail area is already defined and stays so.
    if (areas_at > data.size()) return;
    const auto areas = data.subspan(static_cast<std::size_t>(areas_at));
    const std::size_t records = std::min(area_count, areas.size() / lay.area_size);
    for (std::size_t i = 0; i < records; ++i) {
        vbytes::ByteReader r(areas.subspan(i * lay.area_size, lay.area_size));
        const std::string tag = r.text(41);
        unsigned type, kind, origin_no, group, addr_no, board;
        if (rev6) {
            r.seek(52);
            board = r.u16();
            r.seek(60);
            addr_no = r.u8();
            group = r.u8();
            const std::uint8_t b62 = r.u8(), b63 = r.u8();
            // Low half the storage kind, high half the area type: 0x23 is kind 3 (JAM) and type 2
            // (local).
            kind = b62 & 0x0F;
            type = b62 >> 4;
            origin_no = b63 & 0x1F;
        } else {
            r.seek(41);
            type = r.u8();
            board = r.u16();
            r.seek(46);
            const std::uint8_t b46 = r.u8(), b47 = r.u8();
            // The same fields packed tighter: a first byte of 0x1A gives origin 2 and group 3, a
            // second of 0x12 gives kind 2 (Squish) and address 1.
            origin_no = b46 & 0x07;
            group = b46 >> 3;
            kind = b47 & 0x07;
            addr_no = b47 >> 4;
        }
        r.seek(lay.path_at);
        const std::string path = r.text(56);
        r.seek(lay.desc_at);
        // The description takes the rest of the record, 46 bytes in revision 4 (160 - 114).
        const std::string desc = r.text(lay.area_size - lay.desc_at);
        // The limit on kind also keeps the index into kFormats within its four entries.
        if (!r.ok() || board == 0x8000 || kind > 3 || type > 4) continue;

        AreaDef def;
        const std::uint32_t area_type = type == 1 ? kTypeNet : (type == 2 ? kTypeLocal : kTypeEcho);
        // Slot 1 is a filler: kind 1 takes the message format chosen above instead.
        static constexpr std::uint32_t kFormats[] = {kFmtHudson, 0, kFmtSquish, kFmtJam};
        start_area(imp, def, area_type, kind == 1 ? msg_format : kFormats[kind],
                   kind == 0 ? board : 0);
        if (kind != 0) set_path(def, path);
        // An address number beyond the table takes the main address.
        def.address = addr_no < addrs.size() ? addrs[addr_no] : main_addr;
        set_desc(def, desc);
        set_echo_id(def, tag);
        if (origin_no < origins.size()) set_area_origin(def, origins[origin_no]);
        // Groups past Z are numbered groups, counted on from 1.
        def.group = group <= 25 ? 'A' + group : 0x8000u + (group - 25);
        if (vhooks::add_area_def) vhooks::add_area_def(def);
    }
}

void area_importer::read_fastecho(std::string_view text) {
    const std::string options = option_text(text);
    const std::string dir = find_dir(*this, text, {"FASTECHO"});
    const auto data = read_file(*this, dir + "fastecho.cfg", options);
    if (!data) return;
    vbytes::ByteReader r(*data);
    // Read as signed; the error text converts back to 16 bits unsigned, so that FFFFh shows as
    // 65535 and not as -1.
    const std::int16_t revision = r.i16();
    if (revision == 4)
        read_fastecho_4(*data);
    else if (revision == 5)
        read_fastecho_5(*data);
    else if (revision == 6)
        read_fastecho_6(*data);
    else
        console_error("FastEcho system file revision level " +
                      std::to_string(static_cast<unsigned>(static_cast<std::uint16_t>(revision))) +
                      " is not supported - skipping.");
}

// The 56-byte path at 58 ends at 114, where the description starts.
void area_importer::read_fastecho_4(std::span<const std::uint8_t> data) {
    read_fastecho_image(*this, data, {4, 282, 160, 58, 114});
}
