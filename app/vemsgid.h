// Internet message ids as FidoNet MSGID and REPLY control lines: an id that a
// gateway made from a MSGID is decoded back to it; any other id is kept with a
// serial computed from it and the area's echo id, so that every copy of a
// message gets the same MSGID in the same area.
#pragma once

#include <string>
#include <string_view>

// The whole control line: byte 0x01, the keyword ("MSGID" or "REPLY"), ": " and
// the converted value (which starts at offset 8 for both keywords).
std::string ConvertMessageId(std::string_view id, std::string_view echo_id,
                             std::string_view keyword);
