// Find in messages: the reader's two find commands ask for a search text and
// move to the next message of the current area that matches it (header only,
// or header and text), with the hits marked for the views to highlight.
#pragma once

#include <string_view>

struct MessageRecord;

// Reader commands 0xFF54 (header and text) and 0xFF55 (header only).
void ReadFindAll();
void ReadFindHeader();

// Searches the current area from the current position in the direction the
// text asks for; the current message itself never counts. 1 when a message
// was found: the record holds it, with its hits marked, and the last-read
// position points at it. 0 otherwise: the position is back where it was.
// mode: 15 header and text, 7 header only.
int FindString(MessageRecord& msg, std::string_view text, int mode);

// The module's exit hook; nothing to release.
void FindCleanup();
