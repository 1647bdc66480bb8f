/*
 * Imports the message areas of a GEcho setup. The reader finds the GEcho directory, loads setup.ge
 * for the paths, addresses and boards kept there, and adds the special areas (netmail, bad, dupes,
 * personal mail) built from those fields. It then walks areafile.ge record by record and adds a
 * definition for each usable area. Setup hides the offsets that differ from version 1.10 on, so
 * its bytes and version must be set before a lookup. One AreaDef is reused throughout, which is
 * why it is reset before each area is filled.
 */
#include <cstdio>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/file.h"

using namespace vximport;

namespace {

constexpr std::uint32_t kNet = 1, kEcho = 4, kLocal = 16;
constexpr std::uint32_t kHudson = 1, kJam = 4, kSquish = 8, kOpus = 16, kFts1 = 32, kPcb = 128,
                        kWildcat = 256;
// Covers the highest fixed field read below, the JAM path, which ends at 5499 + 61 = 5560.
constexpr std::size_t kSetupSize = 5764;
constexpr std::size_t kOrigins = 1160, kOriginWidth = 61;
constexpr std::size_t kRecordFields = 243;  // the message-base kind at 242 is the last field
constexpr std::size_t kHeaderFields = 6;
constexpr std::size_t kPathWidth = 53;

// Hudson boards run from 1 to 200. A 0 stands for no board, so a special area is then left out or
// falls back to its directory.
bool is_board(unsigned b) {
    return b >= 1 && b <= 200;
}

// The fields of SETUP.GE whose place depends on the version.
struct Setup {
    View b;
    unsigned version = 0;
    bool wide() const { return version >= 110; }
    // A board is one byte before 1.10 and two bytes from then on, so a caller walking a table
    // steps the first offset by 1 and the second by 2.
    unsigned board(std::size_t narrow, std::size_t wide_at) const {
        return wide() ? u16_at(b, wide_at) : u8_at(b, narrow);
    }
    // The counts fit the board tables of the addresses: 11 bytes from 4117 end at 4128 and 32
    // words from 5387 end at 5451, where the next tables start.
    std::size_t addr_count() const { return wide() ? 32 : 11; }
    ftn_addr address(unsigned n) const {
        // An area record can hold any byte value as its address number, so one past the table
        // gives an empty address.
        if (n >= addr_count()) return {};
        return addr_at(b, (wide() ? 5067 : 32) + 8 * n);
    }
    // Origin line n; the table is bounded by the bytes read, so a number
    // whose line would lie beyond them has no text.
    std::string origin(unsigned n) const {
        const std::size_t at = kOrigins + kOriginWidth * n;
        if (at + kOriginWidth > b.size()) return {};
        return text_at(b, at, kOriginWidth);
    }
};

}  // namespace

