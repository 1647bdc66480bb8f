// A Squish base: the input cut into its data, index and last-read files, then
// opened, scanned, every message loaded, walked both ways and closed.
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/squish/squish.h"

VRN_FUZZ_TARGET(squish) {
    vrn_fuzz::chunk_reader in(data, size);
    const std::string_view opts = in.next(1);
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    for (const char* ext : {"base.sqd", "base.sqi", "base.sql"}) dir.put(ext, in.next());
    vrn_fuzz::driver_guard guard;
    const unsigned o = opts.empty() ? 0 : static_cast<unsigned char>(opts[0]);
    SquishInit("", o >> 4 & 3, o & 1, o >> 2 & 3, o & 2 ? 1 : 2);
    {
        SquishArea a;
        a.cfg.type = o & 0x40 ? area_type::netmail : area_type::echomail;
        a.cfg.msgbase = msgbase_format::squish;
        a.strings.set("FUZZ", "Fuzz", (dir.path() / "base").c_str());
        a.set_walk_run(o & 0x80 ? 16 : 0);  // runs shorter than a frame, batches of few
        vrn_fuzz::exercise_area(a);
    }
    SquishExit();
    return 0;
}
