// RA-ECHO: the areas of AREAS.RAE, records of 260 or 400 bytes.
#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"

using namespace vxutil;

void area_importer::read_raecho(std::string_view text) {
    const std::string options = option_text(text);
    const std::string dir = line_dir(text, {"RAECHO"}, area_path);
    const std::string file = join_path_name(dir, "areas.rae");
    std::vector<std::uint8_t> data;
    if (!read_file(*this, file, 0, options, data, false)) return;
    // The record size shows only in the file's length.
    std::size_t size = 0;
    // 260 is tried first, so 5200 bytes, which both sizes divide, are read as twenty records of
    // 260. An empty file passes as well and gives no areas.
    if (data.size() % 260 == 0)
        size = 260;
    else if (data.size() % 400 == 0)
        size = 400;
    else
        return;
    // Announced only now, once the length has shown a known record size.
    announce(*this, file, options);

    for (std::size_t n = 0; (n + 1) * size <= data.size(); ++n) {
        const std::vector<std::uint8_t> r(data.begin() + n * size, data.begin() + (n + 1) * size);
        const std::string tag = pascal_at(r, 0, 40);
        if (tag.empty()) continue;
        AreaDef def;
        def.Reset();
        const std::string path = pascal_at(r, 104, 60);
        // The number is the record's position from 1, counting those without a tag.
        const std::uint32_t number = static_cast<std::uint32_t>(n + 1);
        // A path marked in byte 103 makes a message directory, unless it is just P. Otherwise the
        // position is the Hudson board, so record 201 without such a path is dropped.
        if (byte_at(r, 103) != 0 && !path.empty() && !same_nocase(path, "P")) {
            def.format = fido_msg_type;
            set_path(def, path);
        } else if (number <= 200) {
            def.format = kFmtHudson;
            def.board = number;
        } else {
            continue;
        }
        def.address = addr_at(r, 230);
        const std::uint8_t kind = byte_at(r, 102);
        // Any kind other than 1 or 2 counts as echo.
        def.type = kind == 1 ? kTypeNet : kind == 2 ? kTypeLocal : kTypeEcho;
        def.attr = attr_of(*this, def.type);
        set_desc(def, pascal_at(r, 41, 60));
        set_echo_id(def, tag);
        set_area_origin(def, pascal_at(r, 169, 60));
        add(def);
    }
}
