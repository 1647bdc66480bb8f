// An Ezycom board made of the input's chunks (header file, text file,
// last-read file): opened, scanned, every message loaded, a dump made, closed.
#include <algorithm>
#include <cstdlib>

#include "fuzz_files.h"
#include "fuzz_target.h"
#include "vmb3/vmoezyc1.h"

VRN_FUZZ_TARGET(vmoezyc) {
    vrn_fuzz::FuzzFiles files(
        data, size, {"msg/AREA1/MSGH007.BBS", "msg/AREA1/MSGT007.BBS", "user/LASTCOMB.BBS"});
    msgbase_cfg = msgbase_settings{};
    msgbase_cfg.usernames = {"Sysop"};
    msgbase_cfg.max_msg_size = 4096;
    const std::string root = files.dir().string() + "/";
    // No package configuration in the fresh directory: the older file names.
    ::setenv("EZY", root.c_str(), 1);
    ::unsetenv("TASK");
    EzycomInit(root + "msg/", root + "user/", 0);
    VTag nums, pm;
    {
        EzycomArea a;
        a.cfg.board = 7;
        a.msgno_list = &nums;
        a.pm_list = &pm;
        a.scan_area();
        a.open();
        const std::uint32_t n = std::min<std::uint32_t>(nums.count(), 200);
        for (std::uint32_t i = 1; i <= n; ++i) {
            MessageRecord m;
            m.msgno = nums.at(i);
            a.load_msg(m);
        }
        MessageRecord m;
        m.msgno = n;
        LineRecord* head = nullptr;
        if (a.make_dump_msg(&head, m)) FreeLineList(head);
        a.close();
    }
    EzycomExit();
    return 0;
}
