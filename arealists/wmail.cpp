// WMail: the netmail, bad-messages and duplicates areas, addresses and origin
// lines of WMAIL.PRM, then the areas of AREAS.PRM.
#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"

using namespace vxutil;

namespace {

constexpr std::size_t kPrmSize = 6098, kAreaRec = 361;
// Address entries 0 to 10 and origin lines 0 to 10 are all WMAIL.PRM holds;
// higher numbers would read other fields or past the bytes read.
constexpr unsigned kLastAddress = 10, kLastOrigin = 10;

// Entries are 29 bytes apart, so 0 is at 50 and 10 at 340. A higher number gives an empty address.
ftn_addr wmail_addr(const std::vector<std::uint8_t>& prm, unsigned n) {
    if (n > kLastAddress) return {};
    return addr_at(prm, 50 + 29 * static_cast<std::size_t>(n));
}

// Each origin takes 66 bytes, a length byte and 65 characters: number 2 is at 1020 + 132 = 1152. A
// number above 10 gives an empty text.
std::string wmail_origin(const std::vector<std::uint8_t>& prm, unsigned n) {
    if (n > kLastOrigin) return {};
    return pascal_at(prm, 1020 + 66 * static_cast<std::size_t>(n), 65);
}

}  // namespace

void area_importer::read_wmail(std::string_view text) {
    const std::string options = option_text(text);
    const std::string dir = line_dir(text, {"WMAIL"}, area_path);

    std::vector<std::uint8_t> prm;
    // Only the special areas depend on this call succeeding; AREAS.PRM is tried either way.
    if (read_file(*this, dir + "wmail.prm", kPrmSize, options, prm)) {
        auto special = [&](std::uint32_t type, std::size_t path_at, const char* desc,
                           const char* id) {
            AreaDef def;
            def.Reset();
            def.address = wmail_addr(prm, 0);
            def.type = type;
            def.attr = attr_of(*this, type);
            def.format = fido_msg_type;
            set_path(def, pascal_at(prm, path_at, 60));
            set_desc(def, desc);
            // Its own id, kept whatever the echo-id scheme says.
            set_echo_id(def, id);
            add(def);
        };
        special(kTypeNet, 415, "WMail Netmail", "NETMAIL");
        // The byte tested is the length of the path string, so the bad-messages and duplicates
        // areas are added only when a path is set. The netmail area is added without such a test.
        if (byte_at(prm, 781) != 0) special(kTypeEcho, 781, "WMail Bad Msgs Area", "ECHO_BAD");
        if (byte_at(prm, 720) != 0) special(kTypeEcho, 720, "WMail Dupes Area", "ECHO_DUPES");
    }

    std::vector<std::uint8_t> b;
    if (!read_file(*this, dir + "areas.prm", 0, options, b)) return;
    for (std::size_t off = 0; off + kAreaRec <= b.size(); off += kAreaRec) {
        const std::vector<std::uint8_t> r(b.begin() + off, b.begin() + off + kAreaRec);
        const std::uint8_t kind = byte_at(r, 122);
        // Kinds 1 to 3 are local, echo and netmail. Kind 0 is kept with type 0, and anything from
        // 4 up is skipped.
        if (kind >= 4) continue;
        AreaDef def;
        def.Reset();
        def.type = kind == 1 ? kTypeLocal : kind == 2 ? kTypeEcho : kind == 3 ? kTypeNet : 0;
        def.attr = attr_of(*this, def.type);
        const std::string path = pascal_at(r, 41, 80);
        set_path(def, path);
        // The path field may hold a board number instead of a path. "12" gives board 12 and the
        // Hudson format; a number outside 1 to 200, such as 201, leaves the message-file format.
        def.board = leading_number(path);
        def.format = (def.board >= 1 && def.board <= 200) ? kFmtHudson : fido_msg_type;
        set_desc(def, pascal_at(r, 0, 40));
        set_echo_id(def, pascal_at(r, 124, 40));
        const std::uint8_t flags = byte_at(r, 165);
        // The flags only add to the attributes that attr_of gave for the type; a clear bit removes
        // nothing. A value of 0x82 adds CRA and KS.
        if (flags & 0x01) def.attr.word[0] |= ftn_attr::w0::PVT;
        if (flags & 0x02) def.attr.word[0] |= ftn_attr::w0::CRA;
        if (flags & 0x08) def.attr.word[0] |= ftn_attr::w0::ATT;
        if (flags & 0x80) def.attr.word[0] |= ftn_attr::w0::KS;
        // The record holds numbers, not texts: the byte at 352 picks the origin and the one at 349
        // the address. Both go through the helpers above, which deal with numbers out of range.
        set_area_origin(def, wmail_origin(prm, byte_at(r, 352)));
        def.address = wmail_addr(prm, byte_at(r, 349));
        add(def);
    }
}
