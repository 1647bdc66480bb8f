// WildCat! areas from arbitrary files: the input is cut into the index, the
// message file and the last-read file (each but the last behind a u16 length),
// written into a fresh directory, then opened, scanned, every message loaded
// and dumped, and closed.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "vmb3/vmowcat1.h"

namespace {

std::vector<std::string> chunks(const std::uint8_t* data, std::size_t size, int count) {
    std::vector<std::string> out;
    std::size_t p = 0;
    for (int i = 0; i + 1 < count; ++i) {
        std::size_t n = 0;
        if (p + 2 <= size) n = data[p] | std::size_t{data[p + 1]} << 8;
        p = std::min(size, p + 2);
        n = std::min(n, size - p);
        out.emplace_back(reinterpret_cast<const char*>(data + p), n);
        p += n;
    }
    out.emplace_back(reinterpret_cast<const char*>(data + p), size - p);
    return out;
}

}  // namespace

VRN_FUZZ_TARGET(wildcat) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/vrn_wcat_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) return 0;
    const fs::path dir = tmpl;
    const auto parts = chunks(data, size, 3);
    const char* exts[] = {".IX", ".DAT", ".LRD"};
    for (int i = 0; i < 3; ++i) {
        std::ofstream out(dir / (std::string("AREA") + exts[i]), std::ios::binary);
        out << parts[static_cast<std::size_t>(i)];
    }
    msgbase_cfg = msgbase_settings{};
    msgbase_cfg.usernames = {"Sysop"};
    msgbase_cfg.max_msg_size = 100000;
    WCatInit(1);
    {
        VTag nums, pm;
        WCatArea a;
        a.strings.set("FUZZ", "", (dir / "AREA").string().c_str());
        a.cfg.type = area_type::netmail;
        a.msgno_list = &nums;
        a.pm_list = &pm;
        a.scan_area_pm();
        a.open();
        for (std::uint32_t i = 1; i <= nums.count(); ++i) {
            MessageRecord m;
            m.msgno = nums.at(i);
            a.load_msg(m);
            MessageRecord d;
            d.msgno = nums.at(i);
            LineRecord* head = nullptr;
            a.make_dump_msg(&head, d);
            FreeLineList(head);
        }
        a.close();
    }
    WCatExit();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
