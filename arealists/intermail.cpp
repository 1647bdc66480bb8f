/*
 * Turns an InterMail setup into area definitions. The system file is read first, because later
 * records name their address and origin line by number and both are looked up in its image. It
 * yields the netmail area and two echo areas kept as embedded folder records; the folder file in
 * the directory it names yields the rest, in a 186-byte layout or, when imfolder.cfg is absent, a
 * 122-byte one. A failed load or an unsupported revision ends the import there, keeping the areas
 * already added.
 */
#include <cstdio>
#include <cstring>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/file.h"

using namespace vximport;

namespace {

constexpr std::uint32_t kNet = 1, kEcho = 4, kLocal = 16;
constexpr std::size_t kSystemSize = 14699;
constexpr std::size_t kFolderSize = 186, kOldFolderSize = 122;
constexpr std::size_t kOrigins = 6560, kOriginWidth = 61;

// Maps a record's message-base kind to the format value of AreaDef. A result of 0 marks a kind
// without a counterpart, and the folder loop drops such records.
std::uint32_t format_of(unsigned kind) {
    switch (kind) {
        case 0:
            return 16;
        case 1:
            return 1;
        case 3:
            return 128;
        case 4:
            return 4;
        default:
            return 0;
    }
}

struct System {
    View b;
    ftn_addr address(unsigned n) const { return addr_at(b, 13829 + 8 * std::size_t{n}); }
    // An origin number whose line lies beyond the bytes read has no text.
    std::string origin(unsigned n) const {
        // Number 2 starts at 6560 + 61 * 2 = 6682. With 14699 bytes read, 132 is the last number
        // whose line fits (14612 + 61 = 14673); 133 gives an empty text.
        const std::size_t at = kOrigins + kOriginWidth * n;
        return at + kOriginWidth <= b.size() ? text_at(b, at, kOriginWidth) : std::string();
    }
};

void set_bit(std::uint32_t& word, std::uint32_t bit, bool on) {
    word = on ? (word | bit) : (word & ~bit);
}

// The test order matters: a folder with both bit 27 and bit 31 set is netmail. With none of the
// three bits the type is 0.
std::uint32_t type_of(std::uint32_t flags) {
    if (flags & (1u << 27)) return kNet;
    if (flags & (1u << 30)) return kLocal;
    if (flags & (1u << 31)) return kEcho;
    return 0;
}

void folder_attr(AreaDef& def, std::uint32_t flags) {
    set_bit(def.attr.word[0], ftn_attr::w0::PVT, flags & (1u << 4));
    set_bit(def.attr.word[1], ftn_attr::w1::RO, flags & (1u << 5));
}

}  // namespace

void area_importer::read_intermail(std::string_view text) {
    std::string dir = reader_dir(text, {"IM"}, area_path);
    std::string sys_name = dir + "fd.sys";
    prefix_path(sys_name);
    Bytes raw;
    if (!load_part(sys_name, VSH_DENYNO, kSystemSize, raw)) return;
    announce(*this, sys_name, text);
    const unsigned revision = u16_at(raw, 5);
    // Comparing 5 bytes takes in the zero that ends the literal, so the four letters must be
    // followed by a zero byte.
    if (std::memcmp(raw.data(), "Tevu", 5) != 0 || revision != 0x0100) {
        char line[80];
        std::snprintf(line, sizeof line,
                      "* Error: InterMail revision %04X is not supported - Skipping.\n", revision);
        std::fputs(line, stdout);
        std::fflush(stdout);
        return;
    }
    System s{raw};
    fill_dir(hudson_path, text_at(raw, 8311, 80));

    AreaDef def;
    def.Reset();
    def.address = s.address(0);
    def.type = kNet;
    def.format = 16;
    const unsigned net_flags = u16_at(raw, 6554);
    def.attr.word[0] = net_flags & (ftn_attr::w0::PVT | ftn_attr::w0::CRA | ftn_attr::w0::KS);
    set_bit(def.attr.word[1], ftn_attr::w1::RO, u32_at(raw, 7795) & (1u << 5));
    set_path(def, text_at(raw, 9477, 80));
    set_desc(def, "InterMail Netmail");
    set_fixed_echo_id(def, "NETMAIL");
    add(def);

    // Both records have the newer folder layout and lie back to back (8898 + 186 = 9084). Their
    // type is fixed as echomail instead of being taken from the flags.
    for (std::size_t at : {std::size_t{8898}, std::size_t{9084}}) {
        const View f = View(raw).subspan(at, kFolderSize);
        def.Reset();
        def.address = s.address(u8_at(f, 147));
        def.type = kEcho;
        def.format = format_of(u8_at(f, 65));
        set_bit(def.attr.word[1], ftn_attr::w1::RO, u32_at(f, 158) & (1u << 5));
        def.board = u16_at(f, 148);
        set_path(def, text_at(f, 0, 65));
        set_desc(def, text_at(f, 106, 41));
        set_echo_id(def, text_at(f, 66, 39));
        set_area_origin(def, s.origin(u8_at(f, 105)));
        add(def);
    }

    const std::string sys_dir = copy_dir_path(rewritten(text_at(raw, 9406, 71)));
    std::string name = sys_dir + "imfolder.cfg";
    prefix_path(name);
    const bool newer = file_exists(name);
    if (!newer) {
        name = sys_dir + "folder.cfg";
        prefix_path(name);
    }
    Bytes file;
    if (!load(name, VSH_DENYNO, file)) return;
    announce(*this, name, text);
    const std::size_t size = newer ? kFolderSize : kOldFolderSize;
    // pos never passes the file size, so the unsigned subtraction cannot wrap. An incomplete
    // record at the end is ignored: 400 bytes of 186-byte records hold two, and the last 28 bytes
    // stay unread.
    for (std::size_t pos = 0; file.size() - pos >= size; pos += size) {
        const View r = View(file).subspan(pos, size);
        def.Reset();
        if (newer) {
            const unsigned kind = u8_at(r, 65);
            const std::uint32_t flags = u32_at(r, 158);
            if (format_of(kind) == 0 || (flags & (1u << 29))) continue;
            def.format = format_of(kind);
            def.address = s.address(u8_at(r, 147));
            def.type = type_of(flags);
            def.board = u16_at(r, 148);
            set_path(def, text_at(r, 0, 65));
            folder_attr(def, flags);
            set_echo_id(def, text_at(r, 66, 39));
            set_desc(def, text_at(r, 106, 41));
            set_area_origin(def, s.origin(u8_at(r, 105)));
        } else {
            const std::uint32_t flags = u32_at(r, 107);
            if (flags & (1u << 29)) continue;
            def.address = s.address(u8_at(r, 119));
            def.type = type_of(flags);
            // This layout is read without a kind byte: bit 28 alone decides between a numbered
            // board and a directory. No echo id is set from it either.
            if (flags & (1u << 28)) {
                def.format = 1;
                def.board = u16_at(r, 120);
            } else {
                def.format = 16;
                set_path(def, text_at(r, 0, 65));
            }
            folder_attr(def, flags);
            set_desc(def, text_at(r, 65, 41));
            set_area_origin(def, s.origin(u8_at(r, 106)));
        }
        add(def);
    }
}
