// An AREAS.BBS file read through the importer as an AREAFILE line reads it;
// the areas it defines are built and dropped.
#include <string_view>

#include "app/areas/area_defs.h"
#include "arealists/importer.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "lib/crc.h"
#include "lib/hooks.h"

// Stores the input as areas.bbs in a temporary directory and runs one importer over it with four
// global hooks replaced, then puts the hooks back.
VRN_FUZZ_TARGET(areasbbs) {
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    dir.put("areas.bbs", std::string_view(reinterpret_cast<const char*>(data), size));
    const auto saved_add = vhooks::add_area_def;
    const auto saved_origin = vhooks::area_origin_index;
    const auto saved_error = vhooks::cfg_error;
    const auto saved_foreign = vhooks::foreign_cfg_file;
    vhooks::add_area_def = [](AreaDef&) { return true; };
    vhooks::area_origin_index = nullptr;
    vhooks::cfg_error = [](std::string_view) {};
    vhooks::foreign_cfg_file = [](std::string_view, std::string_view) {};
    {
        // The inner scope destroys the importer while the replaced hooks are still in place.
        area_importer imp;
        imp.area_path = dir.path().string() + "/";
        imp.fido_msg_type = 32;
        imp.read_areafile(keyword_hash("AREASBBS"), "areas.bbs -x");
    }
    // The hooks outlive this call and one process runs many inputs, so the saved values return
    // before the next one.
    vhooks::add_area_def = saved_add;
    vhooks::area_origin_index = saved_origin;
    vhooks::cfg_error = saved_error;
    vhooks::foreign_cfg_file = saved_foreign;
    return 0;
}
