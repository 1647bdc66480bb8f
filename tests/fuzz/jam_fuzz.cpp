// A JAM base: the input cut into its four files, then opened, scanned, every
// message loaded and closed.
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/jam/jam.h"

VRN_FUZZ_TARGET(jam) {
    vrn_fuzz::chunk_reader in(data, size);
    const std::string_view opts = in.next(1);
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    for (const char* ext : {"base.jhr", "base.jdt", "base.jdx", "base.jlr"})
        dir.put(ext, in.next());
    vrn_fuzz::driver_guard guard;
    const unsigned o = opts.empty() ? 0 : static_cast<unsigned char>(opts[0]);
    JamInit(o & 1);
    {
        JamArea a;
        a.cfg.type = o & 2 ? area_type::netmail : area_type::echomail;
        a.cfg.msgbase = msgbase_format::jam;
        a.strings.set("FUZZ", "Fuzz", (dir.path() / "base").c_str());
        vrn_fuzz::exercise_area(a);
    }
    JamExit();
    return 0;
}
