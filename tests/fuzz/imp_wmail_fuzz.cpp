// The WMail area-list reader on arbitrary files: wmail.prm areas.prm.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_wmail) {
    areafile_fuzz::run(data, size, "WMail", {"wmail.prm", "areas.prm"}, "@");
    return 0;
}
