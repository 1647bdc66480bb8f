// A *.MSG area: the input cut into up to eight named files (message files and
// the last-read file), then opened, scanned, every message loaded, walked both
// ways and closed.
#include <cctype>
#include <string>

#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/fido/fido.h"

VRN_FUZZ_TARGET(fidomsg) {
    vrn_fuzz::chunk_reader in(data, size);
    const std::string_view opts = in.next(1);
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    for (int i = 0; i < 8; ++i) {
        // Names keep to letters, digits and dots so that they stay inside the directory.
        std::string name(in.next(12));
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
        const std::string_view bytes = in.next();
        if (name.empty() || name == "." || name == "..") continue;
        dir.put(name, bytes);
    }
    vrn_fuzz::driver_guard guard;
    const unsigned o = opts.empty() ? 0 : static_cast<unsigned char>(opts[0]);
    FidoInit("lastread", o & 1, o & 2, o >> 4 & 3, "");
    {
        FidoArea a;
        a.cfg.type = o & 4 ? area_type::netmail : area_type::echomail;
        a.cfg.msgbase = o & 8 ? msgbase_format::opus : msgbase_format::fts1;
        a.strings.set("FUZZ", "Fuzz", dir.path().c_str());
        a.set_walk_read(o & 0x80 ? 16 : 0);  // a first read shorter than a header
        vrn_fuzz::exercise_area(a);
    }
    FidoExit();
    return 0;
}
