// A Virebase base: the input cut into its files, then the base-wide open and
// scan, and two boards opened, scanned, every message loaded and closed.
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/hudson/virebase.h"

VRN_FUZZ_TARGET(virebase) {
    vrn_fuzz::chunk_reader in(data, size);
    const std::string_view opts = in.next(2);
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    for (const char* name : {"msgtxt.dat", "msghdr.dat", "msgidx.dat", "msginfo.dat",
                             "lastread.dat", "msgtoidx.dat", "users.dat"})
        dir.put(name, in.next());
    vrn_fuzz::driver_guard guard;
    const unsigned o = opts.empty() ? 0 : static_cast<unsigned char>(opts[0]);
    const unsigned board = opts.size() < 2 ? 2 : static_cast<unsigned char>(opts[1]);
    try {
        VireWideInit(dir.path().string(), "", o & 1);
        virebase_wide_open();
        for (unsigned b : {1u, board}) {
            VireArea a;
            a.cfg.board = b;
            a.cfg.type = b == 1 ? area_type::netmail : area_type::echomail;
            a.cfg.msgbase = msgbase_format::virebase;
            a.strings.set("FUZZ", "Fuzz", dir.path().c_str());
            vrn_fuzz::exercise_area(a);
        }
        virebase_wide_close();
    } catch (const vrn_fuzz::error_exit_thrown&) {
    }
    VireExit();
    return 0;
}
