// The area importer: reads the area lists of other mail and bulletin-board
// programs named on AREAFILE lines and hands each area found to the area
// definitions (through vhooks::add_area_def). No program reader exists yet:
// every program word is unknown. The echo list holds echo ids and
// descriptions by path, read from echo-list files, for areas that arrive
// without an echo id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vall/vftnaddr.h"
#include "vall/vftnattr.h"

struct AreaDef;

class echo_list {
public:
    struct entry {
        std::string echo_id;
        std::string desc;
        std::string path;
    };

    // Adds an entry; the first entry of a path is the one found.
    void add(std::string_view echo_id, std::string_view desc, std::string_view path);
    // True when an entry has this path (no regard to case or separator
    // kind): its echo id is copied out, and its description too when the
    // one given is blank.
    bool find_by_path(std::string& echo_id, std::string_view path, std::string& desc) const;
    void free_all();
    std::size_t count() const { return entries_.size(); }

private:
    static std::string key(std::string_view path);
    std::vector<entry> entries_;
    std::unordered_map<std::string, std::size_t> by_path_;
};

class area_importer {
public:
    area_importer() = default;

    // 1 when the program word (its keyword hash) is known and its reader
    // ran, 0 when it is unknown.
    int read_areafile(std::uint16_t program_hash, std::string_view rest);

    echo_list echoes;

    // Settings refreshed from the configuration before each import.
    bool quiet = true;
    int share_mode = 0x40;
    std::uint32_t fido_msg_type = 16;
    std::int32_t ra2_user_file = 0;
    std::int32_t squish_user_number = 0;
    ftn_addr main_address;
    ftn_attr attr_netmail, attr_echo, attr_news, attr_email, attr_local;
    std::string area_path, xbbs_base_dir, jam_path, squish_user_dir, hudson_path,
        virebase_path, pcboard_path, ezymsg_path, ezyuser_path, msg_lastread_name;
};

// Copies the text (at most 63 characters) into the record's origin text and
// chooses the record's origin line index from it; returns the origin text.
const std::string& set_area_origin(AreaDef& def, std::string_view text);
