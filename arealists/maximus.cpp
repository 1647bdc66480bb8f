/*
 * Locates a Maximus system and imports its areas, either here from area.dat or through
 * read_maximus_3 when the chosen directory holds marea.dat. The parameter file max.prm is split
 * into a zero-padded fixed part and a text heap, which both readers query by field offset. For
 * area.dat it supplies the addresses that records name by number, so it is loaded before the area
 * file, but failing to load it does not stop the import.
 */
#include "arealists/maximus.h"

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "lib/file.h"

using namespace vximport;

namespace {

constexpr std::uint32_t kNet = 1, kEcho = 4, kLocal = 16, kSquish = 8;
constexpr std::size_t kFixed = 793;
constexpr std::size_t kFirstRecord = 1120;
constexpr std::size_t kRecordFields = 830;  // the area attributes at 828 are the last field
constexpr std::size_t kHeapOffset = 2, kSquishUser = 563, kAddresses = 137;

}  // namespace

// Works in two steps: the fixed part holds an offset, and that offset counts from the start of the
// heap, not of the file. The text can run at most to the heap's end.
std::string MaxPrm::heap_text(std::size_t field) const {
    const std::size_t off = u16_at(fixed, field);
    return off < heap.size() ? text_at(heap, off, heap.size() - off) : std::string();
}

ftn_addr MaxPrm::address(int number) const {
    if (number < 0) return {};
    return addr_at(fixed, kAddresses + 8 * static_cast<std::size_t>(number));
}

bool load_max_prm(area_importer& imp, const std::string& sys_dir, std::size_t fixed_size,
                  std::string_view options, MaxPrm& prm) {
    const std::string name = join_path_name(sys_dir, "max.prm");
    Bytes all;
    if (!load(name, imp.share_mode, all)) return false;
    announce(imp, name, options);
    // A short file is copied as far as it goes and padded with zeros: 700 bytes with a fixed size
    // of 793 leave 93 zeros.
    prm.fixed.assign(all.begin(), all.begin() + std::min(all.size(), fixed_size));
    prm.fixed.resize(fixed_size, 0);
    const std::size_t heap_at = u16_at(all, kHeapOffset);
    prm.heap.clear();
    if (heap_at >= fixed_size && heap_at <= all.size())
        prm.heap.assign(all.begin() + static_cast<std::ptrdiff_t>(heap_at), all.end());
    return true;
}

void area_importer::read_maximus(std::string_view text) {
    std::string max_dir;
    if (std::string m = env("MAXIMUS"); !m.empty()) {
        if (!is_directory(m)) {
            // A value that is no directory is taken as a file name and cut after its last
            // separator or drive colon. Without either, max_dir stays empty and area_path is not
            // tried.
            const std::size_t cut = m.find_last_of("/\\:");
            m = cut == std::string::npos ? std::string() : m.substr(0, cut + 1);
        }
        if (!m.empty()) max_dir = copy_dir_path(m);
    } else if (!area_path.empty()) {
        max_dir = copy_dir_path(area_path);
    }

    std::string word;
    for (std::string_view t : tokens(text))
        if (!is_option(t)) word.assign(t);
    if (word.empty()) word = max_dir;

    std::string sys_dir, area_file;
    bool newer = false;
    auto choose = [&](const std::string& dir) {
        sys_dir = copy_dir_path(dir);
        newer = file_exists(sys_dir + "marea.dat");
        area_file = sys_dir + (newer ? "marea.dat" : "area.dat");
    };
    if (!word.empty() && is_directory(word)) {
        choose(word);
    } else if (!word.empty() && file_exists(word)) {
        // newer stays false on this path, so a file named directly goes to read_maximus_2.
        area_file = word;
        const std::size_t cut = word.find_last_of("/\\");
        sys_dir = cut == std::string::npos ? std::string() : word.substr(0, cut + 1);
    } else {
        choose(max_dir);
    }
    if (squish_user_dir.empty()) squish_user_dir = copy_dir_path(sys_dir);
    if (newer)
        read_maximus_3(sys_dir, area_file, text);
    else
        read_maximus_2(sys_dir, area_file, text);
}

void area_importer::read_maximus_2(const std::string& sys_dir, const std::string& area_file,
                                   std::string_view options) {
    MaxPrm prm;
    if (load_max_prm(*this, sys_dir, kFixed, options, prm))
        fill_dir(squish_user_dir, prm.heap_text(kSquishUser));
    if (squish_user_dir.empty()) squish_user_dir = copy_dir_path(sys_dir);

    Bytes file;
    if (!load(area_file, share_mode, file)) return;
    announce(*this, area_file, options);
    if (file.size() < kFirstRecord) return;
    const std::size_t size = u16_at(file, 4);
    // A length of 0 would read the same record for ever, a shorter one than
    // the fields would take the next record's bytes for this one's.
    if (size < kRecordFields) {
        say("Error: " + area_file + ": record length " + std::to_string(size) +
            " is not usable - Skipping.");
        return;
    }
    AreaDef def;
    std::size_t pos = 0, len = kFirstRecord;
    // Only the first step is 1120 bytes; later ones use the length kept in the file. With a length
    // of 900 the records start at 0, 1120 and 2020.
    while (file.size() - pos >= len) {
        const View r = View(file).subspan(pos, len);
        pos += len;
        len = size;
        const std::string desc = text_at(r, 170, 160);
        const unsigned kind = u16_at(r, 48) & 0x0F;
        if (is_blank(desc) || kind > 2) continue;
        def.Reset();
        def.format = kind == 2 ? kSquish : fido_msg_type;
        set_path(def, text_at(r, 50, 80));
        // The cast keeps the sign: 0xFFFF becomes -1, for which MaxPrm::address returns an empty
        // address instead of computing an offset far behind the table.
        def.address = prm.address(static_cast<std::int16_t>(u16_at(r, 396)));
        set_desc(def, desc);
        set_echo_id(def, text_at(r, 130, 40));
        set_area_origin(def, text_at(r, 330, 66));
        const unsigned attr = u16_at(r, 828);
        // Either bit of 0x0820 makes an echo area, even with bit 0 set: 0x0021 is echomail.
        def.type = (attr & 0x0820) ? kEcho : (attr & 1) ? kNet : kLocal;
        def.attr = (attr & 0x0820) ? attr_echo : (attr & 1) ? attr_netmail : attr_local;
        add(def);
    }
}
