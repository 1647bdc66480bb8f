/*
 * Defines areas from FMail's two files. read_fmail finds the generation from the first two bytes
 * of fmail.cfg and, for newer ones, the revision in fmail.ar, then picks a reader that only
 * supplies a layout. read_fmail_layout does the work: netmail directories, netmail boards, special
 * boards and personal mail from fmail.cfg, then one area per active record of fmail.ar. The
 * configuration must come first, since the records refer to its address table by index.
 */
#include "arealists/fmail.h"

#include <cstdio>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/file.h"

using namespace vximport;

namespace {

constexpr std::uint32_t kNet = 1, kEcho = 4, kLocal = 16;
constexpr std::uint32_t kHudson = 1, kJam = 4;
constexpr std::size_t kOldRecord = 768;
constexpr std::size_t kHeaderFields = 50;   // revision, header and record sizes lie below
constexpr std::size_t kRecordFields = 810;  // the private mode at 809 is the last field

// The area file header of the newer layouts.
constexpr std::size_t kHeaderSize = 36, kRecordSize = 48;

// Hudson boards run from 1 to 200; 0 and anything above count as no board.
bool is_board(unsigned b) {
    return b >= 1 && b <= 200;
}

// Mode 3 sets read-only and leaves the private flag alone. A mode above 3 changes nothing, so the
// defaults put in attr beforehand remain.
void apply_private_mode(ftn_attr& attr, unsigned mode) {
    if (mode == 1)
        attr.word[0] |= ftn_attr::w0::PVT;
    else if (mode == 0 || mode == 2)
        attr.word[0] &= ~ftn_attr::w0::PVT;
    else if (mode == 3)
        attr.word[1] |= ftn_attr::w1::RO;
}

}  // namespace

