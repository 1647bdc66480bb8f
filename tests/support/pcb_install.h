// A PCBoard installation in a directory, for the tests of its driver and of
// the scans that reach it: "PCBOARD.DAT", a conference list naming CONF<n>,
// "USERS" with the user "SYSOP" and "USERS.INF".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/file_bytes.h"

namespace testsupport {

inline std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

inline std::string blank(std::string_view s, std::size_t width) {
    std::string out(s.substr(0, width));
    out.append(width - out.size(), ' ');
    return out;
}

// `confs` conference records of `size` bytes; returns the offset of the user's
// conference data in "USERS.INF".
inline std::uint32_t make_pcb_install(const std::filesystem::path& dir, std::uint32_t confs = 3,
                                      int line_end_switch = 1, std::size_t size = 100,
                                      const std::string& prefix = "") {
    std::string dat;
    for (int line = 1; line <= 210; ++line) {
        if (line == 29)
            dat += prefix + "USERS";
        else if (line == 31)
            dat += prefix + "CNAMES";
        else if (line == 180)
            dat += prefix + "USERS.INF";
        else if (line == 208)
            dat += std::to_string(line_end_switch);
        else
            dat += "x";
        dat += "\r\n";
    }
    write_file(dir / "PCBOARD.DAT", dat);
    std::string list = le16(static_cast<unsigned>(size));
    for (std::uint32_t c = 0; c < confs; ++c) {
        std::string rec(size, '\0');
        const std::string name = prefix + "CONF" + std::to_string(c);
        if (size > 27) rec.replace(27, std::min(name.size(), size - 27), name.substr(0, size - 27));
        list += rec;
    }
    list += "\x01\x02";  // a cut record at the end is not a conference
    write_file(dir / "CNAMES.@@@", list);
    std::string user(400, '\0');
    user.replace(0, 25, blank("SYSOP", 25));
    user[224] = 'N';
    user.replace(385, 4, le32(1));
    write_file(dir / "USERS", user);
    const std::uint32_t bitmap = std::max<std::uint32_t>(5, (confs + 7) / 8);
    const std::uint32_t rec_size =
        20 + 2 * bitmap + 3 * (bitmap - 5) + 4 * (confs > 40 ? confs - 40 : 0);
    write_file(dir / "USERS.INF", std::string(4, '\0') + le16(20) + std::string(4, '\0') + le16(0) +
                                      le32(rec_size) + std::string(rec_size, '\0'));
    return 16 + 20;
}

}  // namespace testsupport
