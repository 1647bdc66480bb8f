// PCBoard conferences from arbitrary files: the input is cut into the
// conference list, "USERS", "USERS.INF", the message file and its index (each
// but the last behind a u16 length) beside a fixed "PCBOARD.DAT", written into
// a fresh directory; start-up reads the installation, then conference 0 is
// opened, scanned, every message loaded and dumped, and closed.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "vmb3/vmopcbd1.h"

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

VRN_FUZZ_TARGET(pcboard) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/vrn_pcb_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) return 0;
    const fs::path dir = tmpl;
    const auto parts = chunks(data, size, 5);
    const char* names[] = {"CNAMES.@@@", "USERS", "USERS.INF", "CONF0", "CONF0.IDX"};
    for (int i = 0; i < 5; ++i) {
        std::ofstream out(dir / names[i], std::ios::binary);
        out << parts[static_cast<std::size_t>(i)];
    }
    {
        std::ofstream dat(dir / "PCBOARD.DAT", std::ios::binary);
        for (int line = 1; line <= 208; ++line)
            dat << (line == 29    ? "USERS"
                    : line == 31  ? "CNAMES"
                    : line == 180 ? "USERS.INF"
                    : line == 208 ? (size % 2 ? "0" : "1")
                                  : "")
                << "\r\n";
    }
    ::unsetenv("PCBOARD");
    msgbase_cfg = msgbase_settings{};
    msgbase_cfg.usernames = {"Sysop"};
    msgbase_cfg.max_msg_size = 100000;
    PcbInit(dir.string() + "/", -1);
    {
        VTag nums, pm;
        PcbArea a;
        a.strings.set("FUZZ", "", (dir / "CONF0").string().c_str());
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
    PcbExit();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
