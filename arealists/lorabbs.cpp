/*
 * Imports the areas of a LoraBBS installation. Fixed offsets in config.dat give the message base
 * directory, the addresses and up to four special areas; each 512-byte record of SYSMSG.DAT then
 * gives at most one further area. The configuration must be loaded first, since the records name
 * their address by a number looked up in its image. If SYSMSG.DAT does not load, the special areas
 * still stand.
 */
#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/file.h"

using namespace vximport;

namespace {

constexpr std::uint32_t kNet = 1, kEcho = 4, kLocal = 16;
constexpr std::uint32_t kHudson = 1, kVire = 2, kSquish = 8, kOpus = 16;
constexpr std::size_t kConfigSize = 7618, kRecord = 512;

}  // namespace

void area_importer::read_lorabbs(std::string_view text) {
    const std::string dir = reader_dir(text, {"LORA", "LORABBS"}, area_path);
    std::string cfg_name = dir + "config.dat";
    prefix_path(cfg_name);
    Bytes cfg;
    if (!load_part(cfg_name, VSH_DENYNO, kConfigSize, cfg)) return;
    announce(*this, cfg_name, text);
    const std::string hudson = text_at(cfg, 443, 40);
    fill_dir(hudson_path, hudson);
    fill_dir(virebase_path, hudson);
    auto address = [&](unsigned n) { return addr_at(cfg, 3077 + 14 * std::size_t{n}); };

    struct Special {
        std::size_t at;
        std::uint32_t type;
        const char* desc;
        const char* id;
    };
    const Special specials[] = {
        {323, kNet, "LoraBBS Netmail", "NETMAIL"},
        {363, kEcho, "LoraBBS Bad Echo", "ECHO_BAD"},
        {403, kEcho, "LoraBBS Duplicate Msgs", "ECHO_DUPES"},
        {6002, kEcho, "LoraBBS Personal Mail", "ECHO_PERSONAL"},
    };
    AreaDef def;
    for (const Special& s : specials) {
        const std::string path = text_at(cfg, s.at, 40);
        if (is_blank(path)) continue;
        // This path counts only while bit 0x08 of the byte before it is set. The offset identifies
        // the entry here, so it must match the table above.
        if (s.at == 6002 && !(u8_at(cfg, 6001) & 0x08)) continue;
        def.Reset();
        def.format = kOpus;
        def.address = address(0);
        def.type = s.type;
        set_path(def, path);
        set_desc(def, s.desc);
        set_fixed_echo_id(def, s.id);
        add(def);
    }

    std::string area_name = dir + "SYSMSG.DAT";
    prefix_path(area_name);
    Bytes file;
    if (!load(area_name, share_mode, file)) return;
    announce(*this, area_name, text);
    for (std::size_t pos = 0; file.size() - pos >= kRecord; pos += kRecord) {
        const View r = View(file).subspan(pos, kRecord);
        if (u32_at(r, 463) & 0x02) continue;
        def.Reset();
        const unsigned flags = u8_at(r, 168);
        // The order decides when several fields are filled: the word at 483 wins over the board
        // byte at 205, and only a record with both zero and a zero word at 203 is taken by path.
        if (const unsigned vire = u16_at(r, 483); vire != 0) {
            def.format = kVire;
            def.board = vire;
        } else if (const unsigned board = u8_at(r, 205); board != 0) {
            def.format = kHudson;
            def.board = board;
        } else if (u16_at(r, 203) != 0) {
            continue;  // a base of another kind
        } else {
            def.format = (flags & 0x40) ? kSquish : kOpus;
            set_path(def, text_at(r, 72, 40));
        }
        // Netmail is tested before echomail, here and for the attributes below, so flags 0x03 give
        // a netmail area with the netmail defaults.
        def.type = (flags & 0x02) ? kNet : (flags & 0x01) ? kEcho : kLocal;
        def.attr = (flags & 0x02) ? attr_netmail : (flags & 0x01) ? attr_echo : attr_local;
        // The record's own bit overrides the default both ways, so this must come after def.attr
        // is assigned.
        if (flags & 0x08)
            def.attr.word[0] |= ftn_attr::w0::PVT;
        else
            def.attr.word[0] &= ~ftn_attr::w0::PVT;
        def.address = address(u8_at(r, 216));
        set_desc(def, text_at(r, 0, 72));
        set_echo_id(def, text_at(r, 171, 32));
        set_area_origin(def, text_at(r, 112, 56));
        add(def);
    }
}
