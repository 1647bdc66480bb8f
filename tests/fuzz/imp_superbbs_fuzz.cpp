// The SuperBBS area-list reader on arbitrary files: config.bbs sconfig.bbs boards.bbs.
// The first byte chooses the version in sconfig.bbs: below 0x80 a version the
// reader takes (1.16 and on), so that most inputs get past the version check;
// else the file's own bytes.
#include "areafile_kit.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(imp_superbbs) {
    if (size < 1) return 0;
    const unsigned choice = data[0];
    areafile_fuzz::run(data + 1, size - 1, "SuperBBS", {"config.bbs", "sconfig.bbs", "boards.bbs"},
                       "", [choice](areafile_fuzz::Parts& p) {
                           if (choice >= 0x80) return;
                           std::string& s = p[1];
                           if (s.size() < 1930) s.resize(1930, '\0');
                           s[1928] = static_cast<char>(0x10 + (choice & 0x0F));
                           s[1929] = 0x01;
                       });
    return 0;
}
