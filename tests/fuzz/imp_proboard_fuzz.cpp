// The ProBoard area-list reader on arbitrary files: CONFIG.PRO AKA.PRO msgareas.pb.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_proboard) {
    areafile_fuzz::run(data, size, "ProBoard", {"CONFIG.PRO", "AKA.PRO", "msgareas.pb"}, "@");
    return 0;
}
