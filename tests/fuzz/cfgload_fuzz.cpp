// The compiled configuration past its header and checksum: the source list
// and the settings record, then the editor, group, QWK and area-list sections,
// each loaded as the loader does.
#include <span>
#include <vector>

#include "app/config/compiled_fields.h"
#include "app/config/editor_settings.h"
#include "app/config/qwk_settings.h"
#include "ftn/area_groups.h"
#include "fuzz_app.h"
#include "fuzz_target.h"

namespace {
bool next_section(vbytes::ByteReader& r, std::span<const std::uint8_t>& out) {
    const std::uint32_t n = r.u32();
    if (!r.ok() || n > r.remaining()) return false;
    out = r.bytes(n);
    return r.ok();
}
}  // namespace

VRN_FUZZ_TARGET(cfgload) {
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    vrn_fuzz::app_guard guard(dir);
    vbytes::ByteReader r(std::span<const std::uint8_t>(data, size));
    CfgIn in(r);
    std::vector<CfgSourceRecord> sources;
    ConfigRecord record;
    in(sources)(record);
    std::span<const std::uint8_t> editor, groups, qwk, areas;
    if (!in.ok() || !next_section(r, editor) || !next_section(r, groups) || !next_section(r, qwk) ||
        !next_section(r, areas))
        return 0;
    EditorSettings e;
    vbytes::ByteReader er(editor);
    e.load(er);
    vgroups g(55, 81);
    vbytes::ByteReader gr(groups);
    g.load(gr);
    QwkConfig q;
    vbytes::ByteReader qr(qwk);
    q.load(qr);
    vbytes::ByteReader ar(areas);
    CfgIn ain(ar);
    Areas.Load(ain);
    return 0;
}
