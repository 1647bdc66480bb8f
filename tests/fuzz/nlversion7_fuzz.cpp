// A Version 7 nodelist index: address and sysop trees, node records, raw lines.
#include "ftn/nodelist_v7.h"
#include "fuzz_target.h"
#include "nodelist_fuzz.h"

VRN_FUZZ_TARGET(nlversion7) {
    nodelist_fuzz::split({"NODEX.NDX", "SYSOP.NDX", "NODEX.DAT", "NODEX.DTP"}, data, size);
    ftn_version7_nodelist_index idx;
    idx.path = nodelist_fuzz::scratch_dir().string();
    nodelist_fuzz::exercise(idx);
    return 0;
}
