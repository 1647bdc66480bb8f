// Internet message ids as FidoNet MSGID and REPLY control lines: an id that a
// gateway made from a MSGID is decoded back to it; any other id is kept with a
// serial computed from it and the area's echo id, so that every copy of a
// message gets the same MSGID in the same area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The whole control line: byte 0x01, the keyword ("MSGID" or "REPLY"), ": " and
// the converted value (which starts at offset 8 for both keywords).
std::string ConvertMessageId(std::string_view id, std::string_view echo_id,
                             std::string_view keyword);

// The serial of our own MSGIDs: a counter that steps by one per message from
// a start half the 32-bit range away from the clock (`now`), kept in the
// serial file, so that it never walks in step with programs that take the
// time as their serial for the same address. Never one handed out before,
// also by another copy that shares the file; without a file (empty name) the
// process keeps the counter alone.
std::uint32_t NextMsgSerial(const std::string& serial_file, std::uint32_t now);
// The rule alone: the serial after the file's and this process's last ones (0:
// none) at the time `now`.
std::uint32_t SerialAfter(std::uint32_t file_last, std::uint32_t process_last, std::uint32_t now);
