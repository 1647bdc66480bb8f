// The SuperBBS area-list reader on arbitrary files: config.bbs sconfig.bbs boards.bbs.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_superbbs) {
    areafile_fuzz::run(data, size, "SuperBBS", {"config.bbs", "sconfig.bbs", "boards.bbs"}, "");
    return 0;
}
