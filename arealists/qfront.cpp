// QFront: the echoes of QECHOS.DAT, kept in a PCBoard message base, with the
// origin lines of QORIGIN.DAT.
#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"

using namespace vxutil;

namespace {
constexpr std::size_t kOrigins = 35, kOriginRec = 61, kEchoRec = 147;
}

void area_importer::read_qfront(std::string_view text) {
    const std::string options = option_text(text);
    const std::string dir = line_dir(text, {"QFRONT"}, area_path);

    // All slots start empty, so a missing qorigin.dat costs the areas their origins but doesn't
    // stop the reader.
    std::vector<std::string> origins(kOrigins);
    std::vector<std::uint8_t> b;
    // Each record is a length byte and up to 60 characters, so entry 2 starts at byte 122. In a
    // short file the later entries come out empty.
    if (read_file(*this, join_path_name(dir, "qorigin.dat"), kOrigins * kOriginRec, options, b))
        for (std::size_t n = 0; n < kOrigins; ++n) origins[n] = pascal_at(b, n * kOriginRec, 60);

    if (!read_file(*this, join_path_name(dir, "qechos.dat"), 0, options, b)) return;
    for (std::size_t off = 0; off + kEchoRec <= b.size(); off += kEchoRec) {
        const std::vector<std::uint8_t> r(b.begin() + off, b.begin() + off + kEchoRec);
        // Only records with 0 in this byte become areas.
        if (byte_at(r, 96) != 0) continue;
        AreaDef def;
        def.Reset();
        def.type = kTypeEcho;
        def.attr = attr_echo;
        def.format = kFmtPcboard;
        def.board = u16_at(r, 1);
        set_echo_id(def, pascal_at(r, 5, 80));
        const std::size_t o = byte_at(r, 97);
        // A number of 35 or more names no slot and gives an empty origin.
        set_area_origin(def, o < kOrigins ? origins[o] : std::string());
        add(def);
    }
}
