// A Hudson base: the input cut into its files, then the base-wide open and
// scan, and two boards opened, scanned, every message loaded and closed.
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/hudson/hudson.h"

VRN_FUZZ_TARGET(hudson) {
    vrn_fuzz::chunk_reader in(data, size);
    const std::string_view opts = in.next(2);
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    for (const char* name : {"msgtxt.bbs", "msghdr.bbs", "msgidx.bbs", "msginfo.bbs",
                             "lastread.bbs", "msgtoidx.bbs", "users.bbs"})
        dir.put(name, in.next());
    vrn_fuzz::driver_guard guard;
    const unsigned o = opts.empty() ? 0 : static_cast<unsigned char>(opts[0]);
    const unsigned board = opts.size() < 2 ? 2 : static_cast<unsigned char>(opts[1]);
    try {
        HudsWideInit(dir.path().string(), "", o & 1, 16000000, o & 2 ? 2 : 1);
        hudson_wide_open();
        for (unsigned b : {1u, board}) {
            HudsArea a;
            a.cfg.board = b;
            a.cfg.type = b == 1 ? area_type::netmail : area_type::echomail;
            a.cfg.msgbase = msgbase_format::hudson;
            a.strings.set("FUZZ", "Fuzz", dir.path().c_str());
            vrn_fuzz::exercise_area(a);
        }
        hudson_wide_close();
    } catch (const vrn_fuzz::error_exit_thrown&) {
    }
    HudsExit();
    return 0;
}