void read_fmail_layout(area_importer& imp, std::string_view options, const std::string& dir,
                       const FmailLayout& L) {
    const std::string cfg_name = join_path_name(dir, "fmail.cfg");
    Bytes cfg;
    if (!load_part(cfg_name, imp.share_mode, L.cfg_size, cfg)) return;
    announce(imp, cfg_name, options, false);

    fill_dir(imp.hudson_path, text_at(cfg, 512, 48));
    auto address = [&](unsigned n) {
        // An index past the table gives an empty address, not the main one.
        return n < L.addr_count ? addr_at(cfg, L.addr_table + 10 * n) : ftn_addr{};
    };
    const ftn_addr main = address(0);

    struct Dir {
        std::size_t off;
        const char* desc;
        const char* id;
    };
    const Dir net_dirs[] = {{560, "FMail Netmail", "NETMAIL"},
                            {608, "FMail Netmail Sent", "NET_SENT"},
                            {656, "FMail Netmail Received", "NET_RECEIVED"}};
    // One definition is used again for all areas. Each use has to start with Reset, or a path,
    // board or group of the area before would carry over.
    AreaDef def;
    for (const Dir& d : net_dirs) {
        const std::string path = text_at(cfg, d.off, 48);
        if (is_blank(path)) continue;
        def.Reset();
        def.type = kNet;
        def.attr = imp.attr_netmail;
        def.format = imp.fido_msg_type;
        def.address = main;
        set_path(def, path);
        set_desc(def, d.desc);
        set_fixed_echo_id(def, d.id);
        add(def);
    }

    for (unsigned i = 0; i < L.addr_count; ++i) {
        const unsigned board = u16_at(cfg, L.net_boards + 2 * i);
        if (!is_board(board)) continue;
        def.Reset();
        def.format = kHudson;
        def.type = kNet;
        def.attr = imp.attr_netmail;
        def.board = board;
        def.address = address(i);
        set_desc(def, text_at(cfg, L.addr_descs + 51 * i, 51));
        // Numbered by table position, so boards left out make gaps in the numbers but do not shift
        // them.
        set_fixed_echo_id(def, "NET_AKA" + std::to_string(i));
        add(def);
    }

    // Here off is the place of a 16-bit board number, not of a path as in net_dirs.
    const Dir boards[] = {{474, "FMail Recovery Board", "ECHO_RECOVERY"},
                          {476, "FMail Bad Echomail Board", "ECHO_BAD"},
                          {478, "FMail Duplicates Board", "ECHO_DUPES"}};
    for (const Dir& b : boards) {
        const unsigned board = u16_at(cfg, b.off);
        if (!is_board(board)) continue;
        def.Reset();
        def.format = kHudson;
        def.type = kEcho;
        def.attr = imp.attr_echo;
        def.board = board;
        def.address = main;
        set_desc(def, b.desc);
        set_fixed_echo_id(def, b.id);
        add(def);
    }

    if (const std::string pm = text_at(cfg, 992, 48); !is_blank(pm)) {
        def.Reset();
        def.type = kEcho;
        def.attr = imp.attr_echo;
        def.format = imp.fido_msg_type;
        def.address = main;
        set_path(def, pm);
        set_desc(def, "FMail Personal Mail");
        set_fixed_echo_id(def, "ECHO_PERSONAL");
        add(def);
    }

    const std::string ar_name = join_path_name(dir, "fmail.ar");
    Bytes ar;
    // Without a readable fmail.ar the areas from the configuration still stand.
    if (!load(ar_name, imp.share_mode, ar)) return;
    announce(imp, ar_name, options, false);

    // The old layout has no header: records start at byte 0 and are 768 bytes long. Otherwise both
    // values come from the header.
    std::size_t start = 0, size = kOldRecord;
    if (!L.old_records) {
        vbytes::ByteReader h(ar);
        h.seek(kHeaderSize);
        start = h.u16();
        h.seek(kRecordSize);
        size = h.u16();
        // A size of 0 would never move on, and a smaller one than the fields
        // would read the next record's bytes as this one's.
        if (!h.ok() || start < kHeaderFields || start > ar.size() || size < kRecordFields) {
            say("Error: " + ar_name + ": header size " + std::to_string(start) +
                " or record size " + std::to_string(size) + " is not usable - Skipping.");
            return;
        }
    }

    // The subtraction is unsigned and must not go below zero. start is at most the file size, and
    // pos moves on only when a whole record was left. With 2000 bytes of old records, those at 0
    // and 768 are read and the last 464 bytes ignored.
    for (std::size_t pos = start; ar.size() - pos >= size; pos += size) {
        const View r = View(ar).subspan(pos, size);
        const bool active = u8_at(r, L.old_records ? 94 : 106) & 1;
        if (!active) continue;
        const bool local = u8_at(r, L.old_records ? 95 : 107) & 1;
        def.Reset();
        def.address = address(u16_at(r, L.old_records ? 82 : 233));
        def.type = local ? kLocal : kEcho;
        def.attr = local ? imp.attr_local : imp.attr_echo;
        // Has to follow the assignment of attr, which would otherwise overwrite the mode's flags.
        apply_private_mode(def.attr, u8_at(r, L.old_records ? 125 : 809));
        std::string tag, desc, origin;
        if (L.old_records) {
            const unsigned board = u16_at(r, 80);
            // Old records are defined only as Hudson areas, so one without a valid board is
            // dropped.
            if (!is_board(board)) continue;
            def.format = kHudson;
            def.board = board;
            tag = text_at(r, 0, 25);
            // The field at 129 is used only when the short tag is empty.
            if (tag.empty()) tag = text_at(r, 129, 51);
            desc = text_at(r, 25, 55);
            origin = text_at(r, 197, 64);
        } else {
            const std::uint32_t mask = u32_at(r, 235);
            def.group = 'Z';
            // The lowest set bit decides: a mask of 0x0C has bits 2 and 3 and gives group C. With
            // none of bits 0 to 24 set, the group stays Z.
            for (unsigned bit = 0; bit < 25; ++bit) {
                if (mask & (1u << bit)) {
                    def.group = 'A' + bit;
                    break;
                }
            }
            const unsigned board = u16_at(r, 172);
            const std::string jam = text_at(r, 111, 61);
            // A board number takes precedence over a JAM path. With neither, the area is still
            // defined, with the format Reset left.
            if (board != 0) {
                def.format = kHudson;
                def.board = board;
            } else if (!jam.empty()) {
                def.format = kJam;
                set_path(def, jam);
            }
            tag = text_at(r, 4, 51);
            desc = text_at(r, 55, 51);
            origin = text_at(r, 174, 59);
        }
        set_desc(def, desc);
        set_echo_id(def, tag);
        set_area_origin(def, origin);
        add(def);
    }
}

void area_importer::read_fmail(std::string_view text) {
    const std::string dir = reader_dir(text, {"FMAIL"}, area_path);
    Bytes head;
    if (!load_part(join_path_name(dir, "fmail.cfg"), share_mode, 2, head)) return;
    // The first byte is the high one: 0 and 90 make 90 and go to the old reader, 1 and 0 make 256
    // and go on to the revision check.
    if (head[0] * 256u + head[1] < 94) return read_fmail_old(text, dir);

    Bytes ar;
    // 50 bytes are enough for the revision at 32 and the header and record sizes at 36 and 48.
    if (!load_part(join_path_name(dir, "fmail.ar"), share_mode, 50, ar)) {
        say("Error: FMail area file " + join_path_name(dir, "fmail.ar") +
            " cannot be read - Skipping.");
        return;
    }
    const unsigned rev = u16_at(ar, 32);
    // The revision picks the layout: 0x10F still reads as 1.00, 0x110 and 0x116 as 1.16, while
    // 0x200 is reported as unknown.
    if (rev >= 0x100 && rev <= 0x10F) return read_fmail_100(text, dir);
    if (rev >= 0x110 && rev <= 0x1FF) return read_fmail_116(text, dir);
    char line[80];
    std::snprintf(line, sizeof line, "Error: Unknown FMail config revision %04Xh - Skipping.", rev);
    say(line);
}

void area_importer::read_fmail_old(std::string_view options, const std::string& dir) {
    read_fmail_layout(*this, options, dir, kFmailOld);
}

void area_importer::read_fmail_100(std::string_view options, const std::string& dir) {
    read_fmail_layout(*this, options, dir, kFmail100);
}
