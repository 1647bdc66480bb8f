// The configuration text reader: the input cut into a main file, a file it may
// include and an area list it may import, read as the main configuration.
#include "fuzz_app.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(config) {
    vrn_fuzz::chunk_reader in(data, size);
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    dir.put("main.cfg", in.next());
    dir.put("inc.cfg", in.next());
    dir.put("areas.bbs", in.next());
    vrn_fuzz::app_guard guard(dir);
    try {
        ReadConfigText("main.cfg");
    } catch (const vrn_fuzz::error_exit_thrown&) {
    }
    return 0;
}
