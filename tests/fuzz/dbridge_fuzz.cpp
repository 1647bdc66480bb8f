// D'Bridge's parameter file and area records.
#include "fuzz_target.h"
#include "import_fuzz.h"

// Picks the file set by the first byte's low bit, 0x03 giving AA1 and AA2, 0x02 giving ADF.
VRN_FUZZ_TARGET(dbridge) {
    if (size > 0 && data[0] & 1)
        import_fuzz::run("D'Bridge", {"DBRIDGE.PRM", "DBRIDGE.AA1", "DBRIDGE.AA2"}, data + 1,
                         size - 1);
    else if (size > 0)
        import_fuzz::run("D'Bridge", {"DBRIDGE.PRM", "DBRIDGE.ADF"}, data + 1, size - 1);
    return 0;
}
