// MAREA.DAT files of any content, named by a sound parameter file.
#include <fstream>

#include "fuzz_target.h"
#include "import_fuzz_kit.h"

namespace {

// The parameter file naming the MAREA.DAT in `dir`, written for every input
// (the kit empties the directory before each).
void write_prm(const std::filesystem::path& dir) {
    std::string prm(829, '\0');
    prm[2] = static_cast<char>(829 & 0xFF);
    prm[3] = static_cast<char>(829 >> 8);
    prm += (dir / "marea").string() + '\0';
    std::ofstream(dir / "max.prm", std::ios::binary) << prm;
}

}  // namespace

VRN_FUZZ_TARGET(maximus3) {
    import_fuzz::run(data, size, "Maximus", {"marea.dat"}, "$DIR", write_prm);
    return 0;
}
