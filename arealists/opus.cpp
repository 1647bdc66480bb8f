/*
 * Builds message areas from one of two file layouts, chosen by whether sysmsg.dat exists in the
 * directory. That file holds records of varying length, read with a cursor that must consume each
 * part in turn. Otherwise each system*.dat gives one area from fixed offsets. Once sysmsg.dat is
 * found, a failed load ends the reader without trying the others. Both ways reuse one AreaDef, so
 * it is reset before each area is filled and added.
 */
#include <algorithm>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/dir_list.h"
#include "lib/file.h"
#include "winkit/search.h"

using namespace vximport;

namespace {

constexpr std::uint32_t kNet = 1, kEcho = 4, kLocal = 16;
constexpr std::size_t kFixed = 142, kSystemSize = 512;

// Bit 0x01 wins over 0x20, so flags of 0x21 give kNet; with neither bit set the area is kLocal.
void set_kind(AreaDef& def, const area_importer& imp, unsigned flags) {
    def.type = (flags & 0x01) ? kNet : (flags & 0x20) ? kEcho : kLocal;
    def.attr = (flags & 0x01) ? imp.attr_netmail : (flags & 0x20) ? imp.attr_echo : imp.attr_local;
}

}  // namespace

void area_importer::read_opus(std::string_view text) {
    const std::string dir = reader_dir(text, {"OPUS"}, area_path);
    const std::string list_name = join_path_name(dir, "sysmsg.dat");
    AreaDef def;
    if (file_exists(list_name)) {
        Bytes file;
        if (!load(list_name, share_mode, file)) return;
        announce(*this, list_name, text);
        vbytes::ByteReader in(file);
        while (in.remaining() >= kFixed) {
            const View f = in.bytes(kFixed);
            // The strings behind the fixed part, by the lengths it gives; a
            // file that ends inside them ends the list.
            auto string = [&](std::size_t len) {
                const View s = in.bytes(len);
                return text_at(s, 0, s.size());
            };
            const std::string path = string(u8_at(f, 118));
            const std::string desc = string(u8_at(f, 119));
            // The result is dropped, but the call moves the cursor on to the origin.
            string(u8_at(f, 120));
            const std::string origin = string(u8_at(f, 121));
            // These trailing parts aren't used, yet their lengths must be skipped for the next
            // record to start at the right byte.
            for (std::size_t i = 0; i < 4; ++i) in.skip(u8_at(f, 122 + i));
            in.skip(4 * std::size_t{u8_at(f, 126)});
            in.skip(u16_at(f, 128));
            // One test covers all reads above, so a cut-off record is never added.
            if (!in.ok()) break;
            def.Reset();
            set_path(def, path);
            set_desc(def, desc);
            set_area_origin(def, origin);
            def.format = fido_msg_type;
            set_kind(def, *this, u16_at(f, 94));
            const std::string tag = text_at(f, 32, 62);
            set_echo_id(def, tag.empty() ? text_at(f, 0, 32) : tag);
            if (const ftn_addr a = addr_at(f, 110); a.net != 0) def.address = a;
            add(def);
        }
        return;
    }

    std::vector<std::string> names;
    vdirectory listing;
    if (!listing.open(dir.empty() ? std::string("./") : dir)) return;
    while (listing.read())
        if (wildcard_match(listing.name(), "system*.dat", true)) names.emplace_back(listing.name());
    // The order is that of plain text: system10.dat comes before system2.dat.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string file_name = join_path_name(dir, name);
        Bytes b;
        if (!load_part(file_name, share_mode, kSystemSize, b)) continue;
        announce(*this, file_name, text);
        const std::string path = text_at(b, 386, 94), desc = text_at(b, 336, 50);
        if (path.empty() || desc.empty()) continue;
        def.Reset();
        def.format = fido_msg_type;
        set_path(def, path);
        set_desc(def, desc);
        set_echo_id(def, text_at(b, 480, 32));
        set_kind(def, *this, u16_at(b, 4));
        add(def);
    }
}
