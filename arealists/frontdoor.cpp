// FrontDoor: the setup file (netmail, Hudson path, origin lines, addresses)
// and the folder file. Folders carry no echo tags: the AREAS.BBS files named
// on the line go into the echo list first, where the area definitions find
// each folder's tag by its path or board.
#include <span>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/bytes.h"
#include "lib/file.h"
#include "lib/hooks.h"

using namespace vximport;

namespace {

// The part of the setup file that holds the fields read.
constexpr std::size_t kSetupEnd = 11542;
constexpr std::size_t kNetAttrAt = 6554, kOriginAt = 6560, kOriginWidth = 61, kReadOnlyAt = 7795,
                      kHudsonAt = 8311, kNetmailAt = 9477, kAddrAt = 9976, kAddrCount = 11;
constexpr std::size_t kPathWidth = 80;
constexpr std::size_t kFolderSize = 122;

struct FdSetup {
    bool signed_ok = false;
    std::uint16_t net_attr = 0;
    bool read_only = false;
    std::string hudson, netmail;
    std::vector<std::string> origins;  // as far as the setup data reaches
    std::vector<ftn_addr> addrs;       // as far as the setup data reaches
};

FdSetup read_setup(std::span<const std::uint8_t> data) {
    FdSetup s;
    data = data.subspan(0, std::min(data.size(), kSetupEnd));
    static constexpr char kSignature[] = "Tevu";
    s.signed_ok = data.size() >= 5 && std::equal(kSignature, kSignature + 5, data.begin());
    if (!s.signed_ok) return s;
    // Each field counts only when it lies whole within the data read.
    auto at = [&](std::size_t off) {
        vbytes::ByteReader r(data);
        r.seek(off);
        return r;
    };
    if (auto r = at(kNetAttrAt); r.remaining() >= 2) s.net_attr = r.u16();
    if (auto r = at(kReadOnlyAt); r.remaining() >= 1) s.read_only = (r.u8() & 0x20) != 0;
    if (auto r = at(kHudsonAt); r.remaining() >= kPathWidth) s.hudson = r.text(kPathWidth);
    if (auto r = at(kNetmailAt); r.remaining() >= kPathWidth) s.netmail = r.text(kPathWidth);
    for (std::size_t off = kOriginAt; off + kOriginWidth <= data.size(); off += kOriginWidth)
        s.origins.push_back(at(off).text(kOriginWidth));
    for (std::size_t i = 0; i < kAddrCount && kAddrAt + 8 * (i + 1) <= data.size(); ++i) {
        auto r = at(kAddrAt + 8 * i);
        s.addrs.push_back(read_addr(r));
    }
    return s;
}

void set_bit(std::uint32_t& word, std::uint32_t bit, bool on) {
    word = on ? (word | bit) : (word & ~bit);
}

}  // namespace

void area_importer::read_frontdoor(std::string_view text) {
    const std::string options = option_text(text);
    std::string dir;
    if (const char* fd = std::getenv("FD"); fd && *fd)
        dir = dir_path(fd);
    else if (!area_path.empty())
        dir = dir_path(area_path);
    bool dir_from_line = false;
    std::string unused_origin;
    for (const std::string& w : words(text)) {
        if (is_option(w)) continue;
        if (dir.empty() && !dir_from_line && is_directory(local_path(w))) {
            dir = dir_path(w);
            dir_from_line = true;
            continue;
        }
        // A directory is no area list (FD already named the setup directory).
        if (!is_directory(local_path(w))) load_areas_bbs(w, unused_origin, options);
    }

    std::optional<std::vector<std::uint8_t>> setup_file;
    std::string setup_name = dir + "SETUP.FD";
    if (!file_exists(setup_name)) setup_name = dir + "FD.SYS";
    setup_file = read_file(*this, setup_name, options);
    const FdSetup setup = setup_file ? read_setup(*setup_file) : FdSetup{};
    const ftn_addr main_addr = setup.addrs.empty() ? ftn_addr{} : setup.addrs[0];
    const std::uint32_t msg_format = fido_msg_type ? fido_msg_type : 16;

    if (setup.signed_ok) {
        if (hudson_path.empty()) hudson_path = dir_path(setup.hudson);
        AreaDef def;
        start_area(*this, def, kTypeNet, msg_format);
        def.address = main_addr;
        set_bit(def.attr.word[1], ftn_attr::w1::RO, setup.read_only);
        set_bit(def.attr.word[0], ftn_attr::w0::PVT, setup.net_attr & 0x01);
        set_bit(def.attr.word[0], ftn_attr::w0::CRA, setup.net_attr & 0x02);
        set_bit(def.attr.word[0], ftn_attr::w0::KS, setup.net_attr & 0x80);
        set_path(def, setup.netmail);
        set_desc(def, "FrontDoor Netmail");
        set_fixed_echo_id(def, "NETMAIL");
        if (vhooks::add_area_def) vhooks::add_area_def(def);
    }

    std::string folder_name = dir + "FOLDER.FD";
    if (!file_exists(folder_name)) folder_name = dir + "FOLDER.SYS";
    const auto folders = read_file(*this, folder_name, options);
    if (!folders) return;
    const std::span<const std::uint8_t> all(*folders);
    for (std::size_t at = 0; all.size() - at >= kFolderSize; at += kFolderSize) {
        vbytes::ByteReader r(all.subspan(at, kFolderSize));
        const std::string path = r.text(65);
        const std::string title = r.text(41);
        const std::uint8_t origin_no = r.u8();
        const std::uint32_t flags = r.u32();
        r.seek(119);
        const std::uint8_t addr_no = r.u8();
        const std::uint16_t board = r.u16();
        if (!r.ok() || trim(title).empty() || (flags & (1u << 29))) continue;

        const bool echo = (flags & (1u << 31)) != 0;
        AreaDef def;
        if (flags & (1u << 28)) {
            start_area(*this, def, echo ? kTypeEcho : kTypeLocal, kFmtHudson, board);
        } else {
            start_area(*this, def, echo ? kTypeEcho : kTypeLocal,
                       (flags & (1u << 24)) ? kFmtJam : msg_format);
            set_path(def, path);
        }
        // Index bytes beyond the setup data give the main address and no origin.
        def.address = addr_no < setup.addrs.size() ? setup.addrs[addr_no] : main_addr;
        set_bit(def.attr.word[1], ftn_attr::w1::RO, flags & (1u << 5));
        set_private(def, flags & (1u << 4));
        set_desc(def, title);
        set_area_origin(def, origin_no < setup.origins.size() ? setup.origins[origin_no] : "");
        if (vhooks::add_area_def) vhooks::add_area_def(def);
    }
}
