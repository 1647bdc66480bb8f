// LoraBBS configuration and message-area files of any content.
#include "fuzz_target.h"
#include "import_fuzz_kit.h"

VRN_FUZZ_TARGET(lorabbs) {
    import_fuzz::run(data, size, "LoraBBS", {"config.dat", "sysmsg.dat"}, "$DIR");
    return 0;
}
