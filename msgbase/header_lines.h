// Control lines and Internet header lines recognised by keyword and their
// values stored in the message record: the one lookup that the line model and
// the JAM driver's subfield mapping share. The application installs what only
// it knows (areas by echo id, configured extra names, the Internet header
// handler) in `kludge_hooks`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/control_words.h"
#include "msgbase/message.h"

struct KludgeHooks {
    // The echo id of an area with this echo id in the area list, or null.
    const char* (*area_by_echo_id)(std::string_view echo_id) = nullptr;
    // Further configured control-line names that count as known.
    const std::vector<std::string>* (*extra_names)() = nullptr;
    // Internet header codes (0x4001-0x403F); 1 when handled.
    int (*rfc_header)(MessageRecord& msg, LineRecord* line, std::uint32_t code, const char* value,
                      int store) = nullptr;
};
inline KludgeHooks kludge_hooks;

// Looks the keyword of `text` (a line after its 0x01, or a header line) up in
// the tables that `masks` selects and, with store, writes its value into msg.
// Returns the table code; 2 for a configured extra name; 3 for an unknown
// "X-" or "Resent-" header (Internet mask only); 1 for another unknown word
// followed by ":"; 0 otherwise. `line` may be null.
std::uint32_t KludgeLookup(MessageRecord& msg, LineRecord* line, const char* text, int store,
                           std::uint32_t masks);

// Stores a FidoNet control line's value; false for codes outside the tables.
bool HandleFtnKludge(MessageRecord& msg, LineRecord* line, std::uint32_t code, const char* value,
                     int store);

// The text followed by the texts of the lines that continue `line` (flag
// continued); false, with out untouched, when the line is not continued.
bool JoinContinuationLines(const LineRecord* line, std::string_view text, bool with_blank,
                           std::string& out);
