// The terminal the screen tests open: xterm-256color, 25 rows of 80.
#pragma once

#include "platform/pscreen.h"

namespace testsupport {

inline platform::TerminalOptions TestTerminal(int out, int in) {
    platform::TerminalOptions o;
    o.out_fd = out;
    o.in_fd = in;
    o.term = "xterm-256color";
    o.rows = 25;
    o.cols = 80;
    return o;
}

}  // namespace testsupport
