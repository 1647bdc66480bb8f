// Delete, copy, move and forward: the reader's delete command, the deletion
// of a twit's message, and the copy/move/forward command. Deleting keeps the
// reply chain of the area joined over the deleted message.
#pragma once

#include <cstdint>

class Area;
struct MessageRecord;

// Deletes the message the record names from the area; the record's number
// becomes the area's new current message number (0 when it is empty). False
// when the base kept the message (read-only, or a file it could not write);
// then the record stays on it.
bool DeleteMsg(Area& area, MessageRecord& msg, int direction);

// The delete command on the record's message, or on the marked messages.
void DelMsgs(Area& area, MessageRecord& msg);
// Deletes a twit's message from the current area without asking. False, and
// nothing deleted, in a read-only area.
bool TwitDeleteMsg(MessageRecord& msg);
// Reader command: DelMsgs on the reader's message.
void ReadDeleteMsg();

// Answers of AskCopyMoveForward.
namespace CopyMode {
inline constexpr int Copy = 102, Move = 108, Forward = 103;
}
// The copy/move/forward command on the record's message or the marked ones.
void CopyMsgs(MessageRecord& msg);
// Reader command: CopyMsgs on the reader's message.
void ReadCopyMoveForward();
