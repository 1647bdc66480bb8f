// The user files the Hudson-family, Squish and *.MSG drivers read: the input
// cut into a user file (with the index and extension files of the RA2 form),
// opened read-only and searched by exact and wildcard name, and the first
// records walked.
#include <memory>
#include <string>

#include "ftn/user_files.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "lib/file.h"

namespace {
void search(VUser& u) {
    std::string name;
    u.find("Joe Sysop", &name);
    if (u.is_found()) u.get_lastread();
    u.find_wild("J*", &name);
    for (std::uint32_t i = 0; i < 16 && u.goto_record(i); ++i)
        if (u.read_record() && u.is_valid()) u.get_lastread();
}
}  // namespace

VRN_FUZZ_TARGET(userfile) {
    vrn_fuzz::chunk_reader in(data, size);
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    dir.put("users.bbs", in.next());
    dir.put("usersidx.bbs", in.next());
    dir.put("usersxi.bbs", in.next());
    const auto name = [&](const char* n) { return (dir.path() / n).string(); };
    vfile users(name("users.bbs"), VO_RDONLY | VO_BINARY, VSH_DENYNO);
    vfile idx(name("usersidx.bbs"), VO_RDONLY | VO_BINARY, VSH_DENYNO);
    vfile ext(name("usersxi.bbs"), VO_RDONLY | VO_BINARY, VSH_DENYNO);
    if (!users.isopen()) return 0;
    for (int kind = 0; kind < 4; ++kind) {
        std::unique_ptr<VUser> u;
        if (kind == 0) u = std::make_unique<HudsonUser>();
        if (kind == 1) u = std::make_unique<VirebaseUser>();
        if (kind == 3) u = std::make_unique<MaximusUser>();
        if (kind == 2) {
            auto ra = std::make_unique<RA2User>();
            if (idx.isopen()) ra->set_index_file(&idx);
            if (ext.isopen()) ra->set_ext_file(&ext);
            u = std::move(ra);
        }
        u->set_file(&users);
        search(*u);
    }
    return 0;
}
