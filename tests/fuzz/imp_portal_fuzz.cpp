// The Portal area-list reader on arbitrary files: portal.cfg portal.are.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_portal) {
    areafile_fuzz::run(data, size, "Portal", {"portal.cfg", "portal.are"}, "@");
    return 0;
}
