// Ezycom's configuration, constant record and message-area records.
#include "fuzz_target.h"
#include "import_fuzz.h"

VRN_FUZZ_TARGET(ezycom) {
    import_fuzz::run("Ezycom", {"CONFIG.EZY", "CONSTANT.EZY", "MESSAGES.EZY"}, data, size);
    return 0;
}
