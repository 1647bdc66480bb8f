/*
 * Finds echo ids and descriptions by path, and sets an area's origin text. Entries sit in a vector
 * in the order added, while a map leads from the normalized path to an index there, so both must
 * be filled and cleared together.
 */
#include "vcfg/vedacfg.h"

#include "app/vcarea.h"
#include "vall/vhooks.h"

// Turns both "c:\mail\echo\" and "C:/Mail/Echo" into "C:/MAIL/ECHO"; a lone "/" stays.
std::string echo_list::key(std::string_view path) {
    std::string k(path);
    for (char& c : k) {
        if (c == '\\') c = '/';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    while (k.size() > 1 && k.back() == '/') k.pop_back();
    return k;
}

void echo_list::add(std::string_view echo_id, std::string_view desc, std::string_view path) {
    entries_.push_back({std::string(echo_id), std::string(desc), std::string(path)});
    // emplace leaves an existing key alone, so a later entry with the same path does not displace
    // the first.
    by_path_.emplace(key(path), entries_.size() - 1);
}

bool echo_list::find_by_path(std::string& echo_id, std::string_view path, std::string& desc) const {
    if (entries_.empty()) return false;
    auto it = by_path_.find(key(path));
    if (it == by_path_.end()) return false;
    const entry& e = entries_[it->second];
    echo_id = e.echo_id;
    if (desc.find_first_not_of(" \t") == std::string::npos) desc = e.desc;
    return true;
}

void echo_list::free_all() {
    entries_.clear();
    by_path_.clear();
}

int area_importer::read_areafile(std::uint16_t, std::string_view) { return 0; }

const std::string& set_area_origin(AreaDef& def, std::string_view text) {
    def.origin.assign(text.substr(0, AreaDef::kOriginWidth));
    if (vhooks::area_origin_index) vhooks::area_origin_index(def, def.origin);
    return def.origin;
}
