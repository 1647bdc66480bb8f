// The XMail area-list reader on arbitrary files: XMAIL.CFG AREAS.XM.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_xmail) {
    areafile_fuzz::run(data, size, "XMail", {"XMAIL.CFG", "AREAS.XM"}, "@");
    return 0;
}
