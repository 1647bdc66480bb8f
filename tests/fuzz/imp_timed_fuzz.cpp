// The timEd area-list reader on arbitrary files: timed.cfg a.cfg.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_timed) {
    areafile_fuzz::run(data, size, "timEd", {"timed.cfg", "a.cfg"}, "@");
    return 0;
}