void area_importer::read_gecho(std::string_view text) {
    std::string dir;
    for (std::string_view t : tokens(text)) {
        if (!is_option(t)) {
            dir = copy_dir_path(t);
            break;
        }
    }
    if (dir.empty()) {
        std::string ge = env("GE");
        // GE may hold more after the directory, so the part before the first blank is kept;
        // without a blank, find gives npos and the whole text stays.
        ge = ge.substr(0, ge.find(' '));
        if (!ge.empty()) dir = copy_dir_path(ge);
    }
    if (dir.empty() && !area_path.empty()) dir = copy_dir_path(area_path);

    const std::string setup_name = join_path_name(dir, "setup.ge");
    Bytes raw;
    if (!load_part(setup_name, share_mode, kSetupSize, raw)) return;
    announce(*this, setup_name, text);
    const unsigned revision = u16_at(raw, 0);
    // The offsets below belong to revision 2, so another revision is refused before they are used.
    if (revision != 2) {
        say("Error: GEcho system file revision level " + std::to_string(revision) +
            " is not supported - Skipping.");
        return;
    }
    Setup s;
    s.b = raw;
    // The two version bytes make one number: 1 and 11 give 111, which selects the wide offsets.
    s.version = u8_at(raw, 3860) * 100u + u8_at(raw, 3861);

    fill_dir(hudson_path, text_at(raw, 612, kPathWidth));
    const std::string jam = text_at(raw, 5499, 61);
    fill_dir(jam_path, jam);

    std::uint32_t msg_format = fido_msg_type;
    // From 1.02 on the top bit of this word tells the *.MSG layout; an older setup takes the
    // configured type.
    if (s.version >= 102) msg_format = (u16_at(raw, 4092) & 0x8000) ? kOpus : kFts1;
    if (msg_format == kFts1 && fido_msg_type == kOpus) {
        say("Warning - FTS-1 format is used for *.MSG. For better compatibility set this");
        say("in GSETUP: Miscellanous->GEcho Options->MSG compatibilty = Opus (not Fido).");
        say("To disable this warning, set FIDOMSGTYPE FTS1 in your Vireon setup.");
    }

    const ftn_addr main = s.address(0);
    AreaDef def;
    // Fills def without adding it, so a caller can still change a field, as the address loop below
    // does. A nonzero board makes a Hudson area and path is then ignored.
    auto special = [&](bool net, unsigned board, const std::string& path, const std::string& desc,
                       const std::string& id) {
        def.Reset();
        def.type = net ? kNet : kEcho;
        def.attr = net ? attr_netmail : attr_echo;
        def.address = main;
        if (board) {
            def.format = kHudson;
            def.board = board;
        } else {
            def.format = msg_format;
            set_path(def, path);
        }
        set_desc(def, desc);
        set_fixed_echo_id(def, id);
    };
    // A board area when the board is valid, else a directory area when the
    // directory is set.
    auto board_or_dir = [&](bool board_net, unsigned board, bool dir_net, std::size_t dir_at,
                            const std::string& desc, const std::string& id) {
        if (is_board(board)) {
            special(board_net, board, {}, desc + " (HMB)", id);
            add(def);
        } else if (std::string p = text_at(raw, dir_at, kPathWidth); !is_blank(p)) {
            special(dir_net, 0, p, desc, id);
            add(def);
        }
    };

    board_or_dir(true, u8_at(raw, 9), true, 665, "GEcho Netmail", "NETMAIL");
    board_or_dir(false, s.board(10, 5495), false, 3863, "GEcho Bad Msgs", "ECHO_BAD");
    if (s.version < 120 && is_board(s.board(11, 5497))) {
        special(false, s.board(11, 5497), {}, "GEcho Dupe Msgs (HMB)", "ECHO_DUPES");
        add(def);
    }
    if (is_board(u8_at(raw, 12))) {
        special(false, u8_at(raw, 12), {}, "GEcho Recovered Msgs (HMB)", "ECHO_RECOVERED");
        add(def);
    }
    board_or_dir(false, s.board(4115, 5491), true, 3701, "GEcho Received Netmail", "NET_RECEIVED");
    board_or_dir(false, s.board(4116, 5493), true, 3754, "GEcho Sent Netmail", "NET_SENT");
    auto user = [&](unsigned n) { return text_at(raw, 252 + 36 * n, 36); };
    // n is unsigned, so it is tested before the decrement: the body sees 9 down to 0, while a test
    // for n >= 0 would hold for ever.
    for (unsigned n = 10; n-- > 0;) {
        const unsigned board = s.board(4099 + n, 5471 + 2 * n);
        if (!is_board(board)) continue;
        special(false, board, {}, "GEcho PM for " + user(n), "ECHO_PM" + std::to_string(n));
        add(def);
    }
    if (std::string pm = text_at(raw, 4739, kPathWidth); !is_blank(pm)) {
        special(false, 0, pm, "GEcho Personal Mail", "ECHO_PERSONAL");
        add(def);
    }
    for (unsigned n = 10; n-- > 0;) {
        const unsigned board = s.board(4128 + n, 5451 + 2 * n);
        if (!is_board(board)) continue;
        special(true, board, {}, "GEcho Netmail for " + user(n), "NET_USER" + std::to_string(n));
        add(def);
    }
    for (unsigned n = static_cast<unsigned>(s.addr_count()); n-- > 0;) {
        const ftn_addr a = s.address(n);
        const unsigned board = s.board(4117 + n, 5387 + 2 * n);
        // A slot with net 0 counts as empty even when its board is valid.
        if (a.net == 0 || !is_board(board)) continue;
        special(true, board, {}, "GEcho Netmail, " + a.make_string({}, 2),
                "NET_AKA" + std::to_string(n));
        // Must follow special, which has just put the main address here.
        def.address = a;
        add(def);
    }

    const std::string area_name = join_path_name(dir, "areafile.ge");
    Bytes file;
    // The special areas have been added by now and stay even when this file cannot be loaded.
    if (!load(area_name, share_mode, file)) return;
    announce(*this, area_name, text);
    vbytes::ByteReader h(file);
    const std::size_t start = h.u16(), size = h.u16(), links = h.u16();
    // Sizes from the file: a record size of 0 would never move on, one
    // smaller than the fields would read the next area's bytes.
    if (!h.ok() || start < kHeaderFields || start > file.size() || size < kRecordFields) {
        say("Error: " + area_name + ": header size " + std::to_string(start) + " or record size " +
            std::to_string(size) + " is not usable - Skipping.");
        return;
    }
    // The fixed part is followed by 9 bytes for each link: size 300 with 10 links gives a step of
    // 390.
    const std::size_t stride = size + 9 * links;
    // start is at most the file size and pos moves on only over a whole record, so the unsigned
    // subtraction cannot wrap. A cut-off record at the end is ignored.
    for (std::size_t pos = start; file.size() - pos >= stride; pos += stride) {
        const View r = View(file).subspan(pos, size);
        const unsigned flags = u16_at(r, 227);
        if (flags & 0x14) continue;
        def.Reset();
        const unsigned board = u16_at(r, 224);
        const std::string path = text_at(r, 112, 51);
        const bool has_path = !is_blank(path);
        switch (u8_at(r, 242)) {
            case 1:
                if (!is_board(board)) continue;
                def.format = kHudson;
                def.board = board;
                break;
            case 2:
            case 3:
            case 5: {
                if (!has_path) continue;
                const unsigned k = u8_at(r, 242);
                def.format = k == 2 ? msg_format : k == 3 ? kJam : kSquish;
                set_path(def, path);
                break;
            }
            case 4:
            case 6:
                def.format = u8_at(r, 242) == 4 ? kPcb : kWildcat;
                def.board = board;
                set_path(def, path);
                break;
            default:
                // From 1.02 on an unknown kind is skipped. In older setups a valid board decides
                // first, then flag 0x400 together with a path.
                if (s.version >= 102) continue;
                if (is_board(board)) {
                    def.format = kHudson;
                    def.board = board;
                } else if ((flags & 0x400) && has_path) {
                    def.format = msg_format;
                    set_path(def, path);
                }
                break;
        }
        def.group = u8_at(r, 226);
        // From 1.20 on byte 0 becomes 0x8001 and byte 3 becomes 0x8004, which keeps them apart
        // from the plain values of older versions.
        if (s.version >= 120) def.group += 0x8001;
        if (const ftn_addr a = s.address(u8_at(r, 230)); a.net != 0) def.address = a;
        const unsigned kind = u8_at(r, 241);
        def.type = kind == 1 ? kNet : kind == 2 ? kLocal : kEcho;
        def.attr = kind == 1 ? attr_netmail : kind == 2 ? attr_local : attr_echo;
        set_desc(def, text_at(r, 51, 61));
        set_echo_id(def, text_at(r, 0, 51));
        const unsigned origin = u8_at(r, 229);
        // Number 0 means the area carries its own text at 163; another number points into the
        // setup's table, so 3 is read at 1160 + 183 = 1343.
        set_area_origin(def, origin ? s.origin(origin) : text_at(r, 163, 61));
        add(def);
    }
}
