// The text area files: Dutchie's area list and FidoPCB's keyword file.
#include "fuzz_target.h"
#include "import_fuzz.h"

VRN_FUZZ_TARGET(textareas) {
    import_fuzz::run("Dutchie", {"DUTCHIE.ARE"}, data, size);
    import_fuzz::run("FidoPCB", {"FIDOPCB.CFG"}, data, size);
    return 0;
}
