/*
 * Reads the areas of AREAFILE.FD and gives them the addresses and origin lines held in SETUP.FD,
 * or FD.SYS when the former is absent. The setup is loaded first, because each area record refers
 * to its address and origin by number. A recognized setup also yields the Hudson path and a
 * netmail area, which is added ahead of the others. Without an area file nothing is added at all.
 */
#include <cstring>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/file.h"

using namespace vximport;

namespace {

constexpr std::uint32_t kNet = 1, kEcho = 4;
// The setup is read up to the end of its second piece (5,089 + 4,317 + 2,137).
constexpr std::size_t kSetupSize = 11543;
constexpr std::size_t kRecord = 650, kHeader = 4;
constexpr std::size_t kAddresses = 9976, kAddressCount = 11;
constexpr std::size_t kOrigins = 6499, kOriginWidth = 61;

// Clears the bit as well as setting it, so the setup's flags override what attr_netmail had
// switched on.
void set_bit(std::uint32_t& word, std::uint32_t bit, bool on) {
    word = on ? (word | bit) : (word & ~bit);
}

}  // namespace

void area_importer::read_tosscan(std::string_view text) {
    const std::string dir = reader_dir(text, {"FD"}, area_path);
    std::string area_name = dir + "areafile.fd";
    prefix_path(area_name);
    if (!file_exists(area_name)) return;

    // Without a readable setup the areas get no address and no origin text.
    Bytes setup(kSetupSize, 0);
    std::string setup_name = dir + "setup.fd";
    prefix_path(setup_name);
    if (!file_exists(setup_name)) setup_name = dir + "fd.sys";
    Bytes raw;
    if (load_part(setup_name, share_mode, kSetupSize, raw)) {
        announce(*this, setup_name, text);
        // Comparing five characters takes in the zero after the four letters, so a longer word
        // that merely begins with them is refused. On a mismatch the zero-filled setup stays in
        // use.
        if (std::strncmp(reinterpret_cast<const char*>(raw.data()), "Tevu", 5) == 0) {
            setup = raw;
            fill_dir(hudson_path, text_at(setup, 8311, 80));
            AreaDef def;
            def.type = kNet;
            def.attr = attr_netmail;
            def.format = fido_msg_type;
            set_bit(def.attr.word[1], ftn_attr::w1::RO, u32_at(setup, 7795) & (1u << 5));
            // The flag word of the setup uses the same bit positions as attribute word 0, so one
            // mask serves for both reading and setting.
            const unsigned flags = u16_at(setup, 6554);
            for (std::uint32_t bit : {ftn_attr::w0::PVT, ftn_attr::w0::CRA, ftn_attr::w0::KS})
                set_bit(def.attr.word[0], bit, flags & bit);
            set_path(def, text_at(setup, 9477, 80));
            set_desc(def, "FrontDoor Netmail");
            set_fixed_echo_id(def, "NETMAIL");
            add(def);
        }
    }

    Bytes file;
    if (!load(area_name, share_mode, file)) return;
    announce(*this, area_name, text);
    AreaDef def;
    // The records start after the 4-byte header; an incomplete one at the end is left out.
    for (std::size_t pos = kHeader; file.size() >= pos + kRecord; pos += kRecord) {
        const View r = View(file).subspan(pos, kRecord);
        const std::string tag = text_at(r, 0, 51);
        const unsigned board = u8_at(r, 589);
        if ((u16_at(r, 102) & 0x14) || is_blank(tag) || board > 200) continue;
        def.Reset();
        const unsigned letter = u8_at(r, 588);
        // Lower-case group letters are folded to capitals, so 'c' and 'C' are one group; other
        // values are kept as they are.
        def.group = (letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter;
        // One byte carries two numbers, the address in the low half and the origin in the high
        // half. 0x32 means address 2, at 9976 + 16, and origin 3, at 6499 + 183. Low halves above
        // 10 lie past the address table and leave the address as Reset made it.
        const unsigned numbers = u8_at(r, 590);
        if ((numbers & 0x0F) < kAddressCount)
            def.address = addr_at(setup, kAddresses + 8 * (numbers & 0x0F));
        def.type = kEcho;
        def.attr = attr_echo;
        // A board number marks a Hudson area, which has no path of its own; with board 0 the path
        // field counts.
        if (board != 0) {
            def.format = 1;
            def.board = board;
        } else {
            def.format = fido_msg_type;
            set_path(def, text_at(r, 51, 51));
        }
        set_desc(def, text_at(r, 600, 50));
        set_echo_id(def, tag);
        set_area_origin(def,
                        text_at(setup, kOrigins + kOriginWidth * (numbers >> 4), kOriginWidth));
        add(def);
    }
}
