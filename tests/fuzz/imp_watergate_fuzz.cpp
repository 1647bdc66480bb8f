// The WaterGate area-list reader on arbitrary files: wtrcfg.tdb base/areabase.tdb.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_watergate) {
    areafile_fuzz::run(data, size, "WaterGate", {"wtrcfg.tdb", "base/areabase.tdb"}, "@");
    return 0;
}
