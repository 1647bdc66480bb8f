// The terminal the screen tests open (xterm-256color, 25 rows of 80), and
// reading what a program wrote on a pseudo-terminal.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

#include "platform/pscreen.h"

namespace testsupport {

inline platform::TerminalOptions TestTerminal(int out) {
    platform::TerminalOptions o;
    o.out_fd = out;
    o.term = "xterm-256color";
    o.rows = 25;
    o.cols = 80;
    return o;
}

// What a pseudo-terminal's master side has to read, until nothing more comes
// for quiet_ms.
inline std::string DrainPty(int master, int quiet_ms) {
    std::string out;
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, quiet_ms) > 0) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace testsupport
