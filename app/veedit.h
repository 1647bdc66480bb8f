// The internal editor.
#pragma once

struct MessageRecord;

// Edits the message's line list (a line ending a paragraph ends in "\n",
// any other in a blank) with the cursor on `start_line`; returns the
// WriterAction (app/vemnus.h) that ends the run, 2048 to drop the message.
int RunInternalEditor(int mode, int& start_line, MessageRecord& msg);
