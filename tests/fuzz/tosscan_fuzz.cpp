// FrontDoor setup and TosScan area files of any content.
#include "fuzz_target.h"
#include "import_fuzz_kit.h"

VRN_FUZZ_TARGET(tosscan) {
    import_fuzz::run(data, size, "TosScan", {"setup.fd", "areafile.fd"}, "$DIR");
    return 0;
}
