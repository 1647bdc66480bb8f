// FidoPCB: the keyword file FIDOPCB.CFG with the mailer's netmail directory,
// the system address, the PCBoard directory and one PCBoard echomail
// conference per AREA line.
#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "lib/hooks.h"

using namespace vximport;

namespace {

// A directory as the file gives it, with a trailing separator.
std::string with_separator(std::string_view dir) {
    std::string d(trim(dir));
    if (!d.empty() && d.back() != '\\' && d.back() != '/') d += '\\';
    return d;
}

}  // namespace

void area_importer::read_fidopcb(std::string_view text) {
    const std::string options = option_text(text);
    const std::string dir = find_dir(*this, text, {"FIDOPCB"});
    const auto data = read_file(*this, dir + "FIDOPCB.CFG", options);
    if (!data) return;

    struct Conference {
        std::string tag, dir;
    };
    std::vector<Conference> conferences;
    std::string mail_dir;
    ftn_addr address;
    for (const std::string& raw : text_lines(*data, 511)) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == ';') continue;
        const std::vector<std::string> w = words(line);
        const std::uint16_t keyword = keyword_hash(w[0]);
        const std::string_view value = trim(line.substr(w[0].size()));
        if (keyword == keyword_hash("AREA")) {
            if (w.size() < 5) continue;
            conferences.push_back({w[3].substr(0, 80), with_separator(w[4])});
        } else if (keyword == keyword_hash("ORIGIN")) {
            std::string domain;
            address.reset_parse(value, domain);
        } else if (keyword == keyword_hash("MAIL")) {
            mail_dir = with_separator(value);
        } else if (keyword == keyword_hash("PCBOARD")) {
            pcboard_path = dir_path(value);
        }
    }

    auto add = [](AreaDef& def) {
        if (vhooks::add_area_def) vhooks::add_area_def(def);
    };
    AreaDef def;
    start_area(*this, def, kTypeNet, fido_msg_type ? fido_msg_type : 16);
    def.address = address;
    set_path(def, mail_dir);
    set_desc(def, "FidoPCB Mailer Netmail");
    set_fixed_echo_id(def, "NETMAIL");
    add(def);
    for (const Conference& c : conferences) {
        start_area(*this, def, kTypeEcho, kFmtPcboard);
        def.address = address;
        set_path(def, c.dir + "MSGS");
        set_echo_id(def, c.tag);
        add(def);
    }
}
