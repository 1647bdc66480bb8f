// A JAM base: the input cut into its four files, then opened, scanned, every
// message loaded and walked against the load, and closed. Four more files,
// when an option asks, take the place of the first while the area is open
// (renamed over them, as a packer does, or written into them), before a lock
// and a save.
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/jam/jam.h"

VRN_FUZZ_TARGET(jam) {
    static constexpr const char* kJamFiles[] = {"base.jhr", "base.jdx", "base.jdt", "base.jlr"};
    vrn_fuzz::chunk_reader in(data, size);
    const std::string_view opts = in.next(1);
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    for (const char* name : kJamFiles) dir.put(name, in.next());
    std::string_view later[4];
    for (std::string_view& bytes : later) bytes = in.next();
    vrn_fuzz::driver_guard guard;
    const unsigned o = opts.empty() ? 0 : static_cast<unsigned char>(opts[0]);
    const bool renamed = o & 4, rewritten = o & 8;
    const auto change = [&] {
        for (std::size_t i = 0; i < 4; ++i) {
            const std::filesystem::path p = dir.path() / kJamFiles[i];
            if (!renamed) {
                vrn_fuzz::write_whole(p, later[i]);
                continue;
            }
            std::filesystem::path fresh = p;
            fresh += ".new";
            vrn_fuzz::write_whole(fresh, later[i]);
            std::error_code ec;
            std::filesystem::rename(fresh, p, ec);
        }
    };
    JamInit(o & 1);
    {
        JamArea a;
        a.cfg.type = o & 2 ? area_type::netmail : area_type::echomail;
        a.cfg.msgbase = msgbase_format::jam;
        a.strings.set("FUZZ", "Fuzz", (dir.path() / "base").c_str());
        a.set_walk_run(o & 0x80 ? 16 : 0);  // runs shorter than a header
        if (renamed || rewritten)
            vrn_fuzz::exercise_area(a, 64, change);
        else
            vrn_fuzz::exercise_area(a);
    }
    JamExit();
    return 0;
}
