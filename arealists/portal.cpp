// Portal: the netmail, bad-messages and duplicates areas and the addresses of
// its configuration (named through POPCMDLINE), then the areas of PORTAL.ARE.
#include <cstdio>
#include <cstdlib>

#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"
#include "lib/hooks.h"

using namespace vxutil;

namespace {
constexpr std::size_t kCfgSize = 10240, kAreaRec = 1024;

// Addresses take eight bytes each from offset 646, so number 3 is at 670. The largest byte value,
// 255, ends at 2694, well inside the configuration size read.
ftn_addr portal_addr(const std::vector<std::uint8_t>& cfg, unsigned number) {
    return addr_at(cfg, 646 + 8 * static_cast<std::size_t>(number));
}
}  // namespace

void area_importer::read_portal(std::string_view text) {
    const std::string options = option_text(text);
    std::string dir, name;
    for (const std::string& t : tokens(text)) {
        if (is_option(t)) continue;
        dir = copy_dir_path(t);
        break;
    }
    unsigned task = 0;
    // These words are handled after the line's own, so -H replaces a directory given there. Of
    // repeated words the last one counts.
    if (const char* cmd = std::getenv("POPCMDLINE")) {
        for (const std::string& w : tokens(cmd)) {
            if (w.size() >= 2 && w[0] == '-' && (w[1] == 'T' || w[1] == 't'))
                task = leading_number(std::string_view(w).substr(2));
            else if (w.size() > 2 && w[0] == '-' && (w[1] == 'H' || w[1] == 'h'))
                dir = copy_dir_path(std::string_view(w).substr(2));
            else if (!is_option(w))
                name = w;
        }
    }
    if (dir.empty()) dir = area_path;
    if (name.empty()) {
        char buf[32];
        // Task 7 gives portal07.cfg and no task gives portal.cfg. The remainder keeps the number
        // to five digits, so the name fits the buffer.
        if (task)
            std::snprintf(buf, sizeof buf, "portal%02u.cfg", task % 100000u);
        else
            std::snprintf(buf, sizeof buf, "portal.cfg");
        // A name from POPCMDLINE is used as it stands, without the directory; the directory still
        // locates portal.are.
        name = join_path_name(dir, buf);
    }

    std::vector<std::uint8_t> cfg;
    if (!read_file(*this, name, kCfgSize, options, cfg, false)) return;
    // The read above doesn't announce the file, so nothing is printed, and the hook has to be
    // called here.
    if (vhooks::foreign_cfg_file) vhooks::foreign_cfg_file(name, options);
    const unsigned main_no = byte_at(cfg, 645);
    const ftn_addr main = portal_addr(cfg, main_no);

    // A nonzero board makes a Hudson area and leaves the path unused; board 0 makes a message
    // directory from the path.
    auto special = [&](std::uint32_t type, std::string_view path, std::uint32_t board,
                       const char* desc, const char* id) {
        AreaDef def;
        def.Reset();
        def.address = main;
        def.type = type;
        def.attr = attr_of(*this, type);
        if (board) {
            def.format = kFmtHudson;
            def.board = board;
        } else {
            def.format = fido_msg_type;
            set_path(def, path);
        }
        set_desc(def, desc);
        set_fixed_echo_id(def, id);
        add(def);
    };
    const std::uint8_t net_board = byte_at(cfg, 6836);
    const std::string net_dir = text_at(cfg, 6265, 161);
    const std::string bad_dir = text_at(cfg, 6426, 80);
    const std::string dupe_dir = text_at(cfg, 6506, 80);
    // A board from 1 to 200 wins over the directory. With 0 or 201 and up the directory is used,
    // and if that is blank too there is no netmail area.
    if (net_board >= 1 && net_board <= 200)
        special(kTypeNet, {}, net_board, "Portal Netmail", "NETMAIL");
    else if (!trim(net_dir).empty())
        special(kTypeNet, net_dir, 0, "Portal Netmail", "NETMAIL");
    if (!trim(bad_dir).empty()) special(kTypeEcho, bad_dir, 0, "Portal Bad Msgs", "ECHO_BAD");
    if (!trim(dupe_dir).empty())
        special(kTypeEcho, dupe_dir, 0, "Portal Saved Dupes", "ECHO_DUPES");

    const std::string are = join_path_name(dir, "portal.are");
    std::vector<std::uint8_t> b;
    // A failure here still leaves the areas added above in place.
    if (!read_file(*this, are, 0, options, b, false)) return;
    if (vhooks::foreign_cfg_file) vhooks::foreign_cfg_file(are, options);
    for (std::size_t off = 0; off + kAreaRec <= b.size(); off += kAreaRec) {
        const std::vector<std::uint8_t> r(b.begin() + off, b.begin() + off + kAreaRec);
        if (byte_at(r, 0) == 0) continue;
        AreaDef def;
        def.Reset();
        const unsigned no = byte_at(r, 510);
        // Number 0 stands for the main address.
        def.address = portal_addr(cfg, no ? no : main_no);
        def.type = kTypeEcho;
        def.attr = attr_echo;
        def.format = fido_msg_type;
        set_desc(def, pascal_at(r, 467, 40));
        set_echo_id(def, pascal_at(r, 80, 32));
        set_area_origin(def, pascal_at(r, 179, 50));
        add(def);
    }
}
