// The RemoteAccess area-list reader on arbitrary files: config.ra messages.ra.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_remoteaccess) {
    areafile_fuzz::run(data, size, "RemoteAccess", {"config.ra", "messages.ra"}, "");
    return 0;
}
