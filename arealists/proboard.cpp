// ProBoard: the Hudson path of CONFIG.PRO, the addresses of AKA.PRO and the
// message areas of MSGAREAS.PB.
#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"

using namespace vxutil;

namespace {
constexpr std::size_t kConfigSize = 2008, kAreaRec = 306;
}

void area_importer::read_proboard(std::string_view text) {
    const std::string options = option_text(text);
    const std::string dir = line_dir(text, {"PB"}, area_path);

    std::vector<std::uint8_t> b;
    // CONFIG.PRO is optional: without it hudson_path just stays as it was, and a path already set
    // is kept in either case.
    if (read_file(*this, join_path_name(dir, "CONFIG.PRO"), kConfigSize, options, b))
        fill_dir_once(hudson_path, text_at(b, 239, kMaxPath - 1));
    std::vector<std::uint8_t> akas;
    // The result is not tested because read_file empties akas first. Without AKA.PRO no number
    // passes the size check below, and the areas keep the address from Reset.
    read_file(*this, join_path_name(dir, "AKA.PRO"), 0, options, akas);

    if (!read_file(*this, join_path_name(dir, "msgareas.pb"), 0, options, b)) return;
    for (std::size_t off = 0; off + kAreaRec <= b.size(); off += kAreaRec) {
        const std::vector<std::uint8_t> r(b.begin() + off, b.begin() + off + kAreaRec);
        AreaDef def;
        def.Reset();
        switch (byte_at(r, 34)) {
            case 0:
                def.type = kTypeLocal;
                break;
            case 1:
                def.type = kTypeNet;
                break;
            case 2:
            case 3:
                def.type = kTypeEcho;
                break;
            default:
                break;
        }
        def.attr = attr_of(*this, def.type);
        // Set after attr_of, which replaces all attributes. Kind 3 is an echo like kind 2, but
        // private.
        if (byte_at(r, 34) == 3 || byte_at(r, 33) == 1) def.attr.word[0] |= ftn_attr::w0::PVT;
        const std::string path = text_at(r, 36, 105);
        switch (byte_at(r, 35)) {
            case 0: {
                def.format = kFmtHudson;
                // Read as signed, so 65535 is -1 and becomes board 0 and not a huge number.
                const auto board = static_cast<std::int16_t>(u16_at(r, 0));
                def.board = board > 0 ? static_cast<std::uint32_t>(board) : 0;
                break;
            }
            case 1:
                def.format = kFmtSquish;
                set_path(def, rewritten(path));
                break;
            case 2:
                def.format = kFmtOpus;
                set_path(def, rewritten(path));
                break;
            case 3:
                def.format = kFmtJam;
                set_path(def, rewritten(path));
                break;
            default:
                break;
        }
        // An address number past the end of AKA.PRO names no address.
        const auto no = static_cast<std::int16_t>(u16_at(r, 203));
        // Addresses take eight bytes each: number 2 needs at least 24 bytes in the file. Negative
        // numbers are refused before the cast to size_t.
        if (no >= 0 && (static_cast<std::size_t>(no) + 1) * 8 <= akas.size())
            def.address = addr_at(akas, static_cast<std::size_t>(no) * 8);
        set_desc(def, text_at(r, 2, 31));
        // The tag field runs to the end of the record, 57 bytes.
        set_echo_id(def, text_at(r, 249, kAreaRec - 249));
        set_area_origin(def, text_at(r, 141, 62));
        add(def);
    }
}
