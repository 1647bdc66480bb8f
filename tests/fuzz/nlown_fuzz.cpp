// The program's own nodelist index, and the same bytes as a sorted user list.
#include "fuzz_target.h"
#include "nodelist_fuzz.h"

VRN_FUZZ_TARGET(nlown) {
    nodelist_fuzz::split({"virenode.vxa", "virenode.vxn", "virenode.vxl", "nodelist.001"}, data,
                         size);
    const std::string dir = nodelist_fuzz::scratch_dir().string();
    ftn_vireon_nodelist_index own;
    own.path = dir;
    nodelist_fuzz::exercise(own);
    ftn_fidouser_nodelist_index users;
    users.path = dir + "/virenode.vxn";
    nodelist_fuzz::exercise(users);
    return 0;
}
