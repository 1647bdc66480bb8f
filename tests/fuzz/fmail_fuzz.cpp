// FMail system and area files of any content.
#include "fuzz_target.h"
#include "import_fuzz_kit.h"

VRN_FUZZ_TARGET(fmail) {
    import_fuzz::run(data, size, "FMail", {"fmail.cfg", "fmail.ar"}, "$DIR");
    return 0;
}
