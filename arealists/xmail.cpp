// XMail: the addresses, Hudson path, origins and netmail area of XMAIL.CFG,
// then the areas of AREAS.XM.
#include <cctype>

#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"

using namespace vxutil;

namespace {

constexpr std::size_t kRecordSize = 400;
constexpr std::uint16_t kAka = 5028, kAddress2 = 19281, kHudsonPath = 8510, kOrigin = 19685,
                        kNetmail = 58414;

// Whether a path is a DOS one: a drive letter, a backslash, or a bare name.
// A path with slashes only is a Linux path.
bool is_dos_path(std::string_view p) {
    // The cast is needed because isalpha is undefined for negative values, which a plain char
    // above 127 can have.
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') return true;
    if (p.find('\\') != std::string_view::npos) return true;
    // With no backslash, a slash anywhere makes it a Linux path; a bare name counts as a DOS one.
    return p.find('/') == std::string_view::npos;
}

}  // namespace

// Cuts the last part of a DOS path to eight characters: C:\MSG\GENERALCHAT becomes
// C:\MSG\GENERALC. A dot counts like any other character, so LONGNAME.SQ becomes LONGNAME.
// Directories in front are not shortened, and Linux paths come back unchanged.
std::string xmail_short_path(std::string_view path) {
    std::string p(path);
    // A path of eight characters or fewer cannot have a longer last part, so it needs no work.
    if (p.size() <= 8 || !is_dos_path(p)) return p;
    std::size_t cut = p.rfind('\\');
    if (cut == std::string::npos) cut = p.rfind('/');
    // Without a separator the name starts at 0 and the whole text is measured.
    const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    if (p.size() - start > 8) p.resize(start + 8);
    return p;
}

// Acts on the lines of XMAIL.CFG in file order. Addresses and origins go straight to the hooks,
// where these are set, and are not kept for the areas read later: each record of AREAS.XM carries
// its own.
void area_importer::read_xmail_cfg(const std::string& file, std::string_view options) {
    read_keyword_file(*this, file, options, ';', [&](std::uint16_t key, std::string_view value) {
        switch (key) {
            // Two different words give an address, and both have the same effect.
            case kAka:
            case kAddress2:
                if (vhooks::cfg_address) vhooks::cfg_address(value);
                break;
            case kHudsonPath:
                fill_dir_once(hudson_path, value);
                break;
            case kOrigin:
                if (vhooks::cfg_origin) vhooks::cfg_origin(value);
                break;
            case kNetmail: {
                AreaDef def;
                def.Reset();
                def.type = kTypeNet;
                def.attr = attr_netmail;
                def.format = fido_msg_type;
                set_path(def, value);
                set_fixed_echo_id(def, "NETMAIL");
                set_desc(def, "xMail Netmail");
                add(def);
                break;
            }
            default:
                break;
        }
    });
}

void area_importer::read_xmail(std::string_view text) {
    const std::string options = option_text(text);
    const std::string dir = line_dir(text, {"XM"}, area_path);
    // Nothing is returned from here, so AREAS.XM is read whatever became of XMAIL.CFG. It comes
    // first so that the netmail area precedes the others.
    read_xmail_cfg(join_path_name(dir, "XMAIL.CFG"), options);

    std::vector<std::uint8_t> data;
    if (!read_file(*this, join_path_name(dir, "AREAS.XM"), 0, options, data)) return;
    // Only whole 400-byte records are used. n advances over unused records as well, which the
    // Hudson board numbers below rely on.
    for (std::size_t n = 0; (n + 1) * kRecordSize <= data.size(); ++n) {
        const std::vector<std::uint8_t> r(data.begin() + n * kRecordSize,
                                          data.begin() + (n + 1) * kRecordSize);
        const std::string tag = pascal_at(r, 0, 40);
        if (tag.empty()) continue;
        AreaDef def;
        def.Reset();
        const std::string path = pascal_at(r, 104, 60);
        // The byte at 103 gives the message base: 0 Hudson, 1 message files, 3 Squish, 4 JAM. For
        // any other value, 2 among them, the continue moves on to the next record and the area is
        // not added.
        switch (byte_at(r, 103)) {
            case 0:
                def.format = kFmtHudson;
                // A Hudson area's board is its place in the file, so the fifth record is board 5
                // even if the four before it have no tag. Its path field is not used.
                def.board = static_cast<std::uint32_t>(n + 1);
                break;
            case 1:
                def.format = fido_msg_type;
                set_path(def, xmail_short_path(path));
                break;
            case 3:
                def.format = kFmtSquish;
                set_path(def, xmail_short_path(path));
                break;
            case 4:
                def.format = kFmtJam;
                set_path(def, xmail_short_path(path));
                break;
            default:
                continue;
        }
        set_desc(def, pascal_at(r, 41, 60));
        set_echo_id(def, tag);
        set_area_origin(def, pascal_at(r, 169, 60));
        def.address = addr_at(r, 230);
        const std::uint8_t kind = byte_at(r, 102);
        // Anything other than 1 or 2 counts as an echo area. The type must be settled before the
        // next line, which derives the attributes from it.
        def.type = kind == 1 ? kTypeNet : kind == 2 ? kTypeLocal : kTypeEcho;
        def.attr = attr_of(*this, def.type);
        add(def);
    }
}
