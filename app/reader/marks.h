// Message marks: the marking menu of the reader and its ways of marking many
// messages of the current area at once (by a search, the reply thread, the
// messages after or before the current one, all, none, a range from the
// bookmark, the inverse of the marks).
#pragma once

#include <cstdint>
#include <string_view>

class Area;
struct MessageRecord;

// Reader command 0xFF69: MarkMsgs with the current message.
void ReadMarkMsgs();
// Asks what to mark (AskMarkWhat) and does it.
void MarkMsgs(MessageRecord& msg);

// Marks the matching messages of the current area, from the current position
// in the search's direction. answer 100 searches the header for the area's
// user name; 101 (header) and 102 (header and text) ask for the text.
void MarkBySearch(int answer);
// The search itself with a given text and parse mode (7 or 15). Esc stops it
// and keeps what was marked so far. Returns the number marked.
std::uint32_t MarkMatching(Area& area, std::string_view text, int mode);

// The whole reply thread of the message: up to its root, then every reply
// below it. Reply links that form a loop are followed once.
void MarkReplyThread(Area& area, const MessageRecord& msg);
// Marks the messages after (before) the current one.
void MarkNewMsgs(Area& area);
void MarkOldMsgs(Area& area);
void MarkAllMsgs(Area& area);
// Drops every mark; reading marked messages ends.
void UnmarkAllMsgs(Area& area);
// Marks from the bookmark to the current message, both included; beeps when
// the bookmarked message is not in the area.
void MarkMsgRange(Area& area);
// Marked become unmarked and the others marked; without marks nothing is marked.
void ToggleAllMarks(Area& area);
