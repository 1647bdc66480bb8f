// The AreaDef record: one area's definition as every area line, the install
// procedure and every area-list importer fill it, before AppendAreaRecord
// (app/areas/area_defs.h) checks it and adds it to the area list. The member
// functions that consult the configuration are defined with the area
// definitions; the importers use only the fields and Reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ftn/address.h"
#include "ftn/attributes.h"

struct AreaDef {
    static constexpr std::size_t kEchoIdWidth = 80;
    static constexpr std::size_t kDescWidth = 44;
    static constexpr std::size_t kPathWidth = 259;
    static constexpr std::size_t kOriginWidth = 63;

    std::uint32_t areano = 0;
    std::uint32_t group = 0;  // 0, an upper-case letter, or 0x8000 + number
    std::uint32_t origin_index = 0;
    std::uint32_t board = 0;
    std::uint32_t type = 0;
    std::uint32_t format = 0;
    ftn_addr address;
    ftn_attr attr;
    std::uint8_t scan_flags = 0;
    std::string echo_id;
    std::string desc;
    std::string path;
    std::string origin;

    void Reset() { *this = AreaDef{}; }
    void SetEchoId(std::string_view text);
    // The fixed id an importer gives a special area; left empty (to be
    // generated) unless the echo-id scheme is the verbose one.
    void SetFixedEchoId(std::string_view text);
    void SetDesc(std::string_view text);
    // Cut to the field, then one pair of enclosing quotes removed.
    void SetPath(std::string_view text);
    // The index of the configured origin line equal to the text, adding it
    // when there is none; a blank text keeps the old index.
    std::uint32_t SetOriginIndex(std::string_view text);
};
