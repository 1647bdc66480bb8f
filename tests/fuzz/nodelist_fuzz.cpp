// The nodelist readers: the input cut into our own index (order, name records
// and the list of raw files), one raw nodelist, a sorted user list and a
// search text; both readers walk their entries and search by name and address.
#include <string>
#include <string_view>

#include "ftn/nodelist.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "lib/hooks.h"

namespace {
std::string index_dir;

void walk(ftn_nodelist_index_base& idx, std::string_view search) {
    if (!idx.open()) return;
    idx.first();
    for (int i = 0; i < 40 && idx.next(); ++i) {
    }
    idx.push_position();
    idx.last();
    for (int i = 0; i < 40 && idx.previous(); ++i) {
    }
    idx.pop_position();
    idx.find_name(search);
    std::string domain;
    ftn_addr a;
    a.parse(search, domain);
    idx.find_address(a);
    idx.index_name();
    idx.nodelist_name();
    idx.close();
}
}  // namespace

VRN_FUZZ_TARGET(nodelist) {
    vrn_fuzz::chunk_reader in(data, size);
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    for (const char* name :
         {"virenode.vxa", "virenode.vxn", "virenode.vxl", "nodelist.001", "fidouser.lst"})
        dir.put(name, in.next());
    const std::string_view search = in.next(100);
    // Raw files named without a directory are looked for beside the index.
    index_dir = dir.path().string() + "/";
    const auto saved_rewrite = vhooks::rewrite_path_prefix;
    vhooks::rewrite_path_prefix = [](std::string& path, int direction) {
        if (direction == 0 && !path.empty() && path.front() != '/') path = index_dir + path;
    };
    {
        ftn_vireon_nodelist_index own;
        own.path = dir.path().string();
        walk(own, search);
        ftn_fidouser_nodelist_index users;
        users.path = (dir.path() / "fidouser.lst").string();
        walk(users, search);
    }
    vhooks::rewrite_path_prefix = saved_rewrite;
    index_dir.clear();
    return 0;
}
