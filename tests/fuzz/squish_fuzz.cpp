// Squish configurations of any content, with one file they may include.
#include "fuzz_target.h"
#include "import_fuzz_kit.h"

VRN_FUZZ_TARGET(squish) {
    import_fuzz::run(data, size, "Squish", {"inc.cfg", "squish.cfg"}, "-G#1 $DIR/squish.cfg");
    return 0;
}
