// An AdeptXBBS area made of the input's chunks (".Data", ".Index", ".Text",
// ".LMR"): opened, scanned, every message loaded, a dump made, closed.
#include <algorithm>

#include "fuzz_files.h"
#include "fuzz_target.h"
#include "vmb3/vmoxbbs1.h"

VRN_FUZZ_TARGET(vmoxbbs) {
    vrn_fuzz::FuzzFiles files(data, size, {"A.Data", "A.Index", "A.Text", "A.LMR"});
    msgbase_cfg = msgbase_settings{};
    msgbase_cfg.usernames = {"Sysop"};
    msgbase_cfg.max_msg_size = 4096;
    XbbsInit(files.dir().string() + "/", 0);
    const std::string stem = (files.dir() / "A").string();
    VTag nums, pm;
    {
        XbbsArea a;
        a.strings.set("A", "", stem.c_str());
        a.cfg.type = area_type::echomail;
        a.msgno_list = &nums;
        a.pm_list = &pm;
        a.scan_area_pm();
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
    XbbsExit();
    return 0;
}
