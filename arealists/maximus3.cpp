/*
 * Imports areas from the Maximus area file named in max.prm, so nothing is read without that
 * parameter file. After a signature check it walks records of varying length, each with its own
 * fixed fields, override entries and text heap, and turns the usable ones into area definitions. A
 * broken record ends the walk but keeps the areas already added.
 */
#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/maximus.h"
#include "lib/file.h"

using namespace vximport;

namespace {

constexpr std::uint32_t kNet = 1, kEcho = 4, kLocal = 16, kSquish = 8;
constexpr std::size_t kFixed = 829;
constexpr std::size_t kSquishUser = 563, kAreaFileName = 823;
constexpr std::uint32_t kSignature = 0x1A49023F;
constexpr std::size_t kRecordFields = 46;  // the message-base kind at 44 is the last field

}  // namespace

// The unnamed parameter is the caller's area file name, which is not used: the name comes from the
// parameter heap.
void area_importer::read_maximus_3(const std::string& sys_dir, const std::string&,
                                   std::string_view options) {
    MaxPrm prm;
    if (!load_max_prm(*this, sys_dir, kFixed, options, prm)) return;
    if (squish_user_dir.empty()) {
        const std::string user = prm.heap_text(kSquishUser);
        if (!is_blank(user)) squish_user_dir = dir_from(user) + ".bbs";
    }
    const std::string name = prm.heap_text(kAreaFileName);
    if (is_blank(name)) return;
    const std::string area_file = rewritten(name) + ".dat";

    Bytes file;
    if (!load(area_file, share_mode, file)) return;
    announce(*this, area_file, options);
    vbytes::ByteReader in(file);
    if (in.u32() != kSignature || !in.ok()) return;

    AreaDef def;
    while (in.remaining() > 0) {
        const std::size_t start = in.pos();
        const std::size_t fixed = in.u16(), overrides = in.u16(), heap = in.u16();
        // A fixed part of 60, 2 overrides and a heap of 200 give 60 + 16 + 200 = 276 bytes, with
        // the heap starting at 76.
        const std::size_t length = fixed + 8 * overrides + heap;
        // The lengths come from the file: a record that does not fit, or whose
        // fixed part is shorter than its fields, ends the file.
        if (!in.ok() || fixed < kRecordFields || length > file.size() - start) {
            say("Error: " + area_file + ": broken area record at offset " + std::to_string(start) +
                " - Skipping the rest.");
            return;
        }
        const View r = View(file).subspan(start, length);
        // The reader moves on before the filter below, since its continue would otherwise leave
        // the position in the middle of this record.
        in.seek(start + length);
        const View h = r.subspan(length - heap);
        auto text = [&](std::size_t field) {
            const std::size_t off = u16_at(r, field);
            return off < h.size() ? text_at(h, off, h.size() - off) : std::string();
        };
        const unsigned attr = u16_at(r, 24);
        const unsigned kind = u16_at(r, 44);
        const std::string path = text(12);
        if ((attr & 0x4000) || is_blank(path) || (kind != 1 && kind != 2)) continue;

        def.Reset();
        def.format = kind == 2 ? kSquish : fido_msg_type;
        // A path with neither a drive nor a leading slash is taken relative to the system
        // directory. Calling front() relies on the blank check above.
        const bool absolute = (path.size() > 1 && path[1] == ':') || path.front() == '/';
        set_path(def, absolute ? path : sys_dir + path);
        def.address = addr_at(r, 26);
        std::string desc = text(16);
        if (desc.empty()) desc = text(8);
        set_desc(def, desc);
        set_echo_id(def, text(14));
        set_area_origin(def, text(18));
        def.type = (attr & 0x30) ? kEcho : (attr & 8) ? kNet : kLocal;
        def.attr = (attr & 0x30) ? attr_echo : (attr & 8) ? attr_netmail : attr_local;
        // Must follow the assignment of def.attr, which replaces the whole set and would drop this
        // bit.
        if (attr & 0x0800) def.attr.word[1] |= ftn_attr::w1::RO;
        add(def);
    }
}
