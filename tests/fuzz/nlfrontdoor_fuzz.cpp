// FrontDoor's nodelist index with its raw and private lists and node database.
#include "ftn/nodelist_frontdoor.h"
#include "fuzz_target.h"
#include "nodelist_fuzz.h"

VRN_FUZZ_TARGET(nlfrontdoor) {
    nodelist_fuzz::split(
        {"NODELIST.FDX", "USERLIST.FDX", "NODELIST.123", "FDNET.PVT", "FDNODE.FDA"}, data, size);
    ftn_frontdoor_nodelist_index idx;
    idx.path = nodelist_fuzz::scratch_dir().string();
    nodelist_fuzz::exercise(idx);
    return 0;
}
