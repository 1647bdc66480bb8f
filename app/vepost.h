// The message writer: every message (new, reply, quote, comment, receipt,
// forward, change and each cross-post copy) is written through MakeMsg.
#pragma once

struct MessageRecord;

// Writes one message of the given WriterMode (app/vetpls.h; 101 a
// confirmation receipt) with `source` as the message answered, forwarded or
// changed. On return `source` has been reset: the caller reloads what it shows.
void MakeMsg(int mode, MessageRecord& source);
