// MAREA.DAT files of any content, named by a sound parameter file.
#include <fstream>

#include "fuzz_target.h"
#include "import_fuzz_kit.h"

VRN_FUZZ_TARGET(maximus3) {
    static const bool prm_written = [] {
        std::string prm(829, '\0');
        prm[2] = static_cast<char>(829 & 0xFF);
        prm[3] = static_cast<char>(829 >> 8);
        prm += (import_fuzz::scratch() / "marea").string() + '\0';
        std::ofstream(import_fuzz::scratch() / "max.prm", std::ios::binary) << prm;
        return true;
    }();
    (void)prm_written;
    import_fuzz::run(data, size, "Maximus", {"marea.dat"}, "$DIR");
    return 0;
}
