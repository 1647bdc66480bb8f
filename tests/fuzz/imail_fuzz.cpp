// IMail configuration and area files of any content.
#include "fuzz_target.h"
#include "import_fuzz_kit.h"

VRN_FUZZ_TARGET(imail) {
    import_fuzz::run(data, size, "IMAIL", {"imail.cf", "imail.ar"}, "$DIR");
    return 0;
}
