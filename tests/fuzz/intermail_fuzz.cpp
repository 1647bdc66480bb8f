// InterMail system and folder files of any content; the system file's
// folder directory is pointed at the scratch directory when it is long
// enough to hold one.
#include <vector>

#include "fuzz_target.h"
#include "import_fuzz_kit.h"

VRN_FUZZ_TARGET(intermail) {
    std::vector<std::uint8_t> in(data, data + size);
    const std::size_t first = size >= 2 ? (in[0] | (in[1] << 8)) : 0;
    const std::string dir = import_fuzz::scratch().string() + "/";
    constexpr std::size_t kSystemDir = 9406;
    if (first >= kSystemDir + 71 && size >= 2 + kSystemDir + 71 && dir.size() < 71) {
        std::fill_n(in.begin() + 2 + kSystemDir, 71, 0);
        std::copy(dir.begin(), dir.end(), in.begin() + 2 + kSystemDir);
    }
    import_fuzz::run(in.data(), in.size(), "InterMail", {"fd.sys", "imfolder.cfg"}, "$DIR");
    return 0;
}
