// FrontDoor's setup file and folder records.
#include "fuzz_target.h"
#include "import_fuzz.h"

VRN_FUZZ_TARGET(frontdoor) {
    import_fuzz::run("FrontDoor", {"SETUP.FD", "FOLDER.FD"}, data, size);
    return 0;
}
