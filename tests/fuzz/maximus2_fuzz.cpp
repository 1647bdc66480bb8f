// Maximus parameter files and AREA.DAT files of any content.
#include "fuzz_target.h"
#include "import_fuzz_kit.h"

VRN_FUZZ_TARGET(maximus2) {
    import_fuzz::run(data, size, "Maximus", {"max.prm", "area.dat"}, "$DIR/area.dat");
    return 0;
}
