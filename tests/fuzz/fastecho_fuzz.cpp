// FastEcho's system file in any revision.
#include "fuzz_target.h"
#include "import_fuzz.h"

VRN_FUZZ_TARGET(fastecho) {
    import_fuzz::run("Fastecho", {"fastecho.cfg"}, data, size);
    return 0;
}
