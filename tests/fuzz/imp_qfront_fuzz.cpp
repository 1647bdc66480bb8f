// The QFront area-list reader on arbitrary files: qorigin.dat qechos.dat.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_qfront) {
    areafile_fuzz::run(data, size, "QFront", {"qorigin.dat", "qechos.dat"}, "@");
    return 0;
}
