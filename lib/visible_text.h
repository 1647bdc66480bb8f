// Text from outside (a packet, a foreign file, a message) on its way anywhere
// but the screen buffer: the log file, the console at start-up and exit. Its
// control bytes are shown as visible escapes so that none reaches a terminal.
#pragma once

#include <string>
#include <string_view>

// Every control byte of `text` as "\xHH": 0x00-0x1F and 0x7F always; C1 controls
// too. In a single-byte text every byte 0x80-0x9F is one; otherwise (UTF-8,
// such as a path) the code points U+0080-U+009F and any byte that is not part
// of a well-formed UTF-8 sequence are escaped, and other characters kept.
std::string visible_text(std::string_view text, bool single_byte = false);
