// WaterGate: the base path, addresses, origins and special areas of
// WTRCFG.TDB, then the areas of AREABASE.TDB in the base path.
#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"
#include "lib/hooks.h"

using namespace vxutil;

namespace {

// The offsets into the configuration count from the end of its 26-byte header, while those of an
// area count from the start of its 516-byte record.
constexpr std::size_t kHeader = 26, kCfgSize = 18536, kAreaRec = 516;
constexpr unsigned kAddresses = 20;

// The area format of a WaterGate message-base type; 0 for a type it does not have.
std::uint32_t watergate_msgbase_format(const std::vector<std::uint8_t>& cfg, unsigned type) {
    switch (type) {
        case 1: {
            // Type 1 covers two formats, and a value other than zero in either of the two words
            // selects the Opus one.
            const bool opus = u16_at(cfg, 18503) != 0 || u16_at(cfg, 18505) != 0;
            return opus ? kFmtOpus : kFmtFts1;
        }
        case 2:
            return kFmtSquish;
        case 3:
            return kFmtJam;
        case 4:
            return kFmtWildcat;
        default:
            return 0;
    }
}

// Address numbers start at 1, with entries 34 bytes apart: 1 is at 302 and 20 at 948. Number 0 or
// one above 20 gives an empty address instead of reading a neighbouring field.
ftn_addr wg_addr(const std::vector<std::uint8_t>& cfg, unsigned n) {
    if (n < 1 || n > kAddresses) return {};
    return addr_at(cfg, 268 + 34 * static_cast<std::size_t>(n));
}

// Adds the three special areas first, then those of the area base. The special areas need only the
// configuration, so they stay in the list even when AREABASE.TDB cannot be read or has another
// version.
void read_watergate_areabase(area_importer& imp, std::string_view options,
                             const std::vector<std::uint8_t>& cfg) {
    const std::string base = rewritten(pascal_at(cfg, 0, 255));
    const std::string origin_a = pascal_at(cfg, 5956, 61);
    const std::string origin_b = pascal_at(cfg, 6018, 61);
    // A JAM path that is already known is kept; the base path only fills a gap.
    if (imp.jam_path.empty() && !base.empty()) imp.jam_path = copy_dir_path(base);

    // Each special area is a type byte followed by a Pascal string with the path. A type of 0
    // means the area is not set up, and nothing is added for it. The others all get address 1.
    auto special = [&](std::size_t type_at, std::uint32_t kind, std::size_t path_at,
                       std::size_t width, const char* desc, const char* id) {
        const unsigned type = byte_at(cfg, type_at);
        if (type == 0) return;
        AreaDef def;
        def.Reset();
        def.address = wg_addr(cfg, 1);
        def.format = watergate_msgbase_format(cfg, type);
        def.type = kind;
        def.attr = attr_of(imp, kind);
        set_path(def, pascal_at(cfg, path_at, width));
        set_desc(def, desc);
        set_fixed_echo_id(def, id);
        add(def);
    };
    // A type byte, a length byte and 79 characters make 81 bytes, which is the step from 5613 to
    // 5694 and on to 5775.
    special(5613, kTypeNet, 5614, 79, "WaterGate Netmail", "NETMAIL");
    special(5694, kTypeEcho, 5695, 79, "WaterGate Badmail", "BADMAIL");
    special(5775, kTypeNet, 5776, 179, "WaterGate Dupemail", "DUPEMAIL");

    std::vector<std::uint8_t> b;
    const std::string file = join_path_name(copy_dir_path(base), "areabase.tdb");
    if (!read_file(imp, file, 0, options, b)) return;
    const std::string header = pascal_at(b, 0, kHeader - 1);
    // The field offsets below hold for this layout only, so any other header text, a different
    // number included, stops the reading here.
    if (header != "WtrGate AreaBase 07") {
        print_error("WaterGate Areabase \"" + header + "\" is not supported - Skipping.");
        return;
    }
    for (std::size_t off = kHeader; off + kAreaRec <= b.size(); off += kAreaRec) {
        const std::vector<std::uint8_t> r(b.begin() + off, b.begin() + off + kAreaRec);
        // A record is used only when both of its first two words are zero.
        if (u16_at(r, 0) != 0 || u16_at(r, 2) != 0) continue;
        std::uint32_t type = 0;
        // An unknown kind skips the record: the continue in the default case belongs to the loop
        // around the switch.
        switch (byte_at(r, 4)) {
            case 0:
                type = kTypeEcho;
                break;
            case 1:
                type = kTypeNet;
                break;
            case 2:
                type = kTypeLocal;
                break;
            case 3:
                type = kTypeEmail;
                break;
            default:
                continue;
        }
        const unsigned base_type = byte_at(r, 291);
        // As with the special areas, base type 0 means there is no message base to list.
        if (base_type == 0) continue;
        AreaDef def;
        def.Reset();
        def.type = type;
        def.attr = attr_of(imp, type);
        def.format = watergate_msgbase_format(cfg, base_type);
        def.address = wg_addr(cfg, byte_at(r, 206));
        // The path runs to the end of the record: after the length byte at 292 there are 516 - 293
        // = 223 characters.
        set_path(def, pascal_at(r, 292, kAreaRec - 293));
        set_desc(def, pascal_at(r, 127, 78));
        set_fixed_echo_id(def, pascal_at(r, 66, 60));
        // The byte at 228 picks the area's own origin text or one of the two shared ones from the
        // configuration. Any other value leaves the origin as Reset made it.
        switch (byte_at(r, 228)) {
            case 0:
                set_area_origin(def, pascal_at(r, 229, 61));
                break;
            case 1:
                set_area_origin(def, origin_a);
                break;
            case 2:
                set_area_origin(def, origin_b);
                break;
            default:
                break;
        }
        add(def);
    }
}

}  // namespace

// Checks the header of WTRCFG.TDB before any field is used, then passes on the data without it. A
// wrong version or a file with nothing after the header ends the import with a message and no
// areas.
void area_importer::read_watergate(std::string_view text) {
    const std::string options = option_text(text);
    const std::string dir = line_dir(text, {"WTRGATE"}, area_path);
    std::vector<std::uint8_t> b;
    if (!read_file(*this, join_path_name(dir, "wtrcfg.tdb"), kHeader + kCfgSize, options, b))
        return;
    // The header is a length byte with room for 25 characters, and must match in full, its number
    // included.
    const std::string header = pascal_at(b, 0, kHeader - 1);
    if (header != "WtrGate Config 22") {
        print_error("WaterGate \"" + header + "\" is not supported - Skipping.");
        return;
    }
    // The header string fits in fewer bytes than its field: a cut file passes the check.
    if (b.size() <= kHeader) {
        print_error("WaterGate " + join_path_name(dir, "wtrcfg.tdb") + " is too short - Skipping.");
        return;
    }
    // Dropping the header makes index 0 the first byte of the data, which is what all offsets used
    // with cfg expect.
    const std::vector<std::uint8_t> cfg(b.begin() + kHeader, b.end());
    read_watergate_areabase(*this, options, cfg);
}
