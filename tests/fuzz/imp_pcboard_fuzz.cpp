// The PCBoard area-list reader on arbitrary files: PCBOARD.DAT fido/pcbfido.cfg fido/AREAS.DAT
// fido/AKAS.DAT fido/ORIGINS.DAT CNAMES.@@@ CNAMES.add.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_pcboard) {
    areafile_fuzz::run(data, size, "PCBoard",
                       {"PCBOARD.DAT", "fido/pcbfido.cfg", "fido/AREAS.DAT", "fido/AKAS.DAT",
                        "fido/ORIGINS.DAT", "CNAMES.@@@", "CNAMES.add"},
                       "@");
    return 0;
}
