// PCBoard conferences from arbitrary files: the input is cut into the
// conference list, "USERS", "USERS.INF", the message file and its index (each
// but the last behind a u16 length) beside a fixed "PCBOARD.DAT", written into
// a fresh directory; start-up reads the installation, then conference 0 is
// scanned for personal mail, opened, scanned, every message loaded and dumped,
// and closed.
#include <stdlib.h>

#include <sstream>
#include <string>

#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/pcboard/pcboard.h"

VRN_FUZZ_TARGET(pcboard) {
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    vrn_fuzz::chunk_reader in(data, size);
    // Empty chunks stay as empty files: an empty file and a missing one take
    // different paths.
    for (const char* name : {"CNAMES.@@@", "USERS", "USERS.INF", "CONF0"})
        vrn_fuzz::write_whole(dir.path() / name, in.next());
    vrn_fuzz::write_whole(dir.path() / "CONF0.IDX", in.rest());
    std::ostringstream dat;
    for (int line = 1; line <= 208; ++line)
        dat << (line == 29    ? "USERS"
                : line == 31  ? "CNAMES"
                : line == 180 ? "USERS.INF"
                : line == 208 ? (size % 2 ? "0" : "1")
                              : "")
            << "\r\n";
    vrn_fuzz::write_whole(dir.path() / "PCBOARD.DAT", dat.str());
    ::unsetenv("PCBOARD");
    vrn_fuzz::driver_guard guard;
    msgbase_cfg.usernames = {"Sysop"};
    msgbase_cfg.max_msg_size = 100000;
    PcbInit(dir.path().string() + "/", -1);
    {
        PcbArea a;
        a.strings.set("FUZZ", "", (dir.path() / "CONF0").string().c_str());
        a.cfg.type = area_type::netmail;
        vrn_fuzz::scan_unopened(a, true);
        vrn_fuzz::exercise_area(a, 0xFFFFFFFFu);
    }
    PcbExit();
    return 0;
}
