// Writing messages to a file, the printer, the clipboard and the quote buffer.
#pragma once

struct MessageRecord;

// Writes the message's display lines to `name`: 114 every line, 115 without
// tearline, origin and control lines, 117 the form for reading.
void WriteMsg(int mode, const char* name, MessageRecord& msg);
