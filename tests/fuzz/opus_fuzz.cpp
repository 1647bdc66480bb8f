// Opus message-area lists of any content.
#include "fuzz_target.h"
#include "import_fuzz_kit.h"

VRN_FUZZ_TARGET(opus) {
    import_fuzz::run(data, size, "Opus", {"sysmsg.dat"}, "$DIR");
    return 0;
}
