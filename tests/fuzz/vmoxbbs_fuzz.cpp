// An AdeptXBBS area made of the input's chunks (".Data", ".Index", ".Text",
// ".LMR"): scanned for personal mail, opened, scanned, the messages loaded and
// dumped, closed.
#include <string>

#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/adept/adept.h"

VRN_FUZZ_TARGET(vmoxbbs) {
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    vrn_fuzz::chunk_reader in(data, size);
    // Empty chunks stay as empty files: an empty file and a missing one take
    // different paths.
    for (const char* name : {"A.Data", "A.Index", "A.Text", "A.LMR"})
        vrn_fuzz::write_whole(dir.path() / name, in.next());
    vrn_fuzz::driver_guard guard;
    msgbase_cfg.usernames = {"Sysop"};
    msgbase_cfg.max_msg_size = 4096;
    XbbsInit(dir.path().string() + "/", 0);
    const std::string stem = (dir.path() / "A").string();
    {
        XbbsArea a;
        a.strings.set("A", "", stem.c_str());
        a.cfg.type = area_type::echomail;
        vrn_fuzz::scan_unopened(a, true);
        vrn_fuzz::exercise_area(a, 200);
    }
    XbbsExit();
    return 0;
}
