// GEcho setup and area files of any content.
#include "fuzz_target.h"
#include "import_fuzz_kit.h"

VRN_FUZZ_TARGET(gecho) {
    import_fuzz::run(data, size, "GEcho", {"setup.ge", "areafile.ge"}, "$DIR");
    return 0;
}
