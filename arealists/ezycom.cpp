// Ezycom: the system configuration CONFIG.EZY (or the per-task CONFIG.<n>),
// CONSTANT.EZY with the addresses and special boards, and MESSAGES.EZY with
// one record per message board, in the layouts of versions 1.02 and 1.10.
#include <span>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/bytes.h"
#include "lib/file.h"
#include "lib/hooks.h"

using namespace vximport;

namespace {

// Offsets and sizes that differ between the two generations. Every *_at value counts from the
// start of its block: addr_at and netboard_at from the start of the constant file, the others from
// the start of one message record. Text widths leave out the length byte, so a tag_width of 30
// takes 31 bytes.
struct EzyLayout {
    const char* constant_name;
    std::size_t constant_size;
    std::size_t addr_at, addr_count, netboard_at;
    const char* messages_name;
    std::size_t record_size, tag_width, type_at, priv_at, origin_at, addr_no_at, group_at;
};
// The tables adjoin: 16 addresses of 8 bytes from 200 end at 328, where the netmail boards start.
// In a record, the origin at 104 takes a length byte and 50 characters and so ends at 155, the
// address number.
constexpr EzyLayout kEzy102{
    "constant.ezy", 512, 200, 16, 328, "messages.ezy", 177, 30, 75, 76, 104, 155, 158};
// The same check holds here: 423 + 32 * 8 = 679 and 162 + 51 = 213. A changed count or offset has
// to keep these sums.
constexpr EzyLayout kEzy110{
    "CONSTANT.EZY", 1600, 423, 32, 679, "MESSAGES.EZY", 272, 75, 120, 121, 162, 213, 218};

// The first four characters of the version, upper-cased, compared as text.
int compare_version(std::string_view version, std::string_view with) {
    std::string v(version.substr(0, 4));
    for (char& c : v)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Text order equals number order only while the versions have the form d.dd: "1.02" sorts
    // before "1.10", and "1.10" before "2.00". An empty version sorts before both and is turned
    // away as too old.
    return v.compare(with);
}

std::string addr_text(const ftn_addr& a) {
    std::string t =
        std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
    // Point 0 is left out, giving 2:280/100 rather than 2:280/100.0.
    if (a.point) {
        t += '.';
        t += std::to_string(a.point);
    }
    return t;
}

}  // namespace

void area_importer::read_ezycom(std::string_view text) {
    const std::string options = option_text(text);
    const std::string dir = find_dir(*this, text, {"EZY"});
    std::string name = dir + "CONFIG.EZY";
    // atoi drops leading zeros and turns text without digits into 0, so TASK=007 looks for
    // CONFIG.7. If that file does not exist, CONFIG.EZY stays the one to read.
    if (const char* task = std::getenv("TASK"); task && *task) {
        const std::string per_task = dir + "CONFIG." + std::to_string(std::atoi(task));
        if (file_exists(per_task)) name = per_task;
    }
    const auto config = read_file(*this, name, options);
    if (!config) return;
    vbytes::ByteReader r(*config);
    const std::string version = r.pascal_text(8);
    if (compare_version(version, "1.02") < 0) {
        console_error("Ezycom v" + version + " is not supported - Skipping.");
        return;
    }
    // Versions from 1.02 up to but not including 1.10 use the older layout; 1.10 and anything
    // later use the newer one.
    if (compare_version(version, "1.10") < 0)
        read_ezycom_102(*config, dir, options);
    else
        read_ezycom_110(*config, dir, options);
}

