// The QuickBBS area-list reader on arbitrary files: quickcfg.dat MSGCFG.DAT.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_quickbbs) {
    areafile_fuzz::run(data, size, "QuickBBS", {"quickcfg.dat", "MSGCFG.DAT"}, "");
    return 0;
}
