// WildCat! areas from arbitrary files: the input is cut into the index, the
// message file and the last-read file (each but the last behind a u16 length),
// written into a fresh directory, then scanned for personal mail, opened,
// scanned, every message loaded and dumped, and closed.
#include <string>

#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/wildcat/wildcat.h"

VRN_FUZZ_TARGET(wildcat) {
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    vrn_fuzz::chunk_reader in(data, size);
    // Empty chunks stay as empty files: an empty file and a missing one take
    // different paths.
    vrn_fuzz::write_whole(dir.path() / "AREA.IX", in.next());
    vrn_fuzz::write_whole(dir.path() / "AREA.DAT", in.next());
    vrn_fuzz::write_whole(dir.path() / "AREA.LRD", in.rest());
    vrn_fuzz::driver_guard guard;
    msgbase_cfg.usernames = {"Sysop"};
    msgbase_cfg.max_msg_size = 100000;
    WCatInit(1);
    {
        WCatArea a;
        a.strings.set("FUZZ", "", (dir.path() / "AREA").string().c_str());
        a.cfg.type = area_type::netmail;
        vrn_fuzz::scan_unopened(a, true);
        vrn_fuzz::exercise_area(a, 0xFFFFFFFFu);
    }
    WCatExit();
    return 0;
}