namespace {

void read_ezycom_version(area_importer& imp, std::span<const std::uint8_t> config,
                         const std::string& dir, std::string_view options, const EzyLayout& lay) {
    // The fields below end well before 6144. The min is needed because subspan must not be asked
    // for more bytes than the file has.
    vbytes::ByteReader c(config.subspan(0, std::min<std::size_t>(config.size(), 6144)));
    c.seek(330);
    const std::string netmail_dir = c.pascal_text(60);
    c.seek(452);
    const std::string msg_path = c.pascal_text(60);
    c.seek(757);
    const std::string user_path = c.pascal_text(60);
    c.seek(4784);
    const std::string system_origin = c.pascal_text(50);
    // A configuration that ends before its fields is no Ezycom configuration.
    if (!c.ok()) return;

    const auto constant = read_file(imp, dir + lay.constant_name, options);
    // This size check must come before the subspan on the next line, which takes constant_size
    // bytes without looking.
    if (!constant || constant->size() < lay.constant_size) return;
    vbytes::ByteReader k(std::span<const std::uint8_t>(*constant).subspan(0, lay.constant_size));
    k.seek(159);
    // Upper limit for the message records read at the end; MESSAGES.EZY may hold more records than
    // are in use.
    const std::uint32_t area_count = k.u16();
    k.seek(163);
    const std::uint16_t watchdog = k.u16(), paging = k.u16(), bad_logon = k.u16();
    k.seek(198);
    const std::uint16_t bad_qwk = k.u16();
    k.seek(421);
    const std::uint16_t bad_echo = k.u16();
    std::vector<ftn_addr> addrs(lay.addr_count);
    k.seek(lay.addr_at);
    // The reader moves on with each call, so the order of the loop is the order of the table.
    // Entry 0 serves as the main address below.
    for (ftn_addr& a : addrs) a = read_addr(k);
    std::vector<std::uint16_t> netboards(lay.addr_count);
    k.seek(lay.netboard_at);
    for (std::uint16_t& b : netboards) b = k.u16();
    if (!k.ok()) return;

    // Both files have passed their checks by now, so a truncated one returns before a path is set
    // or an area defined.
    if (vhooks::cfg_origin && !system_origin.empty()) vhooks::cfg_origin(system_origin);
    // A path that is already set wins over the one in the configuration.
    if (imp.ezymsg_path.empty()) imp.ezymsg_path = dir_path(msg_path);
    if (imp.ezyuser_path.empty()) imp.ezyuser_path = dir_path(user_path);

    auto add = [](AreaDef& def) {
        if (vhooks::add_area_def) vhooks::add_area_def(def);
    };
    const std::uint32_t msg_format = imp.fido_msg_type ? imp.fido_msg_type : 16;
    if (!trim(netmail_dir).empty()) {
        AreaDef def;
        start_area(imp, def, kTypeNet, msg_format);
        def.address = addrs[0];
        set_path(def, netmail_dir);
        set_desc(def, "Ezycom Netmail");
        set_fixed_echo_id(def, "NETMAIL");
        add(def);
    }
    for (std::size_t i = 0; i < lay.addr_count; ++i) {
        // A netmail board needs both an address and a board number. The index i still counts
        // skipped entries, so the fourth address is NET_AKA3 even when the second has no board.
        if (addrs[i].net == 0 || netboards[i] == 0) continue;
        AreaDef def;
        start_area(imp, def, kTypeNet, kFmtEzycom, netboards[i]);
        def.address = addrs[i];
        set_desc(def, "Ezycom Netmail Board, " + addr_text(addrs[i]));
        set_fixed_echo_id(def, "NET_AKA" + std::to_string(i));
        add(def);
    }
    struct Special {
        std::uint16_t board;
        std::uint32_t type;
        const char* desc;
        const char* id;
    };
    const Special specials[] = {
        {watchdog, kTypeLocal, "Ezycom Watchdog Board", "LOCAL_WATCHDOG"},
        {paging, kTypeLocal, "Ezycom Paging Board", "LOCAL_PAGING"},
        {bad_logon, kTypeLocal, "Ezycom Bad Logon Board", "LOCAL_BADLOGON"},
        {bad_qwk, kTypeEcho, "Ezycom Bad QWK Board", "ECHO_BADQWK"},
        {bad_echo, kTypeEcho, "Ezycom Bad Echomail Board", "ECHO_BAD"},
    };
    for (const Special& s : specials) {
        // Board 0 means that this special board is not in use.
        if (s.board == 0) continue;
        AreaDef def;
        start_area(imp, def, s.type, kFmtEzycom, s.board);
        def.address = addrs[0];
        set_desc(def, s.desc);
        set_fixed_echo_id(def, s.id);
        add(def);
    }

    const auto messages = read_file(imp, dir + lay.messages_name, options);
    if (!messages) return;
    const std::span<const std::uint8_t> all(*messages);
    // Whole records only, and no more than the area count: 1000 bytes of 177-byte records give 5,
    // and an area count of 3 lowers that to 3.
    const std::size_t records = std::min<std::size_t>(all.size() / lay.record_size, area_count);
    // n counts from 1 because it is also the board number given to start_area; record 1 lies at
    // offset 0.
    for (std::size_t n = 1; n <= records; ++n) {
        vbytes::ByteReader m(all.subspan((n - 1) * lay.record_size, lay.record_size));
        const std::string name = m.pascal_text(30);
        const std::string tag = m.pascal_text(lay.tag_width);
        m.seek(lay.type_at);
        const std::uint8_t type = m.u8();
        m.seek(lay.priv_at);
        const std::uint8_t priv = m.u8();
        m.seek(lay.origin_at);
        const std::string origin = m.pascal_text(50);
        m.seek(lay.addr_no_at);
        const std::uint8_t addr_no = m.u8();
        m.seek(lay.group_at);
        const std::uint8_t group = m.u8();
        // A skipped record still uses up its number, so the boards after it keep theirs.
        if (!m.ok() || name.empty()) continue;
        // Type 0 is local, 1 netmail, 2 and 5 echomail. Other values must be dropped here, as the
        // choice below would make them echomail.
        if (type != 0 && type != 1 && type != 2 && type != 5) continue;
        AreaDef def;
        start_area(imp, def, type == 0 ? kTypeLocal : (type == 1 ? kTypeNet : kTypeEcho),
                   kFmtEzycom, static_cast<std::uint32_t>(n));
        def.group = group;
        set_area_origin(def, origin.empty() ? system_origin : origin);
        set_desc(def, name);
        set_echo_id(def, tag);
        // 1 sets the private flag, 0 and 2 clear it; higher values leave it as start_area set it
        // up.
        if (priv <= 2) set_private(def, priv == 1);
        // An address number outside the table takes the main address.
        def.address = (addr_no >= 1 && addr_no <= lay.addr_count) ? addrs[addr_no - 1] : addrs[0];
        add(def);
    }
}

}  // namespace

void area_importer::read_ezycom_102(std::span<const std::uint8_t> config, const std::string& dir,
                                    std::string_view options) {
    read_ezycom_version(*this, config, dir, options, kEzy102);
}

void area_importer::read_ezycom_110(std::span<const std::uint8_t> config, const std::string& dir,
                                    std::string_view options) {
    read_ezycom_version(*this, config, dir, options, kEzy110);
}
