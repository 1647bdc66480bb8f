// Termail: the user name, addresses, origin, netmail area, description files
// and area files of TMAIL.CFG (or TM.CFG). Names it gives without a drive are
// taken relative to its directory.
#include <algorithm>

#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"

using namespace vxutil;

namespace {
constexpr std::uint16_t kName = 15203, kDescFile = 16042, kOrigin = 19685, kDesc = 35370,
                        kAreaFile = 46215, kNetmail = 58414, kAddress = 64982;
}

// Splits the line into options and a directory. When several words are not options the last one is
// the directory, and the same goes for repeated C options. The TMAIL environment setting counts
// only when the line yields no directory.
void area_importer::read_termail(std::string_view text) {
    const std::string options = option_text(text);
    std::string name = "TMAIL.CFG", dir;
    for (const std::string& t : tokens(text)) {
        if (is_option(t)) {
            // The colon after the option letter may be left out: with '-' as the option sign,
            // -C:MY.CFG and -CMY.CFG both give MY.CFG.
            if (t.size() >= 2 && (t[1] == 'C' || t[1] == 'c')) {
                std::string_view n = std::string_view(t).substr(2);
                if (!n.empty() && n.front() == ':') n.remove_prefix(1);
                name.assign(n);
            }
            continue;
        }
        dir = copy_dir_path(t);
    }
    if (dir.empty()) dir = env_dir("TMAIL");
    std::string file = join_path_name(dir, name);
    // The fallback also applies when the line named a configuration file that does not exist.
    if (!file_exists(file)) file = join_path_name(dir, "tm.cfg");
    // base_path must be set before the configuration is read, since the names in it are completed
    // by prefix_path. It is cleared afterwards so that this directory does not carry over to
    // whatever is read next.
    base_path = dir;
    std::string origin;
    read_termail_cfg(file, options, origin);
    base_path.clear();
}

void area_importer::read_termail_cfg(const std::string& file, std::string_view options,
                                     std::string& origin) {
    // Lines are acted on in file order, with the keyword already reduced to its hash. Each hook is
    // tested before the call because it may be unset.
    read_keyword_file(*this, file, options, '%', [&](std::uint16_t key, std::string_view value) {
        switch (key) {
            case kName:
                if (vhooks::cfg_username) vhooks::cfg_username(value);
                break;
            case kDescFile: {
                std::string p(value);
                prefix_path(p);
                if (vhooks::load_area_desc_file) vhooks::load_area_desc_file(p);
                break;
            }
            case kOrigin:
                // The origin is remembered for netmail lines further down; a netmail line above
                // the first origin line gets the empty text that read_termail started with.
                origin.assign(value);
                break;
            case kDesc: {
                const std::vector<std::string> w = tokens(value);
                if (w.empty()) break;
                // The second word is the description, with underscores standing for blanks. They
                // are replaced before the end is trimmed, so trailing underscores go too: "GEN
                // General_chat_" sets "General chat" for GEN. A line with only a tag sets an empty
                // description.
                std::string desc = w.size() > 1 ? w[1] : std::string();
                std::replace(desc.begin(), desc.end(), '_', ' ');
                while (!desc.empty() && desc.back() == ' ') desc.pop_back();
                if (vhooks::set_area_desc_by_echo_id) vhooks::set_area_desc_by_echo_id(w[0], desc);
                break;
            }
            case kAreaFile: {
                std::string p(value);
                prefix_path(p);
                read_areas_bbs(p);
                break;
            }
            case kNetmail: {
                AreaDef def;
                def.Reset();
                def.type = kTypeNet;
                def.attr = attr_netmail;
                def.format = fido_msg_type;
                // prefix_path changes its argument in place, so it needs a string of its own
                // rather than the view into the line.
                std::string p(value);
                prefix_path(p);
                set_path(def, p);
                set_fixed_echo_id(def, "NETMAIL");
                set_desc(def, "Terminate Netmail");
                set_area_origin(def, origin);
                add(def);
                break;
            }
            case kAddress:
                if (vhooks::cfg_address) vhooks::cfg_address(value);
                break;
            default:
                break;
        }
    });
}
