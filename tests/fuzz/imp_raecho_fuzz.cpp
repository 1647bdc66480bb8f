// The RA-ECHO area-list reader on arbitrary files: areas.rae.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_raecho) {
    areafile_fuzz::run(data, size, "RA-ECHO", {"areas.rae"}, "@");
    return 0;
}
