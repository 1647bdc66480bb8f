// The Dutchie area list DUTCHIE.ARE: one FTS-1 *.MSG echomail area per line.
#include <algorithm>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/hooks.h"

using namespace vximport;

void area_importer::read_dutchie(std::string_view text) {
    const std::string options = option_text(text);
    const std::string dir = find_dir(*this, text, {"DUTCHIE"});
    const auto data = read_file(*this, dir + "DUTCHIE.ARE", options);
    if (!data) return;

    for (const std::string& raw : text_lines(*data, 254)) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == ';' || line.front() == '-') continue;
        if (line.size() >= 8) {
            std::string head(line.substr(0, 8));
            for (char& c : head)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (head == "PASSTHRU") continue;
        }
        const std::vector<std::string> w = words(line);
        // Without a third word the line names no echo tag: it is no area.
        if (w.size() < 3) continue;
        AreaDef def;
        start_area(*this, def, kTypeEcho, kFmtFts1);
        set_path(def, w[0]);
        set_desc(def, w[1]);
        std::replace(def.desc.begin(), def.desc.end(), '_', ' ');
        set_echo_id(def, trim(w.size() > 3 ? w[3] : w[2]));
        if (vhooks::add_area_def) vhooks::add_area_def(def);
    }
}
