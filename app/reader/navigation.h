// Reader navigation: the commands that choose the next message or the next
// area. Each only moves the current area's last-read position (or makes
// another area current); the reader loop then loads and shows the message
// there. A command that cannot move beeps and keeps the message on screen.
#pragma once

#include <cstdint>

struct MessageRecord;

// One step of the last-read position: the new position, or 0 when it is
// already at the end in that direction.
std::uint32_t StepMsgIndex(int direction);
// Moves to the next (previous) entry of the list the read mode follows
// (personal mail or marks): 1 when it moved, 0 when the list is empty or the
// message is already its last (first) entry.
int NextMarkedMsg(int direction, const MessageRecord& msg);
// One step in the reader's direction; at the end asks whether to go on to
// another area.
void GotoNextPrevMsg();

void ReadGotoNextMsg();       // 0xFF5B, and Enter at the end of the text
void ReadGotoPrevMsg();       // 0xFF5E
void ReadGotoFirstMsg();      // 0xFF57
void ReadGotoLastMsg();       // 0xFF58
void ReadGotoBookmark();      // 0xFF56
void ReadGotoReply();         // 0xFF61
void ReadGotoReplyNext();     // 0xFF62
void ReadGotoReplyTo();       // 0xFF63
void ReadGotoReplies();       // 0xFF60
void ReadGotoNextUnread();    // 0xFF5C
void ReadGotoPrevUnread();    // 0xFF5F
void ReadGotoMsgno();         // 0xFF59 and the digit keys
void ReadToggleMarkedRead();  // 0xFF86

// Leaves the current area for the area picker (0) or the next area with
// unread mail (1); the reader's area loop opens the area chosen.
void ChangeArea(int next_unread);
void ReadNewArea();       // 0xFF76: ChangeArea(0)
void ReadGotoNextArea();  // 0xFF5A
void ReadGotoPrevArea();  // 0xFF5D
